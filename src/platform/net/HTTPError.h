#pragma once

#include <ostream>
#include <string>

namespace platform::net {

// Why an HTTP request failed. A request that got any answer from the server,
// whatever its status, has not failed.
struct HTTPError {
    enum class Code {
        // No answer: the host could not be resolved or reached, or the connection
        // broke before the response was complete.
        ConnectionFailure,
        // No activity for the request's time-out, on every attempt.
        RequestTimedOut,
        RequestCancelled,
        // The request could not be made: a URL that is not http or https, a
        // redirect to such a URL, a refused header.
        UnableToCreateRequest,
        // The download destination could not be written.
        FileManagement,
        TooMuchRedirection,
        // The whole request took longer than its total time-out (retries not tried).
        TotalTimeExceeded,
        // The body is larger than the request's cap; nothing of it is kept.
        ResponseTooLarge,
    };

    Code code;
    std::string localizedDescription;

    bool operator==(const HTTPError&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HTTPError& error) {
    return out << "HTTPError(" << static_cast<int>(error.code) << ", " << error.localizedDescription << ")";
}

}  // namespace platform::net

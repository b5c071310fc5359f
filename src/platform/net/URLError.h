/*
 * Describes why a load failed: a code from a fixed set, a description meant for people, and,
 * optionally, the URL that failed. All three are set once in the constructor and only read
 * afterwards. The stream operator turns an error into a single log line.
 */
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"

namespace platform::net {

// Why a load failed. The codes are the platform's URL error codes.
class URLError {
public:
    // Every value is explicit, so casting a code to int, as the stream operator does, gives
    // exactly these numbers.
    enum class Code {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        ResourceUnavailable = -1008,
        BadServerResponse = -1011,
        CannotDecodeContentData = -1016,
        CannotParseResponse = -1017,
        FileDoesNotExist = -1100,
        FileIsDirectory = -1101,
        NoPermissionsToReadFile = -1102,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
    };

    // The failing URL defaults to none. The description and the URL are moved into the error.
    URLError(Code code, std::string description, std::optional<foundation::URL> failingURL = std::nullopt)
        : code_(code), description_(std::move(description)), failingURL_(std::move(failingURL)) {}

    Code code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }
    // Empty when the error names no URL.
    const std::optional<foundation::URL>& failingURL() const { return failingURL_; }

private:
    Code code_;
    std::string description_;
    std::optional<foundation::URL> failingURL_;
};

// "description (code -1001) <url>" for log lines.
std::ostream& operator<<(std::ostream& out, const URLError& error);

}  // namespace platform::net

#pragma once

#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// An error of the older flow's services: a domain, a code and user info.
struct LegacyError {
    // A bad HTTP status; the code is the status.
    static constexpr const char* kNetworkDomain = "NETWORK ERROR";
    // The request got no answer; the code is the HTTP client's.
    static constexpr const char* kRequestDomain = "HTTPRequestErrorDomain";
    // Logins and answers of the client API.
    static constexpr const char* kNorvalisDomain = "NorvalisErrorDomain";

    static constexpr int kUnknownLinkType = 1001;
    static constexpr int kLoginCancelled = 1002;
    // Our own: the answer is no JSON object, or the request may not be sent.
    static constexpr int kBadAnswer = 1003;
    static constexpr int kInsecureTransport = 1004;

    std::string domain;
    int code = 0;
    platform::foundation::Dictionary userInfo;
    std::string localizedDescription;

    bool operator==(const LegacyError&) const = default;
};

}  // namespace kestrane

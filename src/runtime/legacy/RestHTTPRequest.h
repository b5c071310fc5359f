#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/net/HTTPRequest.h"

namespace kestrane {

// A request to the older flow's client API.
class RestHTTPRequest : public platform::net::HTTPRequest {
public:
    static constexpr double kTimeOutSeconds = 30.0;

    using HTTPRequest::HTTPRequest;

    // The client API's base joined with the path (one "/" between); null when
    // that makes no URL.
    static std::shared_ptr<RestHTTPRequest> requestWithPath(std::string_view path);
    // A POST of the body with a 30 s time-out, as JSON when asked.
    static std::shared_ptr<RestHTTPRequest> requestWithPath(std::string_view path, std::string body,
                                                            bool isContentJSON);

    // "RestHTTPRequest (<method>) for URL <url>".
    std::string description() const;
};

}  // namespace kestrane

#pragma once

#include <memory>
#include <string>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLResponse.h"

namespace platform::net {

// An HTTP answer: status, version and header fields. The MIME type, length
// and encoding are read from "Content-Type" and "Content-Length".
class HTTPURLResponse : public URLResponse {
public:
    HTTPURLResponse(foundation::URL url, int statusCode, std::string httpVersion, HTTPHeaderFields headerFields);

    static std::shared_ptr<HTTPURLResponse> create(foundation::URL url, int statusCode, std::string httpVersion,
                                                   HTTPHeaderFields headerFields) {
        return std::make_shared<HTTPURLResponse>(std::move(url), statusCode, std::move(httpVersion),
                                                 std::move(headerFields));
    }

    int statusCode() const { return statusCode_; }
    // "HTTP/1.1" and the like.
    const std::string& httpVersion() const { return httpVersion_; }
    const HTTPHeaderFields& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return headers_.value(field); }

private:
    int statusCode_;
    std::string httpVersion_;
    HTTPHeaderFields headers_;
};

}  // namespace platform::net

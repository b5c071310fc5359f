#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"

namespace platform::net {

// What a protocol answers before the bytes: the URL, the MIME type, the
// expected length and the text encoding. Immutable once handed on.
class URLResponse {
public:
    // A length of -1 means unknown.
    URLResponse(foundation::URL url, std::string mimeType, int64_t expectedContentLength,
                std::optional<std::string> textEncodingName = std::nullopt)
        : url_(std::move(url)),
          mimeType_(std::move(mimeType)),
          expectedContentLength_(expectedContentLength),
          textEncodingName_(std::move(textEncodingName)) {}
    virtual ~URLResponse() = default;

    const foundation::URL& url() const { return url_; }
    const std::string& MIMEType() const { return mimeType_; }
    int64_t expectedContentLength() const { return expectedContentLength_; }
    const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }

private:
    foundation::URL url_;
    std::string mimeType_;
    int64_t expectedContentLength_;
    std::optional<std::string> textEncodingName_;
};

}  // namespace platform::net

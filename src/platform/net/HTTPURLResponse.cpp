/*
 * Builds an HTTP response whose MIME type, text encoding and expected length come from its own
 * Content-Type and Content-Length fields, with fallbacks when those are missing or unreadable.
 */
#include "platform/net/HTTPURLResponse.h"

#include <charconv>

#include "platform/foundation/StringUtils.h"

namespace platform::net {

using namespace foundation;

namespace {

constexpr const char* kUntypedMIMEType = "application/octet-stream";

// "text/html; charset=UTF-8" gives "text/html" and "utf-8".
std::pair<std::string, std::optional<std::string>> splitContentType(const std::optional<std::string>& header) {
    if (!header) return {kUntypedMIMEType, std::nullopt};
    auto parts = split(*header, ';');
    std::string type = toLower(trim(parts.empty() ? std::string() : parts[0]));
    std::optional<std::string> charset;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string param = trim(parts[i]);
        // A parameter must be longer than "charset=" to count, so an empty one is skipped. When
        // several are given, the last wins.
        if (param.size() > 8 && equalsIgnoringCase(param.substr(0, 8), "charset=")) {
            std::string value = param.substr(8);
            // Surrounding quotes are dropped, so charset="UTF-8" gives utf-8.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            charset = toLower(value);
        }
    }
    // An empty type, as in "; charset=utf-8", falls back to the untyped MIME type.
    return {type.empty() ? std::string(kUntypedMIMEType) : type, charset};
}

int64_t contentLength(const std::optional<std::string>& header) {
    if (!header) return -1;
    std::string text = trim(*header);
    int64_t length = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    // Gives -1 when the text is not a whole decimal number, overflows or is negative. " 42 " gives
    // 42, while "42abc" and "+42" give -1.
    if (ec != std::errc() || end != text.data() + text.size() || length < 0) return -1;
    return length;
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, std::string httpVersion, HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), splitContentType(headerFields.value("Content-Type")).first,
                  contentLength(headerFields.value("Content-Length")),
                  splitContentType(headerFields.value("Content-Type")).second),
      statusCode_(statusCode),
      httpVersion_(std::move(httpVersion)),
      headers_(std::move(headerFields)) {}

}  // namespace platform::net

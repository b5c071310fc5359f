/*
 * Decides whether a cached answer is still fresh from its Cache-Control header; only HTTP
 * responses can be fresh.
 */
#include "platform/net/CachedURLResponse.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/HTTPURLResponse.h"

namespace platform::net {

using namespace foundation;

namespace {
constexpr std::string_view kMaxAge = "max-age=";
}

bool CachedURLResponse::isFresh(TimePoint now) const {
    auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response_);
    if (!http) return false;
    auto control = http->valueForHTTPHeaderField("Cache-Control");
    if (!control) return false;
    std::optional<int64_t> maxAge;
    // Directives are trimmed and compared case-insensitively. A "no-cache" or "no-store" anywhere
    // ends the check at once, and a later max-age replaces an earlier one.
    for (const auto& part : split(*control, ',')) {
        std::string directive = toLower(trim(part));
        if (directive == "no-cache" || directive == "no-store") return false;
        if (hasPrefix(directive, kMaxAge)) maxAge = integerValueOfText(directive.substr(kMaxAge.size()));
    }
    if (!maxAge || *maxAge <= 0) return false;
    // With max-age=60, the answer is fresh for less than 60 seconds after storedAt; at exactly 60
    // it is stale.
    return now - storedAt_ < std::chrono::duration_cast<TimePoint>(std::chrono::seconds(*maxAge));
}

}  // namespace platform::net

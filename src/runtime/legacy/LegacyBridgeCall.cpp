#include "runtime/legacy/LegacyBridgeCall.h"

namespace kestrane {

std::string legacyBridgeRewrittenURLText(const std::string& absoluteText) { return absoluteText; }
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const std::string&) { return {}; }
LegacyBridgeParameters NSDictionaryFromParamsOfNSURL(const platform::foundation::URL& url) {
    return NSDictionaryFromParamsOfNSURL(url.absoluteString());
}
bool legacyBoolValue(const std::optional<std::string>&) { return false; }
int64_t legacyIntValue(const std::optional<std::string>&) { return 0; }
double legacyDoubleValue(const std::optional<std::string>&) { return 0; }
double legacyTimeValue(const std::optional<std::string>&) { return 0; }

}  // namespace kestrane

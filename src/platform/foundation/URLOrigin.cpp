#include "platform/foundation/URLOrigin.h"

#include "platform/foundation/StringUtils.h"

namespace platform::foundation {

std::string webOrigin(const URL& url) {
    std::string scheme = url.scheme();
    int port = url.port().value_or(scheme == "https" ? 443 : 80);
    std::string host = toLower(url.host());
    // An IPv6 address keeps its brackets, as an origin writes it ("http://[::1]:80").
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return scheme + "://" + host + ":" + std::to_string(port);
}

}  // namespace platform::foundation

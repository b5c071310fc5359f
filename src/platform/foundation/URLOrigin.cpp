#include "platform/foundation/URLOrigin.h"

#include "platform/foundation/StringUtils.h"

namespace platform::foundation {

std::string webOrigin(const URL& url) {
    std::string scheme = url.scheme();
    int port = url.port().value_or(scheme == "https" ? 443 : 80);
    return scheme + "://" + toLower(url.host()) + ":" + std::to_string(port);
}

}  // namespace platform::foundation

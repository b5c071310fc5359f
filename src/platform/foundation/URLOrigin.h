#pragma once

#include <string>

#include "platform/foundation/URL.h"

namespace platform::foundation {

// scheme://host:port with the host in lower case (an IPv6 address in its
// brackets) and the scheme's default port filled in (443 for https, 80
// otherwise): how two web URLs are compared as one site.
std::string webOrigin(const URL& url);

}  // namespace platform::foundation

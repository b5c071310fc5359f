/*
 * Returns the shared cookie policy object that foundation::Instances holds for this type.
 */
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/Instances.h"

namespace platform::net {

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
    return foundation::Instances::get<HTTPCookieStorage>();
}

}  // namespace platform::net

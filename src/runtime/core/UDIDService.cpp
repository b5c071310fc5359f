/*
 * Hands out the shared UDIDService from the Instances registry, and fresh UUID strings from the
 * platform generator.
 */
#include "runtime/core/UDIDService.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/UUID.h"

namespace kestrane {

std::shared_ptr<UDIDService> UDIDService::instance() {
    return platform::foundation::Instances::get<UDIDService>();
}

std::string UDIDService::generateUDID() const { return platform::foundation::UUID::UUIDString(); }

}  // namespace kestrane

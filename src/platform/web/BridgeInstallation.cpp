/*
 * Returns the stored installation identifier. On first use, or if the stored value is empty, it
 * makes a UUID, stores it, synchronises the defaults and returns it.
 */
#include "platform/web/BridgeInstallation.h"

#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"

namespace platform::web {

using namespace platform::foundation;

std::string BridgeInstallation::uniqueAppInstanceIdentifier() {
    auto& defaults = UserDefaults::standard();
    if (auto stored = defaults.stringForKey(kIdentifierKey); stored && !stored->empty()) return *stored;
    std::string made = UUID::UUIDString();
    defaults.setString(kIdentifierKey, made);
    defaults.synchronize();
    return made;
}

}  // namespace platform::web

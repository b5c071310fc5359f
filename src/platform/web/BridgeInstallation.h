#pragma once

#include <string>

namespace platform::web {

// The bridge framework's identifier of this installation of the app on this
// device: a UUID made on first use and kept in the standard user defaults.
class BridgeInstallation {
public:
    static constexpr const char* kIdentifierKey = "BridgeInstallationIdentifier";

    static std::string uniqueAppInstanceIdentifier();
};

}  // namespace platform::web

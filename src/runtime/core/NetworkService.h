#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestrane {

// The device's current IPv4 address.
class NetworkService {
public:
    // One entry of the system's list of interface addresses.
    struct InterfaceAddress {
        std::string name;
        // Dotted decimal; empty for an entry that is not IPv4.
        std::string ipv4;
        bool up = false;
        bool loopback = false;
    };

    static constexpr const char* kNoAddress = "127.0.0.1";

    static std::shared_ptr<NetworkService> instance();

    // The address of the Wi-Fi or wired interface, else "127.0.0.1".
    std::string getCurrentIPAddress() const;

    // The rule over a list in the system's order: the last IPv4 entry of an
    // interface called exactly "en0" or "en1"; without one (Linux has no such
    // names), the first IPv4 entry of an interface that is up, not loopback and
    // not cellular; else "127.0.0.1".
    static std::string addressFromInterfaces(const std::vector<InterfaceAddress>& interfaces);

    // The system's list (empty when it cannot be read).
    static std::vector<InterfaceAddress> systemInterfaces();
};

}  // namespace kestrane

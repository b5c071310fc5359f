/*
 * Finds the device's current IPv4 address from the system's interface list. systemInterfaces
 * copies the getifaddrs list into plain entries, and addressFromInterfaces picks one by a fixed
 * rule. getCurrentIPAddress joins the two. Keeping the rule separate from the system call lets it
 * run on any list.
 */
#include "runtime/core/NetworkService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/foundation/Instances.h"
#include "platform/foundation/StringUtils.h"

namespace kestrane {

using platform::foundation::hasPrefix;

namespace {

// Names that mobile-network interfaces take; their address is never answered.
bool isCellular(const std::string& name) {
    // Matched as name prefixes, so "pdp_ip0" and "rmnet_data1" both count as cellular.
    for (const char* prefix : {"pdp_ip", "rmnet", "wwan", "ccmni"}) {
        if (hasPrefix(name, prefix)) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<NetworkService> NetworkService::instance() {
    return platform::foundation::Instances::get<NetworkService>();
}

std::string NetworkService::getCurrentIPAddress() const { return addressFromInterfaces(systemInterfaces()); }

std::string NetworkService::addressFromInterfaces(const std::vector<InterfaceAddress>& interfaces) {
    std::string named;
    for (const auto& entry : interfaces) {
        // A later match replaces an earlier one, so "en1" wins when it comes last.
        if (!entry.ipv4.empty() && (entry.name == "en0" || entry.name == "en1")) named = entry.ipv4;
    }
    if (!named.empty()) return named;
    for (const auto& entry : interfaces) {
        if (!entry.ipv4.empty() && entry.up && !entry.loopback && !isCellular(entry.name)) return entry.ipv4;
    }
    return kNoAddress;
}

std::vector<NetworkService::InterfaceAddress> NetworkService::systemInterfaces() {
    std::vector<InterfaceAddress> list;
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0) return list;
    for (ifaddrs* entry = addresses; entry; entry = entry->ifa_next) {
        InterfaceAddress item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // Entries that are not IPv4 are still listed, with an empty ipv4, so the order and flags
        // stay as the system gave them.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text)) item.ipv4 = text;
        }
        list.push_back(std::move(item));
    }
    // Freed only after every name and address has been copied into strings.
    freeifaddrs(addresses);
    return list;
}

}  // namespace kestrane

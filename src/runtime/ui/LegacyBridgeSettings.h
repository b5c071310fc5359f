#pragma once

namespace kestrane {

// Settings of the older page bridge that other parts of the runtime share.
struct LegacyBridgeSettings {
    // Older pages call native methods by navigating to this host; such a
    // navigation is never loaded. The ".invalid" top-level name can never
    // resolve to a real server, so no genuine page is ever taken for a call.
    // Compared as exact, case-sensitive text.
    static constexpr const char* kReservedBridgeHost = "bridge.kestrane.invalid";
    // Links to this public map service open outside the application (http and
    // https only). Compared as a whole host name, in any letter case.
    static constexpr const char* kMapServiceHost = "www.openstreetmap.org";
};

}  // namespace kestrane

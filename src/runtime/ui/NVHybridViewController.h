#pragma once

namespace kestrane {

// The bridge framework's web-view controller as the runtime extends it.
class NVHybridViewController {
public:
    // Replaces the framework's page-loading steps with the runtime's; once, at launch.
    static void swizzleMahDizzle();
    static bool isSwizzled();
};

}  // namespace kestrane

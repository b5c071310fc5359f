#pragma once

namespace kestrane {

// Status-bar tap detection in the window's event dispatch.
class UIWindowTouchBypass {
public:
    // Installs the detection; called once at launch.
    static void extendWithStatusBarEventHandling();
    static bool isInstalled();
};

}  // namespace kestrane

#pragma once

#include <map>
#include <string>

#include "platform/uikit/UIKitTypes.h"

namespace kestrane {

// The runtime's extension of the stylesheet engine's navigation bar: the
// "back-button" styleable child and the control states its pseudo-classes
// write to. Installed once per process.
class NVStylers {
public:
    // Installs the extension when it is not installed yet; later calls do nothing.
    static void overrideMethods();
    static bool installed();
    // Builds the state map.
    static void initConstants();
    // "normal", "highlighted" and "disabled" to the control states they style.
    static const std::map<std::string, platform::uikit::UIControlState>& stateMap();
};

}  // namespace kestrane

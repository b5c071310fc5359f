#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/uikit/UIKitTypes.h"

namespace platform::uikit {
class UIBarButtonItem;
class UINavigationBar;
}  // namespace platform::uikit

namespace kestrane {

// The runtime's extension of the stylesheet engine's navigation bar: the
// "back-button" styleable child and the control states its pseudo-classes
// write to. Installed once per process (once per run-time class: the
// exchange lives in the engine's navigation-bar styler class).
class NVStylers {
public:
    static constexpr const char* kChildName = "back-button";
    static constexpr const char* kReplacementOperation = "nvStyleableChildren";

    // Installs the extension when it is not installed yet; later calls do nothing.
    static void overrideMethods();
    static bool installed();
    // Builds the state map.
    static void initConstants();
    // "normal", "highlighted" and "disabled" to the control states they style.
    static const std::map<std::string, platform::uikit::UIControlState>& stateMap();

    // The back bar button item of the bar's back item (the item below the top
    // one) that the back-button stylers write into: the item's own, else the
    // one kept on the bar by an earlier call, else a new plain one. It gets the
    // back item's title, loses its image unless the page gave one, and is kept
    // on the bar. Null when the bar has no back item (nothing is touched).
    static std::shared_ptr<platform::uikit::UIBarButtonItem> customBackButton(
        const std::shared_ptr<platform::uikit::UINavigationBar>& bar);
    // The button kept on the bar, or null.
    static std::shared_ptr<platform::uikit::UIBarButtonItem> storedBackButton(
        const std::shared_ptr<platform::uikit::UINavigationBar>& bar);
};

}  // namespace kestrane

#pragma once

// Shared by the root controller's source files only.

#include <memory>
#include <optional>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/LayerOptions.h"

namespace platform::uikit {}

namespace kestrane::rootsupport {

// The names every source file of the root uses (`using namespace rootsupport` brings them in).
using namespace platform::uikit;
using platform::foundation::Log;
using platform::foundation::str;
using platform::foundation::stringAtKeyPath;
using platform::foundation::Value;

inline constexpr const char* kContextMenuURL = "http://localhost/norvalis/contextmenu/contextmenu.html";
inline constexpr const char* kTransitionHelperURL = "http://localhost/loading.html";
inline constexpr const char* kMoreListTitle = "UIMoreNavigationController";
inline constexpr double kContextMenuFlipDuration = 0.9;

inline std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }

// Layer options of a screen's first layer: no navigation bar, the tab bar as asked.
inline std::shared_ptr<LayerOptions> firstLayerOptions(bool hidesBottomBar) {
    auto options = LayerOptions::create();
    options->setHidesBottomBar(hidesBottomBar);
    options->setHidesNavigationBar(true);
    return options;
}

inline std::optional<platform::foundation::Dictionary> dictionaryEntry(
    const platform::foundation::Dictionary& dictionary, const char* key) {
    if (const auto* entry = platform::foundation::dictionaryAtKeyPath(dictionary, key)) return *entry;
    return std::nullopt;
}

}  // namespace kestrane::rootsupport

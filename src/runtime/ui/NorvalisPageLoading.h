#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/objrt/Class.h"

namespace platform::uikit {
class UIView;
}
namespace platform::web {
class BridgeViewController;
}

namespace kestrane {

// The runtime's page-loading steps, added to the bridge framework's web-view
// controller class and exchanged with the framework's own steps at launch
// (`NVHybridViewController::swizzleMahDizzle`). Each runs on the controller it
// is called on, whatever its class: the receiver is the framework's type, and
// what only runtime pages have (their start URL, their configuration choice)
// is asked of the runtime's page class when the controller is one.
//
// What they change: pages that ask for it read the running application's
// configuration file (config.ios.xml before config.xml), plug-ins always come
// from the app bundle's, the start URL is the controller's own, the web view
// is made through the controller's creation step and can lose its double-tap
// zoom, and web storage is backed up locally unless the settings say "none".
class NorvalisPageLoading {
public:
    using BridgeViewController = platform::web::BridgeViewController;

    // Names of the replacements in the framework class.
    static constexpr const char* kPageURLReplacement = "norvalisPageURLWithError:";
    static constexpr const char* kSetUpWebViewReplacement = "norvalisSetUpWebView";
    static constexpr const char* kConfigurationFilePathReplacement = "norvalisConfigurationFilePath";
    static constexpr const char* kLoadSettingsReplacement = "norvalisLoadSettings";
    static constexpr const char* kWebStorageBackupTypeReplacement = "norvalisWebStorageBackupType";
    // A page controller without a start URL loads this (relative to the bundle's www folder).
    static constexpr const char* kInvalidStartURL = "invalid_start_url.html";

    // (framework step, replacement), in the order they are exchanged.
    static const std::vector<std::pair<std::string, std::string>>& exchanges();
    // Adds the five replacement bodies to `cls` (the framework class).
    static void addReplacementsToClass(const platform::objrt::ClassRef& cls);

    // NO, unless the controller is a runtime page that answers YES.
    static bool shouldUseApplicationConfigXML(BridgeViewController& controller);

    // --- the replacements ---
    // The application folder's config.ios.xml, else its config.xml, for a
    // controller that reads the application's file and when that file exists;
    // otherwise the app bundle's configuration file ("" when it has none).
    static std::string configurationFilePath(BridgeViewController& controller);
    // Whitelist, settings, www folder and start page from the configuration
    // file; plug-ins from the app bundle's file. Nothing without a file; a file
    // that cannot be opened is logged ("Failed to initialize XML parser.").
    static void loadSettings(BridgeViewController& controller);
    // The controller's start URL; one without gets "invalid_start_url.html".
    // The error is left untouched.
    static std::optional<platform::foundation::URL> pageURL(BridgeViewController& controller,
                                                            std::optional<std::string>& error);
    // Makes the web view through the controller's creation step (nothing when
    // there is one), removes double-tap zoom when "disabledoubletaptofocus" is
    // "true" in any letter case, puts it behind everything filling the view,
    // installs the load-tracking wrapper and registers with the URL protocol.
    static void setUpWebView(BridgeViewController& controller);
    // "none" when the setting "BackupWebStorage" is the text "none"; "local" otherwise.
    static std::string webStorageBackupType(BridgeViewController& controller);

    // Removes every tap recogniser that needs exactly two taps from the view
    // and, depth first, from all its descendants.
    static void removeDoubleTapGestureRecognizer(const std::shared_ptr<platform::uikit::UIView>& view);

    // The app bundle's configuration file; "" when it has none.
    static std::string bundleConfigurationFilePath();
};

}  // namespace kestrane

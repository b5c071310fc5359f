/*
 * Builds the table of dispatchable API methods and runs methods from it by name. `methodNames`
 * holds the fixed list of names, and `isMethodName` builds a lookup set over that list once. `add`
 * refuses any name outside the list, so each family's register function can only bind listed
 * names. The `APICalls` constructor runs every family's register function into its own table.
 * `callMethod` then looks a name up and invokes the bound function, answering false when no usable
 * function is bound.
 */
#include "runtime/api/APICalls.h"

#include <unordered_set>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/api/calls/APICallFamilies.h"

namespace kestrane {

using namespace platform::foundation;

// A function-local static, built on the first call and never changed after. The set in
// `isMethodName` holds views into these strings, and they stay valid only because this vector is
// never modified.
const std::vector<std::string>& APICallTable::methodNames() {
    static const std::vector<std::string> names = {
        // Application
        "broadcastJavascript", "closeContextMenu", "evaluateJavascript", "getApplicationPath", "getApplicationState",
        "getEdgeMode", "getEndpointURL", "getIPAddress", "getNSUserDefaults", "getUserLocale", "openURL", "ping",
        "postNotification", "recordEvent", "restartApplication", "setEdgeMode", "setSleepDisabled",
        "showApplicationSelection", "showBackgroundWebView", "startApplication", "wipeDevice",
        // Layer
        "openLayer", "popLayer", "popAllLayers", "replaceLayers", "getCurrentVisibility",
        "setPopGestureRecognitionEnabled",
        // Modal
        "openModal", "closeModal", "closeAllModal", "previewFile",
        // WebView
        "preloadLayer", "unloadLayer", "removeTransitionHelper", "displayTransitionHelper", "setWebViewBackgroundColor",
        "setWebViewBackgroundImage", "updateKeyboard", "setWebViewBounceShadowVisibility", "alert", "addEventListener",
        "removeEventListener", "removeAllEventListeners", "reloadStartURL", "reloadAllWebViews",
        // Screen
        "dismissAlert", "freeze", "unfreeze", "takeScreenshot", "setSplashScreenVisibility", "setAllowedOrientation",
        "setOrientation",
        // StatusBar
        "setupStatusBarOnTap", "hideStatusBar", "showStatusBar",
        // InitialView
        "showInitialView", "dismissInitialView",
        // Animation
        "performTransition",
        // CommonRuntime
        "executeOnCommonRuntime",
        // NavigationBar
        "updateNavigationBar", "setNavigationBarButtons", "setNavigationBarVisibility", "hideNavigationBar",
        "showNavigationBar", "showNavigationBarRightButton", "hideNavigationBarRightButton", "setAppearance",
        "navigationBarTapButton", "setNavigationBarStyleCSS", "setNavigationBarStyleClass",
        "addNavigationBarStyleClass", "setNavigationBarStyleId",
        // TabBar
        "setTabBarStyleCSS", "setTabBarStyleClass", "setTabBarStyleId", "addTabBarStyleClass", "updateTabBar",
        "updateTabs", "updateTab", "replaceTabs", "selectTab", "hideTabBar", "showTabBar",
        // Styling
        "loadStyleTheme",
        // Drawer
        "openDrawer", "closeDrawer", "updateDrawer",
        // MapView
        "openMapLayer", "addMarkersToMap",
        // File
        "scaleImage", "resizeImage", "removeFileOrDirectory", "writeFile", "unzip", "downloadFile",
        "cancelAllDownloads", "takePicture", "takeVideo", "choosePicture",
        // Camera
        "cameraFlashOn", "cameraFlashOff", "cameraFlashToggle",
        // Audio
        "play", "primeAudioPlayer", "startRecordingAudio", "stopRecordingAudio",
    };
    return names;
}

bool APICallTable::isMethodName(std::string_view name) {
    // Built once, on first use, from the names list. Keying by `string_view` lets a lookup take a
    // view without making a `std::string`.
    static const std::unordered_set<std::string_view> set = [] {
        std::unordered_set<std::string_view> s;
        for (const auto& n : methodNames()) s.insert(n);
        return s;
    }();
    return set.contains(name);
}

// Registering a name twice keeps the later method, because `operator[]` overwrites. For example,
// `add("fooBar", m)` with an unlisted name logs the error, leaves the table unchanged and answers
// false.
bool APICallTable::add(const std::string& name, Method method) {
    if (!isMethodName(name)) {
        Log::error(str("API method \"", name, "\" is not a dispatchable name; not registered"));
        return false;
    }
    methods_[name] = std::move(method);
    return true;
}

// An entry holding an empty `std::function` counts as absent, the same as a missing name.
// `std::less<>` on the map lets the `string_view` be looked up without building a string.
const APICallTable::Method* APICallTable::find(std::string_view name) const {
    auto it = methods_.find(name);
    return it == methods_.end() || !it->second ? nullptr : &it->second;
}

std::shared_ptr<APICalls> APICalls::instance() { return Instances::get<APICalls>(); }

// Families register in this order. Since `add` overwrites, a name bound by two families ends up
// with the later family's method.
APICalls::APICalls() {
    registerApplicationCalls(table_);
    registerLayerCalls(table_);
    registerFileCalls(table_);
    registerCommonRuntimeCalls(table_);
    registerNavigationBarCalls(table_);
    registerModalCalls(table_);
    registerWebViewCalls(table_);
    registerTabBarCalls(table_);
    registerStylingCalls(table_);
    registerDrawerCalls(table_);
    registerMapViewCalls(table_);
    registerPhotoCalls(table_);
    registerAudioCalls(table_);
    registerScreenCalls(table_);
    registerStatusBarCalls(table_);
    registerInitialViewCalls(table_);
    registerAnimationCalls(table_);
    registerCameraCalls(table_);
}

// The method runs on the calling thread before this returns. True means only that a bound method
// was found and called, not that the method did what was asked.
bool APICalls::callMethod(std::string_view name, const std::shared_ptr<APICallContext>& context) const {
    const auto* method = table_.find(name);
    if (!method) return false;
    (*method)(context);
    return true;
}

}  // namespace kestrane

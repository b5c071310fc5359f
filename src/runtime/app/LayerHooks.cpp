/*
 * Fills the shared hook table from `upperLayerHooks()` with lambdas that forward to the bridge,
 * feature, state, asset and web-socket services. Code that only holds the hook table can reach
 * those services this way. The table is filled while the program's static objects are initialized,
 * through the constant at the end of the unnamed namespace. Every hook looks its service up when
 * it is called, except the undo closure of `useServer`, which keeps the two services it captured
 * alive until it is dropped.
 */
#include "platform/foundation/Instances.h"
#include "platform/foundation/UUID.h"
#include "platform/uikit/UIView.h"
#include "runtime/api/CommonRuntime.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/core/Application.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVTabItem.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/NVHybridViewController.h"
#include "runtime/ui/UpperLayerHooks.h"

// Referenced by the link options of the runtime library, so that every
// program linking it loads this unit and with it the hooks below.
extern "C" void kestrane_runtime_layer_hooks() {}

namespace kestrane {

using platform::foundation::Array;
using platform::foundation::Dictionary;

namespace {

// Assigns every field it sets, so running it again only replaces the hooks with equal ones.
void installUpperLayerHooks() {
    auto& hooks = upperLayerHooks();
    hooks.makeBridge = [](const std::shared_ptr<platform::web::UIWebView>& webView,
                          const std::shared_ptr<NVHybridViewController>& controller) {
        return JSCoreBridge::initWithUIWebView(webView, controller);
    };
    hooks.attachBridge = [](JSCoreBridge& bridge) { bridge.attachToWebView(); };
    hooks.detachBridge = [](JSCoreBridge& bridge) { bridge.detachFromWebView(); };
    hooks.stopCommonRuntime = [](CommonRuntime& runtime) { runtime.stop(); };
    hooks.webSocketPort = [] { return WebSocketService::instance()->configuredPort(); };

    hooks.prepareOlderFlowStart = [](const Application& application) {
        // The three nested dictionaries always start empty; the id key is added only when the
        // application has an id.
        Dictionary record{{"authentication", Dictionary{}}, {"configuration", Dictionary{}}, {"update", Dictionary{}}};
        if (application.applicationId()) record[NVApp::kIdKey] = *application.applicationId();
        auto features = FeatureService::instance();
        // The new current app is set first, so the full-screen check below is asked only after it.
        features->setCurrentApp(std::make_shared<NVApp>(record));
        FeatureService::TabItems items;
        // A full-screen app gets an empty list, which is still passed on at the end and so
        // replaces any earlier tab items.
        if (!features->currentAppIsFullScreen()) {
            if (const Array* bars = application.bottomBarsArray()) {
                for (const auto& bar : *bars) {
                    // Entries that are not objects are skipped: for ["x", {…}], one tab item is
                    // made.
                    const Dictionary* entry = bar.if_object();
                    if (!entry) continue;
                    auto item = std::make_shared<NVTabItem>(*entry);
                    // A fresh UUID for every item keeps two identical bar entries apart.
                    item->setIdentifier(platform::foundation::UUID::UUIDString());
                    items.push_back(std::move(item));
                }
            }
        }
        features->setTabbarItems(std::move(items));
        StateManager::instance()->hideLoadingView(std::string());
    };
    hooks.startOlderFlowFeatures = [] { StateManager::instance()->startFeatures(); };
    hooks.removeAppSelectionScreen = [] {
        // Either step may find nothing; `viewIfLoaded` removes the view only if it was already
        // loaded and never loads it just to remove it.
        if (auto selection = StateManager::instance()->tempAppSelVC()) {
            if (auto view = selection->viewIfLoaded()) view->removeFromSuperview();
        }
    };
    hooks.removeAllFeatures = [] {
        // Only a state manager that exists can hold a feature root.
        if (auto state = platform::foundation::Instances::existing<StateManager>()) {
            if (auto featureRoot = state->root()) featureRoot->removeAllFeatures();
        }
    };
    hooks.createFolders = [] { AssetService::instance()->createFolders(); };

    // Saves the current host, port and shake setting, applies the new server with shake disabled,
    // and returns a closure that puts the saved values back. Undo nested calls in reverse order:
    // undoing the outer call first and the inner call last leaves the outer call's server in
    // place.
    hooks.useServer = [](std::optional<std::string> host, std::optional<std::string> port) {
        auto features = FeatureService::instance();
        auto state = StateManager::instance();
        std::string previousHost = features->serverHost();
        std::string previousPort = features->serverPort();
        bool previousShake = state->shakeGestureIsEnabled();
        features->setServerHost(std::move(host));
        features->setServerPort(std::move(port));
        state->setShakeGestureEnabled(false);
        return std::function<void()>([features, state, previousHost, previousPort, previousShake] {
            features->setServerHost(previousHost);
            features->setServerPort(previousPort);
            state->setShakeGestureEnabled(previousShake);
        });
    };
    hooks.serverOrigin = [] { return FeatureService::instance()->serverOrigin(); };
    hooks.baseURL = [] { return StateManager::instance()->baseURL(); };
}

// The comma expression runs the installer during static initialization; the `true` is only there
// to give the constant a value.
[[maybe_unused]] const bool installed = (installUpperLayerHooks(), true);

}  // namespace

}  // namespace kestrane

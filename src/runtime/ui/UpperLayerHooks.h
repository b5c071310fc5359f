#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::web {
class UIWebView;
}

namespace kestrane {

class Application;
class CommonRuntime;
class JSCoreBridge;
class NVHybridViewController;

// The few calls the UI and the API make into the layers above them (the API's
// bridge and WebSocket service, the older flow). The top layer, runtime/app,
// installs them all when the runtime loads (app/LayerHooks.cpp, which every
// program linking the runtime loads).
struct UpperLayerHooks {
    // --- pages ---
    // The JavaScript-context bridge of a page's web view.
    std::function<std::shared_ptr<JSCoreBridge>(const std::shared_ptr<platform::web::UIWebView>&,
                                                const std::shared_ptr<NVHybridViewController>&)>
        makeBridge;
    // The bridge put on the document its web view has loaded; taken off when the page ends.
    std::function<void(JSCoreBridge&)> attachBridge;
    std::function<void(JSCoreBridge&)> detachBridge;
    // Stops the headless runtime the root holds, when the application stops.
    std::function<void(CommonRuntime&)> stopCommonRuntime;
    // The port the WebSocket service is configured for, given to the pages.
    std::function<int()> webSocketPort;

    // --- the older flow, for the application manager ---
    // Before the common start step of a start with edge mode off: the
    // application's record and tab items, the loading view hidden.
    std::function<void(const Application&)> prepareOlderFlowStart;
    // After it: the login check, then the features.
    std::function<void()> startOlderFlowFeatures;
    // In the common start step: the app-selection screen's view removed.
    std::function<void()> removeAppSelectionScreen;
    // In a stop: every feature taken off the feature root.
    std::function<void()> removeAllFeatures;
    // After a wipe: the older flow's folders made again.
    std::function<void()> createFolders;

    // --- the older flow, for the API ---
    // Points the older flow at the server a start names, its shake switched
    // off; gives what puts the earlier server and shake back.
    std::function<std::function<void()>(std::optional<std::string> host, std::optional<std::string> port)>
        useServer;
    // "<host>:<port>" of the older flow's server.
    std::function<std::string()> serverOrigin;
    // The older server's base (`StateManager::baseURL`).
    std::function<std::string()> baseURL;
};

UpperLayerHooks& upperLayerHooks();

}  // namespace kestrane

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/BridgeCommand.h"

namespace platform::web {

class BridgeViewController;
class UIWebView;

// A device plug-in of the bridge framework. A controller makes its plug-ins
// by class name (from the configuration file's plug-in map) on first use, or
// at view load for the start-up plug-ins, and keeps them in its registry of
// live plug-in objects. Each load start resets them; a controller that goes
// away resets and then disposes of them.
class BridgePlugin {
public:
    using Factory = std::function<std::shared_ptr<BridgePlugin>()>;

    BridgePlugin() = default;
    virtual ~BridgePlugin() = default;
    BridgePlugin(const BridgePlugin&) = delete;
    BridgePlugin& operator=(const BridgePlugin&) = delete;

    // Called once, after the plug-in has its controller and web view.
    virtual void pluginInitialize() {}
    // A new page starts loading in the plug-in's web view: forget per-page state.
    virtual void onReset() {}
    // The controller is going away: release what the plug-in holds.
    virtual void dispose() {}
    // A command from the page (main thread). Answers whether the plug-in knows
    // the action; it answers the page through `command` (now or later).
    virtual bool execute(const BridgeCommand& /*command*/) { return false; }

    std::shared_ptr<BridgeViewController> viewController() const { return viewController_.lock(); }
    std::shared_ptr<UIWebView> webView() const { return webView_.lock(); }
    void setViewController(std::weak_ptr<BridgeViewController> controller) { viewController_ = std::move(controller); }
    void setWebView(std::weak_ptr<UIWebView> webView) { webView_ = std::move(webView); }

    // --- plug-in classes (process-wide, kept for the life of the process) ---
    // A later registration of the same name replaces the earlier one.
    static void registerPluginClass(const std::string& className, Factory factory);
    static void unregisterPluginClass(const std::string& className);
    // A new plug-in of that class, or null when no such class is registered.
    static std::shared_ptr<BridgePlugin> makePlugin(const std::string& className);

private:
    std::weak_ptr<BridgeViewController> viewController_;
    std::weak_ptr<UIWebView> webView_;
};

}  // namespace platform::web

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"

#include "platform/uikit/UIViewController.h"

namespace kestrane {

class NVTabBarController;
class WebViewController;

// The window's root controller in the current flow. Everything it shows goes
// through one intermediate view; it keeps the registry of every live page by
// unique id and of the preloaded pages by preload id.
class ApplicationViewController : public platform::uikit::UIViewController {
public:
    using WebViewControllerMap = std::map<std::string, std::shared_ptr<WebViewController>>;
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    ApplicationViewController();
    static std::shared_ptr<ApplicationViewController> create();

    // --- structure ---
    // Created on first use; kept as the one subview of the root's view, filling it.
    std::shared_ptr<platform::uikit::UIView> intermediateView();
    // Adds the view to the intermediate view, filling it.
    void addSubview(const std::shared_ptr<platform::uikit::UIView>& view);
    void addChildViewController(const std::shared_ptr<platform::uikit::UIViewController>& child,
                                const std::shared_ptr<platform::uikit::UIView>& subview);
    using platform::uikit::UIViewController::addChildViewController;
    void removeAllChildViewControllers();
    void cleanUpControllers();
    void cleanUpViews();

    // --- start and stop of the running application's UI ---
    void startApplication();
    void stopApplication();

    // --- registries ---
    WebViewControllerMap& allWebViewControllers() { return allWebViewControllers_; }
    WebViewControllerMap& preloadedWebViewControllers() { return preloadedWebViewControllers_; }

    std::shared_ptr<NVTabBarController> tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<NVTabBarController> controller) {
        tabBarController_ = std::move(controller);
    }
    // The application's optional transition page, shared by all layers.
    const std::shared_ptr<WebViewController>& transitionHelperWebViewController() const {
        return transitionHelperWebViewController_;
    }
    void setTransitionHelperWebViewController(std::shared_ptr<WebViewController> page) {
        transitionHelperWebViewController_ = std::move(page);
    }

    // --- lookups ---
    // The controller's index among the tab bar controller's screens; -1 when it is none of them.
    int indexOfViewController(const std::shared_ptr<platform::uikit::UIViewController>& controller) const;

    // --- the application's one "touchEvent" listener ---
    // Takes the callback for the type "touchEvent" (replacing an earlier one); other types are ignored.
    void addEventListenerForType(const std::string& type, Callback callback);
    // Clears the listener.
    void initializeAllEventListeners() { touchEventCallback_ = nullptr; }
    const Callback& touchEventCallback() const { return touchEventCallback_; }
    // Calls the listener, when set, with {"x": x, "y": y} truncated to whole numbers.
    void fireTouchEventListenerWithPoint(double x, double y);

    // --- status bar, as the root reports it to the platform ---
    int64_t currentStatusBarStyle() const { return currentStatusBarStyle_; }
    void setCurrentStatusBarStyle(int64_t style) { currentStatusBarStyle_ = style; }
    bool currentStatusBarHidden() const { return currentStatusBarHidden_; }
    void setCurrentStatusBarHidden(bool hidden) { currentStatusBarHidden_ = hidden; }
    int preferredStatusBarStyle() const override { return static_cast<int>(currentStatusBarStyle_); }
    bool prefersStatusBarHidden() const override { return currentStatusBarHidden_; }

    std::string className() const override { return "ApplicationViewController"; }

private:
    std::shared_ptr<platform::uikit::UIView> intermediateView_;
    std::shared_ptr<NVTabBarController> tabBarController_;
    std::shared_ptr<WebViewController> transitionHelperWebViewController_;
    Callback touchEventCallback_;
    WebViewControllerMap allWebViewControllers_;
    WebViewControllerMap preloadedWebViewControllers_;
    int64_t currentStatusBarStyle_ = 0;
    bool currentStatusBarHidden_ = false;
};

}  // namespace kestrane

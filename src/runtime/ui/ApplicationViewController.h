#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {
class UIActivityIndicatorView;
class UILongPressGestureRecognizer;
}

namespace kestrane {

class Application;
class CommonRuntime;
class ContainerViewController;
class DrawerController;
class DrawerOptions;
class NVTabBarController;
class ScreenController;
class WebViewController;

// The window's root controller in the current flow. Everything it shows goes
// through one intermediate view: the drawer container around the tabs, the
// initial view's screen, the start-preview page or the background page. It
// keeps the registry of every live page by unique id and of the preloaded
// pages by preload id, builds the running application's UI at start and
// tears it all down at stop.
class ApplicationViewController : public platform::uikit::UIViewController,
                                  public platform::uikit::UITabBarControllerDelegate {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Array = platform::foundation::Array;
    using URL = platform::foundation::URL;
    using WebViewControllerMap = std::map<std::string, std::shared_ptr<WebViewController>>;
    using Callback = std::function<void(const Dictionary&)>;
    using Controller = std::shared_ptr<platform::uikit::UIViewController>;

    ApplicationViewController();
    ~ApplicationViewController() override;
    static std::shared_ptr<ApplicationViewController> create();

    // --- structure ---
    // Created on first use; kept as the one subview of the root's view, filling it.
    std::shared_ptr<platform::uikit::UIView> intermediateView();
    // Adds the view to the intermediate view, filling it.
    void addSubview(const std::shared_ptr<platform::uikit::UIView>& view);
    void addChildViewController(const Controller& child, const std::shared_ptr<platform::uikit::UIView>& subview);
    using platform::uikit::UIViewController::addChildViewController;
    // Every child leaves the root and its view leaves its superview.
    void removeAllChildViewControllers();
    // Every child leaves the root (views untouched).
    void cleanUpControllers();
    // Every subview leaves the intermediate view.
    void cleanUpViews();

    // --- start and stop of the running application's UI ---
    // Builds the whole UI of the manager's current application.
    void startApplication();
    // Tears it down: modals, tabs, initial view, transition page, context menu,
    // drawers, preloads, then every page still registered. Both registries end
    // empty and the root has no children.
    void stopApplication();
    // The initial view when the application has a valid one, else the tabs and drawers.
    void generateUIFromApplication(const Application& application);
    void generateActualApplicationUIFromApplication(const Application& application);
    void generateInitialViewUIFromApplication(const Application& application);

    // --- initial view ---
    // Called once: succeeded, or not with the reason (no initial view, not in
    // the state asked, another dismissal or showing running, an animation
    // description naming an unknown curve or transition, a stop meanwhile).
    using InitialViewCompletion = std::function<void(bool succeeded, const std::string& error)>;
    // From the initial view to the tabs and drawers: they are built under it, a
    // grey spinner shows for 0.5 s, then the transition of `animation`
    // ({"duration", "curve", "transition"}) swaps them. The initial page stays
    // registered, ready to be shown again.
    void dismissInitialView(const Dictionary& animation, InitialViewCompletion completion);
    // From the tabs back to the initial view; at the end the tabs, drawers and
    // every preloaded page but the initial one are gone.
    void showInitialView(const Dictionary& animation, InitialViewCompletion completion);
    // The initial view's screen is what the root shows.
    bool isInitialViewShown() const;
    bool initialViewTransitionInProgress() const { return initialViewBusy_; }
    // The reason an animation description would fail, or nothing when it is valid.
    static std::optional<std::string> animationDescriptionError(const Dictionary& animation);

    // --- preloads ---
    void preloadWebViewsFromApplication(const Application& application);
    // YES when the entry holds both a "location" and an "id" text.
    static bool isValidWebViewConfig(const platform::foundation::Value& entry);
    // A page for the location (`URLWithApplicationResourceString`), loading off
    // screen, registered under the id (replacing an earlier one). Nothing,
    // logged, for a location that is refused.
    std::shared_ptr<WebViewController> preloadWebView(const std::string& location, const std::string& identifier);
    // A page location of the application dictionary as a URL: "http://" and
    // "https://" (any letter case) are URLs; anything else is a file under the
    // application folder with its query and fragment kept. Nothing, logged,
    // for a location that leaves the folder or makes no URL.
    std::optional<URL> startURLFromStartString(const std::string& startString) const;

    // --- pieces of the stop ---
    void killPreloadedWebViews(bool keepInitialView);
    void killTabs();
    void killDrawer();
    // Dismisses, once each, every screen of a registered page that presents or is presented.
    void closeAllModals();

    // --- registries ---
    WebViewControllerMap& allWebViewControllers() { return allWebViewControllers_; }
    WebViewControllerMap& preloadedWebViewControllers() { return preloadedWebViewControllers_; }

    // --- lookups ---
    // -1: the state manager's start-preview controller; -2: its background
    // controller; 0 and up: the tab at that index; anything else nothing.
    Controller viewControllerAtIndex(int index) const;
    // The controller's index among the tab bar controller's screens; -1 when it is none of them.
    int indexOfViewController(const Controller& controller) const;

    // --- tabs ---
    std::shared_ptr<NVTabBarController> tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<NVTabBarController> controller) {
        tabBarController_ = std::move(controller);
    }
    // A new tab bar controller with one screen per tab (or the full-screen
    // screen), handed to the manager, then the preloads.
    void loadScreensFromApplication(const Application& application);
    // One screen per entry with a "target_url" text, in order, as the tab bar controller's screens.
    void loadAllTabs(const Array& tabs);
    void removeAllTabs();
    void replaceTabs(const Array& tabs);
    // The user's tab selections: "NV_tabwillchange" and "NV_tabdidchange".
    bool tabBarControllerShouldSelectViewController(platform::uikit::UITabBarController& tabBarController,
                                                    const Controller& controller) override;
    void tabBarControllerDidSelectViewController(platform::uikit::UITabBarController& tabBarController,
                                                 const Controller& controller) override;
    // {"tab": {"title", "index"}, "webview": page context} of a screen;
    // {"tab": {"title": "UIMoreNavigationController"}} of anything else (the More list).
    Dictionary tabDescription(const Controller& controller) const;
    const std::optional<Dictionary>& sourceTabForEvents() const { return sourceTabForEvents_; }
    const std::optional<Dictionary>& targetTabForEvents() const { return targetTabForEvents_; }
    // The current layer's page lays itself out again and recomputes its insets.
    void fixIOS7TabBarRotationBug(const std::shared_ptr<ScreenController>& screen);
    void setTabBarAllowedOrientationMask(unsigned mask);
    bool isInsideTabBar(const Controller& controller) const;

    // --- drawers ---
    const std::shared_ptr<DrawerController>& drawerController() const { return drawerController_; }
    // The layers that hold the drawer pages, and the pages.
    using Layer = std::shared_ptr<ContainerViewController>;
    using Page = std::shared_ptr<WebViewController>;
    const Layer& leftDrawerViewController() const { return leftDrawerViewController_; }
    const Layer& rightDrawerViewController() const { return rightDrawerViewController_; }
    const Page& leftDrawerWebViewController() const { return leftDrawerWebViewController_; }
    const Page& rightDrawerWebViewController() const { return rightDrawerWebViewController_; }
    void setLeftDrawerWebViewController(const std::shared_ptr<WebViewController>& page);
    void setRightDrawerWebViewController(const std::shared_ptr<WebViewController>& page);
    // The drawer container around the tab bar controller, a child of the root, with its pages.
    void setupDrawerWithApplication(const Application& application);
    void loadWebViewToDrawer(const std::string& side, const std::optional<Dictionary>& entry);
    void addDrawerToViewStack();
    // "left" 1, "right" 2 (any letter case), anything else 0.
    static int getDrawerSide(const std::string& side);
    const std::shared_ptr<DrawerOptions>& drawerOptions() const { return drawerOptions_; }
    // Stores the options and applies them to the drawer container.
    void setDrawerOptions(std::shared_ptr<DrawerOptions> options);
    unsigned drawerOpenGestureOptionsHolder() const { return drawerOpenGestureOptionsHolder_; }
    bool drawerGestureEnabled() const { return drawerGestureEnabled_; }
    bool drawerGestureShouldBeEnabledAfterDisable() const { return drawerGestureShouldBeEnabledAfterDisable_; }
    // Switches the drawer container's open gestures off or back to the last applied mask.
    void setDrawerEnabled(bool enabled);
    // Closes the open drawer.
    void closeDrawerWithQuickChange(bool animated, std::function<void(bool finished)> completion);
    // The full close with the tab bar controller staying the centre;
    // `drawerFullClose` runs while the centre is off screen.
    void closeDrawerWithFullChange(bool animated, std::function<void(bool)> drawerFullClose,
                                   std::function<void(bool finished)> completion);

    // --- transition page ---
    // Made when the application folder holds "loading.html".
    void initializeTransitionHelperWebViewController();
    // The application's optional transition page, shared by all layers.
    const std::shared_ptr<WebViewController>& transitionHelperWebViewController() const {
        return transitionHelperWebViewController_;
    }
    void setTransitionHelperWebViewController(std::shared_ptr<WebViewController> page) {
        transitionHelperWebViewController_ = std::move(page);
    }

    // --- context menu ---
    void initializeContextMenuWebViewController();
    // Installs the context-menu gesture (the manager calls it after a start).
    void initializeAllTouchRecognizers();
    void initializeContextMenuGestureRecognizer();
    // Shows the menu over the key window.
    void handleContextMenuGesture();
    // Hides the menu; nothing when it is not shown.
    void dismissContextMenu();
    const std::shared_ptr<WebViewController>& contextMenuWebViewController() const {
        return contextMenuWebViewController_;
    }
    const std::shared_ptr<platform::uikit::UILongPressGestureRecognizer>& contextMenuGestureRecognizer() const {
        return contextMenuGestureRecognizer_;
    }

    // --- the application's one "touchEvent" listener ---
    // Takes the callback for the type "touchEvent" (replacing an earlier one); other types are ignored.
    // With a page, the listener is the page's: held weakly, gone when the page dies.
    void addEventListenerForType(const std::string& type, Callback callback,
                                 const std::shared_ptr<WebViewController>& page = nullptr);
    // Clears the listener.
    void initializeAllEventListeners() {
        touchEventCallback_ = nullptr;
        touchEventOwner_.reset();
        touchEventHasOwner_ = false;
    }
    // The listener, or none when its page died.
    Callback touchEventCallback();
    // Calls the listener, when set, with {"x": x, "y": y} truncated to whole numbers.
    void fireTouchEventListenerWithPoint(double x, double y);

    // --- status bar, as the root reports it to the platform ---
    int64_t currentStatusBarStyle() const { return currentStatusBarStyle_; }
    void setCurrentStatusBarStyle(int64_t style) { currentStatusBarStyle_ = style; }
    bool currentStatusBarHidden() const { return currentStatusBarHidden_; }
    void setCurrentStatusBarHidden(bool hidden) { currentStatusBarHidden_ = hidden; }
    int64_t previousStatusBarStyle() const { return previousStatusBarStyle_; }
    int preferredStatusBarStyle() const override { return static_cast<int>(currentStatusBarStyle_); }
    bool prefersStatusBarHidden() const override { return currentStatusBarHidden_; }

    // --- orientation ---
    static constexpr unsigned kDefaultPadOrientations = 30;
    static constexpr unsigned kDefaultPhoneOrientations = 26;
    // What is shown when it shares an orientation with the application, else
    // the application's own (with a one-time warning per process).
    unsigned supportedInterfaceOrientations() const override;
    unsigned supportedInterfaceOrientationsImpl() const;
    static unsigned defaultSupportedInterfaceOrientations();
    // The Info.plist's "UISupportedInterfaceOrientations" as a mask; 0 without the array.
    static unsigned getTargetOrientations();
    static std::string getOrientationDescription(unsigned mask);
    // Whether the warning was given in this process (a test may clear it).
    static bool orientationWarningGiven();
    static void setOrientationWarningGiven(bool given);

    std::string className() const override { return "ApplicationViewController"; }

    // --- headless runtime ---
    // The attached headless runtime; nothing in the product attaches one. The
    // stop stops and drops it, last.
    const std::shared_ptr<CommonRuntime>& commonRuntime() const { return commonRuntime_; }
    void setCommonRuntime(std::shared_ptr<CommonRuntime> runtime) { commonRuntime_ = std::move(runtime); }

private:
    std::shared_ptr<ApplicationViewController> self();
    // Removes every page of the snapshot from its parent and tells it to die.
    static void killPages(const WebViewControllerMap& pages);
    // The one body of both drawer-page setters.
    void setDrawerWebViewController(bool left, const std::shared_ptr<WebViewController>& page);
    // Hides the menu; `animated` NO also leaves the gesture off (the stop).
    void hideContextMenu(bool animated);
    void removeContextMenuGestureRecognizer();
    // The end of an initial-view transition: the flag down (unless a stop or a
    // later request came between, or the root is gone), the caller told once.
    static void finishInitialViewTransition(const std::weak_ptr<ApplicationViewController>& weak, uint64_t generation,
                                            const InitialViewCompletion& completion, bool succeeded,
                                            const std::string& error);
    std::shared_ptr<platform::uikit::UIView> intermediateView_;
    std::shared_ptr<NVTabBarController> tabBarController_;
    std::shared_ptr<platform::uikit::UILongPressGestureRecognizer> contextMenuGestureRecognizer_;
    std::shared_ptr<WebViewController> transitionHelperWebViewController_;
    std::shared_ptr<WebViewController> contextMenuWebViewController_;
    std::shared_ptr<WebViewController> leftDrawerWebViewController_;
    std::shared_ptr<WebViewController> rightDrawerWebViewController_;
    std::shared_ptr<DrawerController> drawerController_;
    std::shared_ptr<ContainerViewController> leftDrawerViewController_;
    std::shared_ptr<ContainerViewController> rightDrawerViewController_;
    bool drawerGestureEnabled_ = false;
    bool drawerGestureShouldBeEnabledAfterDisable_ = false;
    WebViewControllerMap preloadedWebViewControllers_;
    WebViewControllerMap allWebViewControllers_;
    int64_t currentStatusBarStyle_ = 0;
    bool currentStatusBarHidden_ = false;
    int64_t previousStatusBarStyle_ = 0;
    Callback touchEventCallback_;
    std::weak_ptr<WebViewController> touchEventOwner_;
    bool touchEventHasOwner_ = false;
    bool initialViewBusy_ = false;
    uint64_t initialViewGeneration_ = 0;
    // The menu switched the drawer's open gestures off: options only change the remembered mask.
    bool contextMenuHoldsDrawerGestures_ = false;
    std::shared_ptr<DrawerOptions> drawerOptions_;
    unsigned drawerOpenGestureOptionsHolder_ = 0;
    std::optional<Dictionary> sourceTabForEvents_;
    std::optional<Dictionary> targetTabForEvents_;
    std::shared_ptr<CommonRuntime> commonRuntime_;
};

}  // namespace kestrane

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIViewController.h"
#include "runtime/ui/WebViewControllerDelegate.h"

namespace platform::uikit {
class UIBarButtonItem;
class UINavigationItem;
}  // namespace platform::uikit

namespace kestrane {

class ContainerViewControllerDelegate;
class LayerOptions;
class ScreenController;
class WebViewController;

// A layer: one entry of a screen's navigation stack (or a drawer's holder).
// It shows its main page and, while that loads, possibly the root's
// transition page on top; it owns the navigation-bar state of its place in
// the stack (title, title view, buttons and their callbacks) and its options;
// it passes its page's load results to its screen and dismantles itself when
// it leaves the screen.
//
// Only the main page sets the layer's navigation-bar state: the transition
// page (and any later page) never replaces it. The layer removes the
// transition page only while it is this layer's own child.
class ContainerViewController : public platform::uikit::UIViewController, public WebViewControllerDelegate {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Callback = std::function<void(const Dictionary&)>;
    using Items = std::vector<std::shared_ptr<platform::uikit::UIBarButtonItem>>;

    // The cross-dissolve that shows or removes the transition page.
    static constexpr double kTransitionHelperFadeDuration = 0.2;
    // How long after a finished load the transition page goes.
    static constexpr double kTransitionHelperRemovalDelay = 0.4;

    ContainerViewController();
    // A layer with default options.
    static std::shared_ptr<ContainerViewController> create();
    // A layer with these options: "keepTransitionHelper" and "hidesBottomBar" taken over.
    static std::shared_ptr<ContainerViewController> controllerWithOptions(std::shared_ptr<LayerOptions> options);

    // --- properties ---
    const std::shared_ptr<LayerOptions>& layerOptions() const { return layerOptions_; }
    void setLayerOptions(std::shared_ptr<LayerOptions> options);
    std::shared_ptr<WebViewController> mainWebViewController() const { return mainWebViewController_.lock(); }
    std::shared_ptr<ScreenController> screenController() const { return screenController_.lock(); }
    void setScreenController(std::weak_ptr<ScreenController> screen) { screenController_ = std::move(screen); }
    std::shared_ptr<ContainerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContainerViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const Callback& navigationBarButtonsCallback() const { return navigationBarButtonsCallback_; }
    void setNavigationBarButtonsCallback(Callback callback) { navigationBarButtonsCallback_ = std::move(callback); }
    const Callback& rightButtonCallback() const { return rightButtonCallback_; }
    const Items& navigationBarLeftBarButtonItems() const { return leftItems_; }
    void setNavigationBarLeftBarButtonItems(Items items) { leftItems_ = std::move(items); }
    const Items& navigationBarRightBarButtonItems() const { return rightItems_; }
    void setNavigationBarRightBarButtonItems(Items items) { rightItems_ = std::move(items); }
    bool keepTransitionHelper() const { return keepTransitionHelper_; }
    void setKeepTransitionHelper(bool value) { keepTransitionHelper_ = value; }
    bool usingTransitionHelper() const { return usingTransitionHelper_; }
    void setUsingTransitionHelper(bool value) { usingTransitionHelper_ = value; }
    bool waitingForFinishedLoading() const { return waitingForFinishedLoading_; }
    void setWaitingForFinishedLoading(bool value) { waitingForFinishedLoading_ = value; }
    bool pushingToNavigationStack() const { return pushingToNavigationStack_; }
    void setPushingToNavigationStack(bool value) { pushingToNavigationStack_ = value; }
    bool pushedToNavigationStack() const { return pushedToNavigationStack_; }
    void setPushedToNavigationStack(bool value) { pushedToNavigationStack_ = value; }
    bool showingModally() const { return showingModally_; }
    void setShowingModally(bool value) { showingModally_ = value; }
    bool isDrawer() const { return isDrawer_; }
    void setIsDrawer(bool value) { isDrawer_ = value; }

    // --- pages ---
    // The page's delegate becomes this layer; the first page that is not the
    // root's transition page becomes the main page and gives the layer its
    // navigation-bar state; the page becomes a child filling the layer.
    void addWebViewController(const std::shared_ptr<WebViewController>& page);
    // Shows the root's transition page here unless it is in a layer already.
    void displayTransitionHelper();
    // Removes the root's transition page from whichever layer shows it (it stays alive).
    void removeTransitionHelper();

    // --- navigation bar ---
    // Title, title view, left items, right items, the back-button flags.
    void copyNavigationItem(const platform::uikit::UINavigationItem& item);
    // Clears title view and items; the title stays.
    void cleanUpNavigationItem();
    bool hasCustomPushAnimations() const;
    bool hasCustomPopAnimations() const;
    void showNavigationBarRightButton(const std::shared_ptr<platform::uikit::UIBarButtonItem>& item,
                                      Callback callback);
    void navigationBarRightButtonSelected();
    void hideNavigationBarRightButton();
    // {"location": "right" or "left", "index": position as text} to the buttons' callback.
    void didTapButtonBarItem(const std::shared_ptr<platform::uikit::UIBarButtonItem>& item);

    // --- page delegate ---
    void webViewControllerDidFinishLoading(WebViewController& page) override;
    void webViewControllerDidFailLoadingWithError(WebViewController& page,
                                                  const platform::net::URLError& error) override;

    // --- identity ---
    // -1 inside a modal (or while a modal presentation is pending), else the
    // index in the screen's stack, else the index a pending push will give it
    // (0 without a screen).
    int identifier() const;
    // The index among the layer's children; -1 when it is none of them.
    int indexOfViewController(const std::shared_ptr<platform::uikit::UIViewController>& controller) const;
    std::shared_ptr<platform::uikit::UIViewController> viewControllerAtIndex(int index) const;

    unsigned supportedInterfaceOrientations() const override;
    // The main page's own answer; 0 without one.
    unsigned legacySupportedInterfaceOrientations() const;
    int preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Forgets the screen, removes every page (detached or dead), clears the bar state.
    void removeFromParentViewController() override;

    std::string className() const override { return "ContainerViewController"; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ContainerViewController> self();
    void showPageView(const std::shared_ptr<WebViewController>& page);
    void resetScreenProgress();

    std::shared_ptr<LayerOptions> layerOptions_;
    std::weak_ptr<WebViewController> mainWebViewController_;
    std::weak_ptr<ScreenController> screenController_;
    std::weak_ptr<ContainerViewControllerDelegate> delegate_;
    Callback navigationBarButtonsCallback_;
    Callback rightButtonCallback_;
    Items leftItems_;
    Items rightItems_;
    bool keepTransitionHelper_ = false;
    bool usingTransitionHelper_ = false;
    bool waitingForFinishedLoading_ = false;
    bool pushingToNavigationStack_ = false;
    bool pushedToNavigationStack_ = false;
    bool showingModally_ = false;
    bool isDrawer_ = false;
};

}  // namespace kestrane

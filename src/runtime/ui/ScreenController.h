#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UIColor.h"
#include "runtime/ui/BufferedNavigationController.h"
#include "runtime/ui/ContainerViewControllerDelegate.h"

namespace platform::uikit {
class CALayer;
}  // namespace platform::uikit

namespace kestrane {

class ContainerViewController;
class LayerOptions;
class WebViewController;

// A screen: one navigation stack of layers (a tab, the full-screen
// application, the initial view, or a modal). It decides how a new layer
// comes on screen (at once, behind the transition page, or once its page has
// loaded), runs custom push and pop animations through the animation service,
// presents and dismisses modals, replaces all its layers at once, posts the
// layer and modal page events, and keeps `navigationInProgress`, which the
// native API checks before it starts a transition. Requests made inside the
// system rely on the queue of the buffered navigation instead.
//
// Layer events are posted with the screen (a std::shared_ptr<ScreenController>)
// as the notification's object, so observers may ask for one screen's events.
class ScreenController : public BufferedNavigationController, public ContainerViewControllerDelegate {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Completion = std::function<void()>;

    // Posted when a popover's closing has reached its screen: every screen
    // forgets that a popover controller was closing.
    static constexpr const char* kDismissPopoverResetNotification = "UIPopoverController-dismissPopover-reset";

    ScreenController();
    ~ScreenController() override;
    // A screen that is its own delegate, its bar styled by the running
    // application, observing the popover notifications.
    static std::shared_ptr<ScreenController> create();

    // --- state ---
    bool navigationInProgress() const { return navigationInProgress_; }
    void setNavigationInProgress(bool value) { navigationInProgress_ = value; }
    // What the API's refusals look at: the flag, or a request already waiting
    // for the running transition. The flag alone is cleared while a transition
    // still runs (a pop clears it at once, a tab switch through its layers'
    // appearance), and every request let in then would join the queue.
    bool navigationBusy() const;
    const std::shared_ptr<ContainerViewController>& pushingContainerViewController() const { return pushingLayer_; }
    void setPushingContainerViewController(std::shared_ptr<ContainerViewController> layer) {
        pushingLayer_ = std::move(layer);
    }
    bool shouldHideBottomBarWhenPushing() const { return shouldHideBottomBarWhenPushing_; }
    void setShouldHideBottomBarWhenPushing(bool value) { shouldHideBottomBarWhenPushing_ = value; }
    // The event context of the page of the layer shown last: the "source" of the next layer event.
    const std::optional<Dictionary>& sourceWebViewContextForEvents() const { return sourceContext_; }
    void setSourceWebViewContextForEvents(std::optional<Dictionary> context) { sourceContext_ = std::move(context); }
    // The line under the navigation bar; none until a colour is given.
    const std::shared_ptr<platform::uikit::CALayer>& navBarBottomBorder() const { return navBarBottomBorder_; }
    unsigned allowedOrientationMask() const { return allowedOrientationMask_; }
    void setAllowedOrientationMask(unsigned mask) { allowedOrientationMask_ = mask; }
    // The next dismissal request comes from a popover of this screen closing.
    bool dissmissedByPopOverPresentationController() const { return dismissedByPopoverPresentation_; }
    void setDissmissedByPopOverPresentationController(bool value) { dismissedByPopoverPresentation_ = value; }
    bool dissmissedByPopOverController() const { return dismissedByPopover_; }
    void setDissmissedByPopOverController(bool value) { dismissedByPopover_ = value; }

    // --- identity and lookups ---
    // The screen id: the root's tab index of this screen, asked of the
    // controller three levels up (tab bar controller, drawer container, root);
    // 0 when that is not the root (modals, the initial view's screen).
    int identifier() const;
    // -1 for the controller this screen presents, else the index in the stack (-1 when absent).
    int indexOfViewController(const std::shared_ptr<platform::uikit::UIViewController>& controller) const;
    // -1: the presented controller; 0..n-1: the layer; n and more: the layer being
    // pushed while a transition is in progress; anything else nothing.
    std::shared_ptr<platform::uikit::UIViewController> viewControllerAtIndex(int index) const;
    std::shared_ptr<ContainerViewController> currentLayer() const;
    std::shared_ptr<ScreenController> presentedScreenController() const;
    std::shared_ptr<ScreenController> presentingScreenController() const;

    // Decided once: the current layer's own answer, else the platform's.
    unsigned supportedInterfaceOrientations() const override;

    // --- layers (each returns at once; the transition may follow later) ---
    std::shared_ptr<WebViewController> pushLayerWithURL(const std::optional<platform::foundation::URL>& url,
                                                        std::shared_ptr<LayerOptions> options);
    std::shared_ptr<ContainerViewController> pushLayerWithWebViewController(
        const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options);
    // The push with the waiting rule.
    void pushLayerWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                              const std::shared_ptr<LayerOptions>& options);
    // Issues the push (at most once per layer): the custom transition or the platform's.
    void pushContainerViewControllerToNavigationStack(const std::shared_ptr<ContainerViewController>& layer);
    void pushContainerViewControllerWithCustomAnimations(const std::shared_ptr<ContainerViewController>& layer);
    // The popped layer; nothing when the pop was held back, when there was
    // nothing to pop, or when the animation service refused the custom pop.
    Controller popViewControllerAnimated(bool animated) override;

    // One new layer for `url` (the first layer's options, `keep` for the
    // transition page) replaces the stack; no wait and no in-progress flag.
    void replaceLayersWithNewWebView(const std::optional<platform::foundation::URL>& url, bool keep);
    // One new layer holding `page` replaces the stack. Refused (NO, nothing
    // changed) when the page is shown outside this screen's layers.
    bool replaceLayersWithWebViewController(const std::shared_ptr<WebViewController>& page);
    // Every page leaves its layer (kept pages are detached, the others die); the layers stay.
    void removeCurrentLayers();

    // --- modals ---
    std::shared_ptr<WebViewController> presentModalWithURL(const std::optional<platform::foundation::URL>& url,
                                                           std::shared_ptr<LayerOptions> options);
    std::shared_ptr<ContainerViewController> presentModalWithWebViewController(
        const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options);
    // The presentation with the waiting rule.
    void presentModalWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                                 const std::shared_ptr<LayerOptions>& options);
    // Issues the presentation of a pending layer: a new screen holding it is presented.
    void presentContainerViewControllerModally(const std::shared_ptr<ContainerViewController>& layer,
                                               const std::shared_ptr<LayerOptions>& options);
    static bool isFadeAnimation(const std::shared_ptr<LayerOptions>& options);
    // With "NV_modalwillshow" and "NV_modaldidshow" when a screen is really
    // presented (the presented link is set); a refused one announces nothing.
    void presentViewController(const std::shared_ptr<platform::uikit::UIViewController>& controller, bool animated,
                               std::function<void()> completion = {}) override;
    // With "NV_modalwillclose" and "NV_modaldidclose", unless a popover of this
    // screen is closing; a dismissed screen without a parent removes itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override;

    // --- navigation bar border ---
    void setNavigationBarBorderColor(const platform::uikit::UIColor& color, double width);
    void updateNavigationBarBorderFrame();

    // --- delegates ---
    void containerViewControllerDidFinishLoading(ContainerViewController& layer) override;
    void containerViewControllerDidFailLoadingWithError(ContainerViewController& layer,
                                                        const platform::net::URLError& error) override;
    void navigationControllerWillShowViewController(platform::uikit::UINavigationController& navigationController,
                                                    const Controller& controller, bool animated) override;
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController& navigationController,
                                                   const Controller& controller, bool animated) override;

    // --- appearance and removal ---
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(platform::uikit::UIInterfaceOrientation orientation,
                                                   double duration) override;
    // Dismisses what the screen presents (or the screen, when presented), then
    // removes every layer that still has a parent, then leaves its parent.
    void removeFromParentViewController() override;
    // Removes the three popover observers.
    void cleanUpNotifications();

    std::string className() const override { return "ScreenController"; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<ScreenController> self();
    void registerNotifications();
    // Whether this screen would be asked to dismiss when the popover pointing into `view` closes.
    bool presentsPopoverAnchoredIn(const std::shared_ptr<platform::uikit::UIView>& view) const;
    // Steps shared by a pending push and a pending presentation.
    void showWhenReady(const std::shared_ptr<ContainerViewController>& layer,
                       const std::shared_ptr<LayerOptions>& options, bool modally);
    void show(const std::shared_ptr<ContainerViewController>& layer, const std::shared_ptr<LayerOptions>& options,
              bool modally);
    // A pending layer that will not be shown: the flags are cleared and its pages leave it.
    void giveUpPendingLayer(ContainerViewController& layer, const std::string& reason);
    // {"target": {"webview": ...}} plus "source" when one has been shown.
    Dictionary layerEventParameters(const Controller& controller) const;
    // Posts it, or holds it while this screen waits to be presented.
    void fireLayerEvent(const char* event, const Controller& controller);
    void postLayerEvent(const char* event, const Controller& controller);
    // The presentation of this screen has run (post what was held) or was
    // refused (drop it, and whatever would follow).
    void releaseHeldLayerEvents(bool post);
    // The modal screens presented above this one, nearest first.
    std::vector<std::shared_ptr<ScreenController>> presentedScreenChain() const;

    bool navigationInProgress_ = false;
    std::shared_ptr<ContainerViewController> pushingLayer_;
    bool shouldHideBottomBarWhenPushing_ = false;
    std::optional<Dictionary> sourceContext_;
    // Announces this screen's presentation when one that had to wait starts.
    std::function<void()> announcePresentation_;
    // Layer events of a modal screen made before its presentation has run.
    std::optional<std::vector<std::pair<const char*, Controller>>> heldLayerEvents_;
    std::shared_ptr<platform::uikit::CALayer> navBarBottomBorder_;
    mutable unsigned allowedOrientationMask_ = 0;
    bool dismissedByPopoverPresentation_ = false;
    bool dismissedByPopover_ = false;
    platform::foundation::NotificationCenter::Token popoverPresentationObserver_;
    platform::foundation::NotificationCenter::Token popoverObserver_;
    platform::foundation::NotificationCenter::Token popoverResetObserver_;
};

}  // namespace kestrane

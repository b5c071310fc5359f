#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/uikit/UINavigationController.h"
#include "runtime/ui/ContainerViewControllerDelegate.h"

namespace kestrane {

class ContainerViewController;
class LayerOptions;
class WebViewController;

// A screen: one navigation stack of layers (a tab, the full-screen
// application, the initial view, or a modal). It decides how a new layer
// comes on screen (at once, behind the transition page, or once its page has
// loaded) and keeps `navigationInProgress`, which the native API checks before
// it starts a transition.
//
// This is the part the layers and pages rely on: identity and lookups, the
// orientation answer, pushing a layer with the waiting rule, the page-loaded
// and page-failed steps and the flag around transitions. Custom push
// animations, pop, modals, replacing the stack, the layer and modal events,
// the popover observers and the bar border are still to come; a layer with a
// custom push transition is pushed the platform's way meanwhile.
class ScreenController : public platform::uikit::UINavigationController,
                         public ContainerViewControllerDelegate,
                         public platform::uikit::UINavigationControllerDelegate {
public:
    ScreenController();
    // A screen that is its own delegate, its bar styled by the running application.
    static std::shared_ptr<ScreenController> create();

    bool navigationInProgress() const { return navigationInProgress_; }
    void setNavigationInProgress(bool value) { navigationInProgress_ = value; }
    const std::shared_ptr<ContainerViewController>& pushingContainerViewController() const { return pushingLayer_; }
    void setPushingContainerViewController(std::shared_ptr<ContainerViewController> layer) {
        pushingLayer_ = std::move(layer);
    }
    bool shouldHideBottomBarWhenPushing() const { return shouldHideBottomBarWhenPushing_; }
    void setShouldHideBottomBarWhenPushing(bool value) { shouldHideBottomBarWhenPushing_ = value; }
    unsigned allowedOrientationMask() const { return allowedOrientationMask_; }
    void setAllowedOrientationMask(unsigned mask) { allowedOrientationMask_ = mask; }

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

    // --- layers ---
    std::shared_ptr<WebViewController> pushLayerWithURL(const platform::foundation::URL& url,
                                                        std::shared_ptr<LayerOptions> options);
    std::shared_ptr<ContainerViewController> pushLayerWithWebViewController(
        const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options);
    void pushLayerWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                              const std::shared_ptr<LayerOptions>& options);
    void pushContainerViewControllerToNavigationStack(const std::shared_ptr<ContainerViewController>& layer);

    // --- delegates ---
    void containerViewControllerDidFinishLoading(ContainerViewController& layer) override;
    void containerViewControllerDidFailLoadingWithError(ContainerViewController& layer,
                                                        const platform::net::URLError& error) override;
    void navigationControllerWillShowViewController(platform::uikit::UINavigationController&,
                                                    const std::shared_ptr<platform::uikit::UIViewController>&,
                                                    bool) override;
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController&,
                                                   const std::shared_ptr<platform::uikit::UIViewController>&,
                                                   bool) override;

    std::string className() const override { return "ScreenController"; }

private:
    std::shared_ptr<ScreenController> self();
    // Whether a layer may wait for its page: the application asks for it.
    static bool shouldWaitForDocumentReady();

    bool navigationInProgress_ = false;
    std::shared_ptr<ContainerViewController> pushingLayer_;
    bool shouldHideBottomBarWhenPushing_ = false;
    mutable unsigned allowedOrientationMask_ = 0;
};

}  // namespace kestrane

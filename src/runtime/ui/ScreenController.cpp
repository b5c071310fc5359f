/*
 * Navigation controller for one screen, whose stack holds layers (ContainerViewController) that
 * wrap page controllers. A push or modal presentation marks its layer as pending and goes through
 * showWhenReady. That either shows the layer at once, shows it with the root's transition page
 * added, or waits for the layer's delegate callbacks to show it or give it up.
 * navigationInProgress_ and pushingLayer_ track the pending move. Layer and modal events go to
 * EventService with the page contexts of target and source, and a new modal screen holds its layer
 * events until its presentation is announced. Popover notifications set flags that turn the next
 * dismissal into the platform's plain one.
 */
#include "runtime/ui/ScreenController.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIPopoverController.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UIPopoverControllerNotificationSupport.h"
#include "runtime/ui/UIPopoverPresentationControllerNotificationSupport.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

std::shared_ptr<WebViewController> transitionPage() {
    // No root controller means no transition page.
    auto root = ApplicationManager::instance()->currentRootViewController();
    return root ? root->transitionHelperWebViewController() : nullptr;
}

// The event context of the layer's main page; nothing when it is no layer or has no page.
std::optional<Dictionary> mainPageContext(const std::shared_ptr<UIViewController>& controller) {
    // Anything that is not a layer, or a layer without a main page, gives nothing.
    auto layer = std::dynamic_pointer_cast<ContainerViewController>(controller);
    auto page = layer ? layer->mainWebViewController() : nullptr;
    if (!page) return std::nullopt;
    return page->getEventContext();
}

Dictionary targetParameters(const Dictionary& context) {
    // The event shape, {"target": {"webview": context}}, is shared by the modal and layer events.
    return Dictionary{{"target", Dictionary{{"webview", context}}}};
}

void fire(const char* event, const Dictionary& parameters) { EventService::instance()->fireEvent(event, parameters); }

// The animation description of a custom push or pop: names as given, the duration as "%f" text.
Dictionary animationDescription(const std::optional<std::string>& curve, const std::optional<std::string>& transition,
                                double duration) {
    Dictionary description;
    if (curve) description["curve"] = *curve;
    if (transition) description["transition"] = *transition;
    char text[64];
    // "%f" writes six decimals, so a duration of 0.3 becomes "0.300000".
    std::snprintf(text, sizeof text, "%f", duration);
    description["duration"] = text;
    return description;
}

std::string startURLText(const std::shared_ptr<WebViewController>& page) {
    // Empty text when there is no page or it has no start URL.
    return page && page->startURL() ? page->startURL()->absoluteString() : std::string();
}

}  // namespace

ScreenController::ScreenController() = default;

ScreenController::~ScreenController() {
    // Observers go first, so no popover notification reaches a screen that is being destroyed.
    cleanUpNotifications();
    auto layer = currentLayer();
    if (!layer) return;
    // The top layer's links back to this screen are cleared before its page is detached.
    layer->setScreenController({});
    layer->setDelegate({});
    auto page = layer->mainWebViewController();
    if (!page) return;
    // Logged only when the top layer still has a main page.
    Log::info("ScreenController dying.. but was associated to: " + startURLText(page));
    // Nothing is made again while the process state is being torn down.
    if (Instances::existing<NotificationCenter>()) page->removeFromParentViewController();
}

std::shared_ptr<ScreenController> ScreenController::create() {
    auto screen = std::make_shared<ScreenController>();
    // The screen is its own navigation delegate, referred to weakly.
    screen->setDelegate(std::weak_ptr<UINavigationControllerDelegate>(screen));
    auto application = ApplicationManager::instance()->currentApplication();
    // A navigationBarStyle of 1 selects the black bar; any other value, or no application, keeps
    // the default.
    bool black = application && application->navigationBarStyle() == 1;
    screen->navigationBar()->setBarStyle(black ? UIBarStyle::Black : UIBarStyle::Default);
    // Registration needs self(), which needs the shared_ptr made above, so it cannot happen in the
    // constructor.
    screen->registerNotifications();
    return screen;
}

std::shared_ptr<ScreenController> ScreenController::self() {
    // shared_from_this comes from a base class, so the pointer is cast back to this type.
    return std::static_pointer_cast<ScreenController>(shared_from_this());
}

// --- popover observers ------------------------------------------------------------------------

void ScreenController::registerNotifications() {
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<ScreenController> weak = self();
    // The platform posts the presenter as a UIViewController.
    const void* asPresenter = static_cast<const UIViewController*>(this);
    popoverPresentationObserver_ =
        center.addObserver(UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification,
                           asPresenter, [weak](const Notification&) {
                               // The flag is read and cleared by dismissViewControllerAnimated.
                               if (auto screen = weak.lock()) screen->dismissedByPopoverPresentation_ = true;
                           });
    // Posted without an object: the popover on screen tells whose it is.
    popoverObserver_ = center.addObserver(UIPopoverControllerNotificationSupport::kDismissPopoverNotification,
                                          [weak](const Notification&) {
                                              auto screen = weak.lock();
                                              if (!screen) return;
                                              // The first visible popover anchored in this
                                              // screen's hierarchy sets the flag; others are not
                                              // looked at.
                                              for (const auto& popover : UIPopoverController::visiblePopovers()) {
                                                  if (screen->presentsPopoverAnchoredIn(popover->presentedInView())) {
                                                      screen->dismissedByPopover_ = true;
                                                      return;
                                                  }
                                              }
                                          });
    popoverResetObserver_ = center.addObserver(kDismissPopoverResetNotification, [weak](const Notification&) {
        // Every screen observes the reset, which dismissViewControllerAnimated posts, so one
        // popover dismissal clears the flag everywhere.
        if (auto screen = weak.lock()) screen->dismissedByPopover_ = false;
    });
}

bool ScreenController::presentsPopoverAnchoredIn(const std::shared_ptr<UIView>& view) const {
    // The platform asks the top of the containment of the view's controller to dismiss.
    std::shared_ptr<UIViewController> owner;
    // Climbs superviews until a view reports its controller.
    for (auto v = view; v && !owner; v = v->superview()) owner = v->viewController();
    if (!owner) return false;
    while (auto parent = owner->parentViewController()) owner = parent;
    return owner.get() == static_cast<const UIViewController*>(this);
}

void ScreenController::cleanUpNotifications() {
    if (auto center = Instances::existing<NotificationCenter>()) {
        center->removeObserver(popoverPresentationObserver_);
        center->removeObserver(popoverObserver_);
        center->removeObserver(popoverResetObserver_);
    }
    // The tokens are emptied even when no center exists, so the screen holds no stale tokens.
    popoverPresentationObserver_ = {};
    popoverObserver_ = {};
    popoverResetObserver_ = {};
}

// --- identity and lookups ---------------------------------------------------------------------

int ScreenController::identifier() const {
    // Climbs three ancestors (parent, grandparent, great-grandparent) and expects the root there;
    // anywhere else, the identifier is 0.
    std::shared_ptr<UIViewController> ancestor = parentViewController();
    for (int level = 1; ancestor && level < 3; ++level) ancestor = ancestor->parentViewController();
    auto root = std::dynamic_pointer_cast<ApplicationViewController>(ancestor);
    if (!root) return 0;
    return root->indexOfViewController(std::const_pointer_cast<ScreenController>(
        std::static_pointer_cast<const ScreenController>(shared_from_this())));
}

int ScreenController::indexOfViewController(const std::shared_ptr<UIViewController>& controller) const {
    if (!controller) return -1;
    // The presented controller is given index -1, which viewControllerAtIndex(-1) maps back. -1
    // also means "not found".
    if (controller == presentedViewController()) return -1;
    const auto& stack = viewControllers();
    auto it = std::find(stack.begin(), stack.end(), controller);
    return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
}

std::shared_ptr<UIViewController> ScreenController::viewControllerAtIndex(int index) const {
    if (index == -1) return presentedViewController();
    if (index < 0) return nullptr;
    const auto& stack = viewControllers();
    if (static_cast<size_t>(index) < stack.size()) return stack[static_cast<size_t>(index)];
    // Any index past the stack's end gives the layer being pushed while a navigation runs. For
    // example, with two layers and a push under way, index 2 gives pushingLayer_.
    return navigationInProgress_ ? pushingLayer_ : nullptr;
}

bool ScreenController::navigationBusy() const {
    // Also busy while the base transitions with requests queued behind it.
    return navigationInProgress_ || (transitioning() && queuedRequestCount() > 0);
}

std::shared_ptr<ContainerViewController> ScreenController::currentLayer() const {
    return std::dynamic_pointer_cast<ContainerViewController>(topViewController());
}

std::shared_ptr<ScreenController> ScreenController::presentedScreenController() const {
    return std::dynamic_pointer_cast<ScreenController>(presentedViewController());
}

std::shared_ptr<ScreenController> ScreenController::presentingScreenController() const {
    return std::dynamic_pointer_cast<ScreenController>(presentingViewController());
}

unsigned ScreenController::supportedInterfaceOrientations() const {
    // Computed on the first call and cached, with 0 meaning "not yet known". The top layer's
    // legacy mask comes first and the base's mask is the fallback; a set mask
    // (setAllowedOrientationMask) skips both.
    if (allowedOrientationMask_ == 0) {
        auto layer = currentLayer();
        unsigned mask = layer ? layer->legacySupportedInterfaceOrientations() : 0;
        if (mask == 0) mask = BufferedNavigationController::supportedInterfaceOrientations();
        allowedOrientationMask_ = mask;
    }
    return allowedOrientationMask_;
}

// --- the waiting rule -------------------------------------------------------------------------

namespace {

// Whether a layer may wait for its page: the application asks for it.
bool shouldWaitForDocumentReady() {
    auto application = ApplicationManager::instance()->currentApplication();
    // Besides the application's wish, the system must be version 6.0 or later.
    return application && application->willWaitForDocumentReady() &&
           UIDevice::currentDevice()->systemVersionAtLeast("6.0");
}

}  // namespace

std::shared_ptr<WebViewController> ScreenController::pushLayerWithURL(const std::optional<URL>& url,
                                                                      std::shared_ptr<LayerOptions> options) {
    // The page is returned so the caller can address it; the layer around it is made in the next
    // method.
    auto page = WebViewController::controllerWithURL(url);
    pushLayerWithWebViewController(page, std::move(options));
    return page;
}

std::shared_ptr<ContainerViewController> ScreenController::pushLayerWithWebViewController(
    const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options) {
    // The bottom-bar flag is written into the options object itself, which the caller shares.
    if (!options) options = LayerOptions::create();
    if (shouldHideBottomBarWhenPushing_) options->setHidesBottomBar(true);
    auto layer = ContainerViewController::controllerWithOptions(options);
    layer->addWebViewController(page);
    pushLayerWithContainerViewController(layer, options);
    return layer;
}

void ScreenController::pushLayerWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                                           const std::shared_ptr<LayerOptions>& options) {
    // A null layer is ignored, and no flag or pending layer is set.
    if (!layer) return;
    auto screen = self();
    // Marks the layer as pending until it is pushed or given up; showWhenReady reads this to see
    // whether loading already gave it up.
    layer->setPushingToNavigationStack(true);
    layer->setScreenController(screen);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(screen));
    // The bar's hidden state is applied before the layer appears.
    setNavigationBarHidden(options && options->hidesNavigationBar(), false);
    // Makes viewControllerAtIndex answer for the layer before it is on the stack.
    pushingLayer_ = layer;
    // A title picture of the layer below carries over.
    if (auto top = currentLayer()) {
        // Only an image-view title that has an image is carried over, as a new image view with the
        // same image.
        auto picture = std::dynamic_pointer_cast<UIImageView>(top->navigationItem()->titleView());
        if (picture && picture->image()) layer->navigationItem()->setTitleView(UIImageView::create(picture->image()));
    }
    showWhenReady(layer, options, false);
}

void ScreenController::presentModalWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                                              const std::shared_ptr<LayerOptions>& options) {
    if (!layer) return;
    layer->setLayerOptions(options);
    layer->setShowingModally(true);
    // Pending like a push, so that the layer passes a failed load on and the
    // presentation is given up instead of holding the screen's flag for good.
    layer->setPushingToNavigationStack(true);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(self()));
    pushingLayer_ = layer;
    showWhenReady(layer, options, true);
}

void ScreenController::showWhenReady(const std::shared_ptr<ContainerViewController>& layer,
                                     const std::shared_ptr<LayerOptions>& options, bool modally) {
    auto helper = transitionPage();
    const auto& children = layer->childViewControllers();
    bool allPreloaded = std::all_of(children.begin(), children.end(), [](const std::shared_ptr<UIViewController>& c) {
        auto page = std::dynamic_pointer_cast<WebViewController>(c);
        return page && page->preloadingViewController();
    });
    if (!allPreloaded) {
        // Loading the view can fail at once and give the layer up through the delegate, which
        // clears pushingToNavigationStack.
        layer->view();  // the page starts loading
        if (!layer->pushingToNavigationStack()) return;  // given up already
        // With a transition page, the layer is shown at once and the helper covers it. Without
        // one, and under the waiting rule, the layer waits for
        // containerViewControllerDidFinishLoading. Otherwise it is shown at once.
        if (helper) {
            layer->setUsingTransitionHelper(true);
            layer->addWebViewController(helper);
        } else if (shouldWaitForDocumentReady()) {
            layer->setWaitingForFinishedLoading(true);
            return;
        }
    } else if (helper && options && options->keepTransitionHelper()) {
        layer->setUsingTransitionHelper(true);
        layer->addWebViewController(helper);
    }
    show(layer, options, modally);
}

void ScreenController::show(const std::shared_ptr<ContainerViewController>& layer,
                            const std::shared_ptr<LayerOptions>& options, bool modally) {
    if (modally) {
        presentContainerViewControllerModally(layer, options);
    } else {
        pushContainerViewControllerToNavigationStack(layer);
    }
}

void ScreenController::containerViewControllerDidFinishLoading(ContainerViewController& layer) {
    // Only a waiting layer is shown from here, so a repeated finish does nothing.
    if (!layer.waitingForFinishedLoading()) return;
    layer.setWaitingForFinishedLoading(false);
    // The layer is shown from here only when it has no helper, no transition page exists now and
    // the waiting rule still holds; otherwise only the flag is cleared.
    if (layer.usingTransitionHelper() || transitionPage() || !shouldWaitForDocumentReady()) return;
    // The layer must be owned by a shared_ptr for shared_from_this to work.
    auto pending = std::static_pointer_cast<ContainerViewController>(layer.shared_from_this());
    // The stored showingModally flag decides between presenting the layer as a modal and pushing
    // it.
    show(pending, pending->layerOptions(), pending->showingModally());
}

void ScreenController::containerViewControllerDidFailLoadingWithError(ContainerViewController& layer,
                                                                      const platform::net::URLError& error) {
    // A load that a new navigation interrupted is no failure of the page: the layer waits for the next one.
    if (error.code() == platform::net::URLError::Code::Cancelled) return;
    // Every error other than a cancelled load gives the pending layer up.
    giveUpPendingLayer(layer, "its page failed to load (" + error.localizedDescription() + ")");
}

void ScreenController::giveUpPendingLayer(ContainerViewController& layer, const std::string& reason) {
    auto pending = std::static_pointer_cast<ContainerViewController>(layer.shared_from_this());
    // With these flags cleared, a later load finish or presentation call for this layer does
    // nothing.
    pending->setPushingToNavigationStack(false);
    pending->setShowingModally(false);
    pending->setWaitingForFinishedLoading(false);
    // Frees the screen for new navigations, and makes viewControllerAtIndex stop returning the
    // abandoned layer.
    navigationInProgress_ = false;
    pushingLayer_.reset();
    Log::warning("ScreenController gave up a layer for " + startURLText(pending->mainWebViewController()) +
                 ": " + reason);
    // The pages leave the layer (a kept page is only detached) on the next
    // turn, out of the callback of the load that failed.
    RunLoop::main().postAfter(Seconds(0), [pending] { pending->removeFromParentViewController(); });
}

// --- pushing ----------------------------------------------------------------------------------

void ScreenController::pushContainerViewControllerToNavigationStack(const std::shared_ptr<ContainerViewController>& layer) {
    // A layer is pushed at most once; a second show returns here.
    if (!layer || layer->pushedToNavigationStack()) return;
    layer->setPushedToNavigationStack(true);
    if (layer->hasCustomPushAnimations()) {
        pushContainerViewControllerWithCustomAnimations(layer);
    } else {
        pushViewController(layer, true);
    }
    // Cleared right after the push is issued; with custom animations, the stack changes only
    // later, inside the animation block.
    layer->setPushingToNavigationStack(false);
}

void ScreenController::pushContainerViewControllerWithCustomAnimations(const std::shared_ptr<ContainerViewController>& layer) {
    if (!layer) return;
    const auto& options = layer->layerOptions();
    // The push options give the curve, the transition and the duration.
    auto description =
        animationDescription(options->pushCurveString(), options->pushTransitionString(), options->pushAnimationDuration());
    std::weak_ptr<ScreenController> weak = self();
    AnimationService::instance()->transitionWithView(
        view(), description,
        [weak, layer] {
            // Pushed without the platform's animation, since the transition animates the change.
            if (auto screen = weak.lock()) screen->pushViewController(layer, false);
        },
        [] {},  // the layer's appearance clears the flag
        [weak, layer](const AnimationService::Error& error) {
            // A failed animation gives the layer up, which clears the pending state and detaches
            // the layer.
            if (auto screen = weak.lock()) screen->giveUpPendingLayer(*layer, error.message());
        });
}

// --- popping ----------------------------------------------------------------------------------

BufferedNavigationController::Controller ScreenController::popViewControllerAnimated(bool animated) {
    const auto& stack = viewControllers();
    // Before a pop, the bar's hidden state is set to that of the layer below, when there is such a
    // layer.
    if (stack.size() >= 2) {
        if (auto below = std::dynamic_pointer_cast<ContainerViewController>(stack[stack.size() - 2])) {
            setNavigationBarHidden(below->layerOptions()->hidesNavigationBar(), false);
        }
    }
    auto top = currentLayer();
    if (top && top->hasCustomPopAnimations()) {
        const auto& options = top->layerOptions();
        auto description =
            animationDescription(options->popCurveString(), options->popTransitionString(), options->popAnimationDuration());
        std::weak_ptr<ScreenController> weak = self();
        // Set only by the failure callback. It changes the return value only if the failure is
        // reported before transitionWithView returns; in that case nothing is reported as popped.
        auto refused = std::make_shared<bool>(false);
        AnimationService::instance()->transitionWithView(
            view(), description,
            [weak] {
                // The base is named explicitly so the call does not re-enter this override.
                if (auto screen = weak.lock()) screen->BufferedNavigationController::popViewControllerAnimated(false);
            },
            [weak] {
                // The animation's completion ends the navigation.
                if (auto screen = weak.lock()) screen->navigationInProgress_ = false;
            },
            [weak, refused](const AnimationService::Error& error) {
                *refused = true;
                Log::warning("ScreenController did not pop: " + error.message());
                if (auto screen = weak.lock()) screen->navigationInProgress_ = false;
            });
        return *refused ? nullptr : Controller(top);
    }
    auto popped = BufferedNavigationController::popViewControllerAnimated(animated);
    // Without custom animations, the pop is issued and the screen is free again at once.
    navigationInProgress_ = false;
    return popped;
}

// --- replacing the stack ----------------------------------------------------------------------

void ScreenController::removeCurrentLayers() {
    // Copied, because removing children changes the lists being walked. Only page children leave;
    // the layers stay on the stack until it is replaced.
    auto layers = viewControllers();
    for (const auto& layer : layers) {
        auto children = layer->childViewControllers();
        for (const auto& child : children) {
            auto page = std::dynamic_pointer_cast<WebViewController>(child);
            if (!page) continue;
            page->removeFromParentViewController();
            // The page's delegate is cleared after the page has left its layer.
            page->setDelegate({});
        }
    }
}

void ScreenController::replaceLayersWithNewWebView(const std::optional<URL>& url, bool keep) {
    const auto& stack = viewControllers();
    // The first layer's options carry over; an empty stack, or a first controller that is not a
    // layer, gets defaults.
    auto first = stack.empty() ? nullptr : std::dynamic_pointer_cast<ContainerViewController>(stack.front());
    auto options = first ? first->layerOptions() : LayerOptions::create();
    removeCurrentLayers();
    auto screen = self();
    auto layer = ContainerViewController::controllerWithOptions(options);
    layer->setKeepTransitionHelper(keep);
    layer->addWebViewController(WebViewController::controllerWithURL(url));
    layer->setScreenController(screen);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(screen));
    // Loading the view starts the page before the layer is shown.
    layer->view();
    // The transition page covers the new page until it has loaded.
    if (auto helper = transitionPage()) {
        layer->setUsingTransitionHelper(true);
        layer->addWebViewController(helper);
    }
    // The whole stack becomes this one layer, without animation.
    setViewControllers({layer}, false);
}

bool ScreenController::replaceLayersWithWebViewController(const std::shared_ptr<WebViewController>& page) {
    if (!page) return false;
    // Decided before anything is removed: a page shown outside this screen's
    // layers is refused and the screen stays as it is.
    if (auto parent = page->parentViewController()) {
        const auto& stack = viewControllers();
        // A parent that is not in this stack makes the call refuse.
        if (std::find(stack.begin(), stack.end(), parent) == stack.end()) return false;
    }
    const auto& stack = viewControllers();
    auto first = stack.empty() ? nullptr : std::dynamic_pointer_cast<ContainerViewController>(stack.front());
    auto options = first ? first->layerOptions() : LayerOptions::create();
    removeCurrentLayers();
    // A page still attached after removeCurrentLayers is refused. By then the current pages have
    // already left their layers.
    if (page->parentViewController()) return false;
    auto screen = self();
    auto layer = ContainerViewController::controllerWithOptions(options);
    layer->addWebViewController(page);
    layer->setScreenController(screen);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(screen));
    setViewControllers({layer}, false);
    return true;
}

// --- modals -----------------------------------------------------------------------------------

std::shared_ptr<WebViewController> ScreenController::presentModalWithURL(const std::optional<URL>& url,
                                                                         std::shared_ptr<LayerOptions> options) {
    auto page = WebViewController::controllerWithURL(url);
    presentModalWithWebViewController(page, std::move(options));
    return page;
}

std::shared_ptr<ContainerViewController> ScreenController::presentModalWithWebViewController(
    const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options) {
    if (!options) options = LayerOptions::create();
    auto layer = ContainerViewController::controllerWithOptions(options);
    layer->addWebViewController(page);
    presentModalWithContainerViewController(layer, options);
    return layer;
}

bool ScreenController::isFadeAnimation(const std::shared_ptr<LayerOptions>& options) {
    // Only a push transition named "fade" selects the cross-dissolve style.
    return options && options->pushTransitionString() == "fade";
}

void ScreenController::presentContainerViewControllerModally(const std::shared_ptr<ContainerViewController>& layer,
                                                            const std::shared_ptr<LayerOptions>& options) {
    // Runs only for a layer still marked modal, and clears the mark, so a second call returns
    // here.
    if (!layer || !layer->showingModally()) return;
    layer->setShowingModally(false);
    // Issued: a later failure of the page is no pending presentation's.
    layer->setPushingToNavigationStack(false);
    // Every modal gets its own screen, with this layer as its only layer.
    auto modal = ScreenController::create();
    // Its layer events wait until it is really presented.
    modal->heldLayerEvents_.emplace();
    // Set directly, not through the queue.
    modal->UINavigationController::setViewControllers({layer}, false);
    modal->setNavigationBarHidden(options && options->hidesNavigationBar(), false);
    // A mask of 0 leaves the modal to work its mask out from its layer.
    if (options && options->allowedOrientationMask() >= 1) modal->setAllowedOrientationMask(options->allowedOrientationMask());
    layer->setScreenController(modal);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(modal));
    // This screen stays busy until the presentation's completion.
    navigationInProgress_ = true;
    if (isFadeAnimation(layer->layerOptions())) modal->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    std::weak_ptr<ScreenController> weak = self();
    // Animated unless the layer's options disable animation.
    presentViewController(modal, !layer->layerOptions()->disableAnimation(), [weak, layer] {
        if (auto screen = weak.lock()) screen->navigationInProgress_ = false;
        layer->setPushingToNavigationStack(false);
    });
}

void ScreenController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    // Controllers that are not screens are presented with no modal events.
    auto modal = std::dynamic_pointer_cast<ScreenController>(controller);
    if (!modal) {
        BufferedNavigationController::presentViewController(controller, animated, std::move(completion));
        return;
    }
    // The parameters come from the modal's top page before presenting and are shared by
    // modalWillShow and modalDidShow.
    auto parameters = targetParameters(mainPageContext(modal->currentLayer()).value_or(Dictionary{}));
    // A refused presentation shows nothing: the events follow the presented link.
    auto screen = self();
    // A screen that is already presented is never announced again.
    bool presentedBefore = presentedViewController() == modal;
    auto announced = std::make_shared<bool>(false);
    std::weak_ptr<ScreenController> weakModal = modal;
    auto announce = [screen, weakModal, parameters, presentedBefore, announced] {
        auto shown = weakModal.lock();
        // Announces only a modal that is still alive, not yet announced, and now really this
        // screen's presented controller.
        if (!shown || *announced || presentedBefore || screen->presentedViewController() != shown) return;
        *announced = true;
        shown->announcePresentation_ = nullptr;
        // Held layer events are posted before modalWillShow.
        shown->releaseHeldLayerEvents(true);
        fire(NVEvent::modalWillShow, parameters);
    };
    BufferedNavigationController::presentViewController(
        controller, animated, [modal, parameters, announce, announced, completion] {
            announce();
            modal->announcePresentation_ = nullptr;
            // Without an announcement, the presentation was refused: the held events are dropped
            // and no modalDidShow is sent.
            if (*announced) fire(NVEvent::modalDidShow, parameters);
            else modal->releaseHeldLayerEvents(false);
            if (completion) completion();
        });
    // Covers a presentation that took effect during the call.
    announce();
    // A presentation that waits for a running one is announced when it starts.
    if (!*announced) modal->announcePresentation_ = announce;
}

void ScreenController::releaseHeldLayerEvents(bool post) {
    if (!heldLayerEvents_) return;
    // After the clear, the optional stays engaged but empty, so a refused screen keeps holding,
    // and never posts, later events.
    auto held = std::move(*heldLayerEvents_);
    heldLayerEvents_->clear();
    // A screen whose presentation was refused never shows its layers.
    if (!post) return;
    // Once posted, the holding ends and later events are fired directly.
    heldLayerEvents_.reset();
    // Posted in the order they arrived.
    for (const auto& [event, controller] : held) postLayerEvent(event, controller);
}

void ScreenController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto screen = self();
    if (dismissedByPopoverPresentation_ || dismissedByPopover_) {
        // A popover of this screen is closing: only the platform's dismissal.
        NotificationCenter::defaultCenter().post(kDismissPopoverResetNotification);
        dismissedByPopoverPresentation_ = false;
        dismissedByPopover_ = false;
        BufferedNavigationController::dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    // Stays busy until the dismissal's completion.
    navigationInProgress_ = true;
    std::optional<Dictionary> parameters;
    // modalWillClose and modalDidClose are sent only when the top layer has a page, and both carry
    // the same parameters.
    if (auto context = mainPageContext(currentLayer())) {
        parameters = targetParameters(*context);
        fire(NVEvent::modalWillClose, *parameters);
    }
    // Asked of the screen below them (a tab or the initial view going away),
    // the modals above are dismissed without being asked themselves.
    auto above = presentedScreenChain();
    BufferedNavigationController::dismissViewControllerAnimated(animated, [screen, parameters, completion, above] {
        // A dismissed modal takes itself apart; a tab is left to its tab bar.
        if (!screen->parentViewController()) screen->removeFromParentViewController();
        // So are the modals it took along, every layer of them: released with
        // their lower pages alive, those would stay in the page registry.
        for (auto modal = above.rbegin(); modal != above.rend(); ++modal) {
            // Only modals that are no longer presented and have no parent are removed.
            if (!(*modal)->presentingViewController() && !(*modal)->parentViewController())
                (*modal)->removeFromParentViewController();
        }
        screen->navigationInProgress_ = false;
        if (parameters) fire(NVEvent::modalDidClose, *parameters);
        if (completion) completion();
    });
}

std::vector<std::shared_ptr<ScreenController>> ScreenController::presentedScreenChain() const {
    std::vector<std::shared_ptr<ScreenController>> chain;
    // Screens are collected in order from the nearest one up; other controllers are passed over,
    // but the walk continues above them.
    for (auto presented = presentedViewController(); presented; presented = presented->presentedViewController()) {
        if (auto modal = std::dynamic_pointer_cast<ScreenController>(presented)) chain.push_back(modal);
    }
    return chain;
}

// --- layer events -----------------------------------------------------------------------------

Dictionary ScreenController::layerEventParameters(const Controller& controller) const {
    auto parameters = targetParameters(mainPageContext(controller).value_or(Dictionary{}));
    // The source is the page of the layer that the latest layerDidChange announced.
    if (sourceContext_) parameters["source"] = Dictionary{{"webview", *sourceContext_}};
    return parameters;
}

void ScreenController::fireLayerEvent(const char* event, const Controller& controller) {
    // While a modal awaits its announcement, events queue here in order.
    if (heldLayerEvents_) {
        heldLayerEvents_->emplace_back(event, controller);
        return;
    }
    postLayerEvent(event, controller);
}

void ScreenController::postLayerEvent(const char* event, const Controller& controller) {
    EventService::instance()->fireEvent(event, layerEventParameters(controller), self());
    // Compared by content, not by pointer. The layer shown becomes the source of the events that
    // follow.
    if (event == std::string_view(NVEvent::layerDidChange))
        sourceContext_ = mainPageContext(controller).value_or(Dictionary{});
}

void ScreenController::navigationControllerWillShowViewController(UINavigationController& navigationController,
                                                                  const Controller& controller, bool animated) {
    // Keeps the screen alive while events go out and the base runs.
    auto keep = self();
    navigationInProgress_ = true;
    // Only layers fire layer events; other controllers pass straight to the base.
    if (std::dynamic_pointer_cast<ContainerViewController>(controller)) fireLayerEvent(NVEvent::layerWillChange, controller);
    BufferedNavigationController::navigationControllerWillShowViewController(navigationController, controller, animated);
}

void ScreenController::navigationControllerDidShowViewController(UINavigationController& navigationController,
                                                                 const Controller& controller, bool animated) {
    auto keep = self();
    // Showing completes the navigation, before layerDidChange goes out.
    navigationInProgress_ = false;
    if (std::dynamic_pointer_cast<ContainerViewController>(controller)) fireLayerEvent(NVEvent::layerDidChange, controller);
    BufferedNavigationController::navigationControllerDidShowViewController(navigationController, controller, animated);
}

// --- navigation bar border --------------------------------------------------------------------

void ScreenController::viewDidLoad() {
    BufferedNavigationController::viewDidLoad();
    auto application = ApplicationManager::instance()->currentApplication();
    if (!application || !application->appearance()) return;
    const auto& appearance = *application->appearance();
    // Without a colour nothing is drawn, whatever the size.
    auto colour = stringAtKeyPath(appearance, "nav_bar_border_color");
    if (!colour) return;
    // The width defaults to 1.0 when no size is given.
    double width = doubleAtKeyPath(appearance, "nav_bar_border_size", 1.0);
    setNavigationBarBorderColor(UIColorHexString::colorWithHexString(*colour), width);
}

void ScreenController::setNavigationBarBorderColor(const UIColor& color, double width) {
    // The border layer is made once; later calls only change its colour and width.
    if (!navBarBottomBorder_) {
        navBarBottomBorder_ = CALayer::layer();
        updateNavigationBarBorderFrame();
        navigationBar()->layer()->addSublayer(navBarBottomBorder_);
    }
    navBarBottomBorder_->setBorderColor(color);
    navBarBottomBorder_->setBorderWidth(width);
}

void ScreenController::updateNavigationBarBorderFrame() {
    if (!navBarBottomBorder_) return;
    // Directly under the bar.
    CGRect bar = navigationBar()->layer()->bounds();
    // A 1-point strip just below the bar: a bar of 320×44 gives the frame (0, 44, 320, 1).
    navBarBottomBorder_->setFrame(CGRect(0, bar.height(), bar.width(), 1.0));
    // Stops the layer from animating its frame change on its own.
    navBarBottomBorder_->removeAllAnimations();
}

void ScreenController::viewWillAppear(bool animated) {
    // A waiting presentation is announced once the screen is really being presented; the
    // announcement is moved out first so it runs only once.
    if (announcePresentation_ && isBeingPresented()) {
        auto announce = std::move(announcePresentation_);
        announcePresentation_ = nullptr;
        announce();
    }
    BufferedNavigationController::viewWillAppear(animated);
    // The bar's size can change, so the border follows on appearance and rotation.
    updateNavigationBarBorderFrame();
}

void ScreenController::viewDidAppear(bool animated) {
    BufferedNavigationController::viewDidAppear(animated);
    updateNavigationBarBorderFrame();
}

void ScreenController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    BufferedNavigationController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateNavigationBarBorderFrame();
}

// --- removal ----------------------------------------------------------------------------------

void ScreenController::removeFromParentViewController() {
    // Keeps the screen alive while it dismisses and detaches.
    auto keep = self();
    // Only a screen in a presentation has a modal to close: a stop removes
    // every tab without a spurious close event for each.
    if (presentedViewController() || presentingViewController()) dismissViewControllerAnimated(false, [] {});
    // Copied before the loop; only layers still attached to a parent are removed.
    auto layers = viewControllers();
    for (const auto& layer : layers) {
        if (layer->parentViewController()) layer->removeFromParentViewController();
    }
    // The base removal comes last, after the modals and layers are gone.
    BufferedNavigationController::removeFromParentViewController();
}

}  // namespace kestrane

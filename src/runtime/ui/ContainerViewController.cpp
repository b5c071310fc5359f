/*
 * A layer of a screen's navigation stack that hosts web pages as child controllers. The first page
 * added, other than the root's shared transition page, becomes the main page, and the layer copies
 * its navigation item and bar-button callback into its own bar. The layer is every page's
 * delegate: it forwards load results to its own delegate and fades the shared transition page in
 * and out over itself. Its identifier comes from its place in the screen's stack, or -1 when
 * modal. When the screen pops or replaces it, viewDidDisappear ends its pages' appearance and
 * removeFromParentViewController takes pages, screen link and bar items apart.
 */
#include "runtime/ui/ContainerViewController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewControllerDelegate.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UIViewLayoutUtils.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

std::shared_ptr<ApplicationViewController> currentRoot() {
    return ApplicationManager::instance()->currentRootViewController();
}

std::shared_ptr<WebViewController> transitionPage() {
    auto root = currentRoot();
    // Null without a root; the transition page belongs to the root, not to any layer.
    return root ? root->transitionHelperWebViewController() : nullptr;
}

// The position of `item` in `items`, if it is there.
std::optional<size_t> positionOf(const ContainerViewController::Items& items, const std::shared_ptr<UIBarButtonItem>& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return std::nullopt;
    // For example an item third in the list gives 2.
    return static_cast<size_t>(it - items.begin());
}

}  // namespace

// Starts with default options, so layerOptions_ is never null.
ContainerViewController::ContainerViewController() : layerOptions_(LayerOptions::create()) {
    // Pages compute their own insets.
    setAutomaticallyAdjustsScrollViewInsets(false);
}

std::shared_ptr<ContainerViewController> ContainerViewController::create() {
    return std::make_shared<ContainerViewController>();
}

std::shared_ptr<ContainerViewController> ContainerViewController::controllerWithOptions(
    std::shared_ptr<LayerOptions> options) {
    auto layer = create();
    layer->setLayerOptions(std::move(options));
    // Read after setLayerOptions, so a null `options` gives the defaults' values here.
    layer->keepTransitionHelper_ = layer->layerOptions_->keepTransitionHelper();
    layer->setHidesBottomBarWhenPushed(layer->layerOptions_->hidesBottomBar());
    return layer;
}

void ContainerViewController::setLayerOptions(std::shared_ptr<LayerOptions> options) {
    // Null becomes the defaults, keeping layerOptions_ non-null.
    layerOptions_ = options ? std::move(options) : LayerOptions::create();
}

std::shared_ptr<ContainerViewController> ContainerViewController::self() {
    return std::static_pointer_cast<ContainerViewController>(shared_from_this());
}

// --- pages -----------------------------------------------------------------------------------

void ContainerViewController::addWebViewController(const std::shared_ptr<WebViewController>& page) {
    if (!page) return;
    auto layer = self();
    // Weak, so a page never keeps its layer alive.
    page->setDelegate(std::weak_ptr<WebViewControllerDelegate>(layer));
    // Only the first non-transition page becomes main; later pages never replace it.
    if (!mainWebViewController() && page != transitionPage()) mainWebViewController_ = page;
    // The bar shows the main page's state; the transition page never replaces it.
    if (mainWebViewController() == page) {
        copyNavigationItem(*page->navigationItem());
        navigationBarButtonsCallback_ = page->navigationBarButtonsCallback();
    }
    addChildViewController(page);
    // Before the view exists, viewDidLoad adds the views of all pages added so far; either way the
    // order is addChildViewController, the view, then didMoveToParentViewController.
    if (isViewLoaded()) showPageView(page);
    page->didMoveToParentViewController(layer);
}

void ContainerViewController::showPageView(const std::shared_ptr<WebViewController>& page) {
    auto root = view();
    auto pageView = page->view();
    root->addSubview(pageView);
    // Pins the page's view to the layer's view so it follows rotation.
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(root, pageView);
}

void ContainerViewController::displayTransitionHelper() {
    auto page = transitionPage();
    // Does nothing without a transition page or while any layer already shows it.
    if (!page || page->parentViewController()) return;
    std::weak_ptr<ContainerViewController> weak = self();
    UIView::transitionWithView(view(), kTransitionHelperFadeDuration, UIViewAnimationOptionTransitionCrossDissolve,
                               [weak, page] {
                                   // Added inside the cross-dissolve so the page fades in; through
                                   // addWebViewController this layer also becomes the transition
                                   // page's delegate.
                                   if (auto layer = weak.lock()) layer->addWebViewController(page);
                               });
}

void ContainerViewController::removeTransitionHelper() {
    auto page = transitionPage();
    // Whichever layer shows it: the page is shared, and a layer it was left in may have no page that could remove it.
    if (!page || !page->parentViewController()) return;
    UIView::transitionWithView(view(), kTransitionHelperFadeDuration, UIViewAnimationOptionTransitionCrossDissolve,
                               [page] {
                                   // Both the parent link and the view go inside the fade block.
                                   page->removeFromParentViewController();
                                   if (auto pageView = page->viewIfLoaded()) pageView->removeFromSuperview();
                               });
}

// --- navigation bar ---------------------------------------------------------------------------

void ContainerViewController::copyNavigationItem(const UINavigationItem& item) {
    auto own = navigationItem();
    own->setTitle(item.title());
    own->setTitleView(item.titleView());
    own->setLeftBarButtonItems(item.leftBarButtonItems());
    own->setRightBarButtonItems(item.rightBarButtonItems());
    own->setLeftItemsSupplementBackButton(item.leftItemsSupplementBackButton());
    own->setHidesBackButton(item.hidesBackButton());
}

void ContainerViewController::cleanUpNavigationItem() {
    auto own = navigationItem();
    // The title is left as it was; only the title view and both bar item lists are cleared.
    own->setTitleView(nullptr);
    own->setLeftBarButtonItems({});
    own->setRightBarButtonItems({});
}

bool ContainerViewController::hasCustomPushAnimations() const {
    // Custom animations depend only on a transition string being present, whatever its content.
    return layerOptions_ && layerOptions_->pushTransitionString().has_value();
}

bool ContainerViewController::hasCustomPopAnimations() const {
    return layerOptions_ && layerOptions_->popTransitionString().has_value();
}

void ContainerViewController::showNavigationBarRightButton(const std::shared_ptr<UIBarButtonItem>& item,
                                                           Callback callback) {
    if (!item) return;
    std::weak_ptr<ContainerViewController> weak = self();
    // Weak capture: the button may outlive the layer.
    item->setAction([weak](UIBarButtonItem&) {
        if (auto layer = weak.lock()) layer->navigationBarRightButtonSelected();
    });
    rightButtonCallback_ = std::move(callback);
    // Replaces any earlier right button and its callback; the old callback is never called.
    navigationItem()->setRightBarButtonItem(item, true);
}

void ContainerViewController::navigationBarRightButtonSelected() {
    // The callback is copied first, so it may hide the button, clearing rightButtonCallback_,
    // while it runs.
    if (auto callback = rightButtonCallback_) callback(Dictionary{});
}

void ContainerViewController::hideNavigationBarRightButton() {
    rightButtonCallback_ = nullptr;
    navigationItem()->setRightBarButtonItem(nullptr, true);
}

void ContainerViewController::didTapButtonBarItem(const std::shared_ptr<UIBarButtonItem>& item) {
    // The index is sent as a decimal string: the second right item reports location "right", index
    // "1".
    auto report = [this](const char* location, size_t index) {
        if (auto callback = navigationBarButtonsCallback_) {
            callback(Dictionary{{"location", location}, {"index", std::to_string(index)}});
        }
    };
    // An item in both lists is reported twice, right first; an item in neither is not reported.
    if (auto index = positionOf(rightItems_, item)) report("right", *index);
    if (auto index = positionOf(leftItems_, item)) report("left", *index);
}

// --- page delegate ----------------------------------------------------------------------------

void ContainerViewController::webViewControllerDidFinishLoading(WebViewController&) {
    // `keep` holds the layer while its delegate is called.
    auto keep = self();
    if (usingTransitionHelper_ && !keepTransitionHelper_) {
        std::weak_ptr<ContainerViewController> weak = keep;
        // Removal waits kTransitionHelperRemovalDelay on the main loop; the weak capture lets a
        // layer destroyed by then do nothing.
        RunLoop::main().postAfter(Seconds(kTransitionHelperRemovalDelay), [weak] {
            auto layer = weak.lock();
            // Only while it still covers this layer: a layer pushed meanwhile took it over its own loading page.
            auto page = transitionPage();
            if (layer && page && page->parentViewController() == layer) layer->removeTransitionHelper();
        });
    }
    if (auto listener = delegate()) listener->containerViewControllerDidFinishLoading(*this);
}

void ContainerViewController::webViewControllerDidFailLoadingWithError(WebViewController&,
                                                                       const platform::net::URLError& error) {
    // Only a pending push gives up on a failed page; a pending modal keeps waiting.
    if (!pushingToNavigationStack_) return;
    auto keep = self();
    // `keep` holds the layer while its delegate handles the failure.
    if (auto listener = delegate()) listener->containerViewControllerDidFailLoadingWithError(*this, error);
}

// --- identity ---------------------------------------------------------------------------------

int ContainerViewController::identifier() const {
    // A modal layer is -1 whether it is already presented or only marked as showing modally.
    if (presentingViewController() || showingModally_) return -1;
    auto screen = screenController();
    // No screen gives 0.
    if (!screen) return 0;
    const auto& stack = screen->viewControllers();
    for (size_t i = 0; i < stack.size(); ++i) {
        if (stack[i].get() == this) return static_cast<int>(i);
    }
    // Where a pending push will put it.
    return static_cast<int>(screen->childViewControllers().size());
}

int ContainerViewController::indexOfViewController(const std::shared_ptr<UIViewController>& controller) const {
    const auto& children = childViewControllers();
    auto it = std::find(children.begin(), children.end(), controller);
    // -1 when `controller` is not a child.
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

std::shared_ptr<UIViewController> ContainerViewController::viewControllerAtIndex(int index) const {
    const auto& children = childViewControllers();
    // A negative or out-of-range index gives null.
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return children[static_cast<size_t>(index)];
}

unsigned ContainerViewController::supportedInterfaceOrientations() const {
    if (auto screen = screenController()) return screen->supportedInterfaceOrientations();
    // Without a screen the platform default applies.
    return UIViewController::supportedInterfaceOrientations();
}

unsigned ContainerViewController::legacySupportedInterfaceOrientations() const {
    auto page = mainWebViewController();
    // 0 without a main page.
    return page ? page->legacySupportedInterfaceOrientations() : 0;
}

int ContainerViewController::preferredStatusBarStyle() const {
    auto root = currentRoot();
    // Style and visibility both come from the root, so every layer reports the same status bar.
    return root ? static_cast<int>(root->currentStatusBarStyle()) : 0;
}

bool ContainerViewController::prefersStatusBarHidden() const {
    auto root = currentRoot();
    return root && root->currentStatusBarHidden();
}

// --- views and appearance ---------------------------------------------------------------------

void ContainerViewController::loadView() {
    // Sized to the main screen's bounds; pages are fitted by the constraints from showPageView.
    auto root = UIView::create(UIScreen::mainScreen()->bounds());
    // Shows only where no page covers the layer.
    root->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 0, 1));
    setView(root);
}

void ContainerViewController::viewDidLoad() {
    // Iterates a copy of the children and gives views only to WebViewController children added
    // before the view existed.
    auto children = childViewControllers();
    for (const auto& child : children) {
        if (auto page = std::dynamic_pointer_cast<WebViewController>(child)) showPageView(page);
    }
    UIViewController::viewDidLoad();
}

void ContainerViewController::resetScreenProgress() {
    if (auto screen = screenController()) {
        screen->setNavigationInProgress(false);
        screen->setPushingContainerViewController(nullptr);
    }
}

void ContainerViewController::viewDidAppear(bool animated) {
    // Appearing ends any navigation the screen marked as in progress and clears its pushing layer.
    resetScreenProgress();
    view()->becomeFirstResponder();
    UIViewController::viewDidAppear(animated);
}

void ContainerViewController::viewDidDisappear(bool animated) {
    // `keep` holds the layer while it removes itself from its parent below.
    auto keep = self();
    resetScreenProgress();
    view()->resignFirstResponder();
    UIViewController::viewDidDisappear(animated);
    // Popped or replaced: the layer takes itself apart.
    auto screen = screenController();
    if (!screen) return;
    const auto& stack = screen->viewControllers();
    // Still on the stack, e.g. covered by a later push: nothing is taken apart.
    if (std::find(stack.begin(), stack.end(), keep) != stack.end()) return;
    // The pages hear of their disappearance before they leave the layer's view.
    auto pages = childViewControllers();
    for (const auto& page : pages) page->endAppearanceTransition();
    removeFromParentViewController();
}

void ContainerViewController::removeFromParentViewController() {
    auto keep = self();
    // The screen link goes first, then each page leaves, then the bar is cleared, then the
    // platform removal runs.
    screenController_.reset();
    auto pages = childViewControllers();
    // Iterates a copy because each removal changes childViewControllers.
    for (const auto& page : pages) page->removeFromParentViewController();
    cleanUpNavigationItem();
    UIViewController::removeFromParentViewController();
}

}  // namespace kestrane

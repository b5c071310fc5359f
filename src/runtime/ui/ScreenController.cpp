#include "runtime/ui/ScreenController.h"

#include <algorithm>

#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "runtime/core/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::uikit;

namespace {

std::shared_ptr<WebViewController> transitionPage() {
    auto root = ApplicationManager::instance()->currentRootViewController();
    return root ? root->transitionHelperWebViewController() : nullptr;
}

}  // namespace

ScreenController::ScreenController() = default;

std::shared_ptr<ScreenController> ScreenController::create() {
    auto screen = std::make_shared<ScreenController>();
    screen->setDelegate(std::weak_ptr<UINavigationControllerDelegate>(screen));
    auto application = ApplicationManager::instance()->currentApplication();
    bool black = application && application->navigationBarStyle() == 1;
    screen->navigationBar()->setBarStyle(black ? UIBarStyle::Black : UIBarStyle::Default);
    return screen;
}

std::shared_ptr<ScreenController> ScreenController::self() {
    return std::static_pointer_cast<ScreenController>(shared_from_this());
}

// --- identity and lookups ---------------------------------------------------------------------

int ScreenController::identifier() const {
    std::shared_ptr<UIViewController> ancestor = parentViewController();
    for (int level = 1; ancestor && level < 3; ++level) ancestor = ancestor->parentViewController();
    auto root = std::dynamic_pointer_cast<ApplicationViewController>(ancestor);
    if (!root) return 0;
    return root->indexOfViewController(std::const_pointer_cast<ScreenController>(
        std::static_pointer_cast<const ScreenController>(shared_from_this())));
}

int ScreenController::indexOfViewController(const std::shared_ptr<UIViewController>& controller) const {
    if (!controller) return -1;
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
    return navigationInProgress_ ? pushingLayer_ : nullptr;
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
    if (allowedOrientationMask_ == 0) {
        auto layer = currentLayer();
        unsigned mask = layer ? layer->legacySupportedInterfaceOrientations() : 0;
        if (mask == 0) mask = UINavigationController::supportedInterfaceOrientations();
        allowedOrientationMask_ = mask;
    }
    return allowedOrientationMask_;
}

// --- layers -----------------------------------------------------------------------------------

bool ScreenController::shouldWaitForDocumentReady() {
    auto application = ApplicationManager::instance()->currentApplication();
    return application && application->willWaitForDocumentReady() &&
           UIDevice::currentDevice()->systemVersionAtLeast("6.0");
}

std::shared_ptr<WebViewController> ScreenController::pushLayerWithURL(const platform::foundation::URL& url,
                                                                      std::shared_ptr<LayerOptions> options) {
    auto page = WebViewController::controllerWithURL(url);
    pushLayerWithWebViewController(page, std::move(options));
    return page;
}

std::shared_ptr<ContainerViewController> ScreenController::pushLayerWithWebViewController(
    const std::shared_ptr<WebViewController>& page, std::shared_ptr<LayerOptions> options) {
    if (!options) options = LayerOptions::create();
    if (shouldHideBottomBarWhenPushing_) options->setHidesBottomBar(true);
    auto layer = ContainerViewController::controllerWithOptions(options);
    layer->addWebViewController(page);
    pushLayerWithContainerViewController(layer, options);
    return layer;
}

void ScreenController::pushLayerWithContainerViewController(const std::shared_ptr<ContainerViewController>& layer,
                                                           const std::shared_ptr<LayerOptions>& options) {
    if (!layer) return;
    auto screen = self();
    layer->setPushingToNavigationStack(true);
    layer->setScreenController(screen);
    layer->setDelegate(std::weak_ptr<ContainerViewControllerDelegate>(screen));
    setNavigationBarHidden(options && options->hidesNavigationBar(), false);
    pushingLayer_ = layer;
    // A title picture of the layer below carries over.
    if (auto top = currentLayer()) {
        auto picture = std::dynamic_pointer_cast<UIImageView>(top->navigationItem()->titleView());
        if (picture && picture->image()) layer->navigationItem()->setTitleView(UIImageView::create(picture->image()));
    }

    auto helper = transitionPage();
    const auto& pages = layer->childViewControllers();
    bool allPreloaded = std::all_of(pages.begin(), pages.end(), [](const std::shared_ptr<UIViewController>& child) {
        auto page = std::dynamic_pointer_cast<WebViewController>(child);
        return page && page->preloadingViewController();
    });
    if (!allPreloaded) {
        layer->view();  // the page starts loading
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
    pushContainerViewControllerToNavigationStack(layer);
}

void ScreenController::pushContainerViewControllerToNavigationStack(const std::shared_ptr<ContainerViewController>& layer) {
    if (!layer || layer->pushedToNavigationStack()) return;
    layer->setPushedToNavigationStack(true);
    pushViewController(layer, true);
    layer->setPushingToNavigationStack(false);
}

// --- delegates --------------------------------------------------------------------------------

void ScreenController::containerViewControllerDidFinishLoading(ContainerViewController& layer) {
    if (!layer.waitingForFinishedLoading()) return;
    layer.setWaitingForFinishedLoading(false);
    if (layer.usingTransitionHelper() || transitionPage() || !shouldWaitForDocumentReady()) return;
    if (layer.showingModally()) return;
    pushContainerViewControllerToNavigationStack(std::static_pointer_cast<ContainerViewController>(layer.shared_from_this()));
}

void ScreenController::containerViewControllerDidFailLoadingWithError(ContainerViewController& layer,
                                                                      const platform::net::URLError&) {
    layer.setPushingToNavigationStack(false);
    layer.setShowingModally(false);
    layer.setWaitingForFinishedLoading(false);
    navigationInProgress_ = false;
    pushingLayer_.reset();
}

void ScreenController::navigationControllerWillShowViewController(UINavigationController&,
                                                                  const std::shared_ptr<UIViewController>&, bool) {
    navigationInProgress_ = true;
}

void ScreenController::navigationControllerDidShowViewController(UINavigationController&,
                                                                 const std::shared_ptr<UIViewController>&, bool) {
    navigationInProgress_ = false;
}

}  // namespace kestrane

// The root's initial view (built at start, dismissed to the tabs, shown
// again) and the application's transition page.

#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ApplicationViewControllerInternal.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace rootsupport;

namespace {

// The spinner's time before the initial view makes way for the tabs.
constexpr double kDismissalSpinnerDelay = 0.5;

}  // namespace

// The initial view is built only when the entry has both "location" and "id" and preloadWebView
// returns a page. The page becomes the first layer of a new ScreenController with the bottom bar
// hidden. It is recorded with the manager, where dismissInitialView and showInitialView look it
// up.
void ApplicationViewController::generateInitialViewUIFromApplication(const Application& application) {
    const auto& entry = application.initialView();
    auto location = entry ? stringAtKeyPath(*entry, "location") : std::nullopt;
    auto identifier = entry ? stringAtKeyPath(*entry, "id") : std::nullopt;
    auto page = location && identifier ? preloadWebView(*location, *identifier) : nullptr;
    if (!page) {
        // No valid entry, or its location was refused: the application runs without it.
        generateActualApplicationUIFromApplication(application);
        return;
    }
    // Clearing comes only after a page exists, so a missing entry never tears down the current UI
    // here.
    cleanUpControllers();
    cleanUpViews();
    auto screen = ScreenController::create();
    screen->pushLayerWithWebViewController(page, firstLayerOptions(true));
    manager()->setInitialView(page);
    addChildViewController(screen, screen->view());
}

// Returns nullopt when the description is valid, otherwise a message. "curve" must be a string key
// of curveOptionMapping. "transition" must be a string that is a key of transitionOptionMapping or
// that isSlideTransition accepts. The curve is checked first, so when both are bad only the curve
// is reported.
std::optional<std::string> ApplicationViewController::animationDescriptionError(const Dictionary& animation) {
    const Value* curve = platform::foundation::valueAtKeyPath(animation, "curve");
    auto text = [](const Value* value) -> std::string {
        // A missing or null value prints as "(none)", and other non-string values print as JSON.
        if (!value || value->is_null()) return "(none)";
        if (auto string = platform::foundation::stringValue(*value)) return *string;
        return platform::foundation::writeJSON(*value);
    };
    if (!curve || !curve->is_string() || !AnimationService::curveOptionMapping().count(curve->get_string())) {
        return "Curve value " + text(curve) + " is invalid.";
    }
    const Value* transition = platform::foundation::valueAtKeyPath(animation, "transition");
    if (!transition || !transition->is_string() ||
        (!AnimationService::transitionOptionMapping().count(transition->get_string()) &&
         !AnimationService::isSlideTransition(std::string(transition->get_string())))) {
        return "Transition value " + text(transition) + " is invalid.";
    }
    return std::nullopt;
}

// The initial view counts as shown only while its page's screen controller is among the root's
// children. A page without a screen, or with a detached screen, counts as not shown.
bool ApplicationViewController::isInitialViewShown() const {
    auto page = manager()->initialView();
    auto screen = page ? page->screenController() : nullptr;
    if (!screen) return false;
    const auto& children = childViewControllers();
    return std::find(children.begin(), children.end(), screen) != children.end();
}

// This is static and takes a weak pointer, so it still answers the caller after the root is gone.
// On a generation mismatch, initialViewBusy_ is left untouched.
void ApplicationViewController::finishInitialViewTransition(const std::weak_ptr<ApplicationViewController>& weak,
                                                            uint64_t generation,
                                                            const InitialViewCompletion& completion, bool succeeded,
                                                            const std::string& error) {
    auto root = weak.lock();
    // A stop during the transition ended the request: what ran of it is no success.
    if (!root || generation != root->initialViewGeneration_) {
        if (completion) completion(false, "The application stopped during the transition of the initial view");
        return;
    }
    root->initialViewBusy_ = false;
    if (completion) completion(succeeded, error);
}

// After the checks, the tabs and drawer are built beneath the initial screen with a spinner on
// top. After kDismissalSpinnerDelay, an animated transition removes the initial screen and page
// view and brings the drawer forward. The completion is then reported through
// finishInitialViewTransition.
void ApplicationViewController::dismissInitialView(const Dictionary& animation, InitialViewCompletion completion) {
    // refuse captures completion by reference and is used only before completion is moved into the
    // delayed block.
    auto refuse = [&completion](const std::string& error) {
        Log::error(error);
        if (completion) completion(false, error);
    };
    auto page = manager()->initialView();
    auto application = manager()->currentApplication();
    if (!page || !application) return refuse("There is no initial view to dismiss");
    // A second request would build a second tab bar and drawer container.
    if (initialViewBusy_) return refuse("The initial view is being dismissed or shown already");
    if (!isInitialViewShown()) return refuse("The initial view is not shown");
    if (auto error = animationDescriptionError(animation)) return refuse(*error);

    // Bumping the generation lets every later callback of this request tell whether a stop came in
    // between.
    initialViewBusy_ = true;
    uint64_t generation = ++initialViewGeneration_;
    loadScreensFromApplication(*application);
    setupDrawerWithApplication(*application);
    auto holder = intermediateView();
    auto initialScreen = page->screenController();
    auto drawerView = drawerController_->view();
    // Placing the drawer below the initial screen's view keeps the new UI covered until the
    // transition removes that screen. If that view is not loaded or lives elsewhere, the drawer
    // goes to index 0.
    if (initialScreen && initialScreen->viewIfLoaded() && initialScreen->view()->superview() == holder) {
        holder->insertSubviewBelow(drawerView, initialScreen->view());
    } else {
        holder->insertSubview(drawerView, 0);
    }
    holder->addFillConstraintsForSubview(drawerView);
    // The spinner covers the holder's frame. It is removed when the delay ends, whether or not the
    // request is still current.
    auto spinner = UIActivityIndicatorView::create(holder->frame(), UIActivityIndicatorViewStyle::Gray);
    spinner->startAnimating();
    holder->addSubview(spinner);

    std::weak_ptr<ApplicationViewController> weak = self();
    // The root is captured weakly so the pending delay does not keep it alive. The page and
    // initial screen are held strongly for the animation.
    platform::foundation::RunLoop::main().postAfter(
        platform::foundation::Seconds(kDismissalSpinnerDelay),
        [weak, spinner, page, initialScreen, animation, generation, completion = std::move(completion)] {
            spinner->removeFromSuperview();
            auto root = weak.lock();
            if (!root || generation != root->initialViewGeneration_) {
                // A stop came first: nothing is left to swap.
                if (completion) completion(false, "The application stopped before the initial view was dismissed");
                return;
            }
            // The drawer is captured now, so the animation brings forward the drawer this request
            // built.
            auto drawer = root->drawerController_;
            AnimationService::instance()->transitionWithView(
                root->intermediateView(), animation,
                [weak, page, initialScreen, drawer] {
                    // Removing the screen from its parent is what makes isInitialViewShown false
                    // afterwards.
                    if (initialScreen) {
                        initialScreen->removeFromParentViewController();
                        if (auto screenView = initialScreen->viewIfLoaded()) screenView->removeFromSuperview();
                    }
                    if (auto pageView = page->viewIfLoaded()) pageView->removeFromSuperview();
                    auto root = weak.lock();
                    if (root && drawer) root->intermediateView()->bringSubviewToFront(drawer->view());
                },
                [weak, generation, completion] { finishInitialViewTransition(weak, generation, completion, true, ""); },
                [weak, generation, completion](const AnimationService::Error& error) {
                    Log::error("ERROR: when animationg the transition between Initial view and application views !");
                    finishInitialViewTransition(weak, generation, completion, false, error.message());
                });
        });
}

// Each call wraps the page in a new ScreenController and closes all modals first. The screen's
// view is swapped in during the animation. Only on completion are the drawer, tabs and preloaded
// pages destroyed and the screen adopted. Until then isInitialViewShown stays false, and
// initialViewBusy_ refuses a second request.
void ApplicationViewController::showInitialView(const Dictionary& animation, InitialViewCompletion completion) {
    auto refuse = [&completion](const std::string& error) {
        Log::error(error);
        if (completion) completion(false, error);
    };
    auto page = manager()->initialView();
    if (!page) return refuse("There is no initial view to show");
    if (initialViewBusy_) return refuse("The initial view is being dismissed or shown already");
    if (isInitialViewShown()) return refuse("The initial view is shown already");
    if (auto error = animationDescriptionError(animation)) return refuse(*error);

    initialViewBusy_ = true;
    uint64_t generation = ++initialViewGeneration_;
    auto screen = ScreenController::create();
    screen->pushLayerWithWebViewController(page, firstLayerOptions(true));
    closeAllModals();
    std::weak_ptr<ApplicationViewController> weak = self();
    AnimationService::instance()->transitionWithView(
        intermediateView(), animation,
        [weak, screen] {
            auto root = weak.lock();
            if (!root) return;
            root->cleanUpViews();
            root->addSubview(screen->view());
        },
        [weak, screen, generation, completion] {
            auto root = weak.lock();
            // On a stop, the animation block has already swapped the views, but nothing is torn
            // down and failure is reported.
            if (!root || generation != root->initialViewGeneration_) {
                if (completion) completion(false, "The application stopped before the initial view was shown");
                return;
            }
            root->cleanUpControllers();
            root->killDrawer();
            root->killTabs();
            root->killPreloadedWebViews(true);
            // The base one-argument version is called because the animation block has already
            // placed the screen's view.
            root->UIViewController::addChildViewController(screen);
            finishInitialViewTransition(weak, generation, completion, true, "");
        },
        [weak, generation, completion](const AnimationService::Error& error) {
            Log::error("ERROR: when animationg the transition between application views and Initial view !");
            finishInitialViewTransition(weak, generation, completion, false, error.message());
        });
}


void ApplicationViewController::initializeTransitionHelperWebViewController() {
    std::error_code ec;
    // The error_code overload makes a filesystem error count as a missing file instead of
    // throwing. The page itself loads from kTransitionHelperURL, not from this path.
    if (!std::filesystem::is_regular_file(ApplicationPaths::instance()->transitionHelperHTMLFilePath(), ec)) return;
    auto page = WebViewController::controllerWithURL(platform::foundation::URL::URLWithString(kTransitionHelperURL));
    page->setShouldNotBeReleased(true);
    // Reading the view loads it, so the page starts loading before it is needed.
    page->view();
    transitionHelperWebViewController_ = page;
}

}  // namespace kestrane

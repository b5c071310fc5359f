/*
 * Tests for the initial view, the page shown at start-up in place of the tabs and drawers.
 * Dismissing it builds the tabs and drawers at once under the initial view. A gray spinner covers
 * them for half a second, then the chosen transition runs. Showing it again lets the transition
 * finish, then drops the tabs, drawers and other preloaded pages. The initial page itself is kept
 * for later use. Every request reports through a completion that the fixture records in `results`,
 * and a request made while another is running, or one with a bad animation description, fails at
 * once.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/uikit/UIActivityIndicatorView.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// `SetUp` starts an app with an initial view "welcome", one tab, a preload "extra" and a left
// drawer "menu", and saves the initial page.
class InitialViewTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        start(Dictionary{{"initialView", entry("welcome", "second.html")},
                         {"bottom_bars", Array{tab("overwrite.html")}},
                         {"preloads", Array{entry("extra", "globals.html")}},
                         {"drawers", Dictionary{{"left", entry("menu", "globals.html")}}}});
        initialPage = ApplicationManager::instance()->initialView();
        ASSERT_TRUE(initialPage);
    }

    // An animation description with a given duration, a linear curve and a fade; the tests use it
    // as the valid case.
    static Dictionary fade(double seconds) {
        return Dictionary{{"duration", seconds}, {"curve", "linear"}, {"transition", "fade"}};
    }
    // What each completion reported, in order.
    ApplicationViewController::InitialViewCompletion recorder() {
        // Completions report a success flag and an error text; each one is stored in call order so
        // counts and order can be checked.
        return [this](bool succeeded, const std::string& error) { results.push_back({succeeded, error}); };
    }
    // The spinner is found only among the intermediate view's direct subviews; null means it is
    // gone.
    std::shared_ptr<UIActivityIndicatorView> spinner() {
        for (const auto& subview : root->intermediateView()->subviews())
            if (auto found = std::dynamic_pointer_cast<UIActivityIndicatorView>(subview)) return found;
        return nullptr;
    }
    std::vector<std::shared_ptr<UIView>> shownViews() { return root->intermediateView()->subviews(); }
    // Dismisses at once and lets everything finish.
    void dismissNow() {
        // The 0.2 s fade runs after the 0.5 s spinner wait, so one second is enough for the
        // dismissal to finish.
        root->dismissInitialView(fade(0.2), recorder());
        advance(Seconds(1));
        // Fails the calling test here if no completion came, or if the last one failed, printing
        // its error text.
        ASSERT_FALSE(results.empty());
        ASSERT_TRUE(results.back().first) << results.back().second;
    }

    std::shared_ptr<WebViewController> initialPage;
    std::vector<std::pair<bool, std::string>> results;
};

// Before any dismissal only the initial page is on the window; the tabs and drawers do not exist
// yet.
TEST_F(InitialViewTest, TheStartShowsOnlyTheInitialView) {
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(root->drawerController());
    EXPECT_EQ(root->preloadedWebViewControllers().at("welcome"), initialPage);
    EXPECT_EQ(initialPage->view()->window(), window);
    ASSERT_EQ(shownViews().size(), 1u);
}

TEST_F(InitialViewTest, DismissingShowsASpinnerForHalfASecondThenSwapsToTheTabs) {
    // The 0.3 s fade starts after the 0.5 s spinner wait, so the completion is due 0.8 s from now.
    root->dismissInitialView(fade(0.3), recorder());
    // The tabs and drawers are built at once, under the initial view, with the spinner on top.
    auto tabs = root->tabBarController();
    auto drawer = root->drawerController();
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(root->leftDrawerWebViewController());
    auto views = shownViews();
    // The order runs bottom to top: the drawer container, then the initial view's screen, then the
    // spinner.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0], drawer->view());
    EXPECT_EQ(views[1], initialPage->screenController()->view());
    EXPECT_EQ(views[2], spinner());
    EXPECT_TRUE(spinner()->isAnimating());
    EXPECT_EQ(spinner()->style(), UIActivityIndicatorViewStyle::Gray);
    // The spinner covers the whole intermediate view.
    EXPECT_EQ(spinner()->frame(), root->intermediateView()->frame());
    EXPECT_TRUE(root->initialViewTransitionInProgress());

    // The spinner is still up at 0.49 s and has gone by 0.51 s, when the transition starts.
    advance(Seconds(0.49));
    EXPECT_TRUE(spinner());
    EXPECT_TRUE(root->isInitialViewShown());
    advance(Seconds(0.02));
    // The transition runs: the spinner is gone and the tabs are what is shown.
    EXPECT_FALSE(spinner());
    EXPECT_FALSE(root->isInitialViewShown());
    // The drawer container holds the tabs, so it is the only view left.
    EXPECT_EQ(shownViews(), std::vector<std::shared_ptr<UIView>>{drawer->view()});
    EXPECT_FALSE(initialPage->view()->superview());
    EXPECT_TRUE(results.empty());
    // The total reaches 0.81 s, past the 0.8 s end, so the one completion has run with success.
    advance(Seconds(0.3));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].first);
    EXPECT_FALSE(root->initialViewTransitionInProgress());
    // Two more seconds bring no second completion.
    advance(Seconds(2));
    EXPECT_EQ(results.size(), 1u);
    // The same page stays the initial view and stays registered.
    EXPECT_EQ(ApplicationManager::instance()->initialView(), initialPage);
    EXPECT_EQ(root->preloadedWebViewControllers().at("welcome"), initialPage);
    EXPECT_FALSE(initialPage->viewDestroyed());
    EXPECT_EQ(root->drawerController()->parentViewController(), root);
    // Drawer gestures turn on once the tabs are up.
    EXPECT_TRUE(root->drawerGestureEnabled());
}

// The second dismissal and the show request both arrive 0.25 s in, still during the spinner wait.
TEST_F(InitialViewTest, ASecondRequestWhileOneRunsIsRefused) {
    root->dismissInitialView(fade(0.2), recorder());
    auto tabs = root->tabBarController();
    advance(Seconds(0.25));
    root->dismissInitialView(fade(0.2), recorder());
    root->showInitialView(fade(0.2), recorder());
    // Both refusals are reported at once, before the running dismissal ends, and the first one
    // carries an error text.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].first);
    EXPECT_FALSE(results[1].first);
    EXPECT_FALSE(results[0].second.empty());
    // No second tab bar or drawer container was built.
    EXPECT_EQ(root->tabBarController(), tabs);
    // The first dismissal then finishes and reports success as the third result.
    advance(Seconds(1));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[2].first);
    // The root's only child is the drawer container, which shows that the refused requests built
    // nothing.
    auto children = root->childViewControllers();
    EXPECT_EQ(children.size(), 1u);
    EXPECT_EQ(children.front(), root->drawerController());
    // Dismissing what is not shown is refused too.
    root->dismissInitialView(fade(0.2), recorder());
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[3].first);
}

TEST_F(InitialViewTest, AnUnknownCurveOrTransitionFailsAtOnceAndChangesNothing) {
    // The cases are an unknown curve, an unknown transition, a missing curve, and a transition
    // name in different letter case.
    const Dictionary invalid[] = {
        Dictionary{{"duration", 0.2}, {"curve", "bouncy"}, {"transition", "fade"}},
        Dictionary{{"duration", 0.2}, {"curve", "linear"}, {"transition", "spin"}},
        Dictionary{{"duration", 0.2}, {"transition", "fade"}},
        Dictionary{{"duration", 0.2}, {"curve", "easeIn"}, {"transition", "SlideFromLeft"}},
    };
    for (const auto& animation : invalid) {
        results.clear();
        root->dismissInitialView(animation, recorder());
        // Each refusal happens at once during the call and leaves no tabs, drawers or spinner
        // behind.
        ASSERT_EQ(results.size(), 1u) << writeJSON(Value(animation));
        EXPECT_FALSE(results[0].first);
        EXPECT_NE(results[0].second.find("is invalid."), std::string::npos) << results[0].second;
        EXPECT_FALSE(root->tabBarController());
        EXPECT_FALSE(root->drawerController());
        EXPECT_FALSE(spinner());
        EXPECT_TRUE(root->isInitialViewShown());
        EXPECT_FALSE(root->initialViewTransitionInProgress());
    }
    // The error text names the field and its rejected value.
    EXPECT_EQ(*ApplicationViewController::animationDescriptionError(invalid[0]), "Curve value bouncy is invalid.");
    EXPECT_EQ(*ApplicationViewController::animationDescriptionError(invalid[1]), "Transition value spin is invalid.");
    EXPECT_FALSE(ApplicationViewController::animationDescriptionError(
        Dictionary{{"curve", "easeOut"}, {"transition", "slideFromBottom"}}));

    // Showing again refuses the same way and leaves the tabs up.
    dismissNow();
    auto tabs = root->tabBarController();
    results.clear();
    // The bad transition is rejected while the tabs are up, and the next second changes nothing.
    root->showInitialView(invalid[1], recorder());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    advance(Seconds(1));
    EXPECT_EQ(root->tabBarController(), tabs);
    EXPECT_FALSE(root->isInitialViewShown());
}

TEST_F(InitialViewTest, ShowingAgainDropsTheTabsAndDismissingAgainBuildsNewPages) {
    dismissNow();
    auto oldExtra = root->preloadedWebViewControllers().at("extra");
    auto oldMenu = root->leftDrawerWebViewController();
    results.clear();
    // Showing the initial view again uses a 0.3 s fade with no spinner wait, so 0.31 s is enough.
    root->showInitialView(fade(0.3), recorder());
    // The tabs stay until the transition ends.
    EXPECT_TRUE(root->tabBarController());
    advance(Seconds(0.31));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].first);
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(root->drawerController());
    EXPECT_FALSE(root->drawerGestureEnabled());
    // The views of the old preload and the old drawer page are destroyed.
    EXPECT_TRUE(oldExtra->viewDestroyed());
    EXPECT_TRUE(oldMenu->viewDestroyed());
    // Only the initial page remains preloaded.
    EXPECT_EQ(root->preloadedWebViewControllers().size(), 1u);
    EXPECT_EQ(root->preloadedWebViewControllers().at("welcome"), initialPage);
    EXPECT_EQ(initialPage->view()->window(), window);
    EXPECT_FALSE(initialPage->viewDestroyed());

    results.clear();
    dismissNow();
    // A second dismissal builds new preload and drawer pages instead of reusing the old ones.
    EXPECT_NE(root->preloadedWebViewControllers().at("extra"), oldExtra);
    EXPECT_NE(root->leftDrawerWebViewController(), oldMenu);
    EXPECT_EQ(ApplicationManager::instance()->initialView(), initialPage);
    EXPECT_FALSE(root->isInitialViewShown());
}

// Drawers rebuilt while the context menu is up start with no open gestures, and get the defaults
// back when the menu closes.
TEST_F(InitialViewTest, DrawersRebuiltWhileTheContextMenuIsUpGetTheirOpenGesturesBackWhenItCloses) {
    dismissNow();
    // Opening the context menu while the tabs are up.
    root->handleContextMenuGesture();
    advance(Seconds(1));
    ASSERT_TRUE(root->contextMenuWebViewController()->view()->window());
    // Goes back to the initial view and then dismisses it again, which rebuilds the drawers while
    // the menu is still shown.
    root->showInitialView(fade(0.2), recorder());
    advance(Seconds(1));
    dismissNow();
    // The menu is still up: the new drawers' open gestures wait for it.
    auto drawer = root->drawerController();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 0u);
    EXPECT_FALSE(root->drawerGestureEnabled());

    // Closing the menu restores the default open gestures on the new container.
    root->dismissContextMenu();
    advance(Seconds(1));
    EXPECT_TRUE(root->drawerGestureEnabled());
    EXPECT_EQ(drawer->openDrawerGestureModeMask(),
              DrawerController::kPanNavBar | DrawerController::kPanCenterView | DrawerController::kPanBezelCenterView);
}

// At 0.2 s the dismissal is still in its 0.5 s spinner wait when the stop comes.
TEST_F(InitialViewTest, AStopDuringTheWaitEndsTheDismissalOnce) {
    root->dismissInitialView(fade(0.2), recorder());
    advance(Seconds(0.2));
    root->stopApplication();
    advance(Seconds(2));
    // Only one completion runs, reporting failure; the timer that would start the transition adds
    // nothing later.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    // The stop leaves no child controller and no subview behind.
    EXPECT_TRUE(root->childViewControllers().empty());
    EXPECT_TRUE(root->intermediateView()->subviews().empty());
}

// For each case, stops the app partway through a transition and then starts it again from a clean
// window.
TEST_F(InitialViewTest, AStopDuringEitherTransitionLeavesNothingOnTheWindow) {
    struct Case {
        const char* name;
        bool showAgain;
    } cases[] = {{"dismissing", false}, {"showing again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "showing again" case first needs the tabs up, so it dismisses at once.
        if (c.showAgain) dismissNow();
        results.clear();
        std::shared_ptr<ScreenController> screen;
        if (c.showAgain) {
            // 0.1 s into a 0.4 s fade the new screen is on the window but is not yet a child of
            // the root.
            root->showInitialView(fade(0.4), recorder());
            advance(Seconds(0.1));
            // The new screen is on the window, not yet the root's child.
            screen = initialPage->screenController();
            ASSERT_TRUE(screen);
            ASSERT_TRUE(screen->view()->window());
            ASSERT_NE(screen->parentViewController(), root);
        } else {
            screen = initialPage->screenController();
            root->dismissInitialView(fade(0.4), recorder());
            advance(Seconds(0.6));  // past the spinner: the transition runs
        }
        ASSERT_TRUE(screen);
        ASSERT_TRUE(results.empty());
        // Views leave the window at once during the stop call; the failure completion comes only
        // after the clock moves on.
        root->stopApplication();
        EXPECT_TRUE(root->intermediateView()->subviews().empty());
        EXPECT_FALSE(screen->view()->window());
        EXPECT_FALSE(initialPage->view()->window());
        advance(Seconds(1));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].first);
        EXPECT_TRUE(root->childViewControllers().empty());
        EXPECT_TRUE(root->intermediateView()->subviews().empty());
        // The next run starts from a clean window.
        start(Dictionary{{"initialView", entry("welcome", "second.html")}, {"bottom_bars", Array{tab("overwrite.html")}}});
        // Starting again without drawers still shows only the initial view.
        initialPage = ApplicationManager::instance()->initialView();
        ASSERT_TRUE(initialPage);
        ASSERT_EQ(shownViews().size(), 1u);
    }
}

// Dismissing the initial view while it presents a modal must tear down every page in the modal's
// stack.
TEST_F(InitialViewTest, DismissingWhileItPresentsAModalTakesEveryLayerOfTheModalDown) {
    auto initialScreen = initialPage->screenController();
    // A modal with one page, then a second page pushed onto it, gives two layers.
    initialScreen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    waitForAllPages();
    auto modal = initialScreen->presentedScreenController();
    ASSERT_TRUE(modal);
    modal->pushLayerWithURL(pageURL("overwrite.html"), LayerOptions::create());
    waitForAllPages();
    ASSERT_EQ(modal->viewControllers().size(), 2u);
    std::vector<std::shared_ptr<WebViewController>> modalPages;
    // Keeps each layer's main page, so the pages can be checked after the modal is gone.
    for (const auto& layer : modal->viewControllers())
        modalPages.push_back(std::dynamic_pointer_cast<ContainerViewController>(layer)->mainWebViewController());
    // Only a weak reference is kept, so the test can check that the modal is freed.
    std::weak_ptr<ScreenController> weakModal = modal;
    modal.reset();

    // Dismissing takes down the modal that the initial screen was presenting.
    dismissNow();
    EXPECT_FALSE(root->presentedViewController());
    for (const auto& page : modalPages) {
        ASSERT_TRUE(page);
        SCOPED_TRACE(page->startURL()->absoluteString());
        EXPECT_TRUE(page->viewDestroyed());
        EXPECT_FALSE(page->webView());
        // Each page is also removed from the root's register of all pages, keyed by unique
        // identifier.
        EXPECT_FALSE(root->allWebViewControllers().count(page->uniqueIdentifier()));
    }
    EXPECT_TRUE(weakModal.expired());
    // The initial page is preloaded: it stays for the next showing.
    EXPECT_FALSE(initialPage->viewDestroyed());
}

TEST_F(InitialViewTest, WithoutAnInitialViewBothRequestsAreRefused) {
    // Stops the app and starts it again without an initial view, only a tab.
    root->stopApplication();
    start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}}});
    root->dismissInitialView(fade(0.2), recorder());
    root->showInitialView(fade(0.2), recorder());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].first);
    EXPECT_FALSE(results[1].first);
    // Both refusals leave the tabs as they were.
    EXPECT_TRUE(root->tabBarController());
}

}  // namespace
}  // namespace kestrane::test

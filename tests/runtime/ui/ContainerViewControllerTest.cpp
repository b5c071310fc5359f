/*
 * Tests for the layer controller that holds a screen's web pages. The tests check how a layer
 * takes its pages, copies the main page's navigation item, reports bar button taps, and shows or
 * removes the single shared transition page with a cross-dissolve. They also check how it passes
 * load results to its delegate and how it numbers itself on a screen. Each test runs against an
 * empty ScreenController that is a child of the root in the key window, and virtual time is moved
 * on with advance(). The helpers register the transition page on the root, make pages whose loads
 * wait until the test releases them, and count the fades recorded on a layer.
 */
#include <gmock/gmock.h>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/ContainerViewControllerDelegate.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using platform::net::URLError;

class ContainerViewControllerTest : public PageTest {
protected:
    // Every test starts from this state: the root is shown first, and then an empty screen is
    // added as its child with the screen's view, so that layers pushed through `screen` are part
    // of the window.
    void SetUp() override {
        PageTest::SetUp();
        showRootInKeyWindow();
        screen = ScreenController::create();
        root->addChildViewController(screen, screen->view());
    }
    // The application's transition page, loaded.
    std::shared_ptr<WebViewController> makeTransitionPage() {
        auto helper = openPage("loading.html");
        // The tests later expect the helper's view to survive being taken out of a layer
        // (viewDestroyed() stays false).
        helper->setShouldNotBeReleased(true);
        // Registering on the root is what gives layers a transition page to show; with nothing
        // registered, displayTransitionHelper() and removeTransitionHelper() do nothing, as the
        // last transition test checks.
        root->setTransitionHelperWebViewController(helper);
        return helper;
    }
    // A loading page titled `title` whose loads stop before they finish, until the test lets them.
    std::shared_ptr<WebViewController> heldPage(const std::string& title) {
        // The hold flag is a process-wide default, so it is on only while the view is created at
        // the next lines.
        platform::web::UIWebView::setHoldsLoadsByDefault(true);
        auto page = WebViewController::controllerWithURL(pageURL("globals.html"));
        page->navigationItem()->setTitle(title);
        page->view();  // its web view holds its loads
        // Left on, every web view created later in the test would also hold its loads.
        platform::web::UIWebView::setHoldsLoadsByDefault(false);
        return page;
    }
    void waitUntilHeld(const std::shared_ptr<WebViewController>& page) {
        // The web view does not exist until the page's view has loaded, so it is null-checked
        // before the hold is queried.
        ASSERT_TRUE(loop().runUntil([&] { return page->webView() && page->webView()->isLoadHeld(); }));
    }
    // Counts only transition records on this layer's own view with the fade duration and the
    // cross-dissolve option, so push animations and other layers' fades are ignored. Records pile
    // up over the whole test, so the count is cumulative: one fade stays 1u in later checks unless
    // another happens.
    size_t crossDissolvesOf(const std::shared_ptr<ContainerViewController>& layer) {
        size_t count = 0;
        for (const auto& record : UIView::recordedAnimations()) {
            // The record keeps the view weakly; a view that is gone locks to null and never
            // matches.
            if (record.kind == UIViewAnimationRecord::Kind::Transition && record.view.lock() == layer->view() &&
                record.duration == ContainerViewController::kTransitionHelperFadeDuration &&
                (record.options & UIViewAnimationOptionTransitionMask) == UIViewAnimationOptionTransitionCrossDissolve) {
                ++count;
            }
        }
        return count;
    }

    std::shared_ptr<ScreenController> screen;
};

// Counts the two load results the layer passes to its delegate, so a test can tell which results
// got through.
struct LayerEvents : ContainerViewControllerDelegate {
    int finished = 0;
    int failed = 0;
    void containerViewControllerDidFinishLoading(ContainerViewController&) override { ++finished; }
    void containerViewControllerDidFailLoadingWithError(ContainerViewController&, const URLError&) override {
        ++failed;
    }
};

// --- creation ----------------------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, OptionsGiveTheTransitionAndTabBarFlags) {
    auto options = LayerOptions::create();
    options->setKeepTransitionHelper(true);
    options->setHidesBottomBar(true);
    auto layer = ContainerViewController::controllerWithOptions(options);
    EXPECT_EQ(layer->layerOptions(), options);
    EXPECT_TRUE(layer->keepTransitionHelper());
    EXPECT_TRUE(layer->hidesBottomBarWhenPushed());
    // No layer here lets scroll view insets be adjusted automatically, and a new layer is not yet
    // waiting for a load.
    EXPECT_FALSE(layer->automaticallyAdjustsScrollViewInsets());
    EXPECT_FALSE(layer->waitingForFinishedLoading());
    EXPECT_EQ(layer->view()->backgroundColor(), UIColor::colorWithRGBA(1, 1, 0, 1));

    auto plain = ContainerViewController::controllerWithOptions(LayerOptions::create());
    EXPECT_FALSE(plain->keepTransitionHelper());
    EXPECT_FALSE(plain->hidesBottomBarWhenPushed());
    // A full-screen application hides the tab bar whatever the options say.
    setApplication(Dictionary{{"configuration", Dictionary{{"fullscreen", true}}}});
    EXPECT_TRUE(ContainerViewController::controllerWithOptions(LayerOptions::create())->hidesBottomBarWhenPushed());
}

TEST_F(ContainerViewControllerTest, PagesAddedBeforeTheViewLoadsAreShownWhenItDoes) {
    auto layer = ContainerViewController::create();
    auto page = WebViewController::controllerWithURL(pageURL("second.html"));
    layer->addWebViewController(page);
    EXPECT_FALSE(page->isViewLoaded());  // nothing loads before the layer's view does
    // The layer makes itself the page's delegate as soon as the page is added, before any view
    // exists.
    EXPECT_EQ(page->delegate(), std::static_pointer_cast<WebViewControllerDelegate>(layer));
    EXPECT_EQ(layer->mainWebViewController(), page);
    // Loading the layer's view is what adds the page's view as a subview that fills the layer.
    layer->view();
    ASSERT_TRUE(page->isViewLoaded());
    EXPECT_EQ(page->view()->superview(), layer->view());
    EXPECT_TRUE(page->view()->fillsSuperview());
    waitForLoad(page);
}

// --- navigation bar ------------------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, OnlyTheMainPageSetsTheBarState) {
    // Registered so that displayTransitionHelper() below has a page to add as a second child.
    makeTransitionPage();
    auto layer = ContainerViewController::create();
    auto page = WebViewController::create();
    auto item = page->navigationItem();
    item->setTitle("Main");
    auto titleView = UIView::create();
    item->setTitleView(titleView);
    auto left = UIBarButtonItem::create("l");
    auto right = UIBarButtonItem::create("r");
    item->setLeftBarButtonItems({left});
    item->setRightBarButtonItems({right});
    item->setLeftItemsSupplementBackButton(true);
    item->setHidesBackButton(true);
    int taps = 0;
    page->setNavigationBarButtonsCallback([&](const Dictionary&) { ++taps; });
    // Adding the first page copies its title, title view, both button lists, both back-button
    // flags and its button callback into the layer's own item.
    layer->addWebViewController(page);

    auto own = layer->navigationItem();
    EXPECT_EQ(own->title(), "Main");
    EXPECT_EQ(own->titleView(), titleView);
    EXPECT_THAT(own->leftBarButtonItems(), ::testing::ElementsAre(left));
    EXPECT_THAT(own->rightBarButtonItems(), ::testing::ElementsAre(right));
    EXPECT_TRUE(own->leftItemsSupplementBackButton());
    EXPECT_TRUE(own->hidesBackButton());
    ASSERT_TRUE(layer->navigationBarButtonsCallback());

    // The transition page and later pages leave it alone: nothing would copy the
    // page's state back when the transition page goes.
    layer->displayTransitionHelper();
    auto second = WebViewController::create();
    second->navigationItem()->setTitle("Second");
    // A second page's title is not copied; the main page stays the first one added.
    layer->addWebViewController(second);
    EXPECT_EQ(own->title(), "Main");
    EXPECT_EQ(own->titleView(), titleView);
    EXPECT_THAT(own->rightBarButtonItems(), ::testing::ElementsAre(right));
    EXPECT_EQ(layer->mainWebViewController(), page);
    ASSERT_TRUE(layer->navigationBarButtonsCallback());
    // The layer's callback still reaches the main page's callback, counted by `taps`.
    layer->navigationBarButtonsCallback()(Dictionary{});
    EXPECT_EQ(taps, 1);

    // Cleaning up clears the title view and both button lists but leaves the title.
    layer->cleanUpNavigationItem();
    EXPECT_EQ(own->title(), "Main");
    EXPECT_FALSE(own->titleView());
    EXPECT_TRUE(own->leftBarButtonItems().empty());
    EXPECT_TRUE(own->rightBarButtonItems().empty());
}

// A tap is reported with the side it is on and its position in that side's list, as a string: r1
// is right "1" and l0 is left "0". Taps on items in neither list, and taps before a callback is
// set, report nothing.
TEST_F(ContainerViewControllerTest, BarButtonTapsReportTextIndexesInThePagesOrder) {
    auto layer = ContainerViewController::create();
    auto r0 = UIBarButtonItem::create("r0");
    auto r1 = UIBarButtonItem::create("r1");
    auto l0 = UIBarButtonItem::create("l0");
    layer->setNavigationBarRightBarButtonItems({r0, r1});
    layer->setNavigationBarLeftBarButtonItems({l0});
    layer->didTapButtonBarItem(r1);  // no callback yet: nothing
    std::vector<Dictionary> taps;
    layer->setNavigationBarButtonsCallback([&](const Dictionary& d) { taps.push_back(d); });
    layer->didTapButtonBarItem(r1);
    layer->didTapButtonBarItem(r0);
    layer->didTapButtonBarItem(l0);
    layer->didTapButtonBarItem(UIBarButtonItem::create("unknown"));
    // The entries come in the order the taps were made, and the unknown item added none.
    EXPECT_EQ(taps, (std::vector<Dictionary>{{{"location", "right"}, {"index", "1"}},
                                             {{"location", "right"}, {"index", "0"}},
                                             {{"location", "left"}, {"index", "0"}}}));
}

TEST_F(ContainerViewControllerTest, SingleRightButton) {
    auto layer = ContainerViewController::create();
    auto button = UIBarButtonItem::create("Done");
    std::vector<Dictionary> taps;
    // One right button is set with an animated change; its own action calls the given callback
    // with an empty dictionary.
    layer->showNavigationBarRightButton(button, [&](const Dictionary& d) { taps.push_back(d); });
    EXPECT_THAT(layer->navigationItem()->rightBarButtonItems(), ::testing::ElementsAre(button));
    EXPECT_TRUE(layer->navigationItem()->lastChangeAnimated());
    button->sendAction();
    EXPECT_EQ(taps, std::vector<Dictionary>{Dictionary{}});
    // Hiding clears both the button and its callback, so the later selection at the end adds no
    // tap.
    layer->hideNavigationBarRightButton();
    EXPECT_TRUE(layer->navigationItem()->rightBarButtonItems().empty());
    EXPECT_FALSE(layer->rightButtonCallback());
    layer->navigationBarRightButtonSelected();
    EXPECT_EQ(taps.size(), 1u);
}

// The layer keeps the options object itself (layerOptions() returns the same pointer), so
// transition strings set after creation change the answers at once. Push and pop are answered
// separately.
TEST_F(ContainerViewControllerTest, CustomAnimationsAreNamedByTheOptions) {
    auto options = LayerOptions::create();
    auto layer = ContainerViewController::controllerWithOptions(options);
    EXPECT_FALSE(layer->hasCustomPushAnimations());
    EXPECT_FALSE(layer->hasCustomPopAnimations());
    options->setPushTransitionString("slideLeft");
    EXPECT_TRUE(layer->hasCustomPushAnimations());
    EXPECT_FALSE(layer->hasCustomPopAnimations());
    options->setPopTransitionString("fade");
    EXPECT_TRUE(layer->hasCustomPopAnimations());
}

// --- transition page -----------------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, TransitionPageFadesOut0_4SecondsAfterTheMainPageLoaded) {
    auto helper = makeTransitionPage();
    auto page = heldPage("Main");
    // Pushed while the main page is still loading, the layer takes the transition page and puts
    // its view on top of the page's view.
    auto layer = screen->pushLayerWithWebViewController(page, LayerOptions::create());
    EXPECT_TRUE(layer->usingTransitionHelper());
    EXPECT_EQ(helper->parentViewController(), layer);
    EXPECT_EQ(layer->view()->subviews().back(), helper->view());  // over the page
    EXPECT_EQ(layer->navigationItem()->title(), "Main");
    waitUntilHeld(page);
    advance(Seconds(1));  // the push is over; the page still loads
    EXPECT_EQ(helper->parentViewController(), layer);

    // Releasing the held load finishes it; runUntilIdle() lets the finish be handled, which
    // schedules the removal.
    page->webView()->finishHeldLoad();
    runUntilIdle();
    // At 0.39 s the removal has not run and no fade has been recorded; 0.01 s later, at 0.4 s, it
    // has.
    advance(Seconds(0.39));
    EXPECT_EQ(helper->parentViewController(), layer);
    EXPECT_EQ(crossDissolvesOf(layer), 0u);
    advance(Seconds(0.01));
    EXPECT_FALSE(helper->parentViewController());
    EXPECT_FALSE(helper->view()->superview());
    EXPECT_FALSE(helper->viewDestroyed());  // kept alive for the next layer
    EXPECT_EQ(crossDissolvesOf(layer), 1u);
    EXPECT_EQ(layer->navigationItem()->title(), "Main");

    // A later load schedules the removal again; with the page gone nothing happens.
    page->reloadWebView();
    waitUntilHeld(page);
    page->webView()->finishHeldLoad();
    runUntilIdle();
    advance(Seconds(1));
    EXPECT_EQ(crossDissolvesOf(layer), 1u);
}

TEST_F(ContainerViewControllerTest, KeptTransitionPageStays) {
    // With keepTransitionHelper set, the page's load schedules no removal: the helper is still
    // there two seconds after it.
    auto helper = makeTransitionPage();
    auto options = LayerOptions::create();
    options->setKeepTransitionHelper(true);
    auto page = screen->pushLayerWithURL(pageURL("second.html"), options);
    auto layer = page->containerViewController();
    waitForLoad(page);
    advance(Seconds(2));
    EXPECT_EQ(helper->parentViewController(), layer);
    // An explicit removal still takes it out, and it is gone within 0.2 s.
    layer->removeTransitionHelper();
    advance(Seconds(0.2));
    EXPECT_FALSE(helper->parentViewController());
}

TEST_F(ContainerViewControllerTest, PreloadedPageGetsTheTransitionPageOnlyWhenKept) {
    auto helper = makeTransitionPage();
    auto preloaded = openPage("second.html");
    // The page is marked as preloaded by the root and registered in the root's preloaded map under
    // "p" before it is pushed.
    preloaded->setPreloadingViewController(root);
    root->preloadedWebViewControllers()["p"] = preloaded;
    auto layer = screen->pushLayerWithWebViewController(preloaded, LayerOptions::create());
    // With default options the already-loaded page's layer takes no transition page.
    EXPECT_FALSE(layer->usingTransitionHelper());
    EXPECT_FALSE(helper->parentViewController());
    EXPECT_EQ(screen->viewControllers().size(), 1u);  // at once, never waiting
}

// One transition page for all layers: no layer takes it while another shows it,
// and any layer removes it from the layer that shows it.
TEST_F(ContainerViewControllerTest, ALayerNeverTakesAnotherLayersTransitionPageButRemovesItWhereverItIs) {
    auto helper = makeTransitionPage();
    auto first = ContainerViewController::create();
    auto second = ContainerViewController::create();
    first->addWebViewController(openPage("second.html"));
    second->addWebViewController(openPage("second.html"));
    // The first layer takes the free transition page and records one fade on its own view.
    first->displayTransitionHelper();
    EXPECT_EQ(helper->parentViewController(), first);
    EXPECT_EQ(crossDissolvesOf(first), 1u);

    // Refused: the helper stays with the first layer and no fade is recorded on the second.
    second->displayTransitionHelper();
    EXPECT_EQ(helper->parentViewController(), first);
    EXPECT_EQ(crossDissolvesOf(second), 0u);
    // The second layer's removal takes the helper out of the first layer; the fade is counted on
    // the layer that called.
    second->removeTransitionHelper();
    EXPECT_FALSE(helper->parentViewController());
    EXPECT_FALSE(helper->view()->superview());
    EXPECT_FALSE(helper->viewDestroyed());
    EXPECT_EQ(crossDissolvesOf(second), 1u);

    // With the helper free again, the second layer now takes it and places it on top.
    second->displayTransitionHelper();
    EXPECT_EQ(helper->parentViewController(), second);
    EXPECT_EQ(second->view()->subviews().back(), helper->view());
}

// A layer's removal after its page loaded comes 0.4 s later; a layer pushed in
// between has taken the transition page over its own loading page, and keeps it.
TEST_F(ContainerViewControllerTest, AnEarlierLayersDelayedRemovalLeavesTheTransitionPageToTheLayerThatTookIt) {
    auto helper = makeTransitionPage();
    auto page = heldPage("First");
    auto first = screen->pushLayerWithWebViewController(page, LayerOptions::create());
    waitUntilHeld(page);
    advance(Seconds(1));
    page->webView()->finishHeldLoad();
    runUntilIdle();
    // 0.1 s after the first page's load, its 0.4 s removal is still pending, so the helper is
    // still in the first layer.
    advance(Seconds(0.1));
    ASSERT_EQ(helper->parentViewController(), first);

    // The page opens a layer as it loads; the new page is still loading.
    auto next = heldPage("Next");
    // The new layer takes the helper from the first layer while its own page is still loading.
    auto second = screen->pushLayerWithWebViewController(next, LayerOptions::create());
    ASSERT_EQ(helper->parentViewController(), second);
    waitUntilHeld(next);
    // The first layer's removal came due during this second and left the helper with the second
    // layer.
    advance(Seconds(1));
    EXPECT_EQ(helper->parentViewController(), second);
    EXPECT_EQ(second->view()->subviews().back(), helper->view());

    // Its own load ends it.
    next->webView()->finishHeldLoad();
    runUntilIdle();
    // The second layer's own removal runs 0.4 s after its page loads.
    advance(Seconds(0.4));
    EXPECT_FALSE(helper->parentViewController());
}

TEST_F(ContainerViewControllerTest, NoTransitionPageNothingHappens) {
    auto layer = ContainerViewController::create();
    layer->displayTransitionHelper();
    layer->removeTransitionHelper();
    EXPECT_TRUE(layer->childViewControllers().empty());
    EXPECT_EQ(crossDissolvesOf(layer), 0u);
}

// --- load results --------------------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, FailuresReachTheScreenOnlyWhileAPushIsPending) {
    // A failure reaches the delegate only while the push flag is set: not with no flags, and not
    // while only showing modally. The finish at the end is passed on while the push flag is still
    // set.
    auto events = std::make_shared<LayerEvents>();
    auto layer = ContainerViewController::create();
    auto page = WebViewController::create();
    layer->addWebViewController(page);
    layer->setDelegate(events);
    URLError error(URLError::Code::CannotFindHost, "no host");
    layer->webViewControllerDidFailLoadingWithError(*page, error);
    layer->setShowingModally(true);
    layer->webViewControllerDidFailLoadingWithError(*page, error);
    EXPECT_EQ(events->failed, 0);
    layer->setPushingToNavigationStack(true);
    layer->webViewControllerDidFailLoadingWithError(*page, error);
    EXPECT_EQ(events->failed, 1);
    layer->webViewControllerDidFinishLoading(*page);
    EXPECT_EQ(events->finished, 1);
}

TEST_F(ContainerViewControllerTest, FailedPageOfAPendingPushGivesThePushUp) {
    // With this setting the push waits for the page's load before it opens; the missing page's
    // failure then gives the push up.
    setApplication(Dictionary{{"configuration", Dictionary{{"wait_for_document_ready_before_open", true}}}});
    auto page = screen->pushLayerWithURL(pageURL("missing.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    ASSERT_TRUE(layer);
    screen->setNavigationInProgress(true);  // as the API sets it before a push
    EXPECT_EQ(screen->viewControllerAtIndex(0), layer);  // the pending layer
    EXPECT_TRUE(layer->waitingForFinishedLoading());
    // The given-up page dies with its web view: wait for that rather than for the load.
    ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); }));
    // Giving up clears the layer's push and wait flags, the screen's progress and pushing layer,
    // and leaves the screen's stack empty.
    EXPECT_FALSE(layer->pushingToNavigationStack());
    EXPECT_FALSE(layer->waitingForFinishedLoading());
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_TRUE(screen->viewControllers().empty());
}

// --- identity ----------------------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, IdentifierOfLayers) {
    // Each pass pushes a layer and lets it load and finish its push, so three layers stand in the
    // stack, numbered 0 to 2.
    for (int i = 0; i < 3; ++i) {
        auto page = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
        waitForLoad(page);
        advance(Seconds(1));
    }
    EXPECT_EQ(screen->currentLayer()->identifier(), 2);
    // Being pushed onto three layers: 3 until the push completes.
    setApplication(Dictionary{{"configuration", Dictionary{{"wait_for_document_ready_before_open", true}}}});
    // Holding loads keeps the next push pending through the checks below.
    platform::web::UIWebView::setHoldsLoadsByDefault(true);
    auto pending = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    auto layer = pending->containerViewController();
    // A pending layer counts the layers below it: pushed onto three, it is 3, and its page reports
    // the same number.
    EXPECT_EQ(layer->identifier(), 3);
    EXPECT_EQ(pending->layerIdentifier(), 3);
    // A layer without a screen, and one waiting to be presented.
    auto loose = ContainerViewController::create();
    // A layer with no screen is 0; marked as showing modally it becomes -1.
    EXPECT_EQ(loose->identifier(), 0);
    loose->setShowingModally(true);
    EXPECT_EQ(loose->identifier(), -1);
}

TEST_F(ContainerViewControllerTest, BothLayersOfATwoLayerModalAreMinusOne) {
    auto base = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    waitForLoad(base);
    auto modal = ScreenController::create();
    auto bottom = ContainerViewController::create();
    auto top = ContainerViewController::create();
    // The modal screen's layers are given the modal screen explicitly; presented over `screen`,
    // both answer -1, whatever their place in its stack.
    modal->setViewControllers({bottom, top}, false);
    bottom->setScreenController(modal);
    top->setScreenController(modal);
    screen->presentViewController(modal, false);
    advance(Seconds(1));
    EXPECT_EQ(bottom->identifier(), -1);
    EXPECT_EQ(top->identifier(), -1);
}

TEST_F(ContainerViewControllerTest, ChildLookups) {
    auto layer = ContainerViewController::create();
    auto first = WebViewController::create();
    auto second = WebViewController::create();
    layer->addWebViewController(first);
    layer->addWebViewController(second);
    EXPECT_EQ(layer->indexOfViewController(second), 1);
    // A page that is not a child gives -1.
    EXPECT_EQ(layer->indexOfViewController(WebViewController::create()), -1);
    EXPECT_EQ(layer->viewControllerAtIndex(0), first);
    EXPECT_EQ(layer->viewControllerAtIndex(1), second);
    // Indexes past the end and negative indexes both give null.
    EXPECT_FALSE(layer->viewControllerAtIndex(2));
    EXPECT_FALSE(layer->viewControllerAtIndex(-1));
}

TEST_F(ContainerViewControllerTest, StatusBarAnswersAreTheRoots) {
    auto layer = ContainerViewController::create();
    // The layer answers with the root's current status bar style and hidden flag.
    root->setCurrentStatusBarStyle(1);
    root->setCurrentStatusBarHidden(true);
    EXPECT_EQ(layer->preferredStatusBarStyle(), 1);
    EXPECT_TRUE(layer->prefersStatusBarHidden());
}

// --- appearance and removal ---------------------------------------------------------------------

TEST_F(ContainerViewControllerTest, AppearanceClearsTheScreensProgress) {
    auto page = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    // The push marks the screen as navigating and records the layer being pushed.
    EXPECT_TRUE(screen->navigationInProgress());  // the push has begun
    EXPECT_EQ(screen->pushingContainerViewController(), layer);
    // Once the push transition's duration has passed, the layer has appeared, which clears both
    // and marks it pushed.
    advance(Seconds(UINavigationController::kTransitionDuration));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_TRUE(layer->pushedToNavigationStack());
    EXPECT_FALSE(layer->pushingToNavigationStack());
    // The flag is set again by hand to check that a disappearance clears it too.
    screen->setNavigationInProgress(true);
    layer->viewDidDisappear(false);  // still in the stack: it stays
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_EQ(layer->screenController(), screen);
    waitForLoad(page);
}

TEST_F(ContainerViewControllerTest, PoppedLayerTakesItselfApart) {
    auto first = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    waitForLoad(first);
    advance(Seconds(1));
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), LayerOptions::create());
    waitForLoad(page);
    advance(Seconds(1));
    auto layer = page->containerViewController();
    // A title view is set so that the pop's cleanup of the navigation item can be checked.
    layer->navigationItem()->setTitleView(UIView::create());
    screen->popViewControllerAnimated(true);
    advance(Seconds(1));
    // The popped layer leaves its screen and parent, drops its children, clears its title view and
    // destroys its page's view, while the layer below keeps its page.
    EXPECT_FALSE(layer->screenController());
    EXPECT_FALSE(layer->parentViewController());
    EXPECT_TRUE(layer->childViewControllers().empty());
    EXPECT_FALSE(layer->navigationItem()->titleView());
    EXPECT_TRUE(page->viewDestroyed());
    EXPECT_FALSE(first->viewDestroyed());
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests the screen controller, the navigation controller that holds the layers of pages of a tab
 * or a modal. It covers pushes and pops, modal presentation and dismissal, replacing the stack,
 * popover dismissal bookkeeping, teardown, indexes and the navigation bar border. The fixture puts
 * one screen under the root shown in a key window and records each "NV_" notification with its
 * user info and sender. Tests can therefore assert both the order of page events and which screen
 * posted them. Time moves only through advance, so transition durations decide what each check
 * sees. Many cases set navigationInProgress by hand first, as the API does before calling the
 * screen.
 */
#include <gmock/gmock.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UIPopoverControllerNotificationSupport.h"
#include "runtime/ui/UIPopoverPresentationControllerNotificationSupport.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// The standard push and pop duration; advancing by it lets such a transition end.
constexpr double kPush = UINavigationController::kTransitionDuration;
// The time a modal presentation or dismissal is given to end; cases advance by one or two of
// these.
constexpr double kModal = 0.4;

// A page event as posted: its name, its user info and the sender's address.
struct PostedEvent {
    std::string name;
    Dictionary info;
    // Compared with address() to tell which screen posted the event.
    const void* sender;
};

class ScreenControllerTest : public PageTest {
protected:
    // The screen is added after the window shows the root, so it sits in a live view hierarchy
    // before any push.
    void SetUp() override {
        PageTest::SetUp();
        showRootInKeyWindow();
        screen = addScreen();
        // Subscribes under an empty name and keeps only "NV_" events; unlike RootTest, it also
        // keeps each sender.
        NotificationCenter::defaultCenter().addObserver("", [this](const Notification& n) {
            if (n.name.rfind("NV_", 0) == 0) events.push_back({n.name, n.userInfo, n.sender});
        });
    }
    void TearDown() override {
        events.clear();
        PageTest::TearDown();
    }

    // A screen under the root, as a tab is.
    std::shared_ptr<ScreenController> addScreen() {
        // Added as the root's child together with its view, the way a tab is added. The root keeps
        // the screen alive after this returns.
        auto added = ScreenController::create();
        root->addChildViewController(added, added->view());
        return added;
    }
    void setWaitForDocumentReady(bool wait) {
        // Replaces the running application with one whose configuration holds only the
        // wait_for_document_ready_before_open flag. This decides whether a push of a still-loading
        // page is held back.
        setApplication(Dictionary{{"configuration", Dictionary{{"wait_for_document_ready_before_open", wait}}}});
    }
    // The application's transition page, loaded.
    std::shared_ptr<WebViewController> makeTransitionPage() {
        auto helper = openPage("loading.html");
        // Kept alive when a layer lets it go, so the same transition page serves later pushes and
        // cases.
        helper->setShouldNotBeReleased(true);
        root->setTransitionHelperWebViewController(helper);
        return helper;
    }
    // A loaded page in the root's preload registry.
    std::shared_ptr<WebViewController> preloadedPage(const std::string& name, const std::string& id = "preloaded") {
        auto page = openPage(name);
        // Registered under `id` with the root as its preloading controller, as a preloaded page
        // is. Each call needs its own id, or it replaces the earlier entry.
        page->setPreloadingViewController(root);
        root->preloadedWebViewControllers()[id] = page;
        return page;
    }
    // Pushes a page, waits for its load and for the push to end.
    std::shared_ptr<WebViewController> pushAndShow(const std::shared_ptr<ScreenController>& on, const std::string& name,
                                                   std::shared_ptr<LayerOptions> options = nullptr) {
        // Fresh default options are used when none are given. The extra second covers the push
        // transition after the load.
        auto page = on->pushLayerWithURL(pageURL(name), options ? options : LayerOptions::create());
        waitForLoad(page);
        advance(Seconds(1));
        return page;
    }
    std::shared_ptr<WebViewController> pushAndShow(const std::string& name,
                                                   std::shared_ptr<LayerOptions> options = nullptr) {
        return pushAndShow(screen, name, std::move(options));
    }
    // Presents a modal with a page, waits for the load and the presentation.
    std::shared_ptr<ScreenController> presentModal(const std::string& name,
                                                   std::shared_ptr<LayerOptions> options = nullptr) {
        auto page = screen->presentModalWithURL(pageURL(name), options ? options : LayerOptions::create());
        waitForLoad(page);
        advance(Seconds(1));
        // Returns the screen the modal sits in, read once the presentation has had its second.
        return screen->presentedScreenController();
    }
    // The names of the page events posted so far whose name starts with `prefix`.
    std::vector<std::string> eventNames(const std::string& prefix = "NV_") const {
        std::vector<std::string> names;
        for (const auto& e : events)
            if (e.name.rfind(prefix, 0) == 0) names.push_back(e.name);
        return names;
    }
    std::vector<PostedEvent> eventsNamed(const std::string& name) const {
        std::vector<PostedEvent> found;
        for (const auto& e : events)
            if (e.name == name) found.push_back(e);
        return found;
    }
    // Builds the expected user info of a layer or modal event. For example,
    // payload("layerdidchange", b, a) gives {target: {webview: b}, name: "layerdidchange", source:
    // {webview: a}}. With no source the key is absent, not empty.
    static Dictionary payload(const std::string& name, const Dictionary& target,
                              const std::optional<Dictionary>& source = std::nullopt) {
        Dictionary info{{"target", Dictionary{{"webview", target}}}, {"name", name}};
        if (source) info["source"] = Dictionary{{"webview", *source}};
        return info;
    }
    static const void* address(const std::shared_ptr<ScreenController>& s) { return s.get(); }
    // True only when `layer` is in the navigation stack now; a pending layer is not.
    static bool isIn(const std::shared_ptr<ScreenController>& s, const std::shared_ptr<UIViewController>& layer) {
        const auto& stack = s->viewControllers();
        return std::find(stack.begin(), stack.end(), layer) != stack.end();
    }
    // The last view transition asked of the platform.
    static std::optional<UIViewAnimationRecord> lastTransition() {
        // Walks the records from the newest back, skipping plain animations, and returns the
        // newest transition.
        const auto& records = UIView::recordedAnimations();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == UIViewAnimationRecord::Kind::Transition) return *it;
        return std::nullopt;
    }

    std::shared_ptr<ScreenController> screen;
    std::vector<PostedEvent> events;
};

// --- the waiting rule --------------------------------------------------------------------------

TEST_F(ScreenControllerTest, WaitingRuleDecidesWhenALayerIsShownAndWhetherTheTransitionPageCoversIt) {
    // Each row gives the inputs (preloaded page, root has a transition page, keep option,
    // application wait flag) and then the expected outcome. Read together, the rows show the rule.
    // Only a loading page with no transition page and waiting on is held back (fourth row). A
    // transition page makes the push immediate even when waiting is asked (third row). A preloaded
    // page is covered only when keep is set.
    const struct {
        const char* what;
        bool preloaded;
        bool transitionPage;
        bool keep;
        bool wait;
        bool pushedAtOnce;
        bool transitionPageOver;   // put over the page when the layer is pushed
        bool transitionPageStays;  // still there once the page has loaded
    } cases[] = {
        {"loading page with the transition page", false, true, false, false, true, true, false},
        {"loading page, transition page kept", false, true, true, false, true, true, true},
        {"the transition page wins over waiting", false, true, false, true, true, true, false},
        {"loading page, waiting for it", false, false, false, true, false, false, false},
        {"loading page, not waiting", false, false, false, false, true, false, false},
        {"preloaded page", true, true, false, false, true, false, false},
        {"preloaded page, transition page kept", true, true, true, false, true, true, true},
        {"preloaded page never waits", true, false, false, true, true, false, false},
    };
    // Numbers the preloaded cases so each registers under its own id: p0, p1, p2.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setWaitForDocumentReady(c.wait);
        auto helper = c.transitionPage ? makeTransitionPage() : nullptr;
        // Cases share the root, so a transition page left by an earlier case is cleared here.
        if (!c.transitionPage) root->setTransitionHelperWebViewController(nullptr);
        // A fresh screen for each case keeps earlier layers out of the checks.
        auto on = addScreen();
        auto page = c.preloaded ? preloadedPage("second.html", "p" + std::to_string(n++))
                                : WebViewController::controllerWithURL(pageURL("globals.html"));
        auto options = LayerOptions::create();
        options->setKeepTransitionHelper(c.keep);
        auto layer = on->pushLayerWithWebViewController(page, options);

        // A layer is either in the stack at once or marked as waiting for its page, never both.
        EXPECT_EQ(isIn(on, layer), c.pushedAtOnce);
        EXPECT_EQ(layer->waitingForFinishedLoading(), !c.pushedAtOnce);
        EXPECT_EQ(layer->usingTransitionHelper(), c.transitionPageOver);
        if (helper) {
            EXPECT_EQ(helper->parentViewController() == layer, c.transitionPageOver);
            if (c.transitionPageOver) {
                // The transition page sits above every other subview of the layer, covering the
                // page.
                EXPECT_EQ(layer->view()->subviews().back(), helper->view());
            }
        }
        // The push loads the page's view even when the layer itself waits.
        EXPECT_TRUE(page->isViewLoaded()) << "the page loads meanwhile";
        // A preloaded page has loaded already, so only a loading page is waited for.
        if (!c.preloaded) waitForLoad(page);
        EXPECT_TRUE(isIn(on, layer)) << "shown once its page has loaded";
        advance(Seconds(1));
        // After the push the screen is idle on the new layer, whatever the row.
        EXPECT_EQ(on->currentLayer(), layer);
        EXPECT_FALSE(on->navigationInProgress());
        if (helper) {
            // The transition page stays only in rows where the layer asked to keep it; otherwise
            // it left once the load ended.
            EXPECT_EQ(helper->parentViewController() == layer, c.transitionPageStays);
        }
        // Waiting or covering never destroys the pushed page.
        EXPECT_FALSE(page->viewDestroyed());
    }
}

TEST_F(ScreenControllerTest, WhileAPushWaitsTheNextIndexIsThePendingLayer) {
    setWaitForDocumentReady(true);
    // The first layer is shown normally; the second push below is the one that waits.
    pushAndShow("second.html");
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), LayerOptions::create());
    // A pending layer is already reachable from its page, though not yet in the stack.
    auto layer = page->containerViewController();
    EXPECT_EQ(screen->pushingContainerViewController(), layer);
    EXPECT_FALSE(screen->viewControllerAtIndex(1));  // no transition in progress
    screen->setNavigationInProgress(true);           // as the API sets it
    // While navigationInProgress is set, the pending layer answers for the next index and for any
    // index beyond it, as 1 and 7 show. A negative index other than −1 gets nothing.
    EXPECT_EQ(screen->viewControllerAtIndex(1), layer);
    EXPECT_EQ(screen->viewControllerAtIndex(7), layer);
    EXPECT_FALSE(screen->viewControllerAtIndex(-2));
    waitForLoad(page);
    advance(Seconds(1));
    // Once shown, the layer is index 1 in the stack itself, and with nothing pending there is
    // nothing at index 2.
    EXPECT_EQ(screen->viewControllerAtIndex(1), layer);
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_FALSE(screen->viewControllerAtIndex(2));
}

TEST_F(ScreenControllerTest, APendingPushWhosePageFailsIsGivenUpAndThePageDies) {
    setWaitForDocumentReady(true);
    auto first = pushAndShow("second.html");
    screen->setNavigationInProgress(true);
    // The case expects this load to fail, with the layer still pending.
    auto page = screen->pushLayerWithURL(pageURL("missing.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    // The page is destroyed once the failure is handled; the loop then runs idle for the rest of
    // the cleanup.
    ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); }));
    runUntilIdle();
    // After the failure the flag and the pending layer are cleared, the layer is emptied and out
    // of the stack, and the page is out of the root's registry. The given-up URL is logged, and
    // the layer shown before survives.
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    EXPECT_FALSE(isIn(screen, layer));
    EXPECT_FALSE(layer->pushingToNavigationStack());
    EXPECT_FALSE(layer->waitingForFinishedLoading());
    EXPECT_TRUE(layer->childViewControllers().empty());
    EXPECT_FALSE(root->allWebViewControllers().count(page->uniqueIdentifier()));
    EXPECT_TRUE(log->contains("ScreenController gave up a layer for " + pageURL("missing.html").absoluteString()));
    EXPECT_FALSE(first->viewDestroyed());
}

TEST_F(ScreenControllerTest, AGivenUpPreloadedPageIsOnlyDetached) {
    auto page = preloadedPage("second.html");
    auto options = LayerOptions::optionsFromDictionary(Dictionary{{"pushAnimation", "fade"}});  // no curve: refused
    auto layer = screen->pushLayerWithWebViewController(page, options);
    // The refused push is given up on the loop. A preloaded page is only detached from the layer,
    // not destroyed, and stays in the root's preload registry.
    runUntilIdle();
    EXPECT_TRUE(screen->viewControllers().empty());
    EXPECT_FALSE(page->parentViewController());
    EXPECT_FALSE(page->viewDestroyed());
    EXPECT_EQ(root->preloadedWebViewControllers().at("preloaded"), page);
}

// --- layer events ------------------------------------------------------------------------------

TEST_F(ScreenControllerTest, LayerEventsNameTheShownPageAndOnceOneWasShownTheSource) {
    auto first = pushAndShow("second.html");
    auto second = pushAndShow("globals.html");
    screen->popViewControllerAnimated(true);
    advance(Seconds(1));
    auto firstContext = first->getEventContext();
    auto secondContext = second->getEventContext();
    auto willChange = eventsNamed(NVEvent::layerWillChange);
    auto didChange = eventsNamed(NVEvent::layerDidChange);
    // Three changes: push the first page, push the second, then pop back. Each change posts
    // will-change then did-change.
    ASSERT_EQ(willChange.size(), 3u);
    ASSERT_EQ(didChange.size(), 3u);
    // The first change has no source because no page was shown before it. Later changes name the
    // page shown before as the source.
    EXPECT_EQ(willChange[0].info, payload("layerwillchange", firstContext));
    EXPECT_EQ(didChange[0].info, payload("layerdidchange", firstContext));
    EXPECT_EQ(willChange[1].info, payload("layerwillchange", secondContext, firstContext));
    EXPECT_EQ(didChange[1].info, payload("layerdidchange", secondContext, firstContext));
    EXPECT_EQ(willChange[2].info, payload("layerwillchange", firstContext, secondContext));
    EXPECT_EQ(didChange[2].info, payload("layerdidchange", firstContext, secondContext));
    // Every layer event is posted with this screen as sender.
    for (const auto& e : willChange) EXPECT_EQ(e.sender, address(screen));
    for (const auto& e : didChange) EXPECT_EQ(e.sender, address(screen));
    // After the pop, the screen holds the page now shown as the source for its next events.
    EXPECT_EQ(screen->sourceWebViewContextForEvents(), firstContext);
    EXPECT_EQ(eventNames("NV_layer"), (std::vector<std::string>{"NV_layerwillchange", "NV_layerdidchange",
                                                                "NV_layerwillchange", "NV_layerdidchange",
                                                                "NV_layerwillchange", "NV_layerdidchange"}));
}

TEST_F(ScreenControllerTest, TheFlagIsSetWhileALayerComesOnAndClearedWhenItHasShown) {
    auto page = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    // The flag goes up with the push and comes down after the standard transition time, whether or
    // not the page has finished loading.
    EXPECT_TRUE(screen->navigationInProgress());
    advance(Seconds(kPush));
    EXPECT_FALSE(screen->navigationInProgress());
    waitForLoad(page);
}

// --- pushing and popping -----------------------------------------------------------------------

TEST_F(ScreenControllerTest, APopDuringAPushIsHeldBackAndRunsAfterThePushHasShown) {
    auto first = pushAndShow("second.html");
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    // A pop asked while a push runs returns no layer and is queued.
    EXPECT_FALSE(screen->popViewControllerAnimated(true));  // held back
    EXPECT_TRUE(isIn(screen, layer));
    // At 0.3 s the push still runs, so the layer is in place and only the first push's did-change
    // has come.
    advance(Seconds(0.3));
    EXPECT_TRUE(isIn(screen, layer));
    EXPECT_TRUE(eventsNamed(NVEvent::layerDidChange).size() == 1u);
    advance(Seconds(0.1));  // the push has shown; the pop has begun
    EXPECT_FALSE(isIn(screen, layer));
    // Another transition time lets the queued pop finish, leaving the first page's layer on top.
    advance(Seconds(kPush));
    EXPECT_EQ(screen->currentLayer(), first->containerViewController());
    EXPECT_EQ(eventNames("NV_layer"), (std::vector<std::string>{"NV_layerwillchange", "NV_layerdidchange",
                                                                "NV_layerwillchange", "NV_layerdidchange",
                                                                "NV_layerwillchange", "NV_layerdidchange"}));
    EXPECT_FALSE(screen->navigationInProgress());
    // The popped page is destroyed later, on the loop.
    ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); }));
}

TEST_F(ScreenControllerTest, AScreenHoldsRequestsBackEvenBeforeItsViewHasLoaded) {
    // A screen is its own delegate from creation, so its first push is a transition already.
    auto fresh = ScreenController::create();
    auto first = fresh->pushLayerWithWebViewController(preloadedPage("second.html", "one"), LayerOptions::create());
    auto second = fresh->pushLayerWithWebViewController(preloadedPage("second.html", "two"), LayerOptions::create());
    EXPECT_FALSE(fresh->isViewLoaded());
    EXPECT_EQ(fresh->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{first}));
    // The second push waits in the queue while the first one's transition runs.
    EXPECT_EQ(fresh->queuedRequestCount(), 1u);
    fresh->view();  // loading the view drops nothing
    advance(Seconds(kPush));
    // After one transition time the queued push has run; after another the queue is empty.
    EXPECT_EQ(fresh->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{first, second}));
    advance(Seconds(kPush));
    EXPECT_EQ(fresh->queuedRequestCount(), 0u);
}

TEST_F(ScreenControllerTest, CustomPushRunsThroughTheAnimationService) {
    pushAndShow("second.html");
    auto options = LayerOptions::optionsFromDictionary(Dictionary{
        {"pushAnimation", "slideFromRight"}, {"pushAnimationCurve", "easeIn"}, {"pushAnimationDuration", "0.5"}});
    // Set by hand, as the API sets it before pushing.
    screen->setNavigationInProgress(true);
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), options);
    auto layer = page->containerViewController();
    EXPECT_TRUE(isIn(screen, layer));  // pushed without the platform's animation, inside the transition
    auto record = lastTransition();
    ASSERT_TRUE(record);
    // The transition animates the screen's superview with the curve and duration from the options.
    // The text "0.5" is read as 0.5 seconds.
    EXPECT_EQ(record->view.lock(), screen->view()->superview());
    EXPECT_EQ(record->options, static_cast<unsigned>(UIViewAnimationOptionCurveEaseIn));
    EXPECT_DOUBLE_EQ(record->duration, 0.5);
    waitForLoad(page);
    // The page loaded first, so advancing by the custom duration of 0.5 s ends the transition and
    // clears the flag.
    advance(Seconds(0.5));
    EXPECT_EQ(screen->currentLayer(), layer);
    EXPECT_FALSE(screen->navigationInProgress());
    // Marked as pushed and no longer pushing once the custom transition completes.
    EXPECT_TRUE(layer->pushedToNavigationStack());
    EXPECT_FALSE(layer->pushingToNavigationStack());
}

TEST_F(ScreenControllerTest, ACustomPushTheServiceRefusesLeavesNoLayerAndNoFlag) {
    auto first = pushAndShow("second.html");
    screen->setNavigationInProgress(true);
    auto options = LayerOptions::optionsFromDictionary(Dictionary{{"pushAnimation", "fade"}});  // no curve
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), options);
    auto layer = page->containerViewController();
    // A fade with no curve is refused by the animation service. The push is undone at once: no
    // layer, no flag, no pending layer, and the service's message is logged.
    EXPECT_FALSE(isIn(screen, layer));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_TRUE(log->contains("Curve value (none) is invalid."));
    runUntilIdle();
    // The refused page is destroyed on the next loop turn, while the layer below is untouched.
    EXPECT_TRUE(page->viewDestroyed());
    advance(Seconds(1));
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    EXPECT_FALSE(first->viewDestroyed());
}

TEST_F(ScreenControllerTest, CustomPopRunsThroughTheAnimationServiceAndHidesTheBarFirst) {
    auto below = LayerOptions::create();
    below->setHidesNavigationBar(true);
    auto first = pushAndShow("second.html", below);
    // The first layer hides the bar; the second, pushed with other options, shows it.
    EXPECT_TRUE(screen->isNavigationBarHidden());
    auto options = LayerOptions::optionsFromDictionary(Dictionary{
        {"popAnimation", "curlDown"}, {"popAnimationCurve", "linear"}, {"popAnimationDuration", 0.3}});
    auto second = pushAndShow("globals.html", options);
    EXPECT_FALSE(screen->isNavigationBarHidden());
    auto top = screen->currentLayer();

    screen->setNavigationInProgress(true);
    // Returns the popped layer and takes it out of the stack at once; the animation runs after.
    EXPECT_EQ(screen->popViewControllerAnimated(true), top);
    EXPECT_TRUE(screen->isNavigationBarHidden());  // before the pop animates
    EXPECT_FALSE(isIn(screen, top));
    auto record = lastTransition();
    ASSERT_TRUE(record);
    // The options combine the linear curve and the curl-down transition, and the 0.3 duration is
    // given as a number.
    EXPECT_EQ(record->options, static_cast<unsigned>(UIViewAnimationOptionCurveLinear |
                                                     UIViewAnimationOptionTransitionCurlDown));
    EXPECT_DOUBLE_EQ(record->duration, 0.3);
    advance(Seconds(0.3));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_EQ(screen->currentLayer(), first->containerViewController());
    // The page of the popped layer is destroyed once the pop has ended.
    ASSERT_TRUE(loop().runUntil([&] { return second->viewDestroyed(); }));
}

TEST_F(ScreenControllerTest, ACustomPopTheServiceRefusesPopsNothingAndReportsNoLayer) {
    pushAndShow("second.html");
    pushAndShow("globals.html", LayerOptions::optionsFromDictionary(Dictionary{{"popAnimation", "fade"}}));
    auto top = screen->currentLayer();
    screen->setNavigationInProgress(true);
    // A refused custom pop returns no layer and clears the flag. The stack keeps both layers, and
    // the refusal is logged with its reason.
    EXPECT_FALSE(screen->popViewControllerAnimated(true));
    EXPECT_FALSE(screen->navigationInProgress());
    advance(Seconds(1));
    EXPECT_EQ(screen->currentLayer(), top);
    EXPECT_EQ(screen->viewControllers().size(), 2u);
    EXPECT_TRUE(log->contains("ScreenController did not pop: Curve value (none) is invalid."));
}

TEST_F(ScreenControllerTest, TheStandardPopClearsTheFlagAtOnce) {
    pushAndShow("second.html");
    auto second = pushAndShow("globals.html");
    auto top = screen->currentLayer();
    screen->setNavigationInProgress(true);
    EXPECT_EQ(screen->popViewControllerAnimated(true), top);
    // Unlike the custom pop, the standard pop clears the flag as soon as it starts.
    EXPECT_FALSE(screen->navigationInProgress());
    advance(Seconds(kPush));
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    ASSERT_TRUE(loop().runUntil([&] { return second->viewDestroyed(); }));
}

TEST_F(ScreenControllerTest, PushedLayersTakeTheTitlePictureAndTheTabBarRuleOfTheScreen) {
    auto first = pushAndShow("second.html");
    auto picture = UIImage::imageWithSize(CGSize{10, 10});
    auto titleView = UIImageView::create(picture);
    screen->currentLayer()->navigationItem()->setTitleView(titleView);
    // The screen's rule is read at push time and copied to each new layer.
    screen->setShouldHideBottomBarWhenPushing(true);
    auto options = LayerOptions::create();
    auto page = screen->pushLayerWithURL(pageURL("globals.html"), options);
    auto layer = page->containerViewController();
    // The rule is written into the very options object passed in, as well as onto the layer.
    EXPECT_TRUE(options->hidesBottomBar());
    EXPECT_TRUE(layer->hidesBottomBarWhenPushed());
    auto carried = std::dynamic_pointer_cast<UIImageView>(layer->navigationItem()->titleView());
    ASSERT_TRUE(carried);
    // The title view is a new image view that shows the same image, not the view from the layer
    // below.
    EXPECT_NE(carried, titleView);
    EXPECT_EQ(carried->image(), picture);
    // Waited for so the push does not run past the end of the case.
    waitForLoad(page);
}

// --- modals ------------------------------------------------------------------------------------

TEST_F(ScreenControllerTest, ModalEventsComeInOrderAndTheFlagClearsAtBothCompletions) {
    pushAndShow("second.html");
    events.clear();
    // Not waited for: the modal screen exists at once, with the layer as its current layer and its
    // delegate. The layer's identifier is −1, and will-show is posted immediately.
    auto page = screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    auto modal = screen->presentedScreenController();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->currentLayer(), layer);
    EXPECT_EQ(layer->screenController(), modal);
    EXPECT_EQ(layer->delegate(), std::static_pointer_cast<ContainerViewControllerDelegate>(modal));
    EXPECT_TRUE(screen->navigationInProgress());
    EXPECT_EQ(layer->identifier(), -1);
    auto target = page->getEventContext();
    EXPECT_EQ(eventsNamed(NVEvent::modalWillShow).at(0).info, payload("modalwillshow", target));

    waitForLoad(page);
    // At 0.3 s the presentation still runs. By 0.5 s it has ended, did-show is posted and the flag
    // clears.
    advance(Seconds(0.3));
    EXPECT_TRUE(screen->navigationInProgress());
    EXPECT_TRUE(eventsNamed(NVEvent::modalDidShow).empty());
    advance(Seconds(0.2));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_EQ(eventsNamed(NVEvent::modalDidShow).at(0).info, payload("modaldidshow", target));
    // The modal's own first layer is a layer change of the modal.
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillshow", "NV_modaldidshow"}));
    EXPECT_EQ(eventsNamed(NVEvent::layerDidChange).at(0).sender, address(modal));

    events.clear();
    bool closed = false;
    // The dismissal posts will-close at once and sets the modal's own flag until the completion.
    modal->dismissViewControllerAnimated(true, [&] { closed = true; });
    EXPECT_TRUE(modal->navigationInProgress());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"NV_modalwillclose"}));
    EXPECT_EQ(events[0].info, payload("modalwillclose", target));
    advance(Seconds(0.3));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(modal->navigationInProgress());
    advance(Seconds(0.2));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(modal->navigationInProgress());
    // The page's unload comes between will-close and did-close, and did-close names the same page
    // as will-show did.
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"NV_modalwillclose", "NV_webviewunloaded", "NV_modaldidclose"}));
    EXPECT_EQ(events[2].info, payload("modaldidclose", target));
    // The dismissed modal took itself apart.
    EXPECT_TRUE(page->viewDestroyed());
    EXPECT_FALSE(layer->parentViewController());
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(ScreenControllerTest, AModalClosedWhileItsPresentationRunsAnnouncesEachStepOnce) {
    pushAndShow("second.html");
    events.clear();
    auto page = screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    auto modal = screen->presentedScreenController();
    ASSERT_TRUE(modal);
    bool closed = false;
    modal->dismissViewControllerAnimated(true, [&] { closed = true; });  // waits for the presentation
    waitForLoad(page);
    advance(Seconds(2 * kModal));
    runUntilIdle();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(screen->presentedViewController());
    // Each step is announced once, and the close waits for the show: will-show, will-close,
    // did-show, did-close.
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillshow", "NV_modalwillclose",
                                                                 "NV_modaldidshow", "NV_modaldidclose"}));
}

TEST_F(ScreenControllerTest, AModalAskedForWhileAnotherClosesIsAnnouncedWhenItsPresentationStarts) {
    pushAndShow("second.html");
    auto first = presentModal("second.html");
    ASSERT_TRUE(first);
    events.clear();
    first->dismissViewControllerAnimated(true);
    // Asked while the first modal closes. It is not presented until that close ends one modal
    // duration later, and only then posts its will-show.
    auto page = screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillclose"}));  // it waits
    advance(Seconds(kModal));
    EXPECT_EQ(eventNames("NV_modal"),
              (std::vector<std::string>{"NV_modalwillclose", "NV_modaldidclose", "NV_modalwillshow"}));
    auto second = screen->presentedScreenController();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->currentLayer(), page->containerViewController());
    waitForLoad(page);
    advance(Seconds(kModal));
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillclose", "NV_modaldidclose",
                                                                 "NV_modalwillshow", "NV_modaldidshow"}));
}

TEST_F(ScreenControllerTest, ModalOptionsShapeTheModalScreen) {
    pushAndShow("second.html");
    auto plain = LayerOptions::create();
    auto first = screen->presentModalWithURL(pageURL("second.html"), plain);
    auto modal = screen->presentedScreenController();
    ASSERT_TRUE(modal);
    // Plain options give a shown bar, no orientation mask (0) and the vertical cover transition.
    EXPECT_FALSE(modal->isNavigationBarHidden());
    EXPECT_EQ(modal->allowedOrientationMask(), 0u);
    EXPECT_EQ(modal->modalTransitionStyle(), UIModalTransitionStyle::CoverVertical);
    // Only the options' push animation decides a fade, so plain options are not one.
    EXPECT_FALSE(ScreenController::isFadeAnimation(plain));
    waitForLoad(first);
    advance(Seconds(1));
    // Closed without animation so the next presentation starts from a screen with nothing
    // presented.
    modal->dismissViewControllerAnimated(false);
    runUntilIdle();
    ASSERT_FALSE(screen->presentedViewController());
    events.clear();

    auto options = LayerOptions::optionsFromDictionary(
        Dictionary{{"hidesNavigationBar", true}, {"pushAnimation", "fade"}, {"disableAnimation", true}});
    options->setAllowedOrientationMask(UIInterfaceOrientationMaskPortrait);
    auto page = screen->presentModalWithURL(pageURL("globals.html"), options);
    modal = screen->presentedScreenController();
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->isNavigationBarHidden());
    EXPECT_EQ(modal->allowedOrientationMask(), static_cast<unsigned>(UIInterfaceOrientationMaskPortrait));
    // A fade push animation maps to a cross-dissolve modal, and the mask set on the options
    // reaches the modal screen.
    EXPECT_EQ(modal->modalTransitionStyle(), UIModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(ScreenController::isFadeAnimation(options));
    runUntilIdle();  // not animated: presented on the next turn
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillshow", "NV_modaldidshow"}));
    waitForLoad(page);
}

TEST_F(ScreenControllerTest, APendingModalIsPresentedWhenItsPageHasLoaded) {
    setWaitForDocumentReady(true);
    pushAndShow("second.html");
    screen->setNavigationInProgress(true);
    auto page = screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    // With waiting on, the modal is not presented until its page loads. Meanwhile the layer is
    // marked as modal and waiting, with identifier −1.
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(layer->waitingForFinishedLoading());
    EXPECT_TRUE(layer->showingModally());
    EXPECT_EQ(layer->identifier(), -1);
    waitForLoad(page);
    // The modal is presented as soon as the load ends, and the layer stops being marked as
    // modal-pending.
    auto modal = screen->presentedScreenController();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->currentLayer(), layer);
    EXPECT_FALSE(layer->showingModally());
    advance(Seconds(1));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(layer->pushingToNavigationStack());
}

TEST_F(ScreenControllerTest, APendingModalWhosePageFailsIsGivenUpAndFreesTheScreen) {
    setWaitForDocumentReady(true);
    pushAndShow("second.html");
    screen->setNavigationInProgress(true);
    auto page = screen->presentModalWithURL(pageURL("missing.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); }));
    advance(Seconds(1));
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->pushingContainerViewController());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(layer->showingModally());
    // A modal that was never presented posts no modal event at all.
    EXPECT_TRUE(eventNames("NV_modal").empty());
    EXPECT_TRUE(log->contains("ScreenController gave up a layer"));
}

TEST_F(ScreenControllerTest, ACancelledLoadKeepsAPendingLayerWaitingAndOnlyARealFailureGivesItUp) {
    setWaitForDocumentReady(true);
    auto first = pushAndShow("second.html");
    const struct {
        const char* what;
        bool modally;
        const char* next;  // the navigation that interrupts the first load
        bool shown;
    } cases[] = {
        {"modal, next load finishes", true, "second.html", true},
        {"push, next load finishes", false, "second.html", true},
        {"modal, next load fails", true, "missing.html", false},
        {"push, next load fails", false, "missing.html", false},
    };
    for (const auto& c : cases) {
        // Cleared each case so a "gave up" message from an earlier row cannot satisfy a later
        // check.
        log->clear();
        screen->setNavigationInProgress(true);
        auto page = c.modally ? screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create())
                              : screen->pushLayerWithURL(pageURL("globals.html"), LayerOptions::create());
        auto layer = page->containerViewController();
        ASSERT_TRUE(page->webView()->isLoading()) << c.what;
        // Starting another load cancels the first. The cancellation alone keeps the layer pending,
        // and only the outcome of the second load decides.
        page->loadURLToWebView(pageURL(c.next));  // the first load ends cancelled
        EXPECT_TRUE(layer->waitingForFinishedLoading()) << c.what;
        EXPECT_EQ(screen->pushingContainerViewController(), layer) << c.what;
        if (c.shown) waitForLoad(page);
        else ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); })) << c.what;
        advance(Seconds(1));
        if (c.shown) {
            EXPECT_FALSE(log->contains("gave up")) << c.what;
            // On success the layer is shown: as the modal's current layer when presented modally,
            // else as the screen's.
            EXPECT_EQ(c.modally ? screen->presentedScreenController()->currentLayer() : screen->currentLayer(), layer)
                << c.what;
            EXPECT_FALSE(page->viewDestroyed()) << c.what;
        } else {
            // The log names the URL the layer was asked for, not the one loaded last.
            EXPECT_TRUE(log->contains("ScreenController gave up a layer for " + pageURL("globals.html").absoluteString()))
                << c.what;
            EXPECT_FALSE(screen->presentedViewController()) << c.what;
            EXPECT_EQ(screen->currentLayer(), first->containerViewController()) << c.what;
            EXPECT_TRUE(page->viewDestroyed()) << c.what;
        }
        EXPECT_FALSE(screen->navigationInProgress()) << c.what;
        // Puts the screen back to one layer with nothing presented, so each row starts alike.
        if (screen->presentedViewController()) screen->presentedViewController()->dismissViewControllerAnimated(false);
        if (screen->viewControllers().size() > 1) screen->popViewControllerAnimated(false);
        advance(Seconds(1));
    }
}

TEST_F(ScreenControllerTest, ARefusedPresentationAnnouncesNoModalAndNoLayer) {
    pushAndShow("second.html");
    auto modal = presentModal("second.html");
    ASSERT_TRUE(modal);
    events.clear();
    // The screen already presents a modal, so the platform refuses this one and logs "Cannot
    // present".
    auto page = screen->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    // The screen made for it is let go with its page.
    ASSERT_TRUE(loop().runUntil([&] { return page->viewDestroyed(); }));
    advance(Seconds(1));
    // The first modal stays. No modal or layer event is posted for the refused one, yet its
    // completion still ran and cleared the flag.
    EXPECT_EQ(screen->presentedScreenController(), modal);  // the root already presents it
    EXPECT_TRUE(log->contains("Cannot present"));
    EXPECT_TRUE(eventNames("NV_modal").empty());
    EXPECT_TRUE(eventNames("NV_layer").empty());
    EXPECT_FALSE(screen->navigationInProgress());  // the completion still came
}

TEST_F(ScreenControllerTest, AModalCoversTheScreenAndItsPageIsShownAgainWhenItCloses) {
    pushAndShow("second.html");
    auto top = pushAndShow("globals.html");
    auto recognizer = screen->interactivePopGestureRecognizer();
    EXPECT_TRUE(recognizer->isEnabled());
    // Switched off here so the check after the close shows the screen restored it.
    recognizer->setEnabled(false);  // switched off for this page, as the layer API does
    // A stale value written now must be replaced when the page is shown again.
    eval(top, "window.NV_LAYER_ID = 'stale'");
    auto modal = presentModal("second.html");
    ASSERT_TRUE(modal);
    // The modal makes both the screen and its top page disappear, but the page and its layers
    // remain.
    EXPECT_EQ(screen->appearState(), UIAppearState::Disappeared);
    EXPECT_EQ(top->appearState(), UIAppearState::Disappeared);
    EXPECT_FALSE(top->viewDestroyed());  // covered, not gone
    EXPECT_EQ(screen->viewControllers().size(), 2u);

    modal->dismissViewControllerAnimated(true);
    advance(Seconds(kModal));
    EXPECT_EQ(top->appearState(), UIAppearState::Appeared);
    EXPECT_TRUE(recognizer->isEnabled());  // the page's own preference again
    // On reappearing, the page's ids are written again: layer id 1, the index of this second
    // layer, and the screen's identifier.
    EXPECT_EQ(eval(top, "String(window.NV_LAYER_ID)"), "1");
    EXPECT_EQ(eval(top, "String(window.NV_SCREEN_ID)"), std::to_string(screen->identifier()));
}

TEST_F(ScreenControllerTest, TheUsersBackButtonAndSwipeReachTheScreensPopWithItsBarRule) {
    auto hidesBar = LayerOptions::create();
    hidesBar->setHidesNavigationBar(true);
    auto first = pushAndShow("second.html", hidesBar);
    pushAndShow("globals.html");
    ASSERT_FALSE(screen->isNavigationBarHidden());

    // The back button pops through the screen's pop, so the layer below applies its rule and hides
    // the bar before the pop ends.
    EXPECT_TRUE(screen->navigationBar()->tapBackButton());
    EXPECT_TRUE(screen->isNavigationBarHidden());
    advance(Seconds(1));
    EXPECT_EQ(screen->currentLayer(), first->containerViewController());

    pushAndShow("globals.html");
    ASSERT_FALSE(screen->isNavigationBarHidden());
    // A short, slow swipe is cancelled: the layer and the bar stay as they were.
    TouchSequence cancelled(window);
    cancelled.begin(CGPoint{5, 300});
    advance(Seconds(0.2));
    cancelled.move(CGPoint{40, 300});
    // The swipe starts an interactive pop and already applies the bar rule of the layer beneath.
    EXPECT_TRUE(screen->transitioning());
    EXPECT_TRUE(screen->isNavigationBarHidden());  // the pop's bar rule ran
    advance(Seconds(0.5));
    cancelled.end();
    advance(Seconds(1));
    EXPECT_FALSE(screen->transitioning());
    // The cancelled swipe ends the transition and restores the top layer's shown bar and both
    // layers.
    EXPECT_FALSE(screen->isNavigationBarHidden());
    EXPECT_EQ(screen->viewControllers().size(), 2u);

    TouchSequence swipe(window);
    swipe.begin(CGPoint{5, 300});
    advance(Seconds(0.1));
    // 245 points in 0.1 s is long and fast enough to complete the pop.
    swipe.move(CGPoint{250, 300});
    swipe.end();
    advance(Seconds(1));
    EXPECT_TRUE(screen->isNavigationBarHidden());
    EXPECT_EQ(screen->currentLayer(), first->containerViewController());
    EXPECT_FALSE(screen->navigationInProgress());
}

TEST_F(ScreenControllerTest, ADismissalOfAScreenThatIsNoModalStillAnnouncesAClose) {
    auto page = pushAndShow("second.html");
    events.clear();
    bool completed = false;
    screen->dismissViewControllerAnimated(false, [&] { completed = true; });
    // A tab that is not presented still raises the flag and posts will-close. The completion runs
    // on the next loop turn with did-close.
    EXPECT_TRUE(screen->navigationInProgress());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"NV_modalwillclose"}));
    runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"NV_modalwillclose", "NV_modaldidclose"}));
    // A tab is left where it is.
    EXPECT_EQ(screen->parentViewController(), root);
    EXPECT_FALSE(page->viewDestroyed());
}

// --- replacing the stack -----------------------------------------------------------------------

TEST_F(ScreenControllerTest, ReplacingWithAPageShownElsewhereIsRefusedAndChangesNothing) {
    auto other = addScreen();
    auto shownElsewhere = pushAndShow(other, "second.html");
    auto own = pushAndShow("globals.html");
    auto ownLayer = own->containerViewController();
    // The page already belongs to a layer of another screen, so replacement returns false and
    // neither screen changes.
    EXPECT_FALSE(screen->replaceLayersWithWebViewController(shownElsewhere));
    advance(Seconds(1));
    EXPECT_EQ(screen->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{ownLayer}));
    EXPECT_EQ(own->parentViewController(), ownLayer);
    EXPECT_EQ(ownLayer->mainWebViewController(), own);
    EXPECT_FALSE(own->viewDestroyed());
    EXPECT_EQ(shownElsewhere->containerViewController(), other->currentLayer());
}

TEST_F(ScreenControllerTest, ReplacingWithAFreePageShowsItInOneNewLayerWithTheFirstLayersOptions) {
    auto firstOptions = LayerOptions::create();
    firstOptions->setHidesNavigationBar(true);
    auto first = pushAndShow("second.html", firstOptions);
    auto second = pushAndShow("globals.html");
    auto preloaded = preloadedPage("second.html");
    // A preloaded page is free, so replacement is accepted.
    EXPECT_TRUE(screen->replaceLayersWithWebViewController(preloaded));
    advance(Seconds(1));
    ASSERT_EQ(screen->viewControllers().size(), 1u);
    auto layer = screen->currentLayer();
    EXPECT_EQ(layer->mainWebViewController(), preloaded);
    // The single new layer reuses the first layer's options object, so its rules, such as the
    // hidden bar, carry over.
    EXPECT_EQ(layer->layerOptions(), firstOptions);
    EXPECT_EQ(layer->screenController(), screen);
    // The pages of every replaced layer are destroyed.
    EXPECT_TRUE(first->viewDestroyed());
    EXPECT_TRUE(second->viewDestroyed());
    // A page of this screen's own layers may be put in the new layer.
    EXPECT_TRUE(screen->replaceLayersWithWebViewController(preloaded));
    advance(Seconds(1));
    EXPECT_EQ(screen->currentLayer()->mainWebViewController(), preloaded);
    EXPECT_FALSE(preloaded->viewDestroyed());
}

TEST_F(ScreenControllerTest, ReplacingWithANewPageKeepsTheTransitionPageOnlyWhenAsked) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        auto on = addScreen();
        auto helper = makeTransitionPage();
        auto firstOptions = LayerOptions::create();
        auto first = on->pushLayerWithURL(pageURL("second.html"), firstOptions);
        waitForLoad(first);
        advance(Seconds(1));
        // After the first page loaded, the transition page left, since that push did not ask to
        // keep it.
        EXPECT_FALSE(helper->parentViewController());

        // The new page is still loading, so the transition page covers the new layer. Whether it
        // stays after the load follows `keep`, and the first page is destroyed either way.
        on->replaceLayersWithNewWebView(pageURL("globals.html"), keep);
        auto layer = on->currentLayer();
        ASSERT_TRUE(layer);
        ASSERT_EQ(on->viewControllers().size(), 1u);
        EXPECT_EQ(layer->layerOptions(), firstOptions);
        EXPECT_EQ(layer->keepTransitionHelper(), keep);
        EXPECT_TRUE(layer->usingTransitionHelper());
        EXPECT_EQ(helper->parentViewController(), layer);
        auto page = layer->mainWebViewController();
        ASSERT_TRUE(page);
        waitForLoad(page);
        advance(Seconds(1));
        EXPECT_EQ(helper->parentViewController() == layer, keep);
        EXPECT_TRUE(first->viewDestroyed());
    }
}

// --- popovers ----------------------------------------------------------------------------------

TEST_F(ScreenControllerTest, ADimmingViewTapCountsOnlyForTheScreenThatPresentsThePopover) {
    pushAndShow("second.html");
    auto modal = presentModal("globals.html");
    ASSERT_TRUE(modal);
    auto& center = NotificationCenter::defaultCenter();
    const char* tapped = UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification;
    // Posting the tap with the modal as sender marks only the modal as dismissed by its popover
    // presentation.
    center.post(tapped, std::shared_ptr<UIViewController>(modal));
    EXPECT_TRUE(modal->dissmissedByPopOverPresentationController());
    EXPECT_FALSE(screen->dissmissedByPopOverPresentationController());
    // Cleared by hand so the real tap below starts from an unmarked modal.
    modal->setDissmissedByPopOverPresentationController(false);

    // A popover presented by the modal, closed by a tap beside it.
    auto content = std::make_shared<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    modal->presentViewController(content, false);
    runUntilIdle();
    events.clear();
    int resets = 0;
    center.addObserver(ScreenController::kDismissPopoverResetNotification, [&](const Notification&) { ++resets; });
    content->popoverPresentationController()->tapDimmingView();
    // The tap posts with the modal as presenter, and the modal takes the following dismissal
    // request as the popover's. It posts one reset, clears its mark and starts no navigation, so
    // the modal stays and no modal event is posted.
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(modal->dissmissedByPopOverPresentationController());
    EXPECT_FALSE(modal->navigationInProgress());
    advance(Seconds(1));
    EXPECT_FALSE(content->presentingViewController());
    EXPECT_EQ(screen->presentedScreenController(), modal);  // the modal stays
    EXPECT_TRUE(eventNames("NV_modal").empty());

    // The modal's own close is announced as ever.
    modal->dismissViewControllerAnimated(true);
    advance(Seconds(1));
    EXPECT_EQ(eventNames("NV_modal"), (std::vector<std::string>{"NV_modalwillclose", "NV_modaldidclose"}));
}

TEST_F(ScreenControllerTest, APopoverControllerClosingCountsOnlyForTheScreenItsPopoverBelongsTo) {
    pushAndShow("second.html");
    auto modal = presentModal("globals.html");
    ASSERT_TRUE(modal);
    auto modalPage = modal->currentLayer()->mainWebViewController();

    // Pointing into the modal's page: the modal is asked to dismiss when it closes.
    auto popover = UIPopoverController::create(std::make_shared<UIViewController>());
    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), modalPage->view(), UIPopoverArrowDirectionAny, true);
    popover->dismissPopoverAnimated(true);
    // The popover's anchor lies in the modal's page, so only the modal is marked when it closes.
    EXPECT_TRUE(modal->dissmissedByPopOverController());
    EXPECT_FALSE(screen->dissmissedByPopOverController());
    NotificationCenter::defaultCenter().post(ScreenController::kDismissPopoverResetNotification);
    // The reset notification clears the mark.
    EXPECT_FALSE(modal->dissmissedByPopOverController());

    // Pointing into the root's view (as the camera's popover does) or into a tab: no screen's.
    for (auto anchor : {root->view(), screen->currentLayer()->mainWebViewController()->view()}) {
        auto other = UIPopoverController::create(std::make_shared<UIViewController>());
        other->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
        other->userDismiss();
        EXPECT_FALSE(modal->dissmissedByPopOverController());
        EXPECT_FALSE(screen->dissmissedByPopOverController());
    }

    // A screen whose popover closed takes its next dismissal request as the popover's.
    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), modalPage->view(), UIPopoverArrowDirectionAny, true);
    popover->dismissPopoverAnimated(false);
    events.clear();
    // With the mark set, the dismissal request is taken as the popover's: the mark is cleared, the
    // flag stays down and no close is announced.
    modal->dismissViewControllerAnimated(false);
    EXPECT_FALSE(modal->dissmissedByPopOverController());
    EXPECT_FALSE(modal->navigationInProgress());
    runUntilIdle();
    EXPECT_TRUE(eventNames("NV_modal").empty());
}

// --- removal and release -----------------------------------------------------------------------

TEST_F(ScreenControllerTest, RemovingATabTakesItsLayersApartWithoutAnnouncingAClose) {
    auto first = pushAndShow("second.html");
    auto second = pushAndShow("globals.html");
    auto layers = screen->viewControllers();
    events.clear();
    // Removal from the root detaches every layer and destroys its page, without any modal event.
    screen->removeFromParentViewController();
    runUntilIdle();
    EXPECT_TRUE(eventNames("NV_modal").empty());
    EXPECT_FALSE(screen->navigationInProgress());
    EXPECT_FALSE(screen->parentViewController());
    for (const auto& layer : layers) EXPECT_FALSE(layer->parentViewController());
    EXPECT_TRUE(first->viewDestroyed());
    EXPECT_TRUE(second->viewDestroyed());
}

TEST_F(ScreenControllerTest, RemovingAPresentedModalClosesIt) {
    pushAndShow("second.html");
    auto modal = presentModal("globals.html");
    ASSERT_TRUE(modal);
    auto page = modal->currentLayer()->mainWebViewController();
    events.clear();
    // Removing a presented modal runs its close. The page is destroyed at once, and the close
    // events follow on the loop.
    modal->removeFromParentViewController();
    EXPECT_TRUE(page->viewDestroyed());
    runUntilIdle();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"NV_modalwillclose", "NV_webviewunloaded", "NV_modaldidclose"}));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(modal->navigationInProgress());
}

TEST_F(ScreenControllerTest, AScreenLetGoRemovesThePageOfItsCurrentLayer) {
    std::shared_ptr<WebViewController> page;
    std::shared_ptr<ContainerViewController> layer;
    std::weak_ptr<ScreenController> weak;
    auto& center = NotificationCenter::defaultCenter();
    // Counts observers of the reset notification before the screen exists, to show the screen's
    // own are gone with it.
    size_t observers = center.observerCount(ScreenController::kDismissPopoverResetNotification);
    {
        auto loose = ScreenController::create();
        weak = loose;
        page = loose->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
        layer = page->containerViewController();
        waitForLoad(page);
        advance(Seconds(1));
        EXPECT_EQ(layer->screenController(), loose);
    }
    // With only local owners the screen is released at the end of the block. Its release logs the
    // URL of its current page and detaches that page, its layer and the layer's delegate.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(log->contains("ScreenController dying.. but was associated to: " + pageURL("second.html").absoluteString()));
    EXPECT_TRUE(page->viewDestroyed());
    EXPECT_FALSE(page->parentViewController());
    EXPECT_FALSE(layer->screenController());
    EXPECT_FALSE(layer->delegate());
    // Its observers went with it.
    EXPECT_EQ(center.observerCount(ScreenController::kDismissPopoverResetNotification), observers);
}

// --- identity, orientation and the bar border -------------------------------------------------

TEST_F(ScreenControllerTest, IndexMinusOneIsThePresentedModal) {
    auto page = pushAndShow("second.html");
    auto layer = page->containerViewController();
    EXPECT_EQ(screen->indexOfViewController(layer), 0);
    EXPECT_EQ(screen->viewControllerAtIndex(0), layer);
    auto modal = presentModal("globals.html");
    ASSERT_TRUE(modal);
    // −1 means the presented modal in both directions. A controller neither in the stack nor
    // presented also gets −1.
    EXPECT_EQ(screen->viewControllerAtIndex(-1), modal);
    EXPECT_EQ(screen->indexOfViewController(modal), -1);
    EXPECT_EQ(modal->presentedScreenController(), nullptr);
    // A modal presents nothing itself and has identifier 0.
    EXPECT_EQ(modal->identifier(), 0);
    EXPECT_EQ(screen->indexOfViewController(ContainerViewController::create()), -1);
}

TEST_F(ScreenControllerTest, TheOrientationMaskIsDecidedOnceUnlessSet) {
    auto fresh = ScreenController::create();
    // The platform's default, taken from a plain view controller.
    unsigned platformAnswer = std::make_shared<UIViewController>()->supportedInterfaceOrientations();
    EXPECT_EQ(fresh->supportedInterfaceOrientations(), platformAnswer);
    // When first asked, the screen answers with the platform's mask and keeps it; a mask set later
    // wins.
    EXPECT_EQ(fresh->allowedOrientationMask(), platformAnswer);
    fresh->setAllowedOrientationMask(UIInterfaceOrientationMaskLandscape);
    EXPECT_EQ(fresh->supportedInterfaceOrientations(), static_cast<unsigned>(UIInterfaceOrientationMaskLandscape));
}

TEST_F(ScreenControllerTest, TheBarBorderIsALineUnderTheBarWhenTheApplicationGivesAColour) {
    const struct {
        const char* what;
        Dictionary appearance;
        bool drawn;
        double width;
    } cases[] = {
        {"colour and size", Dictionary{{"nav_bar_border_color", "#ff0000"}, {"nav_bar_border_size", 2}}, true, 2},
        {"colour only", Dictionary{{"nav_bar_border_color", "#ff0000"}}, true, 1},
        {"size as text", Dictionary{{"nav_bar_border_color", "#ff0000"}, {"nav_bar_border_size", "3"}}, true, 3},
        {"size only", Dictionary{{"nav_bar_border_size", 2}}, false, 0},
        {"nothing", Dictionary{}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row runs as its own application, and a new screen reads the appearance when its
        // view loads.
        setApplication(Dictionary{{"appearance", c.appearance}});
        auto fresh = ScreenController::create();
        fresh->view();
        auto border = fresh->navBarBottomBorder();
        ASSERT_EQ(border != nullptr, c.drawn);
        if (!border) continue;
        auto barLayer = fresh->navigationBar()->layer();
        EXPECT_EQ(border->superlayer(), barLayer);
        CGRect bar = barLayer->bounds();
        // The line sits just under the bar, at the bar's height, as wide as the bar and 1 high;
        // the border width is set separately.
        EXPECT_EQ(border->frame(), CGRect(0, bar.height(), bar.width(), 1));
        EXPECT_EQ(border->borderColor(), UIColorHexString::colorWithHexString("#ff0000"));
        EXPECT_DOUBLE_EQ(border->borderWidth(), c.width);
    }
}

TEST_F(ScreenControllerTest, TheBarBorderFollowsTheBarAndIsMadeOnce) {
    screen->setNavigationBarBorderColor(UIColorHexString::colorWithHexString("#00ff00"), 1);
    auto border = screen->navBarBottomBorder();
    ASSERT_TRUE(border);
    screen->setNavigationBarBorderColor(UIColorHexString::colorWithHexString("#0000ff"), 4);
    // A second call reuses the same layer, updating its colour and width, and adds no second
    // sublayer.
    EXPECT_EQ(screen->navBarBottomBorder(), border);
    EXPECT_EQ(screen->navigationBar()->layer()->sublayers().size(), 1u);
    EXPECT_DOUBLE_EQ(border->borderWidth(), 4);

    auto bar = screen->navigationBar();
    bar->setFrame(CGRect(0, 20, 568, 32));
    // Rotation refits the line to the bar's current bounds: a 568 × 32 bar gives (0, 32, 568, 1).
    screen->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft, 0.4);
    EXPECT_EQ(border->frame(), CGRect(0, 32, 568, 1));
    bar->setFrame(CGRect(0, 20, 320, 44));
    // Appearing refits it as well: a 320 × 44 bar gives (0, 44, 320, 1).
    screen->viewWillAppear(false);
    EXPECT_EQ(border->frame(), CGRect(0, 44, 320, 1));
}

}  // namespace
}  // namespace kestrane::test

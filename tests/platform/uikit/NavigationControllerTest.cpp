/*
 * Tests UINavigationController transitions, its bar and its interactive back swipe.
 * RecordingController A, B and C and a RecordingNavigationDelegate all write into one shared
 * Record. Each test starts with A as the only controller of a RuledNavigationController that is
 * the window's root, and the setup's own callbacks are cleared. Animated transitions are shown to
 * finish between 0.34 s and 0.35 s of simulated time, while non-animated ones finish on the next
 * run-loop turn. The ruled subclass overrides popViewControllerAnimated so tests can count the
 * pops that pass through it, refuse them, or hide the bar.
 */
#include <gtest/gtest.h>

#include "Recorder.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Seconds;

namespace {

// A navigation controller with pop rules of its own, as the runtime's screens have.
class RuledNavigationController : public UINavigationController {
public:
    // Every call is logged, including refused ones. The bar is hidden before the refusal check, so
    // a refused pop can still hide it when hideBarOnPop is set.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override {
        pops.push_back(animated ? "animated" : "at once");
        if (hideBarOnPop) setNavigationBarHidden(true, false);
        // Refusing returns nullptr without calling the base pop, so the stack stays as it was.
        if (refuse) return nullptr;
        return UINavigationController::popViewControllerAnimated(animated);
    }

    std::vector<std::string> pops;
    bool hideBarOnPop = false;
    bool refuse = false;
};

class NavigationControllerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingNavigationDelegate>(record);
        a = RecordingController::make("A", record);
        b = RecordingController::make("B", record);
        c = RecordingController::make("C", record);
        ruled = std::make_shared<RuledNavigationController>();
        ruled->setViewControllers({a}, false);
        // nav and ruled point at the same object: tests use nav for the base interface and ruled
        // for the rule flags and the pop log.
        nav = ruled;
        nav->setDelegate(delegate);
        window->setRootViewController(nav);
        // Running until idle lets the transition that shows A finish before the record is cleared,
        // so tests start from an empty log.
        runUntilIdle();
        record.clear();
    }

    Record record;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingNavigationDelegate> delegate;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<RuledNavigationController> ruled;
    std::shared_ptr<RecordingController> a, b, c;
};

// The stack, top and parent change as soon as push is called, but the transition stays open. Only
// the first four callbacks run at once, and the remaining four arrive between 0.34 s and 0.35 s.
TEST_F(NavigationControllerTest, AnimatedPushOrderAndTiming) {
    nav->pushViewController(b, true);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(record, (Record{"B willMove", "delegate willShow B", "A willDisappear", "B willAppear"}));
    advance(Seconds(0.34));
    EXPECT_EQ(record.size(), 4u);
    advance(Seconds(0.01));
    EXPECT_EQ(record, (Record{"B willMove", "delegate willShow B", "A willDisappear", "B willAppear",
                              "A didDisappear", "B didAppear", "B didMove", "delegate didShow B"}));
    EXPECT_FALSE(nav->isTransitioning());
    // When the push finishes, A's view leaves the hierarchy and B's view is a direct subview of
    // the navigation view.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), nav->view());
}

TEST_F(NavigationControllerTest, ANonAnimatedPushEndsOnTheNextRunLoopTurn) {
    nav->pushViewController(b, false);
    // The synchronous half of a non-animated push ends with B's willAppear, just as an animated
    // one does.
    EXPECT_EQ(record.back(), "B willAppear");
    runUntilIdle();
    EXPECT_EQ(record.back(), "delegate didShow B");
}

// Unlike a push, the leaving controller stays a child for the whole transition: willMove(nil)
// comes first, and didMove(nil) only after the appearance calls.
TEST_F(NavigationControllerTest, PopOrderTheLeavingControllerGoesAtTheEnd) {
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), b);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(b->parentViewController(), nav);  // still a child until the end
    EXPECT_EQ(record, (Record{"B willMove(nil)", "delegate willShow A", "B willDisappear", "A willAppear"}));
    advance(Seconds(0.35));
    EXPECT_EQ(record, (Record{"B willMove(nil)", "delegate willShow A", "B willDisappear", "A willAppear",
                              "B didDisappear", "A didAppear", "B didMove(nil)", "delegate didShow A"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
}

// Each request here leaves the visible top unchanged, so none of them starts a transition.
TEST_F(NavigationControllerTest, RequestsThatChangeNothingStartNoTransition) {
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
    EXPECT_TRUE(nav->popToViewController(c, true).empty());
    // Pushing a controller that is already in the stack only writes a log message.
    nav->pushViewController(a, true);  // already in the stack
    EXPECT_TRUE(log->contains("already in the stack"));
    auto d = RecordingController::make("D", record);
    // The new stack keeps A on top, so D only joins as a child, with no appearance or delegate
    // calls.
    nav->setViewControllers({d, a}, true);  // same top: the new root just joins
    EXPECT_EQ(record, (Record{"D willMove", "D didMove"}));
    EXPECT_FALSE(nav->isTransitioning());
    advance(Seconds(1));
    EXPECT_EQ(record.size(), 2u);
}

// Replacing the stack announces C's arrival first, then removes A and B in stack order, and then
// runs one transition from the old top B to C. A gets no appearance calls because it was not
// visible.
TEST_F(NavigationControllerTest, SetStackReplacesTheTopWithOneTransition) {
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    nav->setViewControllers({c}, false);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{c}));
    EXPECT_EQ(record, (Record{"C willMove", "A willMove(nil)", "B willMove(nil)", "delegate willShow C",
                              "B willDisappear", "C willAppear"}));
    runUntilIdle();
    EXPECT_EQ(record, (Record{"C willMove", "A willMove(nil)", "B willMove(nil)", "delegate willShow C",
                              "B willDisappear", "C willAppear", "B didDisappear", "C didAppear", "A didMove(nil)",
                              "B didMove(nil)", "C didMove", "delegate didShow C"}));
    EXPECT_EQ(nav->childViewControllers(), (std::vector<std::shared_ptr<UIViewController>>{c}));
}

// Even with animation requested, an empty stack removes A at once with its full appearance and
// containment sequence, and never calls the delegate.
TEST_F(NavigationControllerTest, EmptyingTheStackTakesTheTopAwayAtOnceWithoutTheDelegate) {
    nav->setViewControllers({}, true);
    EXPECT_EQ(record, (Record{"A willMove(nil)", "A willDisappear", "A didDisappear", "A didMove(nil)"}));
    EXPECT_TRUE(nav->childViewControllers().empty());
    EXPECT_FALSE(nav->isTransitioning());
}

// Both popped controllers get willMove(nil) and didMove(nil), but only C, the visible one, gets
// appearance calls.
TEST_F(NavigationControllerTest, PopToRootRemovesEveryControllerAbove) {
    nav->pushViewController(b, false);
    runUntilIdle();
    nav->pushViewController(c, false);
    runUntilIdle();
    record.clear();
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{b, c}));
    advance(Seconds(0.35));
    EXPECT_EQ(record, (Record{"B willMove(nil)", "C willMove(nil)", "delegate willShow A", "C willDisappear",
                              "A willAppear", "C didDisappear", "A didAppear", "B didMove(nil)", "C didMove(nil)",
                              "delegate didShow A"}));
}

// The second push completes the first transition synchronously, so B's whole push is in the record
// before C's starts.
TEST_F(NavigationControllerTest, ARequestDuringATransitionFirstEndsTheRunningOne) {
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    EXPECT_EQ(record, (Record{"B willMove", "delegate willShow B", "A willDisappear", "B willAppear",
                              "A didDisappear", "B didAppear", "B didMove", "delegate didShow B", "C willMove",
                              "delegate willShow C", "B willDisappear", "C willAppear"}));
    advance(Seconds(0.35));
    EXPECT_EQ(record.back(), "delegate didShow C");
}

TEST_F(NavigationControllerTest, ANavigationControllerOffScreenStillTellsItsDelegate) {
    auto offscreen = UINavigationController::createWithRoot(RecordingController::make("X", record));
    offscreen->setDelegate(delegate);
    // The off-screen controller's record has no appearance calls at all, only containment and
    // delegate calls.
    offscreen->pushViewController(b, true);
    advance(Seconds(0.35));
    // Making it with a root started a transition (before the delegate was set); the push ends it first.
    EXPECT_EQ(record, (Record{"X willMove", "X didMove", "delegate didShow X", "B willMove", "delegate willShow B",
                              "B didMove", "delegate didShow B"}));
}

TEST_F(NavigationControllerTest, TheBarShowsTheStacksItemsAndHidesWithItsOwnDuration) {
    a->navigationItem()->setTitle("first");
    nav->pushViewController(b, false);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->topItem(), b->navigationItem());
    EXPECT_EQ(bar->backItem(), a->navigationItem());
    // The bar's frame implies a 375-point-wide screen with the bar 44 points tall below a 20-point
    // strip.
    EXPECT_EQ(bar->frame(), CGRect(0, 20, 375, 44));
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_EQ(b->view()->frame(), nav->view()->bounds());  // content runs under a translucent bar

    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->isHidden());
    // Hiding the bar with animation uses the controller's own kBarHideShowDuration.
    EXPECT_EQ(UIView::recordedAnimations().back().duration, UINavigationController::kBarHideShowDuration);

    nav->setNavigationBarHidden(false, false);
    bar->setTranslucent(false);
    // The content frame is laid out again after the bar becomes opaque, which pushes B's view
    // below it.
    nav->layoutContent();
    // 64 = 20 + 44, and the height 667 - 64 = 603 fills the rest of the screen.
    EXPECT_EQ(b->view()->frame(), CGRect(0, 64, 375, 667 - 64));  // below an opaque bar
}

TEST_F(NavigationControllerTest, TheVisibleControllerIsWhatIsPresentedOverTheStack) {
    EXPECT_EQ(nav->visibleViewController(), a);
    auto modal = RecordingController::make("modal", record);
    a->presentViewController(modal, false);
    // Once a modal is presented from A, it becomes the visible controller even though the stack
    // still has A on top.
    EXPECT_EQ(nav->visibleViewController(), modal);
}

// A touch 5 points from the left edge that moves 55 points in 0.1 s starts an interactive pop
// through the controller's own pop.
TEST_F(NavigationControllerTest, ABackSwipePastHalfTheWidthPops) {
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    auto recognizer = nav->interactivePopGestureRecognizer();
    EXPECT_TRUE(recognizer->isEnabled());
    std::vector<bool> cancelledNotices;
    TouchSequence swipe(window);
    swipe.begin(CGPoint{5, 300});
    advance(Seconds(0.1));
    swipe.move(CGPoint{60, 300});
    ASSERT_TRUE(nav->isTransitioning());
    auto coordinator = b->transitionCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_TRUE(coordinator->isInteractive());
    coordinator->notifyWhenInteractionEnds(
        [&](const UIViewControllerTransitionCoordinator& c) { cancelledNotices.push_back(c.isCancelled()); });
    // While the swipe is running, the delegate and appearance calls have happened, but B's
    // willMove(nil) is held until the pop is committed.
    EXPECT_EQ(record, (Record{"delegate willShow A", "B willDisappear", "A willAppear"}));
    EXPECT_EQ(ruled->pops, (std::vector<std::string>{"animated"}));  // the controller's own pop
    advance(Seconds(0.5));
    // At 250 points the finger is past half of the 375-point width, so lifting completes the pop.
    swipe.move(CGPoint{250, 300});
    advance(Seconds(0.5));
    swipe.end();
    // The interaction-end notice fires once, when the finger lifts, and reports that it was not
    // cancelled.
    EXPECT_EQ(cancelledNotices, (std::vector<bool>{false}));
    advance(Seconds(0.35));
    EXPECT_EQ(record, (Record{"delegate willShow A", "B willDisappear", "A willAppear", "B willMove(nil)",
                              "B didDisappear", "A didAppear", "B didMove(nil)", "delegate didShow A"}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{a}));
}

// With hideBarOnPop set, the pop started by the swipe hides the bar, and a cancel has to undo that
// as well as the stack change.
TEST_F(NavigationControllerTest, ACancelledBackSwipeKeepsTheStackAndTheBarAndNeverSaysDidShow) {
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    ruled->hideBarOnPop = true;
    std::vector<bool> cancelledNotices;
    TouchSequence swipe(window);
    swipe.begin(CGPoint{5, 300});
    advance(Seconds(0.2));
    // A 35-point move after 0.2 s, followed by a 0.5 s pause and a lift with no further movement,
    // is both short and slow, so the pop is cancelled.
    swipe.move(CGPoint{40, 300});
    b->transitionCoordinator()->notifyWhenInteractionEnds(
        [&](const UIViewControllerTransitionCoordinator& c) { cancelledNotices.push_back(c.isCancelled()); });
    EXPECT_EQ(nav->topViewController(), a);  // during the swipe the stack is already popped
    EXPECT_TRUE(nav->isNavigationBarHidden());  // by the controller's pop rule
    advance(Seconds(0.5));
    swipe.end();  // a short, slow swipe
    EXPECT_EQ(cancelledNotices, (std::vector<bool>{true}));
    advance(Seconds(0.35));
    EXPECT_FALSE(nav->isNavigationBarHidden());  // back as it was when the swipe began
    // A cancel reverses the appearance calls but gives no containment calls and no didShow.
    EXPECT_EQ(record, (Record{"delegate willShow A", "B willDisappear", "A willAppear", "A willDisappear",
                              "B willAppear", "A didDisappear", "B didAppear"}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{a, b}));
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_EQ(nav->navigationBar()->topItem(), b->navigationItem());
    // Once the cancel has finished, the controller is no longer transitioning, so the next push
    // starts immediately.
    EXPECT_FALSE(nav->isTransitioning());
    // The next request runs at once.
    nav->pushViewController(c, false);
    EXPECT_EQ(record.back(), "C willAppear");
}

TEST_F(NavigationControllerTest, TheBackSwipeNeedsSomethingToPopAndAnEnabledRecogniser) {
    // With only the root on the stack, the edge swipe changes nothing.
    TouchSequence(window).begin(CGPoint{5, 300}).move(CGPoint{200, 300}).end();
    EXPECT_TRUE(record.empty());
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    // After a push there is something to pop, but a disabled recogniser still blocks the swipe.
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    TouchSequence(window).begin(CGPoint{5, 300}).move(CGPoint{200, 300}).end();
    EXPECT_TRUE(record.empty());
}

TEST_F(NavigationControllerTest, ASwipeWhosePopIsRefusedMovesNothingAndLeavesLaterPopsPlain) {
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    ruled->refuse = true;
    // The swipe asks the controller's pop once. It is refused, so no callbacks run and B stays on
    // top.
    TouchSequence(window).begin(CGPoint{5, 300}).move(CGPoint{250, 300}).end();
    EXPECT_EQ(ruled->pops, (std::vector<std::string>{"animated"}));
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(nav->topViewController(), b);
    ruled->refuse = false;
    // A later programmatic pop runs a plain transition, not an interactive one left over from the
    // swipe.
    nav->popViewControllerAnimated(true);
    ASSERT_TRUE(b->transitionCoordinator());
    EXPECT_FALSE(b->transitionCoordinator()->isInteractive());
    advance(Seconds(0.35));
    EXPECT_EQ(record.back(), "delegate didShow A");
}

TEST_F(NavigationControllerTest, TheBackButtonAsksTheBarThenPopsThroughTheControllersOwnPop) {
    auto bar = nav->navigationBar();
    EXPECT_FALSE(bar->showsBackButton());  // nothing below the root
    EXPECT_FALSE(bar->tapBackButton());
    nav->pushViewController(b, false);
    runUntilIdle();
    record.clear();
    // The bar's delegate is the navigation controller, which is how tapping the back button
    // reaches its pop.
    EXPECT_EQ(bar->delegate(), std::static_pointer_cast<UINavigationBarDelegate>(nav));
    ASSERT_TRUE(bar->showsBackButton());

    ruled->refuse = true;  // the controller's rule holds for the user's back too
    // Tapping reports true even though the pop was refused, and the bar keeps B's item.
    EXPECT_TRUE(bar->tapBackButton());
    EXPECT_EQ(ruled->pops, (std::vector<std::string>{"animated"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(bar->topItem(), b->navigationItem());

    ruled->refuse = false;
    EXPECT_TRUE(bar->tapBackButton());
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(bar->items(), (std::vector<std::shared_ptr<UINavigationItem>>{a->navigationItem()}));
    EXPECT_EQ(record, (Record{"B willMove(nil)", "delegate willShow A", "B willDisappear", "A willAppear"}));
    // With only the root left, the back button is gone, and tapping it does nothing.
    EXPECT_FALSE(bar->tapBackButton());  // nothing left to go back to
    advance(Seconds(0.35));
    EXPECT_EQ(record.back(), "delegate didShow A");
    // Both taps that showed a back button went through the overridden pop, and the final tap did
    // not.
    EXPECT_EQ(ruled->pops.size(), 2u);
}

// The back button shows only for a visible bar whose top item does not hide it and has no left
// items, unless those left items supplement it.
TEST_F(NavigationControllerTest, TheBackButtonShowsUnlessHiddenOrReplacedByLeftItems) {
    const struct {
        const char* name;
        bool hidesBackButton;
        bool leftItem;
        bool supplement;
        bool barHidden;
        bool shows;
    } cases[] = {
        {"plain", false, false, false, false, true},
        {"hidden by the item", true, false, false, false, false},
        {"replaced by left items", false, true, false, false, false},
        {"left items supplement it", false, true, true, false, true},
        {"the bar hidden", false, false, false, true, false},
    };
    nav->pushViewController(b, false);
    runUntilIdle();
    // Each row sets every input again, so the rows do not depend on the one before.
    for (const auto& c : cases) {
        auto item = b->navigationItem();
        item->setHidesBackButton(c.hidesBackButton);
        item->setLeftBarButtonItems(c.leftItem ? UINavigationItem::Items{UIBarButtonItem::create("Menu")}
                                               : UINavigationItem::Items{});
        item->setLeftItemsSupplementBackButton(c.supplement);
        // The bar is shown or hidden without animation, so showsBackButton is checked against its
        // new state straight away.
        nav->setNavigationBarHidden(c.barHidden, false);
        EXPECT_EQ(nav->navigationBar()->showsBackButton(), c.shows) << c.name;
        if (!c.shows) {
            EXPECT_FALSE(nav->navigationBar()->tapBackButton()) << c.name;
        }
    }
    // A tap on a back button that is not shown never reaches the controller's pop, and B stays on
    // top.
    EXPECT_TRUE(ruled->pops.empty());
    EXPECT_EQ(nav->topViewController(), b);
}

}  // namespace
}  // namespace kestrane::test

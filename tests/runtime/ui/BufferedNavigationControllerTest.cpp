/*
 * Tests for a navigation controller that holds back requests made while a transition runs and
 * replays them, one per finished transition and in order, while requests made when idle, or before
 * its view loads, go straight to the platform. The fixture builds four titled controllers and
 * installs a RecordingNavigation as the window's root, so its view loads and it becomes its own
 * delegate. Each test moves the clock with advance and runUntilIdle, then checks the stack as a
 * title string, the queue length, the transitioning flag and the recorded delegate calls and push
 * requests.
 */
#include <gtest/gtest.h>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/BufferedNavigationController.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using Record = std::vector<std::string>;
using Controllers = std::vector<std::shared_ptr<UIViewController>>;

// Advancing by this finishes one animated transition; the pop test shows 0.3 s leaves a push
// animating while 0.4 s has finished it.
constexpr double kTransition = UINavigationController::kTransitionDuration;

// Writes the delegate calls it handles ("willShow B", "didShow B") and the
// push requests that reach its own override ("push requested B").
class RecordingNavigation : public BufferedNavigationController {
public:
    explicit RecordingNavigation(Record& record) : record_(record) {}

    // The entry is written at request time, before forwarding, so a push that gets queued is
    // recorded once, when the caller asks, and never again when it runs.
    void pushViewController(const Controller& controller, bool animated) override {
        record_.push_back("push requested " + controller->title());
        BufferedNavigationController::pushViewController(controller, animated);
    }
    void navigationControllerWillShowViewController(UINavigationController& navigation, const Controller& controller,
                                                    bool animated) override {
        record_.push_back("willShow " + controller->title());
        BufferedNavigationController::navigationControllerWillShowViewController(navigation, controller, animated);
    }
    void navigationControllerDidShowViewController(UINavigationController& navigation, const Controller& controller,
                                                   bool animated) override {
        record_.push_back("didShow " + controller->title());
        BufferedNavigationController::navigationControllerDidShowViewController(navigation, controller, animated);
    }

private:
    Record& record_;
};

class BufferedNavigationControllerTest : public RuntimeTest {
protected:
    // The initial stack is set before the view loads, so it applies without queueing; runUntilIdle
    // lets the first show settle and the record is then cleared, so each test sees only its own
    // calls.
    void SetUp() override {
        RuntimeTest::SetUp();
        a = named("A");
        b = named("B");
        c = named("C");
        d = named("D");
        navigation = std::make_shared<RecordingNavigation>(record);
        navigation->setViewControllers({a}, false);
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        window->setRootViewController(navigation);  // the view loads: the controller becomes its own delegate
        window->makeKeyAndVisible();
        runUntilIdle();
        record.clear();
    }
    static std::shared_ptr<UIViewController> named(const std::string& title) {
        auto controller = std::make_shared<UIViewController>();
        controller->setTitle(title);
        return controller;
    }
    // The stack as the titles of its controllers.
    std::string stack() const {
        std::string titles;
        for (const auto& controller : navigation->viewControllers()) titles += controller->title();
        return titles;
    }

    Record record;
    std::shared_ptr<UIViewController> a, b, c, d;
    std::shared_ptr<RecordingNavigation> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(BufferedNavigationControllerTest, OutsideATransitionRequestsGoStraightToThePlatform) {
    // The controller must be its own delegate, since the did-show callback is what releases queued
    // requests.
    EXPECT_EQ(navigation->delegate(), std::static_pointer_cast<UINavigationControllerDelegate>(navigation));
    navigation->pushViewController(b, true);
    EXPECT_EQ(stack(), "AB");
    EXPECT_TRUE(navigation->transitioning());
    advance(Seconds(kTransition));
    EXPECT_FALSE(navigation->transitioning());
    // With no transition running, even a pop returns the popped controller at once.
    EXPECT_EQ(navigation->popViewControllerAnimated(false), b);
    runUntilIdle();
    EXPECT_EQ(stack(), "A");
    EXPECT_EQ(record, (Record{"push requested B", "willShow B", "didShow B", "willShow A", "didShow A"}));
}

TEST_F(BufferedNavigationControllerTest, APopDuringAPushWaitsForThePushToHaveShown) {
    navigation->pushViewController(b, true);
    // A pop queued behind the push returns nullptr because nothing has been popped yet.
    EXPECT_EQ(navigation->popViewControllerAnimated(true), nullptr);
    EXPECT_EQ(stack(), "AB");
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);
    advance(Seconds(0.3));
    EXPECT_EQ(stack(), "AB");  // the push still animates
    advance(Seconds(0.1));
    // The push has shown; the pop begins right after.
    EXPECT_EQ(stack(), "A");
    EXPECT_EQ(record, (Record{"push requested B", "willShow B", "didShow B", "willShow A"}));
    advance(Seconds(kTransition));
    EXPECT_EQ(record.back(), "didShow A");
    EXPECT_EQ(navigation->queuedRequestCount(), 0u);
}

TEST_F(BufferedNavigationControllerTest, RequestsHeldBackRunOnePerFinishedTransitionInTheirOrder) {
    navigation->pushViewController(b, true);
    navigation->pushViewController(c, true);
    // A queued popToRoot reports no popped controllers, as it has not run.
    EXPECT_TRUE(navigation->popToRootViewControllerAnimated(true).empty());
    navigation->setViewControllers({a, d}, true);
    EXPECT_EQ(navigation->queuedRequestCount(), 3u);
    EXPECT_EQ(stack(), "AB");
    // Clearing here drops the willShow B of the first push, so the record below starts at its
    // didShow.
    record.clear();

    // Each advance finishes one transition and starts the next queued request, so the count drops
    // by one per step, 3 to 2 to 1 to 0.
    advance(Seconds(kTransition));  // B has shown: the push of C begins
    EXPECT_EQ(stack(), "ABC");
    EXPECT_EQ(navigation->queuedRequestCount(), 2u);
    advance(Seconds(kTransition));  // C has shown: back to the root
    EXPECT_EQ(stack(), "A");
    advance(Seconds(kTransition));  // A has shown: the stack is set
    EXPECT_EQ(stack(), "AD");
    advance(Seconds(kTransition));
    EXPECT_EQ(record, (Record{"didShow B", "willShow C", "didShow C", "willShow A", "didShow A", "willShow D",
                              "didShow D"}));
    EXPECT_EQ(navigation->queuedRequestCount(), 0u);
    EXPECT_FALSE(navigation->transitioning());
}

TEST_F(BufferedNavigationControllerTest, AHeldBackRequestCallsThePlatformsOwnOperationAndKeepsItsControllers) {
    navigation->pushViewController(b, true);
    // The weak pointer shows the queue keeps its own reference: the controller outlives the scope
    // that made it.
    std::weak_ptr<UIViewController> weak;
    {
        auto later = named("L");
        weak = later;
        navigation->pushViewController(later, false);
    }
    EXPECT_FALSE(weak.expired());
    advance(Seconds(kTransition));
    runUntilIdle();
    EXPECT_EQ(stack(), "ABL");
    // The held-back push reached the platform without passing the override again.
    EXPECT_EQ(std::count(record.begin(), record.end(), "push requested L"), 1);
    // "push requested L" lands between willShow B and didShow B because it was recorded when
    // asked, not when it ran.
    EXPECT_EQ(record, (Record{"push requested B", "willShow B", "push requested L", "didShow B", "willShow L",
                              "didShow L"}));
}

TEST_F(BufferedNavigationControllerTest, AHeldBackRequestThatStartsNoTransitionLeavesTheRestWaiting) {
    navigation->pushViewController(b, true);
    // Setting a stack whose top stays B starts no transition, so no did-show follows to release
    // the push of C behind it.
    navigation->setViewControllers({a, b}, true);  // the top stays: no transition when it runs
    navigation->pushViewController(c, true);
    advance(Seconds(kTransition));
    EXPECT_EQ(stack(), "AB");
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);
    EXPECT_FALSE(navigation->transitioning());
    // Time alone never drains the queue; only a finished transition does.
    advance(Seconds(5));
    EXPECT_EQ(stack(), "AB");  // still waiting

    // The next transition that finishes runs it.
    EXPECT_EQ(navigation->popViewControllerAnimated(true), b);
    advance(Seconds(kTransition));
    // The pop back to A finishes, then the waiting push of C runs on top of A.
    EXPECT_EQ(stack(), "AC");
    advance(Seconds(kTransition));
    EXPECT_EQ(navigation->queuedRequestCount(), 0u);
}

TEST_F(BufferedNavigationControllerTest, ACancelledBackSwipeEndsTheTransitionWithoutRunningAHeldBackRequest) {
    navigation->pushViewController(b, false);
    runUntilIdle();
    record.clear();

    // The touch starts near the left edge and moves right, beginning an interactive back swipe
    // that counts as a transition.
    TouchSequence swipe(window);
    swipe.begin(CGPoint{5, 300});
    advance(Seconds(0.2));
    swipe.move(CGPoint{40, 300});
    ASSERT_TRUE(navigation->transitioning());
    navigation->pushViewController(c, false);  // held back behind the swipe
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);
    advance(Seconds(0.5));
    // A cancelled swipe clears the transitioning flag but leaves the queued push in place.
    swipe.end();  // short and slow: cancelled
    EXPECT_FALSE(navigation->transitioning());
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);
    advance(Seconds(kTransition));
    EXPECT_EQ(stack(), "AB");
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);

    // A request made now runs at once; the one held back waits for its transition to finish.
    navigation->pushViewController(d, true);
    EXPECT_EQ(stack(), "ABD");
    EXPECT_EQ(navigation->queuedRequestCount(), 1u);
    advance(Seconds(kTransition));
    runUntilIdle();
    EXPECT_EQ(stack(), "ABDC");
    // The swipe produced willShow A but no didShow A, since it was cancelled; C runs only after D
    // has shown.
    EXPECT_EQ(record, (Record{"willShow A", "push requested C", "push requested D", "willShow D", "didShow D",
                              "willShow C", "didShow C"}));
}

TEST_F(BufferedNavigationControllerTest, AFinishedBackSwipeRunsTheNextHeldBackRequest) {
    navigation->pushViewController(b, false);
    runUntilIdle();
    TouchSequence swipe(window);
    swipe.begin(CGPoint{5, 300});
    advance(Seconds(0.1));
    swipe.move(CGPoint{60, 300});
    navigation->pushViewController(c, false);
    advance(Seconds(0.1));
    // Moving far enough before ending completes the swipe, popping B, and its finish runs the
    // queued push of C onto A.
    swipe.move(CGPoint{250, 300});
    swipe.end();
    advance(Seconds(kTransition));
    runUntilIdle();
    EXPECT_EQ(stack(), "AC");
}

TEST_F(BufferedNavigationControllerTest, ACodeBlockRunsNowWhenIdleAndAfterTheTransitionOtherwise) {
    int ran = 0;
    // When idle the block runs synchronously, inside this call.
    navigation->pushCodeBlock([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    navigation->pushViewController(b, true);
    // During the push the block is queued like any other request and runs when B has shown.
    navigation->pushCodeBlock([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    advance(Seconds(kTransition));
    EXPECT_EQ(ran, 2);
}

TEST_F(BufferedNavigationControllerTest, BeforeItsViewLoadsEveryRequestGoesStraightToThePlatform) {
    // This controller's view never loads, so even animated pushes apply at once, with no
    // transition and no queue.
    auto fresh = BufferedNavigationController::create();
    fresh->pushViewController(a, true);
    fresh->pushViewController(b, true);
    EXPECT_EQ(fresh->viewControllers(), (Controllers{a, b}));
    EXPECT_FALSE(fresh->transitioning());
    EXPECT_EQ(fresh->queuedRequestCount(), 0u);
    runUntilIdle();
}

}  // namespace
}  // namespace kestrane::test

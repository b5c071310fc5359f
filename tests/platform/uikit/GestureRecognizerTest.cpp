/*
 * Exercises touch delivery and gesture recognition by replaying touch sequences into a window
 * filled by one RecordingView. The view logs its touch callbacks into the fixture's shared record,
 * and each recogniser added through add logs "<name> <state>" into the same vector from its
 * action. Every expectation compares that merged log, so it checks the order of view callbacks
 * against recogniser actions. Time moves only through advance, so the double-tap window,
 * long-press duration and velocities depend on exact simulated intervals. Table-driven tests call
 * build for each case to get a fresh window, view and empty record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Seconds;
using S = UIGestureRecognizerState;

namespace {

// Holds a reference to the fixture's vector rather than a copy, so the fixture must outlive every
// view build makes; build clears that same vector instead of replacing it.
class RecordingView : public UIView {
public:
    RecordingView(CGRect frame, std::vector<std::string>& record) : UIView(frame), record_(record) {}
    void touchesBegan(const UITouchList&, UIEvent&) override { record_.push_back("view began"); }
    void touchesMoved(const UITouchList&, UIEvent&) override { record_.push_back("view moved"); }
    void touchesEnded(const UITouchList&, UIEvent&) override { record_.push_back("view ended"); }
    void touchesCancelled(const UITouchList&, UIEvent&) override { record_.push_back("view cancelled"); }

private:
    std::vector<std::string>& record_;
};

// Gives the word each state contributes to the record; "?" is reached only for a value outside the
// six enumerators.
const char* stateName(S s) {
    switch (s) {
        case S::Possible: return "possible";
        case S::Began: return "began";
        case S::Changed: return "changed";
        case S::Ended: return "ended";
        case S::Cancelled: return "cancelled";
        case S::Failed: return "failed";
    }
    return "?";
}

// SetUp already builds one window, so single-scenario tests use it directly and only looped tests
// rebuild.
class GestureRecognizerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        build();
    }

    // A fresh window filled by `view`, with an empty record.
    void build() {
        record.clear();
        // The view has the same frame as the 320 by 480 window, so every point the tests touch
        // inside that area hits the view.
        window = UIWindow::create(CGRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        view = std::make_shared<RecordingView>(CGRect(0, 0, 320, 480), record);
        window->addSubview(view);
    }

    // Adds `r` to the view; its actions write "<name> <state>".
    template <typename R>
    std::shared_ptr<R> add(std::shared_ptr<R> r, const std::string& name) {
        // The name is captured by value and the state is read when the action runs, so the log
        // shows the state at each firing rather than the final one.
        r->addTarget([this, name](UIGestureRecognizer& g) { record.push_back(name + " " + stateName(g.state())); });
        view->addGestureRecognizer(r);
        return r;
    }

    std::vector<std::string> record;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingView> view;
};

using Record = std::vector<std::string>;

// The tap cancels the view's touch before its own action runs, so "view cancelled" precedes "tap
// ended" and the view never sees an end.
TEST_F(GestureRecognizerTest, ATapIsRecognisedAndCancelsTheViewsTouches) {
    auto tap = add(std::make_shared<UITapGestureRecognizer>(), "tap");
    TouchSequence::tap(window, CGPoint{50, 50});
    EXPECT_EQ(record, (Record{"view began", "view cancelled", "tap ended"}));
    EXPECT_EQ(tap->state(), S::Possible);  // reset once the sequence is over
    EXPECT_EQ(tap->view(), view);
}

TEST_F(GestureRecognizerTest, ATapThatDoesNotCancelLeavesTheViewItsEnd) {
    auto tap = add(std::make_shared<UITapGestureRecognizer>(), "tap");
    // With cancelling off, the view keeps its touch and receives the end after the tap's action.
    tap->setCancelsTouchesInView(false);
    TouchSequence::tap(window, CGPoint{50, 50});
    EXPECT_EQ(record, (Record{"view began", "tap ended", "view ended"}));
}

// The two cases bracket the movement limit: 11 points fails here, while 10 points still recognises
// below.
TEST_F(GestureRecognizerTest, ATapFailsWhenTheFingerMovesOrTheFingerCountIsWrong) {
    struct Case {
        const char* name;
        std::function<void()> play;
    } cases[] = {
        {"moved 11 points", [&] { TouchSequence(window).begin(CGPoint{50, 50}).move(CGPoint{61, 50}).end(); }},
        {"two fingers", [&] { TouchSequence(window).begin({CGPoint{50, 50}, CGPoint{90, 90}}).end(); }},
    };
    // The loop rebuilds for each case so one case's record and recogniser cannot leak into the
    // next.
    for (auto& c : cases) {
        build();
        auto tap = add(std::make_shared<UITapGestureRecognizer>(), "tap");
        c.play();
        EXPECT_EQ(std::count(record.begin(), record.end(), "tap ended"), 0) << c.name;
        // A failed tap cancels nothing, so the view's own end is the last entry.
        EXPECT_EQ(record.back(), "view ended") << c.name;
    }
    // Ten points of movement still make a tap.
    build();
    add(std::make_shared<UITapGestureRecognizer>(), "tap");
    TouchSequence(window).begin(CGPoint{50, 50}).move(CGPoint{60, 50}).end();
    EXPECT_EQ(record.back(), "tap ended");
}

// Setting two taps makes the recogniser hold the view's end of the first tap until it either sees
// the second tap or runs out of time.
TEST_F(GestureRecognizerTest, ADoubleTapHoldsTheFirstTapsEndUntilItFails) {
    auto doubleTap = std::make_shared<UITapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    add(doubleTap, "double");

    TouchSequence::tap(window, CGPoint{50, 50});
    EXPECT_EQ(record, (Record{"view began"}));
    // At 0.34 s the first tap's end is still held; the next 0.01 s brings the total to 0.35 s,
    // which is when the double tap gives up.
    advance(Seconds(0.34));
    EXPECT_EQ(record, (Record{"view began"}));
    advance(Seconds(0.01));  // no second tap in time: the gesture fails and the end goes through
    EXPECT_EQ(record, (Record{"view began", "view ended"}));

    record.clear();
    TouchSequence::tap(window, CGPoint{50, 50});
    advance(Seconds(0.2));
    // The second tap lands 0.2 s later and 2 points away, which is close enough in both time and
    // place to complete the double tap.
    TouchSequence::tap(window, CGPoint{52, 50});
    // The second tap's view touches are not held; the win cancels both taps' touches.
    EXPECT_EQ(record, (Record{"view began", "view began", "view cancelled", "view cancelled", "double ended"}));
}

// All three fingers must be down together, and delaysTouchesBegan keeps the view from seeing any
// of them while the press is undecided.
TEST_F(GestureRecognizerTest, ThreeFingerLongPressBeginsAfterItsDurationOnTheClock) {
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->setNumberOfTouchesRequired(3);
    press->setMinimumPressDuration(0.5);
    press->setAllowableMovement(100);
    press->setDelaysTouchesBegan(true);
    add(press, "press");

    TouchSequence seq(window);
    seq.begin({CGPoint{10, 10}, CGPoint{50, 50}, CGPoint{90, 90}});
    // Together with the 0.01 s below, this totals exactly the 0.5 s minimum duration, which shows
    // the press begins on the timer and not on a later touch event.
    advance(Seconds(0.49));
    EXPECT_TRUE(record.empty());  // the view's touches are held while the press may still happen
    advance(Seconds(0.01));
    EXPECT_EQ(record, (Record{"press began"}));
    seq.move({CGPoint{60, 10}});  // within the allowable movement
    seq.end();
    // The record has no view entries at all, because the held touches were never delivered once
    // the press won.
    EXPECT_EQ(record, (Record{"press began", "press changed", "press ended"}));
}

// Each case breaks the press in a different way before the one-second wait that follows.
TEST_F(GestureRecognizerTest, ALongPressFailsWhenLiftedEarlyMovedTooFarOrJoinedByAnotherFinger) {
    struct Case {
        const char* name;
        std::function<void(TouchSequence&)> play;
    } cases[] = {
        {"lifted early", [&](TouchSequence& s) { advance(Seconds(0.3)); s.end(); }},
        {"moved 11 points", [&](TouchSequence& s) { s.move(CGPoint{61, 50}); }},
        {"second finger", [&](TouchSequence& s) { s.begin(CGPoint{100, 100}); }},
    };
    // With delaysTouchesBegan on, the view's "view began" can only appear if the press failed and
    // released what it was holding.
    for (auto& c : cases) {
        build();
        auto press = add(std::make_shared<UILongPressGestureRecognizer>(), "press");
        press->setDelaysTouchesBegan(true);
        TouchSequence seq(window);
        seq.begin(CGPoint{50, 50});
        c.play(seq);
        // One second is well past the 0.6 s after which a plain long press has begun elsewhere in
        // these tests, so a missing "press began" means failure and not lateness.
        advance(Seconds(1));
        EXPECT_EQ(std::count(record.begin(), record.end(), "press began"), 0) << c.name;
        // Once it failed, the view gets what was held back.
        ASSERT_FALSE(record.empty()) << c.name;
        EXPECT_EQ(record.front(), "view began") << c.name;
        // Lifting the remaining fingers closes the sequence before the next case builds a new
        // window.
        seq.end();
    }
}

// Three recognisers on the same view compete, and only the winner's actions reach the record.
TEST_F(GestureRecognizerTest, OneRecogniserWinsASequence) {
    auto tap = add(std::make_shared<UITapGestureRecognizer>(), "tap");
    auto press = add(std::make_shared<UILongPressGestureRecognizer>(), "press");
    auto pan = add(std::make_shared<UIPanGestureRecognizer>(), "pan");

    // Held: the long press wins, the tap and the pan fail.
    TouchSequence held(window);
    held.begin(CGPoint{50, 50});
    // After 0.6 s with no movement the press begins, and the tap and the pan are already marked
    // failed.
    advance(Seconds(0.6));
    EXPECT_EQ(tap->state(), S::Failed);
    EXPECT_EQ(pan->state(), S::Failed);
    held.move(CGPoint{80, 50}).end();
    // Neither the failed tap nor the failed pan writes anything, and the view's touch is cancelled
    // before the press's first action.
    EXPECT_EQ(record, (Record{"view began", "view cancelled", "press began", "press changed", "press ended"}));
    // Once the sequence is over, a failed recogniser is back to Possible and can take part in the
    // next one.
    EXPECT_EQ(tap->state(), S::Possible);

    // Dragged at once: the pan wins, the long press fails.
    record.clear();
    TouchSequence drag(window);
    // A 20-point move right after touch-down starts the pan and fails the press before its
    // duration runs out.
    drag.begin(CGPoint{50, 50}).move(CGPoint{70, 50});
    EXPECT_EQ(press->state(), S::Failed);
    // Waiting past the press duration after it failed does not revive it.
    advance(Seconds(1));
    drag.end();
    // The end adds no movement, so the pan goes straight from began to ended with no "pan
    // changed".
    EXPECT_EQ(record, (Record{"view began", "view cancelled", "pan began", "pan ended"}));
}

// Only the pan has the delegate, and that single yes is enough for both recognisers to stay active
// together.
TEST_F(GestureRecognizerTest, ADelegateMayLetTwoRecognisersRunTogether) {
    struct Both : UIGestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) override {
            return true;
        }
    };
    auto both = std::make_shared<Both>();
    auto press = add(std::make_shared<UILongPressGestureRecognizer>(), "press");
    auto pan = add(std::make_shared<UIPanGestureRecognizer>(), "pan");
    // Raising the allowance to 1000 points keeps the 30-point move from failing the press, so both
    // recognisers see it.
    press->setAllowableMovement(1000);
    pan->setDelegate(both);
    TouchSequence seq(window);
    seq.begin(CGPoint{50, 50});
    advance(Seconds(0.6));
    seq.move(CGPoint{80, 50}).end();
    // The single move gives the press its changed and lets the pan begin, and the end finishes
    // both.
    EXPECT_EQ(record, (Record{"view began", "view cancelled", "press began", "press changed", "pan began",
                              "press ended", "pan ended"}));
}

// The delegate's two flags are switched between the sequences so each answer is tested on its own.
TEST_F(GestureRecognizerTest, DelegateAnswersDecideWhetherARecogniserSeesTouchesAndBegins) {
    struct Refuse : UIGestureRecognizerDelegate {
        bool begin = true, receive = true;
        bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return begin; }
        bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) override { return receive; }
    };
    auto refuse = std::make_shared<Refuse>();
    auto tap = add(std::make_shared<UITapGestureRecognizer>(), "tap");
    tap->setDelegate(refuse);

    // When shouldBegin says no, the tap fails at the moment it would have recognised, so the
    // view's touches run to a normal end.
    refuse->begin = false;
    TouchSequence::tap(window, CGPoint{50, 50});
    EXPECT_EQ(record, (Record{"view began", "view ended"}));

    record.clear();
    refuse->begin = true;
    // When shouldReceiveTouch says no, the tap is never attached to the touch at all, as the empty
    // recogniser list shows.
    refuse->receive = false;
    TouchSequence seq(window);
    seq.begin(CGPoint{50, 50});
    EXPECT_TRUE(seq.touches()[0]->gestureRecognizers().empty());
    seq.end();
    EXPECT_EQ(record, (Record{"view began", "view ended"}));
}

// The inner view spans 100 to 150 on both axes, so the point (110, 110) hits it, and the touch
// collects its recognisers before those of the outer view.
TEST_F(GestureRecognizerTest, RecognisersOfAncestorsSeeTouchesOfTheirSubviews) {
    auto inner = UIView::create(CGRect(100, 100, 50, 50));
    view->addSubview(inner);
    auto own = std::make_shared<UITapGestureRecognizer>();
    inner->addGestureRecognizer(own);
    auto outer = add(std::make_shared<UITapGestureRecognizer>(), "outer");
    TouchSequence seq(window);
    seq.begin(CGPoint{110, 110});
    // Only the inner recogniser has no action, so it winning leaves no entry, and the check is
    // that "outer ended" never appears.
    auto list = seq.touches()[0]->gestureRecognizers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], own);  // the hit view's recognisers first
    EXPECT_EQ(list[1], outer);
    seq.end();
    // The inner one won; the outer one failed.
    EXPECT_EQ(std::count(record.begin(), record.end(), "outer ended"), 0);
}

// The same sequence is played twice, cancelling the pan once by disabling it and once by removing
// it.
TEST_F(GestureRecognizerTest, DisablingOrRemovingARecogniserMidGestureCancelsIt) {
    for (bool remove : {false, true}) {
        build();
        auto pan = add(std::make_shared<UIPanGestureRecognizer>(), "pan");
        TouchSequence seq(window);
        // A 30-point move is enough for the pan to begin before it is cancelled.
        seq.begin(CGPoint{50, 50}).move(CGPoint{80, 50});
        if (remove) view->removeGestureRecognizer(pan);
        else pan->setEnabled(false);
        seq.move(CGPoint{90, 50}).end();
        // After cancellation, the later move and end produce no pan entries and nothing more for
        // the view.
        EXPECT_EQ(record, (Record{"view began", "view cancelled", "pan began", "pan cancelled"})) << remove;
        // Removing detaches the recogniser from its view, while disabling leaves it attached.
        EXPECT_EQ(pan->view(), remove ? nullptr : view);
    }
}

// Timeline: down at (50, 50) at 0 s; (55, 50) at 0.1 s; (65, 60) at 0.2 s; (115, 60) at 0.7 s.
// Translation counts from the touch-down point, so began reports (15, 10), not the 10-by-10 step
// since the previous move.
TEST_F(GestureRecognizerTest, APanReportsTranslationAndVelocityInItsStates) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    Record states;
    std::vector<CGPoint> translations;
    std::vector<CGPoint> velocities;
    pan->addTarget([&](UIGestureRecognizer& g) {
        auto& p = static_cast<UIPanGestureRecognizer&>(g);
        states.push_back(stateName(g.state()));
        translations.push_back(p.translationInView(view));
        // Velocity uses the last step: (10, 10) in 0.1 s gives (100, 100), and (50, 0) in 0.5 s
        // gives (100, 0).
        velocities.push_back(p.velocityInView(view));
    });
    view->addGestureRecognizer(pan);
    TouchSequence seq(window);
    seq.begin(CGPoint{50, 50});
    advance(Seconds(0.1));
    seq.move(CGPoint{55, 50});  // under the hysteresis: nothing yet
    EXPECT_TRUE(translations.empty());
    advance(Seconds(0.1));
    seq.move(CGPoint{65, 60});
    advance(Seconds(0.5));
    seq.move(CGPoint{115, 60});
    // Zeroing the translation here moves its origin to (115, 60), so the end at (120, 60) reports
    // (5, 0).
    pan->setTranslation(CGPointZero, view);
    seq.end(CGPoint{120, 60});
    EXPECT_EQ(states, (Record{"began", "changed", "ended"}));
    EXPECT_EQ(translations, (std::vector<CGPoint>{{15, 10}, {65, 10}, {5, 0}}));
    EXPECT_NEAR(velocities[0].x, 100, 1e-6);
    EXPECT_NEAR(velocities[0].y, 100, 1e-6);
    EXPECT_NEAR(velocities[1].x, 100, 1e-6);
    EXPECT_NEAR(velocities[1].y, 0, 1e-6);

    states.clear();
    // A cancelled sequence ends a running pan in the cancelled state.
    TouchSequence(window).begin(CGPoint{50, 50}).move(CGPoint{80, 50}).cancel();
    EXPECT_EQ(states, (Record{"began", "cancelled"}));
}

// With only the left edge set, a start at x 20 still counts as being at the edge, while a start at
// x 100 does not; a move mostly along the edge or out past it does not begin the pan.
TEST_F(GestureRecognizerTest, AScreenEdgePanStartsOnlyAtItsEdgeAndMovingInwards) {
    struct Case {
        const char* name;
        CGPoint start, to;
        bool begins;
    } cases[] = {
        {"left edge inwards", {5, 200}, {60, 205}, true},
        {"left edge, 20 points in", {20, 200}, {60, 200}, true},
        {"middle", {100, 200}, {160, 200}, false},
        {"left edge along the edge", {5, 200}, {8, 260}, false},
        {"left edge outwards then in", {15, 200}, {-5, 200}, false},
    };
    // The count of "edge began" is checked rather than the whole record, because the view's own
    // entries differ between cases.
    for (auto& c : cases) {
        build();
        auto edge = std::make_shared<UIScreenEdgePanGestureRecognizer>();
        edge->setEdges(UIRectEdgeLeft);
        add(edge, "edge");
        TouchSequence(window).begin(c.start).move(c.to).end();
        EXPECT_EQ(std::count(record.begin(), record.end(), "edge began"), c.begins ? 1 : 0) << c.name;
    }
}

// Each case is one straight move after a delay. Moving right 60 points in 0.1 s is recognised, but
// 40 points is too short and 0.6 s is too slow. A direction mask accepts a move in any of its
// directions, here up by 70 points.
TEST_F(GestureRecognizerTest, ASwipeNeedsDistanceDirectionAndSpeed) {
    struct Case {
        const char* name;
        unsigned direction;
        CGPoint to;
        double after;
        bool recognised;
    } cases[] = {
        {"right", UISwipeGestureRecognizerDirectionRight, {110, 55}, 0.1, true},
        {"right, too short", UISwipeGestureRecognizerDirectionRight, {90, 50}, 0.1, false},
        {"right, too slow", UISwipeGestureRecognizerDirectionRight, {110, 50}, 0.6, false},
        {"left asked, right done", UISwipeGestureRecognizerDirectionLeft, {110, 50}, 0.1, false},
        {"left or up, up done", UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionUp,
         {50, -20}, 0.1, true},
    };
    // Each case gets a fresh window and a swipe with only that case's direction.
    for (auto& c : cases) {
        build();
        auto swipe = std::make_shared<UISwipeGestureRecognizer>();
        swipe->setDirection(c.direction);
        add(swipe, "swipe");
        TouchSequence seq(window);
        seq.begin(CGPoint{50, 50});
        advance(Seconds(c.after));
        seq.move(c.to).end();
        EXPECT_EQ(std::count(record.begin(), record.end(), "swipe ended"), c.recognised ? 1 : 0) << c.name;
    }
}

TEST_F(GestureRecognizerTest, AnActionMayRemoveItsRecogniserFromTheView) {
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    int calls = 0;
    press->addTarget([&](UIGestureRecognizer& g) {
        ++calls;
        // On the second call the recogniser has already been removed, and its view is then null,
        // which is why the removal is guarded; shared_from_this supplies the shared pointer that
        // removeGestureRecognizer takes.
        if (auto v = g.view()) v->removeGestureRecognizer(g.shared_from_this());
    });
    view->addGestureRecognizer(press);
    TouchSequence seq(window);
    seq.begin(CGPoint{50, 50});
    advance(Seconds(0.6));
    seq.move(CGPoint{90, 90}).end();
    EXPECT_EQ(calls, 2);  // began, then cancelled by its removal
    EXPECT_TRUE(view->gestureRecognizers().empty());
    // This press was given a target directly rather than through add, so only the view writes to
    // the record.
    EXPECT_EQ(record, (Record{"view began", "view cancelled"}));
}

}  // namespace
}  // namespace kestrane::test

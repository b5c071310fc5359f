/*
 * Checks how touches and motion events reach views and responders in a small window: a 320x480
 * "back" view that fills it and a 100x100 "front" view at (100,100) inside it. TouchSequence
 * injects touches, and each TouchRecordingView logs "<name> <phase> <count>" into the shared
 * record, which the tests compare in order. The cases cover hit testing, keeping a touch on the
 * view it began in, point conversion, tap counting, multi-finger events, ignored interaction,
 * climbing the responder chain, shake delivery to the first responder, and a window subclass
 * intercepting sendEvent. Tests that loop over cases call build again so each case starts from a
 * fresh window and an empty record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Seconds;

namespace {

// A view that writes down every touch delivery it takes.
class TouchRecordingView : public UIView {
public:
    // The record is held by reference and shared with the fixture, so it must outlive the view.
    TouchRecordingView(std::string name, CGRect frame, std::vector<std::string>& record)
        : UIView(frame), name_(std::move(name)), log_(record) {}
    void touchesBegan(const UITouchList& t, UIEvent&) override { note("began", t); }
    void touchesMoved(const UITouchList& t, UIEvent&) override { note("moved", t); }
    void touchesEnded(const UITouchList& t, UIEvent&) override { note("ended", t); }
    void touchesCancelled(const UITouchList& t, UIEvent&) override { note("cancelled", t); }
    // Holds the touch list from the most recent delivery of any phase, so tests can inspect the
    // UITouch objects.
    UITouchList lastTouches;

private:
    // Stores the list, then logs the view name, the phase word and the number of touches, for
    // example "front moved 1".
    void note(const char* what, const UITouchList& t) {
        lastTouches = t;
        log_.push_back(name_ + " " + what + " " + std::to_string(t.size()));
    }
    std::string name_;
    std::vector<std::string>& log_;
};

class TouchDeliveryTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        build();
    }

    // A fresh window with `back` filling it and `front` inside.
    void build() {
        // Clearing the record first lets loops rebuild the scene for each case and compare records
        // from empty.
        record.clear();
        window = UIWindow::create(CGRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        back = std::make_shared<TouchRecordingView>("back", CGRect(0, 0, 320, 480), record);
        // With this layout, (150,120) lies inside front and (10,10) or (20,20) lie only in back.
        front = std::make_shared<TouchRecordingView>("front", CGRect(100, 100, 100, 100), record);
        window->addSubview(back);
        back->addSubview(front);
    }

    std::vector<std::string> record;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TouchRecordingView> back, front;
};

TEST_F(TouchDeliveryTest, TouchGoesToTheViewItBeganInWithLocationPhaseAndTime) {
    // The touch's timestamp is read from the runtime clock, so advancing 2 s first makes the began
    // timestamp exactly 2.0.
    advance(Seconds(2));
    TouchSequence seq(window);
    seq.begin(CGPoint{150, 120});
    ASSERT_EQ(record, (std::vector<std::string>{"front began 1"}));
    auto touch = front->lastTouches.at(0);
    EXPECT_EQ(touch->view(), front);
    EXPECT_EQ(touch->window(), window);
    EXPECT_EQ(touch->phase(), UITouchPhase::Began);
    EXPECT_EQ(touch->tapCount(), 1);
    EXPECT_DOUBLE_EQ(touch->timestamp(), 2.0);
    // In front's coordinates the window point (150,120) becomes (150-100, 120-100) = (50,20).
    // Passing nullptr gives window coordinates.
    EXPECT_EQ(touch->locationInView(front), (CGPoint{50, 20}));
    EXPECT_EQ(touch->locationInView(nullptr), (CGPoint{150, 120}));

    advance(Seconds(0.25));
    // Moving out of the view keeps the touch with the view it began in.
    seq.move(CGPoint{10, 10}).end();
    EXPECT_EQ(record, (std::vector<std::string>{"front began 1", "front moved 1", "front ended 1"}));
    EXPECT_EQ(touch->phase(), UITouchPhase::Ended);
    EXPECT_DOUBLE_EQ(touch->timestamp(), 2.25);
    EXPECT_EQ(touch->previousLocationInView(window), (CGPoint{150, 120}));
    // After moving to (10,10) the location in front is (10-100, 10-100) = (-90,-90). The previous
    // location is the began point.
    EXPECT_EQ(touch->locationInView(front), (CGPoint{-90, -90}));
}

TEST_F(TouchDeliveryTest, HitTestingSkipsHiddenAndNonInteractiveViewsAndPrefersTheFrontMost) {
    // Each case changes one thing in a fresh scene and names which view, if any, should get the
    // tap at (150,120). An empty expected name means no view is hit.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string expected;
    } cases[] = {
        {"plain", [] {}, "front"},
        {"hidden", [&] { front->setHidden(true); }, "back"},
        {"no interaction", [&] { front->setUserInteractionEnabled(false); }, "back"},
        {"transparent", [&] { front->setAlpha(0.0); }, "back"},
        {"covered", [&] {
             // The cover is added to back after front, so it lies in front of it, and its frame
             // (140..160, 110..130) contains the tap point.
             auto cover = std::make_shared<TouchRecordingView>("cover", CGRect(140, 110, 20, 20), record);
             back->addSubview(cover);
         }, "cover"},
        {"parent hidden", [&] { back->setHidden(true); }, ""},
    };
    for (auto& c : cases) {
        build();
        c.change();
        TouchSequence::tap(window, CGPoint{150, 120});
        std::vector<std::string> expected;
        // A tap logs a began and an ended line with one touch each. An empty expected name means
        // the record must stay empty.
        if (!c.expected.empty()) expected = {c.expected + " began 1", c.expected + " ended 1"};
        EXPECT_EQ(record, expected) << c.name;
    }
}

TEST_F(TouchDeliveryTest, PointsConvertBetweenViewsThroughScrolledBounds) {
    auto inner = UIView::create(CGRect(10, 20, 30, 30));
    front->addSubview(inner);
    // inner is at (10,20) in front, which is at (100,100) in back, which is at the window origin.
    // So (1,2) becomes (111,122) in the window and in back alike.
    EXPECT_EQ(inner->convertPointToView(CGPoint{1, 2}, nullptr), (CGPoint{111, 122}));
    EXPECT_EQ(inner->convertPointToView(CGPoint{1, 2}, back), (CGPoint{111, 122}));
    EXPECT_EQ(back->convertPointToView(CGPoint{111, 122}, inner), (CGPoint{1, 2}));
    EXPECT_EQ(inner->convertPointFromView(CGPoint{111, 122}, window), (CGPoint{1, 2}));
    // A keyboard frame in window coordinates, in the inner view's.
    EXPECT_EQ(inner->convertRectFromView(CGRect(0, 451, 375, 216), nullptr), CGRect(-110, 331, 375, 216));
    EXPECT_EQ(inner->convertRectToView(CGRect(0, 0, 5, 5), back), CGRect(110, 120, 5, 5));
}

TEST_F(TouchDeliveryTest, QuickTapsAtThePlaceCountUp) {
    // Each case taps (150,120), waits, then starts a second touch and reads its tap count. A 0.35
    // s pause with a 10-point shift still counts 2, a 0.4 s pause counts 1, and a far point counts
    // 1 even after 0.1 s.
    struct Case {
        double pause;
        CGPoint second;
        int expected;
    } cases[] = {
        {0.2, {150, 120}, 2},
        {0.35, {160, 130}, 2},
        {0.4, {150, 120}, 1},
        {0.1, {250, 300}, 1},
    };
    for (auto& c : cases) {
        build();
        TouchSequence::tap(window, CGPoint{150, 120});
        advance(Seconds(c.pause));
        TouchSequence seq(window);
        seq.begin(c.second);
        EXPECT_EQ(seq.touches().at(0)->tapCount(), c.expected) << c.pause;
    }
    // A third quick tap counts three.
    build();
    // No time is advanced between these taps, so the third touch's count continues from the two
    // before it.
    TouchSequence::tap(window, CGPoint{150, 120});
    TouchSequence::tap(window, CGPoint{150, 120});
    TouchSequence seq(window);
    seq.begin(CGPoint{150, 120});
    EXPECT_EQ(seq.touches().at(0)->tapCount(), 3);
}

TEST_F(TouchDeliveryTest, AnEventHoldsEveryFingerStillDownInTheOrderTheyWentDown) {
    TouchSequence seq(window);
    // The first finger lands in front and the second only in back, so each view's touch list has
    // one entry while the window's has both.
    seq.begin({CGPoint{110, 110}, CGPoint{20, 20}});
    auto event = seq.lastEvent();
    ASSERT_EQ(event->allTouches().size(), 2u);
    EXPECT_EQ(event->type(), UIEventType::Touches);
    EXPECT_EQ(event->touchesForView(front).size(), 1u);
    EXPECT_EQ(event->touchesForView(back).size(), 1u);
    EXPECT_EQ(event->touchesForWindow(window).size(), 2u);

    // After ending finger 0, the event still lists both fingers: the ended one, and the one still
    // down, now Stationary.
    seq.endTouch(0);
    event = seq.lastEvent();
    ASSERT_EQ(event->allTouches().size(), 2u);
    EXPECT_EQ(event->allTouches()[0]->phase(), UITouchPhase::Ended);
    EXPECT_EQ(event->allTouches()[1]->phase(), UITouchPhase::Stationary);
    seq.end();
    // The final event carries only the finger that was still down. The record shows each view
    // began and ended once.
    EXPECT_EQ(seq.lastEvent()->allTouches().size(), 1u);
    EXPECT_EQ(record, (std::vector<std::string>{"front began 1", "back began 1", "front ended 1", "back ended 1"}));
}

TEST_F(TouchDeliveryTest, NoTouchIsDeliveredWhileTheApplicationIgnoresInteraction) {
    auto app = UIApplication::sharedApplication();
    // Ignoring nests: after two begins, one end still ignores touches, and only the second end
    // lets the last tap through as two record entries.
    app->beginIgnoringInteractionEvents();
    app->beginIgnoringInteractionEvents();
    TouchSequence::tap(window, CGPoint{150, 120});
    app->endIgnoringInteractionEvents();
    TouchSequence::tap(window, CGPoint{150, 120});
    EXPECT_TRUE(record.empty());
    app->endIgnoringInteractionEvents();
    TouchSequence::tap(window, CGPoint{150, 120});
    EXPECT_EQ(record.size(), 2u);
}

TEST_F(TouchDeliveryTest, TouchesAViewDoesNotHandleClimbToItsController) {
    struct Controller : UIViewController {
        std::vector<std::string>* record = nullptr;
        void touchesEnded(const UITouchList& t, UIEvent&) override {
            record->push_back("controller ended " + std::to_string(t.size()));
        }
    };
    auto controller = std::make_shared<Controller>();
    controller->record = &record;
    auto content = UIView::create(CGRect(0, 0, 50, 50));
    controller->view()->setFrame(CGRect(0, 300, 100, 100));
    controller->view()->addSubview(content);
    back->addSubview(controller->view());
    // The chain runs from the content view to the controller's view, then to the controller, then
    // to the superview of the controller's view.
    EXPECT_EQ(content->nextResponder(), controller->view());
    EXPECT_EQ(controller->view()->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), back);

    // (10,310) lies at (10,10) in content. Content and the view don't log touches, so the began
    // phase climbs past the controller, which does not override it, to back.
    TouchSequence::tap(window, CGPoint{10, 310});
    // The controller takes the end; the beginning climbs past it to `back`.
    EXPECT_EQ(record, (std::vector<std::string>{"back began 1", "controller ended 1"}));
}

TEST_F(TouchDeliveryTest, ShakeGoesToTheFirstResponderAndClimbsTheChain) {
    struct Responder : UIViewController {
        std::vector<std::string> seen;
        bool canBecomeFirstResponder() const override { return true; }
        void motionBegan(UIEventSubtype m, UIEvent&) override {
            seen.push_back("began " + std::to_string(static_cast<int>(m)));
        }
        void motionEnded(UIEventSubtype m, UIEvent& e) override {
            seen.push_back("ended " + std::to_string(static_cast<int>(m)) + " " +
                           std::to_string(static_cast<int>(e.type())));
        }
    };
    auto controller = std::make_shared<Responder>();
    window->setRootViewController(controller);
    auto app = UIApplication::sharedApplication();

    app->shake();  // no first responder: the window takes it and nobody handles it
    // Even though the controller is the window's root, it sees nothing until it becomes first
    // responder itself.
    EXPECT_TRUE(controller->seen.empty());

    ASSERT_TRUE(controller->becomeFirstResponder());
    EXPECT_TRUE(controller->isFirstResponder());
    app->shake();
    // Each entry logs the motion subtype as an integer, and the ended entry also logs the event's
    // type as an integer.
    EXPECT_EQ(controller->seen, (std::vector<std::string>{"began 1", "ended 1 1"}));

    // A view inside the controller's view passes the motion up to it.
    controller->seen.clear();
    struct Field : UIView {
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto field = std::make_shared<Field>();
    controller->view()->addSubview(field);
    // The field takes first responder from the controller. The shake starts at the field and
    // climbs to the controller, which logs its two entries.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(controller->isFirstResponder());
    app->shake();
    EXPECT_EQ(controller->seen.size(), 2u);
    EXPECT_TRUE(field->resignFirstResponder());
    // After the field resigns, no first responder remains.
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
}

TEST_F(TouchDeliveryTest, ARefusingResponderNeverBecomesFirst) {
    // TouchRecordingView does not override canBecomeFirstResponder, and the test expects the
    // request to fail and leave no first responder.
    EXPECT_FALSE(front->becomeFirstResponder());
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
}

TEST_F(TouchDeliveryTest, AWindowSubclassSeesEveryEventBeforeItsDispatch) {
    struct SpyWindow : UIWindow {
        using UIWindow::UIWindow;
        std::vector<UITouchPhase> phases;
        // Records the phase of every touch in each event before handing the event to the base
        // class, which dispatches it. So one tap yields Began then Ended here and in the view's
        // log.
        void sendEvent(const std::shared_ptr<UIEvent>& event) override {
            for (auto& t : event->allTouches()) phases.push_back(t->phase());
            UIWindow::sendEvent(event);
        }
    };
    auto spy = std::make_shared<SpyWindow>(CGRect(0, 0, 320, 480));
    spy->makeKeyAndVisible();
    auto view = std::make_shared<TouchRecordingView>("view", CGRect(0, 0, 50, 50), record);
    spy->addSubview(view);
    TouchSequence::tap(spy, CGPoint{10, 10});
    EXPECT_EQ(spy->phases, (std::vector<UITouchPhase>{UITouchPhase::Began, UITouchPhase::Ended}));
    EXPECT_EQ(record, (std::vector<std::string>{"view began 1", "view ended 1"}));
}

TEST_F(TouchDeliveryTest, CancelledSequenceCancelsTheViewsTouches) {
    TouchSequence seq(window);
    // (150,150) is inside front, so the cancel reaches front as a cancelled phase after its began.
    seq.begin(CGPoint{150, 150}).cancel();
    EXPECT_EQ(record, (std::vector<std::string>{"front began 1", "front cancelled 1"}));
}

}  // namespace
}  // namespace kestrane::test

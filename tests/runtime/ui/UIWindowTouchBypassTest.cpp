/*
 * Tests UIWindowTouchBypass. It exchanges UIWindow's sendEvent: for a version that watches for a
 * single short tap on the status bar and calls the ApplicationManager's status-bar tap handlers,
 * and also runs the window's own dispatch. The fixture makes a key 375 x 667 window with a
 * recording content view, a 20-point bar and a handler that counts taps, and it installs the
 * bypass last. Between the touch events, the start point and time are kept in static state that
 * the tests read.
 */
#include "runtime/ui/UIWindowTouchBypass.h"

#include <gtest/gtest.h>

#include "platform/objrt/Runtime.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::uikit;
using platform::foundation::Seconds;

// A view that records the touches the window's own dispatch delivers to it.
class RecordingView : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchList&, UIEvent&) override { ++began; }
    void touchesEnded(const UITouchList&, UIEvent&) override { ++ended; }
    int began = 0;
    int ended = 0;
};

class UIWindowTouchBypassTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(CGRect(0, 0, 375, 667));
        window->makeKeyAndVisible();
        content = std::make_shared<RecordingView>(CGRect(0, 0, 375, 667));
        window->addSubview(content);
        // Set before any tap, so the bypass measures against a 20-point bar.
        UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 20));
        ApplicationManager::instance()->addStatusBarTapHandler([this](const auto&) { ++taps; });
        UIWindowTouchBypass::extendWithStatusBarEventHandling();
    }

    // One finger down at `from`, `duration` seconds, up at `to`.
    void tap(CGPoint from, CGPoint to, double duration, std::optional<int> tapCount = 1) {
        // TouchSequence sends began and ended events through the window, so they pass through the
        // exchanged sendEvent:.
        TouchSequence touch(window);
        touch.begin(from, tapCount);
        advance(Seconds(duration));
        touch.end(to);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingView> content;
    int taps = 0;
};

TEST_F(UIWindowTouchBypassTest, InstallationExchangesTheWindowsDispatch) {
    EXPECT_TRUE(UIWindowTouchBypass::isInstalled());
    auto cls = platform::objrt::Runtime::instance()->classNamed("UIWindow");
    // After the exchange, sendEventHandleStatusBar: and originalSendEvent: both hold the window's
    // first dispatch, while sendEvent: runs the new one.
    auto original = cls->ownMethod("originalSendEvent:")->implementation();
    EXPECT_EQ(cls->ownMethod("sendEventHandleStatusBar:")->implementation(), original);
    EXPECT_NE(cls->ownMethod("sendEvent:")->implementation(), original);

    // A second installation changes nothing.
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    EXPECT_EQ(cls->ownMethod("originalSendEvent:")->implementation(), original);
    // A tap still counts once, not twice, after the second installation.
    tap({100, 10}, {100, 10}, 0.1);
    EXPECT_EQ(taps, 1);
}

TEST_F(UIWindowTouchBypassTest, TapsAreRecognisedByPositionDurationAndMovement) {
    struct Case {
        const char* what;
        CGPoint from, to;
        double duration;
        bool tap;
    };
    // The limits are inclusive: 0.5 s, 40 points and y = 20 pass, while 0.6 s, 41 points or y = 25
    // at either end fail. Movement to the left is measured like movement to the right.
    const Case cases[] = {
        {"short tap on the bar, 5 points sideways", {100, 10}, {105, 10}, 0.3, true},
        {"at the limits: 0.5 s, 40 points, y 20", {100, 20}, {140, 20}, 0.5, true},
        {"moving left counts the same", {100, 5}, {60, 5}, 0.2, true},
        {"too long", {100, 10}, {105, 10}, 0.6, false},
        {"moving too far", {100, 10}, {141, 10}, 0.3, false},
        {"ending below the bar", {100, 10}, {100, 25}, 0.3, false},
        {"starting below the bar", {100, 25}, {100, 10}, 0.3, false},
        {"in the content", {100, 300}, {100, 300}, 0.1, false},
    };
    for (const auto& c : cases) {
        taps = 0;
        // Counted before the tap, so each case checks its own delivery.
        int delivered = content->ended;
        tap(c.from, c.to, c.duration);
        EXPECT_EQ(taps, c.tap ? 1 : 0) << c.what;
        // The window's own dispatch always runs.
        EXPECT_EQ(content->ended, delivered + 1) << c.what;
    }
}

TEST_F(UIWindowTouchBypassTest, ARefusedTapResetsTheStoredStart) {
    TouchSequence touch(window);
    touch.begin({100, 10}, 1);
    // The start is recorded at touch-down.
    EXPECT_EQ(UIWindowTouchBypass::startPoint(), (CGPoint{100, 10}));
    advance(Seconds(0.2));
    touch.move({100, 50});  // no touch ended: the start stays
    EXPECT_EQ(UIWindowTouchBypass::startPoint(), (CGPoint{100, 10}));
    // The touch ends where it moved, 40 points below the bar, so the tap is refused.
    touch.end();
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(UIWindowTouchBypass::startPoint(), (CGPoint{0, 0}));
    EXPECT_EQ(UIWindowTouchBypass::startTime(), 0.0);
}

TEST_F(UIWindowTouchBypassTest, OnlySingleTapsCount) {
    // A tap count of 2 marks a double tap, which is refused.
    tap({100, 10}, {100, 10}, 0.1, 2);
    EXPECT_EQ(taps, 0);
}

TEST_F(UIWindowTouchBypassTest, TwoFingersUseTheFirstBeganAndTheFirstEndedTouch) {
    TouchSequence touch(window);
    // The first began touch is on the bar, so the pair counts as one tap even though the other
    // finger is in the content.
    touch.begin(std::vector<CGPoint>{{100, 10}, {300, 400}}, 1);
    advance(Seconds(0.2));
    touch.end();
    EXPECT_EQ(taps, 1);

    TouchSequence low(window);
    low.begin(std::vector<CGPoint>{{100, 400}, {300, 10}}, 1);
    advance(Seconds(0.2));
    low.end();
    EXPECT_EQ(taps, 1);  // the first began touch is far below the bar
}

TEST_F(UIWindowTouchBypassTest, AHiddenStatusBarTakesNoTaps) {
    // A hidden bar takes no taps, but the touch still reaches the content.
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    tap({100, 10}, {100, 10}, 0.1);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(content->ended, 1);
}

TEST_F(UIWindowTouchBypassTest, LandscapeUsesTheBarsThickness) {
    // In landscape the bar's frame is 20 wide and 667 high; the bar's thickness of 20 still limits
    // y, so y = 15 counts.
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 20, 667));
    tap({300, 15}, {300, 15}, 0.1);
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace kestrane::test

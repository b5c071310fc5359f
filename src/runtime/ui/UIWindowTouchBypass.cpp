/*
 * Detects status-bar taps inside UIWindow's event dispatch by replacing sendEvent: once. Each
 * event passes through isStatusBarTap, which keeps a single touch's start in a process-wide
 * TapStart. On the touch's end it checks position and duration against the bar's thickness and the
 * limits, and the event then goes on to the window's own dispatch.
 */
#include "runtime/ui/UIWindowTouchBypass.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Instances.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/Swizzler.h"

namespace kestrane {

using namespace platform::uikit;
using platform::objrt::Runtime;

namespace {

constexpr const char* kWindowClass = "UIWindow";
constexpr const char* kSendEvent = "sendEvent:";
constexpr const char* kSendEventHandleStatusBar = "sendEventHandleStatusBar:";
constexpr const char* kOriginalSendEvent = "originalSendEvent:";
using EventRef = const std::shared_ptr<UIEvent>&;

// The start of the last single touch that began: process-wide, main thread only.
struct TapStart {
    CGPoint point;
    double time = 0;
};

TapStart& tapStart() { return *platform::foundation::Instances::get<TapStart>(); }

}  // namespace

void UIWindowTouchBypass::extendWithStatusBarEventHandling() {
    if (isInstalled()) return;
    auto window = Runtime::instance()->classNamed(kWindowClass);
    // The extension's own operation, as loading it adds it to the class.
    window->addMethod(kSendEventHandleStatusBar,
                      platform::objrt::implementation<UIWindow, void, EventRef>(&sendEventHandleStatusBar), "v@:@");
    // The window's dispatch goes under "originalSendEvent:" (the class has no
    // operation of that name, so only that addition happens), then the dispatch
    // and the replacement exchange bodies.
    Swizzler::swizzleMethodFromClass(window, kOriginalSendEvent, kSendEvent);
    Swizzler::swizzleMethodFromClass(window, kSendEvent, kSendEventHandleStatusBar);
}

bool UIWindowTouchBypass::isInstalled() {
    auto window = Runtime::instance()->classNamed(kWindowClass);
    return window && window->ownMethod(kOriginalSendEvent) != nullptr;
}

void UIWindowTouchBypass::sendEventHandleStatusBar(UIWindow& window, EventRef event) {
    // The handlers run before the window's dispatch, and every event, tap or not, is forwarded
    // afterwards.
    if (event && isStatusBarTap(*event)) ApplicationManager::instance()->handleStatusBarTouchEvent();
    originalSendEvent(window, event);
}

void UIWindowTouchBypass::originalSendEvent(UIWindow& window, EventRef event) {
    auto cls = Runtime::instance()->classNamed(kWindowClass);
    // Sent to the name holding the window's own body; sending sendEvent: here would re-enter this
    // replacement.
    platform::objrt::send<void, EventRef>(*cls, window, kOriginalSendEvent, event);
}

std::shared_ptr<UITouch> UIWindowTouchBypass::getStartTouch(const UIEvent& event) {
    for (const auto& touch : event.allTouches()) {
        if (touch->phase() == UITouchPhase::Began && touch->tapCount() == 1) return touch;
    }
    return nullptr;
}

std::shared_ptr<UITouch> UIWindowTouchBypass::getEndTouch(const UIEvent& event) {
    for (const auto& touch : event.allTouches()) {
        if (touch->phase() == UITouchPhase::Ended && touch->tapCount() == 1) return touch;
    }
    return nullptr;
}

bool UIWindowTouchBypass::isStatusBarTap(const UIEvent& event) {
    TapStart& start = tapStart();
    if (auto began = getStartTouch(event)) {
        start.point = began->locationInWindow();
        start.time = began->timestamp();
    }
    auto ended = getEndTouch(event);
    if (!ended) return false;

    // The bar's thickness, whatever the orientation.
    CGRect bar = UIApplication::sharedApplication()->statusBarFrame();
    // The smaller side is the thickness: a 320x20 bar in portrait gives 20, and a 20x480 bar in
    // landscape also gives 20.
    double limit = std::min(bar.width(), bar.height());
    CGPoint end = ended->locationInWindow();
    // Example with limit 20: a touch that began at (100, 8) at 3.0 s and ended at (120, 12) at 3.3
    // s is a tap. Ending at (150, 12) instead moves 50 points sideways, so it is not.
    bool tap = start.point.y <= limit && end.y <= limit && ended->timestamp() - start.time <= kMaxTapDuration &&
               std::fabs(start.point.x - end.x) <= kMaxSidewaysMovement;
    // A rejected end zeroes the remembered start, which startPoint and startTime then report.
    if (!tap) start = TapStart{};
    return tap;
}

CGPoint UIWindowTouchBypass::startPoint() { return tapStart().point; }

double UIWindowTouchBypass::startTime() { return tapStart().time; }

}  // namespace kestrane

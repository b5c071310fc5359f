/*
 * Implements the long press as a timer on the main run loop. touchesBegan arms the timer once
 * exactly the required number of fingers is down, and moving too far or lifting before it fires
 * fails the gesture. When the timer fires it moves Possible to Began; after that, moves report
 * Changed and lifting reports Ended. cancelTimer runs on end, reset and destruction.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UITouch.h"

namespace platform::uikit {

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { cancelTimer(); }

void UILongPressGestureRecognizer::cancelTimer() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchList&, UIEvent&) {
    if (state() != UIGestureRecognizerState::Possible) return;
    size_t down = trackedTouches().size();
    // More fingers than required fail at once, e.g. a second finger on a one-finger press.
    if (down > static_cast<size_t>(touchesRequired_)) {
        cancelTimer();
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    // Fewer fingers keep waiting, and a timer already running is not restarted by later touches.
    if (down < static_cast<size_t>(touchesRequired_) || timer_) return;
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    // The weak check skips the callback when the recognizer is already gone.
    timer_ = foundation::RunLoop::main().postAfter(foundation::Seconds(minimumPressDuration_), [this, weak] {
        auto self = weak.lock();
        if (!self) return;
        timer_ = 0;
        if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Began);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchList& touches, UIEvent&) {
    if (state() == UIGestureRecognizerState::Possible) {
        for (auto& t : touches) {
            CGPoint start = startLocation(t);
            CGPoint now = t->locationInWindow();
            // Distance is measured from each touch's start in window coordinates, e.g. a (6, 8)
            // drift is exactly 10 and still passes the default allowance.
            if (std::hypot(now.x - start.x, now.y - start.y) > allowableMovement_) {
                cancelTimer();
                setState(UIGestureRecognizerState::Failed);
                return;
            }
        }
        return;
    }
    setState(UIGestureRecognizerState::Changed);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchList&, UIEvent&) {
    cancelTimer();
    // Lifting before the timer has moved the state fails the gesture; lifting afterwards ends it.
    setState(state() == UIGestureRecognizerState::Possible ? UIGestureRecognizerState::Failed
                                                          : UIGestureRecognizerState::Ended);
}

void UILongPressGestureRecognizer::reset() { cancelTimer(); }

}  // namespace platform::uikit

/*
 * Counts taps and the fingers used in each tap, and fails on too many fingers, too much movement
 * or a late next tap. After each tap that falls short of the target, a timer is posted on the main
 * run loop. It fails the gesture unless the next touch-down cancels it, and reset and the
 * destructor cancel it too.
 */
#include "platform/uikit/UITapGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UITouch.h"

namespace platform::uikit {

UITapGestureRecognizer::~UITapGestureRecognizer() { cancelTimer(); }

void UITapGestureRecognizer::cancelTimer() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    // A timer_ of 0 means no timer is pending.
    timer_ = 0;
}

void UITapGestureRecognizer::touchesBegan(const UITouchList&, UIEvent&) {
    cancelTimer();
    // Records the most fingers down at once during this tap, so two fingers landing one after the
    // other count as 2.
    fingersThisTap_ = std::max(fingersThisTap_, trackedTouches().size());
    if (trackedTouches().size() > static_cast<size_t>(touchesRequired_))
        setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesMoved(const UITouchList& touches, UIEvent&) {
    for (auto& t : touches) {
        CGPoint start = startLocation(t);
        CGPoint now = t->locationInWindow();
        // Movement is measured in window coordinates from where each touch began.
        if (std::hypot(now.x - start.x, now.y - start.y) > kAllowableMovement) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchList& touches, UIEvent& event) {
    // The lift positions get the same movement check first.
    touchesMoved(touches, event);
    if (state() != UIGestureRecognizerState::Possible) return;
    // The tap is complete when the last finger lifts.
    if (touches.size() < trackedTouches().size()) return;
    if (fingersThisTap_ != static_cast<size_t>(touchesRequired_)) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    fingersThisTap_ = 0;
    // For a double tap, the first tap makes tapsDone_ 1 and starts the timer, and the second ends
    // the gesture.
    if (++tapsDone_ >= tapsRequired_) {
        setState(UIGestureRecognizerState::Ended);
        return;
    }
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    // The weak pointer covers a recognizer that is already gone; this is used only after the lock
    // succeeds.
    timer_ = foundation::RunLoop::main().postAfter(foundation::Seconds(kMaximumTapInterval), [this, weak] {
        auto self = weak.lock();
        if (!self) return;
        timer_ = 0;
        if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
    });
}

void UITapGestureRecognizer::reset() {
    cancelTimer();
    tapsDone_ = 0;
    fingersThisTap_ = 0;
}

}  // namespace platform::uikit

/*
 * touchesBegan fails the swipe when more fingers are down than required, and otherwise restarts
 * the clock. touchesMoved waits for exactly the required count, fails once kMaximumDuration has
 * passed, and narrows the allowed directions to those every finger agrees on. It ends the gesture
 * once the shortest finger's travel reaches kMinimumDistance. A swipe not yet recognized when
 * fingers lift fails.
 */
#include "platform/uikit/UISwipeGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"

namespace platform::uikit {

void UISwipeGestureRecognizer::touchesBegan(const UITouchList&, UIEvent& event) {
    if (trackedTouches().size() > static_cast<size_t>(touchesRequired_)) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    // The clock restarts each time a finger is added, so the duration counts from the last finger
    // down.
    startTime_ = event.timestamp();
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchList&, UIEvent& event) {
    if (trackedTouches().size() != static_cast<size_t>(touchesRequired_)) return;
    if (event.timestamp() - startTime_ > kMaximumDuration) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    // Every finger must swipe one allowed way; the shortest finger's distance counts.
    unsigned common = direction_;
    double shortest = INFINITY;
    for (auto& t : trackedTouches()) {
        CGPoint d = t->locationInWindow() - startLocation(t);
        // Travel is the larger axis distance. For example, d=(30,-8) gives 30, read as a swipe to
        // the right.
        double along = std::max(std::fabs(d.x), std::fabs(d.y));
        shortest = std::min(shortest, along);
        if (along < kDirectionThreshold) continue;  // which way is not clear yet
        // Each finger clears every direction bit except its own. If direction_ allows left and
        // right and one finger moves right while another moves left, common becomes 0.
        common &= std::fabs(d.x) > std::fabs(d.y)
                      ? (d.x > 0 ? UISwipeGestureRecognizerDirectionRight : UISwipeGestureRecognizerDirectionLeft)
                      : (d.y > 0 ? UISwipeGestureRecognizerDirectionDown : UISwipeGestureRecognizerDirectionUp);
    }
    // A gesture fails only once some finger has clearly gone a disallowed or conflicting way, and
    // ends only when every finger has travelled far enough.
    if (common == 0)
        setState(UIGestureRecognizerState::Failed);
    else if (shortest >= kMinimumDistance)
        setState(UIGestureRecognizerState::Ended);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchList&, UIEvent&) {
    if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
}

}  // namespace platform::uikit

/*
 * Turns the movement of the centre of the recognizer's tracked touches into a running translation
 * and a velocity. touchesBegan fails the gesture on too many fingers, or on a single first finger
 * whose start point is refused, and otherwise records the centre and the time. Each later move or
 * lift calls follow, which adds the centre's change since the previous event to the translation.
 * touchesMoved keeps the state Possible until there are enough fingers and the translation has
 * reached kHysteresis, then asks mayBegin; after that every move reports Changed. lastCentroid_
 * and lastTime_ carry from one event to the next.
 */
#include "platform/uikit/UIPanGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"

namespace platform::uikit {

// Averages the window locations of the counted touches. For example, touches at (0,0) and (10,20)
// give (5,10).
CGPoint UIPanGestureRecognizer::centroid(const UITouchList& touches, bool withLifted) const {
    CGPoint sum;
    size_t n = 0;
    for (auto& t : touches) {
        bool lifted = t->phase() == UITouchPhase::Ended || t->phase() == UITouchPhase::Cancelled;
        if (lifted && !withLifted) continue;
        sum = sum + t->locationInWindow();
        ++n;
    }
    // With no touch counted, such as when every finger has lifted and lifted ones are excluded,
    // the previous centre comes back, so the next delta is zero and there is no division by zero.
    if (n == 0) return lastCentroid_;
    return {sum.x / static_cast<double>(n), sum.y / static_cast<double>(n)};
}

CGPoint UIPanGestureRecognizer::translationInView(const std::shared_ptr<UIView>&) const { return translation_; }

// The view argument is ignored. Setting the translation also zeroes the velocity until the next
// move.
void UIPanGestureRecognizer::setTranslation(CGPoint translation, const std::shared_ptr<UIView>&) {
    translation_ = translation;
    velocity_ = CGPointZero;
}

CGPoint UIPanGestureRecognizer::velocityInView(const std::shared_ptr<UIView>&) const { return velocity_; }

void UIPanGestureRecognizer::touchesBegan(const UITouchList&, UIEvent& event) {
    auto& touches = trackedTouches();
    if (state() == UIGestureRecognizerState::Possible) {
        if (touches.size() > maximumTouches_ ||
            (touches.size() == 1 && !acceptsStart(touches.front()->locationInWindow()))) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
    }
    // Re-basing on every touchesBegan, including a finger joining later, lets the new finger move
    // the centre without adding to the translation.
    lastCentroid_ = centroid(touches);
    lastTime_ = event.timestamp();
}

void UIPanGestureRecognizer::follow(UIEvent& event) {
    // Lifted touches are included so that a finger's final position still adds to the translation.
    CGPoint now = centroid(trackedTouches(), true);
    CGPoint delta = now - lastCentroid_;
    double dt = event.timestamp() - lastTime_;
    // When two events share a timestamp, the previous velocity is kept. For example, a delta of
    // (6,-3) over 0.02 s gives (300,-150) points per second.
    if (dt > 0) velocity_ = {delta.x / dt, delta.y / dt};
    translation_ = translation_ + delta;
    lastCentroid_ = now;
    lastTime_ = event.timestamp();
}

void UIPanGestureRecognizer::touchesMoved(const UITouchList&, UIEvent& event) {
    follow(event);
    if (state() == UIGestureRecognizerState::Possible) {
        if (trackedTouches().size() < minimumTouches_) return;
        // The length of the whole translation is compared, not one axis. For example, (6,8) has
        // length 10, which is not below kHysteresis, so the pan may begin.
        if (std::hypot(translation_.x, translation_.y) < kHysteresis) return;
        setState(mayBegin(translation_) ? UIGestureRecognizerState::Began : UIGestureRecognizerState::Failed);
        return;
    }
    setState(UIGestureRecognizerState::Changed);
}

void UIPanGestureRecognizer::touchesEnded(const UITouchList& touches, UIEvent& event) {
    // Where the fingers lifted still counts.
    follow(event);
    // Only part of the fingers lifted, so the centre is re-based on those still down.
    if (touches.size() < trackedTouches().size()) {
        // Some fingers stay: the centre jumps, the translation does not.
        UITouchList staying;
        for (auto& t : trackedTouches())
            if (std::find(touches.begin(), touches.end(), t) == touches.end()) staying.push_back(t);
        lastCentroid_ = centroid(staying);
        return;
    }
    // A gesture that never began fails when the last finger lifts.
    setState(state() == UIGestureRecognizerState::Possible ? UIGestureRecognizerState::Failed
                                                          : UIGestureRecognizerState::Ended);
}

// lastCentroid_ and lastTime_ are left as they are; the next touchesBegan sets them again.
void UIPanGestureRecognizer::reset() {
    translation_ = CGPointZero;
    velocity_ = CGPointZero;
}

}  // namespace platform::uikit

/*
 * Implements the recogniser base. The dispatcher feeds touches through deliverTouches, which
 * records tracked touches and their start points, calls the virtual handlers unless the recogniser
 * is finished, and forgets ended touches. Subclasses move the state with setState, which asks the
 * delegate and the window's arbitration before Began or Ended, runs the actions, resets on a final
 * state and reports each change to the window. stopTracking ends or forgets a gesture when the
 * recogniser is disabled or detached.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

UIGestureRecognizer::ActionId UIGestureRecognizer::addTarget(Action action) {
    // Ids count up from 1 and are not reused, so a removed id stays unknown.
    ActionId id = nextActionId_++;
    actions_.emplace(id, std::move(action));
    return id;
}

void UIGestureRecognizer::removeTarget(ActionId id) { actions_.erase(id); }

void UIGestureRecognizer::setEnabled(bool enabled) {
    // Setting the same value does nothing, so disabling twice does not stop tracking twice.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) stopTracking();
}

void UIGestureRecognizer::detachFromView() {
    view_.reset();
    stopTracking();
}

void UIGestureRecognizer::stopTracking() {
    if (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Cancelled);
    else if (state_ == UIGestureRecognizerState::Possible && !touches_.empty())
        setState(UIGestureRecognizerState::Failed);
    else if (state_ == UIGestureRecognizerState::Possible) {
        // Nothing on the screen, but a gesture may be waiting (a second tap): forget it.
        reset();
        // reset alone tells the window nothing, so the change is reported here as setState would
        // report it.
        if (auto window = window_.lock()) window->gestureRecognizerDidChangeState(shared_from_this());
    }
    touches_.clear();
    starts_.clear();
}

CGPoint UIGestureRecognizer::locationInView(const std::shared_ptr<UIView>& view) const {
    if (touches_.empty()) {
        auto window = window_.lock();
        // With no touches left, this uses the window point of the last touch forgotten, converted
        // to the view when both the view and the window exist.
        return view && window ? window->convertPointToView(lastLocation_, view) : lastLocation_;
    }
    CGPoint sum;
    // Centroid example: touches at (0,0) and (10,20) give (5,10).
    for (auto& t : touches_) sum = sum + t->locationInView(view);
    double n = static_cast<double>(touches_.size());
    return {sum.x / n, sum.y / n};
}

CGPoint UIGestureRecognizer::locationOfTouch(size_t index, const std::shared_ptr<UIView>& view) const {
    // An out-of-range index gives CGPointZero rather than failing.
    if (index >= touches_.size()) return CGPointZero;
    return touches_[index]->locationInView(view);
}

void UIGestureRecognizer::beginTracking(const std::shared_ptr<UIWindow>& window) { window_ = window; }

bool UIGestureRecognizer::isTracking(const std::shared_ptr<UITouch>& touch) const {
    return std::find(touches_.begin(), touches_.end(), touch) != touches_.end();
}

bool UIGestureRecognizer::isFinished() const {
    return state_ == UIGestureRecognizerState::Ended || state_ == UIGestureRecognizerState::Cancelled ||
           state_ == UIGestureRecognizerState::Failed;
}

CGPoint UIGestureRecognizer::startLocation(const std::shared_ptr<UITouch>& touch) const {
    for (auto& [weak, point] : starts_)
        if (weak.lock() == touch) return point;
    // An untracked touch falls back to its current window location, and a null one to CGPointZero.
    return touch ? touch->locationInWindow() : CGPointZero;
}

void UIGestureRecognizer::deliverTouches(UITouchPhase phase, const UITouchList& touches, UIEvent& event) {
    if (!enabled_ || touches.empty()) return;
    if (phase == UITouchPhase::Began) {
        for (auto& t : touches) {
            // A touch delivered Began twice is tracked once.
            if (isTracking(t)) continue;
            touches_.push_back(t);
            starts_.emplace_back(t, t->locationInWindow());
        }
    }
    // A finished recogniser ignores the rest of its sequence.
    if (!isFinished()) {
        switch (phase) {
            case UITouchPhase::Began: touchesBegan(touches, event); break;
            case UITouchPhase::Moved:
            case UITouchPhase::Stationary: touchesMoved(touches, event); break;
            case UITouchPhase::Ended: touchesEnded(touches, event); break;
            case UITouchPhase::Cancelled: touchesCancelled(touches, event); break;
        }
    }
    // Touches are forgotten after the handler runs, so touchesEnded still sees them in
    // trackedTouches and numberOfTouches.
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) forgetTouches(touches);
}

void UIGestureRecognizer::forgetTouches(const UITouchList& touches) {
    for (auto& t : touches) {
        if (!isTracking(t)) continue;
        // lastLocation_ keeps the window point of the last touch forgotten, for locationInView
        // after every finger has lifted.
        lastLocation_ = t->locationInWindow();
        touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
        starts_.erase(std::remove_if(starts_.begin(), starts_.end(),
                                     [&](auto& entry) { return entry.first.lock() == t; }),
                      starts_.end());
    }
}

void UIGestureRecognizer::touchesBegan(const UITouchList&, UIEvent&) {}
void UIGestureRecognizer::touchesMoved(const UITouchList&, UIEvent&) {}
void UIGestureRecognizer::touchesEnded(const UITouchList&, UIEvent&) {}

void UIGestureRecognizer::touchesCancelled(const UITouchList&, UIEvent&) {
    if (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Cancelled);
    else if (state_ == UIGestureRecognizerState::Possible)
        setState(UIGestureRecognizerState::Failed);
}

void UIGestureRecognizer::failByArbitration() {
    if (state_ != UIGestureRecognizerState::Possible) return;
    // Sets Failed directly, without setState. No delegate question, actions or window report
    // follow.
    state_ = UIGestureRecognizerState::Failed;
    reset();
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    using S = UIGestureRecognizerState;
    // A finished recogniser accepts only Possible; other requests are ignored until it is back in
    // Possible.
    if (isFinished() && state != S::Possible) return;
    // Keeps the recogniser alive across the delegate, action and window calls, which may drop its
    // last other owner.
    auto keep = shared_from_this();
    auto window = window_.lock();
    // Only the step out of Possible to Began or Ended is checked; a refusal by the delegate or by
    // the arbitration turns it into Failed.
    if (state_ == S::Possible && (state == S::Began || state == S::Ended)) {
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) state = S::Failed;
        else if (window && !window->gestureRecognizerWantsToWin(keep)) state = S::Failed;
    }
    state_ = state;
    if (state_ != S::Failed && state_ != S::Possible) runActions();
    // reset clears subclass state right after a final state, but state_ stays final until
    // resetIfFinished.
    if (isFinished()) reset();
    if (window) window->gestureRecognizerDidChangeState(keep);
}

void UIGestureRecognizer::runActions() {
    // An action may add or remove targets.
    auto actions = actions_;
    for (auto& [id, action] : actions)
        if (actions_.count(id)) action(*this);
}

void UIGestureRecognizer::resetIfFinished() {
    // A finished recogniser with touches still down stays finished, so it ignores the rest of its
    // sequence.
    if (isFinished() && touches_.empty()) state_ = UIGestureRecognizerState::Possible;
}

}  // namespace platform::uikit

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

namespace platform::uikit {

class UIEvent;
class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UIGestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,  // also "recognised" for discrete gestures
    Cancelled = 4,
    Failed = 5,
};

inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

// What a recogniser asks its delegate; every answer defaults to the platform's.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) {
        return false;
    }
};

// A gesture recogniser attached to a view. It sees the touches that begin in
// its view (or below) before the view does, and moves through its state
// machine: discrete gestures go Possible -> Ended (recognised) or Failed,
// continuous ones Possible -> Began -> Changed... -> Ended or Cancelled.
// Actions run at Began, Changed, Ended and Cancelled. When one recogniser
// begins or is recognised, every other recogniser of the same touches that is
// still possible fails (unless a delegate allows both), so one recogniser wins
// a sequence; a winner that cancels touches in view cancels the view's touches.
// After a final state the recogniser goes back to Possible once its touches
// are gone (`reset`).
class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    using ActionId = uint64_t;

    UIGestureRecognizer() = default;
    virtual ~UIGestureRecognizer() = default;
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // Target and action. The toolkit keeps the closure; a closure that calls an
    // object should hold it weakly, as the platform holds targets.
    ActionId addTarget(Action action);
    void removeTarget(ActionId id);
    void removeAllTargets() { actions_.clear(); }

    UIGestureRecognizerState state() const { return state_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }

    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress and ignores its touches.
    void setEnabled(bool enabled);

    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UIGestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool value) { cancelsTouchesInView_ = value; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool value) { delaysTouchesBegan_ = value; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool value) { delaysTouchesEnded_ = value; }

    // The touches being tracked and their centroid.
    size_t numberOfTouches() const { return touches_.size(); }
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
    CGPoint locationOfTouch(size_t index, const std::shared_ptr<UIView>& view) const;

    virtual std::string className() const { return "UIGestureRecognizer"; }

    // --- called by the window's event dispatch ---
    void attachToView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void detachFromView();
    // Takes part in the touch sequences of `window`; the recogniser reports its
    // state changes there (also those made later by a timer).
    void beginTracking(const std::shared_ptr<UIWindow>& window);
    void deliverTouches(UITouchPhase phase, const UITouchList& touches, UIEvent& event);
    // Forced end by the arbitration (another recogniser won).
    void failByArbitration();
    // Back to Possible when a final state was reached and no touch is left.
    void resetIfFinished();
    bool isTracking(const std::shared_ptr<UITouch>& touch) const;
    bool isFinished() const;

protected:
    virtual void touchesBegan(const UITouchList& touches, UIEvent& event);
    virtual void touchesMoved(const UITouchList& touches, UIEvent& event);
    virtual void touchesEnded(const UITouchList& touches, UIEvent& event);
    virtual void touchesCancelled(const UITouchList& touches, UIEvent& event);
    // Clears the subclass's per-gesture state.
    virtual void reset() {}

    // Moves the state machine; subclasses call it from the touch handlers and timers.
    void setState(UIGestureRecognizerState state);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }
    // Every touch currently tracked, in the order they began.
    const UITouchList& trackedTouches() const { return touches_; }
    // Where each tracked touch began (window coordinates).
    CGPoint startLocation(const std::shared_ptr<UITouch>& touch) const;

private:
    void runActions();
    // Ends the gesture in progress (cancelled) or a possible one (failed) and drops the touches.
    void stopTracking();
    void forgetTouches(const UITouchList& touches);

    std::map<ActionId, Action> actions_;
    ActionId nextActionId_ = 1;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    UITouchList touches_;
    std::vector<std::pair<std::weak_ptr<UITouch>, CGPoint>> starts_;
    CGPoint lastLocation_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    bool continuous_ = false;
};

}  // namespace platform::uikit

#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIResponder.h"

namespace platform::uikit {

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UIEventType { Touches = 0, Motion = 1 };

// Which half of a motion an event carries (motionBegan, motionEnded, motionCancelled).
enum class UIMotionPhase { Began, Ended, Cancelled };

// One delivery of touches or of a motion. A touch event holds every touch of
// the sequence that is still on the screen (fingers that did not change are
// stationary), in the order they went down.
class UIEvent {
public:
    UIEvent(UIEventType type, UIEventSubtype subtype, double timestamp)
        : type_(type), subtype_(subtype), timestamp_(timestamp) {}

    static std::shared_ptr<UIEvent> touchEvent(UITouchList touches, double timestamp);
    static std::shared_ptr<UIEvent> motionEvent(UIEventSubtype subtype, UIMotionPhase phase, double timestamp);

    // The main run loop's clock in seconds: the timestamp of events and touches made now.
    static double currentTimestamp();

    UIEventType type() const { return type_; }
    UIEventSubtype subtype() const { return subtype_; }
    double timestamp() const { return timestamp_; }
    UIMotionPhase motionPhase() const { return motionPhase_; }

    const UITouchList& allTouches() const { return touches_; }
    UITouchList touchesForWindow(const std::shared_ptr<UIWindow>& window) const;
    UITouchList touchesForView(const std::shared_ptr<UIView>& view) const;
    UITouchList touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) const;

private:
    UIEventType type_;
    UIEventSubtype subtype_;
    double timestamp_;
    UIMotionPhase motionPhase_ = UIMotionPhase::Ended;
    UITouchList touches_;
};

}  // namespace platform::uikit

#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UITouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger on the screen, from the moment it goes down until it lifts or is
// cancelled. The same object is reported in every event of its sequence, with
// its phase, location and timestamp brought up to date. Locations are kept in
// window coordinates; the view is the one hit when the touch began.
class UITouch {
public:
    UITouchPhase phase() const { return phase_; }
    // Taps in quick succession at about the same place count up (1 for a single tap).
    int tapCount() const { return tapCount_; }
    // Seconds on the main run loop's clock when the touch last changed.
    double timestamp() const { return timestamp_; }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    std::shared_ptr<UIView> view() const { return view_.lock(); }

    // The location in `view`'s coordinates; a null view means the window's.
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const;
    CGPoint locationInWindow() const { return location_; }

    // The recognisers this touch is delivered to (fixed when it began).
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

    // --- set by whoever produces touches (the window, the test hooks) ---
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void setTapCount(int count) { tapCount_ = count; }
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    // Moves the touch; the old location becomes the previous one.
    void moveTo(CGPoint windowLocation);
    void setLocationInWindow(CGPoint windowLocation) { location_ = previous_ = windowLocation; }
    void setGestureRecognizers(const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers);

private:
    CGPoint convert(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const;

    UITouchPhase phase_ = UITouchPhase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
    CGPoint location_;
    CGPoint previous_;
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIView> view_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers_;
};

}  // namespace platform::uikit

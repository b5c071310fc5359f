#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIResponder.h"

namespace platform::uikit {

class UIEvent;
class UIWindow;

// Plays touches into a window as fingers on the screen would, through the
// application's event delivery (`UIApplication::sendEvent`). Each call makes
// one event that holds every finger still down; timestamps come from the main
// run loop's clock, so a test advances the clock between calls to time them.
// Points are window coordinates.
class TouchSequence {
public:
    explicit TouchSequence(std::shared_ptr<UIWindow> window);

    // Fingers go down at `points`. The tap count is the window's count (taps in
    // quick succession at about the same place count up) unless given.
    TouchSequence& begin(const std::vector<CGPoint>& points, std::optional<int> tapCount = {});
    TouchSequence& begin(CGPoint point, std::optional<int> tapCount = {}) {
        return begin(std::vector<CGPoint>{point}, tapCount);
    }
    // The fingers move to `points`, in the order they went down; fingers
    // without a point stay where they are (stationary).
    TouchSequence& move(const std::vector<CGPoint>& points);
    TouchSequence& move(CGPoint point) { return move(std::vector<CGPoint>{point}); }
    // Every finger lifts, where it is or at `points` (in order).
    TouchSequence& end(const std::vector<CGPoint>& points = {});
    TouchSequence& end(CGPoint point) { return end(std::vector<CGPoint>{point}); }
    // Only the finger at `index` lifts; the others stay down (stationary).
    TouchSequence& endTouch(size_t index);
    // The system takes every finger away (an incoming call, say).
    TouchSequence& cancel();

    // The fingers still down, in the order they went down.
    const UITouchList& touches() const { return down_; }
    // The last event sent.
    std::shared_ptr<UIEvent> lastEvent() const { return last_; }

    // A whole tap: down and up at `point` at the current time.
    static void tap(const std::shared_ptr<UIWindow>& window, CGPoint point, std::optional<int> tapCount = {});

private:
    void send(const UITouchList& touches);

    std::shared_ptr<UIWindow> window_;
    UITouchList down_;
    std::shared_ptr<UIEvent> last_;
};

}  // namespace platform::uikit

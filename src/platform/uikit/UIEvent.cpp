/*
 * Builds touch and motion events through two factories that set the fields the plain constructor
 * leaves at their defaults, and filters an event's touches by window, view or gesture recogniser.
 */
#include "platform/uikit/UIEvent.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

std::shared_ptr<UIEvent> UIEvent::touchEvent(UITouchList touches, double timestamp) {
    auto event = std::make_shared<UIEvent>(UIEventType::Touches, UIEventSubtype::None, timestamp);
    event->touches_ = std::move(touches);
    return event;
}

std::shared_ptr<UIEvent> UIEvent::motionEvent(UIEventSubtype subtype, UIMotionPhase phase, double timestamp) {
    auto event = std::make_shared<UIEvent>(UIEventType::Motion, subtype, timestamp);
    event->motionPhase_ = phase;
    return event;
}

double UIEvent::currentTimestamp() {
    return std::chrono::duration<double>(foundation::RunLoop::main().now()).count();
}

// Each filter keeps the order of touches_ and compares shared pointers, so only the very object
// passed in matches; with no match the list comes back empty.
UITouchList UIEvent::touchesForWindow(const std::shared_ptr<UIWindow>& window) const {
    UITouchList out;
    for (auto& t : touches_)
        if (t->window() == window) out.push_back(t);
    return out;
}

UITouchList UIEvent::touchesForView(const std::shared_ptr<UIView>& view) const {
    UITouchList out;
    for (auto& t : touches_)
        if (t->view() == view) out.push_back(t);
    return out;
}

UITouchList UIEvent::touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) const {
    UITouchList out;
    for (auto& t : touches_) {
        // The recogniser list is copied from the touch and searched by pointer; a touch is added
        // at most once.
        auto list = t->gestureRecognizers();
        if (std::find(list.begin(), list.end(), recognizer) != list.end()) out.push_back(t);
    }
    return out;
}

}  // namespace platform::uikit

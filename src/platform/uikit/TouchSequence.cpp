/*
 * Builds synthetic touch events for one window and delivers them through the shared application.
 * The touches that are down live in down_. begin adds touches to it; move, end, endTouch and
 * cancel update their phases and timestamps. Each call then sends a single event that lists every
 * touch involved, and it also keeps that event in last_. The calls return the sequence so they can
 * be chained, as tap does.
 */
#include "platform/uikit/TouchSequence.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

TouchSequence::TouchSequence(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}

void TouchSequence::send(const UITouchList& touches) {
    last_ = UIEvent::touchEvent(touches, UIEvent::currentTimestamp());
    UIApplication::sharedApplication()->sendEvent(last_);
}

TouchSequence& TouchSequence::begin(const std::vector<CGPoint>& points, std::optional<int> tapCount) {
    double now = UIEvent::currentTimestamp();
    // Touches that are already down are listed again as Stationary, so only the new ones show as
    // Began.
    for (auto& t : down_) t->setPhase(UITouchPhase::Stationary);
    for (auto& point : points) {
        auto touch = std::make_shared<UITouch>();
        touch->setLocationInWindow(point);
        touch->setTimestamp(now);
        touch->setWindow(window_);
        // The tap count is the given one if set; otherwise the window's count for this point and
        // time; otherwise 1 when there is no window.
        touch->setTapCount(tapCount ? *tapCount : window_ ? window_->tapCountForTouchAt(point, now) : 1);
        touch->setPhase(UITouchPhase::Began);
        down_.push_back(touch);
    }
    send(down_);
    return *this;
}

TouchSequence& TouchSequence::move(const std::vector<CGPoint>& points) {
    double now = UIEvent::currentTimestamp();
    for (size_t i = 0; i < down_.size(); ++i) {
        auto& t = down_[i];
        // Touch i follows points[i]. A touch without a point, or whose point is unchanged, is
        // Stationary: with two touches and one new point, the second stays Stationary.
        if (i < points.size() && points[i] != t->locationInWindow()) {
            t->moveTo(points[i]);
            t->setPhase(UITouchPhase::Moved);
            t->setTimestamp(now);
        } else {
            t->setPhase(UITouchPhase::Stationary);
        }
    }
    send(down_);
    return *this;
}

TouchSequence& TouchSequence::end(const std::vector<CGPoint>& points) {
    double now = UIEvent::currentTimestamp();
    for (size_t i = 0; i < down_.size(); ++i) {
        auto& t = down_[i];
        // If there are fewer points than touches, the remaining touches end where they are.
        if (i < points.size()) t->moveTo(points[i]);
        t->setPhase(UITouchPhase::Ended);
        t->setTimestamp(now);
    }
    auto ending = std::move(down_);
    // A moved-from vector has no guaranteed contents, so clear makes down_ empty before the event
    // goes out.
    down_.clear();
    send(ending);
    return *this;
}

TouchSequence& TouchSequence::endTouch(size_t index) {
    if (index >= down_.size()) return *this;
    double now = UIEvent::currentTimestamp();
    for (auto& t : down_) t->setPhase(UITouchPhase::Stationary);
    down_[index]->setPhase(UITouchPhase::Ended);
    down_[index]->setTimestamp(now);
    // The copy is taken before the erase so the event still lists the ended touch. Ending index 1
    // of 3 sends all three touches and leaves two in down_.
    auto all = down_;
    down_.erase(down_.begin() + static_cast<std::ptrdiff_t>(index));
    send(all);
    return *this;
}

TouchSequence& TouchSequence::cancel() {
    double now = UIEvent::currentTimestamp();
    for (auto& t : down_) {
        t->setPhase(UITouchPhase::Cancelled);
        t->setTimestamp(now);
    }
    auto ending = std::move(down_);
    down_.clear();
    send(ending);
    return *this;
}

void TouchSequence::tap(const std::shared_ptr<UIWindow>& window, CGPoint point, std::optional<int> tapCount) {
    // A temporary sequence sends a Began event and then an Ended event for one touch, both before
    // tap returns.
    TouchSequence(window).begin(point, tapCount).end();
}

}  // namespace platform::uikit

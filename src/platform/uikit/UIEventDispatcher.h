#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

namespace platform::uikit {

class UIGestureRecognizer;
class UIWindow;

// The window's touch delivery: hit testing, gesture recognisers first, then
// the views, with the arbitration between recognisers and the touches they
// delay or cancel. One dispatcher per window; it lives as long as the window.
class UIEventDispatcher {
public:
    explicit UIEventDispatcher(UIWindow& window) : window_(window) {}

    void dispatchTouches(const std::shared_ptr<UIEvent>& event);

    // A recogniser wants to begin or be recognised: answers false when another
    // recogniser of the same touches is already in progress; else fails the
    // other possible ones and takes the touches from the views when it cancels them.
    bool recognizerWantsToWin(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    // A recogniser changed state: deliver what it no longer delays; tidy up.
    void recognizerChangedState();

    // Tap counting: the count a touch beginning now at `location` gets.
    int tapCountFor(CGPoint location, double timestamp) const;

private:
    struct Entry {
        std::shared_ptr<UITouch> touch;
        std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
        std::deque<std::pair<UITouchPhase, std::shared_ptr<UIEvent>>> held;
        bool viewBegan = false;
        bool viewFinished = false;
        bool viewCancelled = false;
        bool done = false;
    };

    Entry* entryFor(const std::shared_ptr<UITouch>& touch);
    void startEntry(const std::shared_ptr<UITouch>& touch);
    bool delays(const Entry& entry, UITouchPhase phase) const;
    void deliverToView(Entry& entry, UITouchPhase phase, const std::shared_ptr<UIEvent>& event);
    void flushHeld();
    void tidyUp();

    UIWindow& window_;
    std::vector<Entry> entries_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> participants_;
    std::shared_ptr<UIEvent> lastEvent_;
    // The last tap that ended, for counting taps.
    CGPoint lastTapLocation_;
    double lastTapTime_ = -1;
    int lastTapCount_ = 0;
    int depth_ = 0;
};

}  // namespace platform::uikit

/*
 * Routes one window's touch events. Each new touch is hit-tested and gets an entry listing the
 * enabled recognisers of the hit view and its ancestors. Recognisers receive the touches first,
 * grouped by recogniser and phase; then views receive the touches that are not held, delayed or
 * cancelled. recognizerWantsToWin and recognizerChangedState can run in the middle of a dispatch,
 * where they fail rivals, cancel view touches or release held phases. The depth counter keeps
 * tidyUp from erasing entries until the outermost call returns.
 */
#include "platform/uikit/UIEventDispatcher.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

namespace {
// A tap that begins this soon after the last one ended, and this close to it, counts up.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 45;

bool contains(const std::vector<std::shared_ptr<UIGestureRecognizer>>& list,
              const std::shared_ptr<UIGestureRecognizer>& r) {
    return std::find(list.begin(), list.end(), r) != list.end();
}

// True when either recogniser's delegate allows the pair. Each delegate is asked with its own
// recogniser first, and a missing delegate counts as no.
bool allowsBoth(UIGestureRecognizer& a, UIGestureRecognizer& b) {
    auto da = a.delegate();
    auto db = b.delegate();
    return (da && da->gestureRecognizerShouldRecognizeSimultaneously(a, b)) ||
           (db && db->gestureRecognizerShouldRecognizeSimultaneously(b, a));
}

bool inProgress(const UIGestureRecognizer& r) {
    return r.state() == UIGestureRecognizerState::Began || r.state() == UIGestureRecognizerState::Changed;
}

// Keeps the dispatcher from tidying its lists while a caller further up still walks them.
struct Depth {
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    int& depth;
};
}  // namespace

int UIEventDispatcher::tapCountFor(CGPoint location, double timestamp) const {
    // Example: the last tap ended at t=1.00. A touch at t=1.30 within 45 points gets
    // lastTapCount_+1, say 2. One at t=1.40, or 50 points away, restarts at 1. The 1e-9 slack lets
    // a gap of exactly 0.35 still count up despite rounding.
    if (lastTapTime_ < 0 || timestamp - lastTapTime_ > kMultiTapInterval + 1e-9) return 1;
    double distance = std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y);
    return distance <= kMultiTapDistance ? lastTapCount_ + 1 : 1;
}

// Linear search by pointer. Returns null for a touch that never began here or whose entry was
// already tidied away.
UIEventDispatcher::Entry* UIEventDispatcher::entryFor(const std::shared_ptr<UITouch>& touch) {
    for (auto& e : entries_)
        if (e.touch == touch) return &e;
    return nullptr;
}

void UIEventDispatcher::startEntry(const std::shared_ptr<UITouch>& touch) {
    // The dispatcher holds the window by reference. shared_from_this gives the shared pointer that
    // touches and recognisers store, so the window must already be owned by a shared_ptr.
    auto window = std::static_pointer_cast<UIWindow>(window_.shared_from_this());
    touch->setWindow(window);
    auto view = window_.hitTest(touch->locationInWindow());
    touch->setView(view);
    Entry entry;
    entry.touch = touch;
    // Recognisers of the hit view first, then those of its ancestors.
    for (auto v = view; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            // A recogniser already listed is skipped, so it appears once per entry. Disabled
            // recognisers and those whose delegate refuses this touch are left out.
            if (!r->isEnabled() || contains(entry.recognizers, r)) continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
            entry.recognizers.push_back(r);
        }
    }
    touch->setGestureRecognizers(entry.recognizers);
    for (auto& r : entry.recognizers) {
        r->beginTracking(window);
        // participants_ collects each recogniser taking part in a live entry, so tidyUp can reset
        // it once no entry refers to it.
        if (!contains(participants_, r)) participants_.push_back(r);
    }
    entries_.push_back(std::move(entry));
}

void UIEventDispatcher::dispatchTouches(const std::shared_ptr<UIEvent>& event) {
    Depth depth(depth_);
    lastEvent_ = event;
    // Only Began touches without an entry start one. A touch that moves or ends with no entry gets
    // no delivery below.
    for (auto& t : event->allTouches())
        if (t->phase() == UITouchPhase::Began && !entryFor(t)) startEntry(t);

    // Recognisers see the touches first, grouped by recogniser and phase.
    const UITouchPhase phases[] = {UITouchPhase::Began, UITouchPhase::Moved, UITouchPhase::Ended,
                                   UITouchPhase::Cancelled};
    // Recognisers are gathered in the order of the event's touches, then in each entry's order,
    // with the hit view's recognisers first.
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    for (auto& t : event->allTouches())
        if (auto e = entryFor(t))
            for (auto& r : e->recognizers)
                if (!contains(recognizers, r)) recognizers.push_back(r);
    for (auto& r : recognizers) {
        for (auto phase : phases) {
            UITouchList touches;
            for (auto& t : event->allTouches()) {
                auto e = entryFor(t);
                if (t->phase() != phase || !e || !contains(e->recognizers, r)) continue;
                touches.push_back(t);
            }
            // Called for every phase, even with an empty list, which deliverTouches ignores.
            // Stationary touches are in none of the listed phases, so neither recognisers nor
            // views receive them.
            r->deliverTouches(phase, touches, *event);
        }
    }

    // Then the views, each touch to the view it began in, unless a recogniser
    // holds it back or took it.
    for (auto phase : phases) {
        std::vector<std::pair<std::shared_ptr<UIView>, UITouchList>> byView;
        for (auto& t : event->allTouches()) {
            auto e = entryFor(t);
            if (!e || t->phase() != phase) continue;
            // done is set before the view checks. A touch that ended but whose view delivery was
            // cancelled or held still counts as ended, and tidyUp drops it once nothing is held.
            if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) e->done = true;
            if (e->viewCancelled || e->viewFinished) continue;
            // Once one phase is held, later phases queue behind it too, so the view sees them in
            // order when flushHeld releases them.
            if (!e->held.empty() || delays(*e, phase)) {
                e->held.emplace_back(phase, event);
                continue;
            }
            if (phase == UITouchPhase::Began) e->viewBegan = true;
            if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) e->viewFinished = true;
            auto view = t->view();
            // A touch that hit no view is marked as delivered but goes nowhere.
            if (!view) continue;
            // byView keeps views in first-touch order, so a view with two touches in one phase
            // gets a single call with both.
            auto it = std::find_if(byView.begin(), byView.end(), [&](auto& p) { return p.first == view; });
            if (it == byView.end()) byView.emplace_back(view, UITouchList{t});
            else it->second.push_back(t);
        }
        for (auto& [view, touches] : byView) {
            switch (phase) {
                case UITouchPhase::Began: view->touchesBegan(touches, *event); break;
                case UITouchPhase::Moved: view->touchesMoved(touches, *event); break;
                case UITouchPhase::Ended: view->touchesEnded(touches, *event); break;
                default: view->touchesCancelled(touches, *event); break;
            }
        }
    }

    // The last Ended touch in the event's order sets the tap memory for tapCountFor.
    for (auto& t : event->allTouches()) {
        if (t->phase() != UITouchPhase::Ended) continue;
        lastTapLocation_ = t->locationInWindow();
        lastTapTime_ = t->timestamp();
        lastTapCount_ = t->tapCount();
    }
    tidyUp();
}

bool UIEventDispatcher::delays(const Entry& entry, UITouchPhase phase) const {
    bool ending = phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled;
    for (auto& r : entry.recognizers) {
        // Only a recogniser that is still Possible, enabled and attached to a view can delay. Once
        // it begins, is recognised or fails, its delay lifts.
        if (r->state() != UIGestureRecognizerState::Possible || !r->isEnabled() || !r->view()) continue;
        // delaysTouchesBegan delays Began; delaysTouchesEnded, on by default, delays Ended and
        // Cancelled. Moved is never delayed by itself, but it queues behind held phases.
        if (phase == UITouchPhase::Began ? r->delaysTouchesBegan() : ending && r->delaysTouchesEnded())
            return true;
    }
    return false;
}

// Same bookkeeping and calls as the grouped delivery in dispatchTouches, but one touch at a time,
// with the event the phase was held from.
void UIEventDispatcher::deliverToView(Entry& entry, UITouchPhase phase, const std::shared_ptr<UIEvent>& event) {
    auto view = entry.touch->view();
    if (phase == UITouchPhase::Began) entry.viewBegan = true;
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) entry.viewFinished = true;
    if (!view) return;
    UITouchList touches{entry.touch};
    switch (phase) {
        case UITouchPhase::Began: view->touchesBegan(touches, *event); break;
        case UITouchPhase::Moved: view->touchesMoved(touches, *event); break;
        case UITouchPhase::Ended: view->touchesEnded(touches, *event); break;
        default: view->touchesCancelled(touches, *event); break;
    }
}

bool UIEventDispatcher::recognizerWantsToWin(const std::shared_ptr<UIGestureRecognizer>& winner) {
    Depth depth(depth_);
    // This first pass only checks. It refuses when a rival sharing any touch is Began or Changed
    // and no delegate allows both, before anything changes.
    for (auto& e : entries_) {
        if (!contains(e.recognizers, winner)) continue;
        for (auto& other : e.recognizers)
            if (other != winner && inProgress(*other) && !allowsBoth(*winner, *other)) return false;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!contains(entries_[i].recognizers, winner)) continue;
        auto others = entries_[i].recognizers;
        for (auto& other : others)
            if (other != winner && !allowsBoth(*winner, *other)) other->failByArbitration();
    }
    // A winner that cancels touches in view drops the held phases of every entry it shares. If the
    // view saw Began but no end, it gets touchesCancelled with the last dispatched event. A view
    // whose Began was still held gets nothing.
    if (!winner->cancelsTouchesInView()) return true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!contains(e.recognizers, winner) || e.viewCancelled) continue;
        e.viewCancelled = true;
        e.held.clear();
        if (e.viewBegan && !e.viewFinished) {
            e.viewFinished = true;
            if (auto view = e.touch->view()) view->touchesCancelled({e.touch}, *lastEvent_);
        }
    }
    return true;
}

void UIEventDispatcher::recognizerChangedState() {
    Depth depth(depth_);
    // Released phases go out first, then tidyUp runs; a nested call leaves the erasing to the
    // outermost one.
    flushHeld();
    tidyUp();
}

void UIEventDispatcher::flushHeld() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Each entry's queue is released in order until a phase is still delayed. A cancelled
        // entry stops at once; its queue was cleared when it was cancelled.
        while (!entries_[i].held.empty() && !entries_[i].viewCancelled) {
            auto [phase, event] = entries_[i].held.front();
            if (delays(entries_[i], phase)) break;
            entries_[i].held.pop_front();
            deliverToView(entries_[i], phase, event);
        }
    }
}

void UIEventDispatcher::tidyUp() {
    // Example: dispatchTouches raises depth_ to 1, and a nested recognizerChangedState raises it
    // to 2. That inner call skips, and the outer call tidies once delivery is over.
    if (depth_ > 1) return;
    // An entry stays until its touch has ended or been cancelled and every held phase has been
    // delivered.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.done && e.held.empty(); }),
                   entries_.end());
    auto referenced = [&](const std::shared_ptr<UIGestureRecognizer>& r) {
        for (auto& e : entries_)
            if (contains(e.recognizers, r)) return true;
        return false;
    };
    std::vector<std::shared_ptr<UIGestureRecognizer>> keep;
    for (auto& r : participants_) {
        if (referenced(r)) {
            keep.push_back(r);
            continue;
        }
        // Recognisers no longer in any entry leave participants_; a finished one with no touches
        // goes back to Possible here.
        r->resetIfFinished();
    }
    participants_ = std::move(keep);
}

}  // namespace platform::uikit

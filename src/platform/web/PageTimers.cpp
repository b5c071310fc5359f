/*
 * Keeps a document's timers in two maps: timers_ by id holds each callback, arguments, interval
 * and nesting level, and queue_ orders runs by (due time, order number). add() and clear() update
 * both and then call arm(), which keeps one run-loop timer posted for the earliest key. runNext()
 * runs at most one callback per firing, requeues intervals before the callback, and rearms. The
 * posted task holds only a weak pointer, so a PageTimers destroyed before it fires is never
 * touched.
 */
#include "platform/web/PageTimers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::web {

using foundation::Log;
using foundation::RunLoop;
using foundation::TimePoint;

namespace {

TimePoint duration(double seconds) {
    return std::chrono::duration_cast<TimePoint>(foundation::Seconds(seconds));
}

}  // namespace

std::shared_ptr<PageTimers> PageTimers::create(Fire fire, Name name) {
    return std::make_shared<PageTimers>(std::move(fire), std::move(name));
}

PageTimers::~PageTimers() { RunLoop::cancelInMain(armed_); }

int64_t PageTimers::add(const js::JSValue& callback, double delayMilliseconds, const js::JSValue& arguments,
                        bool repeats) {
    if (closed_) return 0;
    if (timers_.size() >= kMaxPending) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            Log::warning(foundation::str("The page ", name_ ? name_() : std::string("(unnamed)"), " has ",
                                         kMaxPending, " timers waiting; it gets no more until some have run"));
        }
        return 0;
    }
    // Example: 10 ms becomes 0.01 s; NaN, infinity, 0 and -5 all become 0 s, so the timer is due
    // at once.
    double seconds = std::isfinite(delayMilliseconds) && delayMilliseconds > 0 ? delayMilliseconds / 1000 : 0;
    // Browsers' clamp: deeply nested timers cannot spin the loop.
    if (nesting_ > kClampedNesting) seconds = std::max(seconds, kShortestNestedDelay);
    // Beyond about 31 years every wait is the same.
    seconds = std::min(seconds, 1.0e9);
    int64_t id = nextId_++;
    Timer& timer = timers_[id];
    timer.callback = callback;
    timer.arguments = arguments;
    // An interval's period is floored at 4 ms: setInterval(f, 0) repeats every 0.004 s, though its
    // first run is still due at once.
    if (repeats) timer.interval = duration(std::max(seconds, kShortestInterval));
    // A timer runs one level deeper than the code that set it. One set from a level-5 callback
    // runs at level 6, and timers it sets are clamped.
    timer.nesting = nesting_ + 1;
    schedule(id, timer, RunLoop::main().now() + duration(seconds));
    arm();
    return id;
}

void PageTimers::clear(int64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    queue_.erase(Key{it->second.due, it->second.order});
    timers_.erase(it);
    arm();
}

void PageTimers::close() {
    closed_ = true;
    queue_.clear();
    // The callbacks' values go after the bookkeeping is consistent.
    auto timers = std::move(timers_);
    timers_.clear();
    RunLoop::cancelInMain(armed_);
    armed_ = 0;
}

void PageTimers::schedule(int64_t id, Timer& timer, TimePoint due) {
    timer.due = due;
    // A fresh order number on every schedule, interval repeats included, keeps each queue key
    // unique, so timers due at the same instant do not collide and run in the order they were
    // scheduled.
    timer.order = nextOrder_++;
    queue_.emplace(Key{timer.due, timer.order}, id);
}

void PageTimers::arm() {
    if (queue_.empty()) {
        RunLoop::cancelInMain(armed_);
        armed_ = 0;
        return;
    }
    auto& loop = RunLoop::main();
    // A page behind its timers waits behind what else is due now.
    TimePoint at = std::max(queue_.begin()->first.first, loop.now());
    if (armed_ && at == armedAt_) return;
    RunLoop::cancelInMain(armed_);
    armedAt_ = at;
    std::weak_ptr<PageTimers> weak = weak_from_this();
    armed_ = loop.postAt(at, [weak] {
        if (auto self = weak.lock()) self->runNext();
    });
}

void PageTimers::runNext() {
    armed_ = 0;
    if (closed_ || queue_.empty()) return;
    // Keeps this object alive through the callback, which may drop the document's last reference.
    auto keep = shared_from_this();
    TimePoint now = RunLoop::main().now();
    auto first = queue_.begin();
    if (first->first.first > now) {
        arm();
        return;
    }
    int64_t id = first->second;
    queue_.erase(first);
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        arm();
        return;
    }
    // Copies: the callback may clear its own timer or close the document.
    js::JSValue callback = it->second.callback;
    js::JSValue arguments = it->second.arguments;
    int nesting = it->second.nesting;
    // The repeat is queued and the loop rearmed before the callback runs, so a clear() or close()
    // from inside the callback finds the repeat and cancels it.
    if (it->second.interval.count() > 0) {
        // Each repeat runs one level deeper, as a timer set by its own callback would.
        it->second.nesting = nesting + 1;
        schedule(id, it->second, now + it->second.interval);
    } else {
        timers_.erase(it);
    }
    arm();
    int outer = nesting_;
    nesting_ = nesting;
    fire_(callback, arguments);
    nesting_ = outer;
}

}  // namespace platform::web

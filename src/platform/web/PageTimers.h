#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/js/JSValue.h"

namespace platform::web {

// The timers of one document (`setTimeout`, `setInterval`) on the main run
// loop's clock, as browsers run them:
// - a timer set from inside a timer callback nested more than five deep waits
//   at least 4 ms (the nesting counts the callbacks that set each other, an
//   interval's repeats included); intervals repeat at most every 4 ms;
// - at most `kMaxPending` wait at once: a further one is not made (its id is 0),
//   and the first refusal is logged with the page's name;
// - the document holds one run-loop timer, at its earliest due time, and runs
//   one callback per turn of the loop: work posted to the loop (the native
//   API's messages) runs between two callbacks, and a document whose callbacks
//   have fallen behind queues its next one behind every other timer already
//   due, so a flood of timers delays another page by one callback, not by the
//   flood.
// Main thread only.
class PageTimers : public std::enable_shared_from_this<PageTimers> {
public:
    // Runs a due timer's callback with its arguments (an array).
    using Fire = std::function<void(const js::JSValue& callback, const js::JSValue& arguments)>;
    // The page's name for the log (its URL).
    using Name = std::function<std::string()>;

    static constexpr size_t kMaxPending = 10000;
    static constexpr int kClampedNesting = 5;
    static constexpr double kShortestNestedDelay = 0.004;
    static constexpr double kShortestInterval = 0.004;

    static std::shared_ptr<PageTimers> create(Fire fire, Name name);
    ~PageTimers();
    PageTimers(const PageTimers&) = delete;
    PageTimers& operator=(const PageTimers&) = delete;

    // A new timer after `delayMilliseconds` (not finite or negative: 0); its id
    // (from 1), or 0 when none was made.
    int64_t add(const js::JSValue& callback, double delayMilliseconds, const js::JSValue& arguments, bool repeats);
    void clear(int64_t id);
    // Cancels every timer; none is made afterwards.
    void close();
    size_t pendingCount() const { return timers_.size(); }

    // Only `create` makes one (make_shared needs the constructor public).
    PageTimers(Fire fire, Name name) : fire_(std::move(fire)), name_(std::move(name)) {}

private:
    struct Timer {
        js::JSValue callback;
        js::JSValue arguments;
        foundation::TimePoint interval{0};  // zero for one-shot timers
        foundation::TimePoint due{0};
        uint64_t order = 0;
        // The nesting level its callback runs at.
        int nesting = 0;
    };
    using Key = std::pair<foundation::TimePoint, uint64_t>;

    void schedule(int64_t id, Timer& timer, foundation::TimePoint due);
    void arm();
    void runNext();

    Fire fire_;
    Name name_;
    std::map<int64_t, Timer> timers_;
    std::map<Key, int64_t> queue_;
    int64_t nextId_ = 1;
    uint64_t nextOrder_ = 1;
    foundation::RunLoop::TimerId armed_ = 0;
    foundation::TimePoint armedAt_{0};
    // The nesting level of the callback running now; 0 outside one.
    int nesting_ = 0;
    bool closed_ = false;
    bool refusalLogged_ = false;
};

}  // namespace platform::web

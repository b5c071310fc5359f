/*
 * Keeps one main-run-loop timer for every watched connection. watch adds a connection and moves
 * the timer earlier when the new deadline comes sooner. sweep asks each live connection either to
 * time out or to report its next deadline, then re-arms the timer for the earliest one. A
 * generation counter lets a sweep tell whether the timer that woke it is still the armed one.
 */
#include "platform/net/URLLoadTimeouts.h"

#include <vector>

#include "platform/net/URLConnection.h"

namespace platform::net {

using namespace foundation;

void URLLoadTimeouts::watch(const std::shared_ptr<URLConnection>& connection, TimePoint deadline) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Keyed by raw pointer and held weakly, so being watched never keeps a connection alive.
    watched_[connection.get()] = connection;
    if (!timer_ || deadline < armedFor_) armLocked(deadline);
}

void URLLoadTimeouts::unwatch(const URLConnection* connection) {
    // The timer stays: when it fires with nothing left it just is not armed again.
    std::lock_guard lock(mutex_);
    watched_.erase(connection);
}

void URLLoadTimeouts::stop() {
    RunLoop::TimerId timer;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        watched_.clear();
        timer = timer_;
        timer_ = 0;
    }
    // The timer is cancelled outside the lock.
    if (timer) RunLoop::main().cancel(timer);
}

void URLLoadTimeouts::armLocked(TimePoint deadline) {
    auto& loop = RunLoop::main();
    if (timer_) loop.cancel(timer_);
    uint64_t generation = ++generation_;
    std::weak_ptr<URLLoadTimeouts> weak = weak_from_this();
    armedFor_ = deadline;
    // At the deadline itself: this may run off the main thread, whose clock can move meanwhile.
    timer_ = loop.postAt(deadline, [weak, generation] {
        if (auto self = weak.lock()) self->sweep(generation);
    });
}

void URLLoadTimeouts::sweep(uint64_t generation) {
    std::vector<std::weak_ptr<URLConnection>> watched;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        // Only the current timer's sweep clears timer_. A sweep from a timer that was since
        // re-armed leaves the newer timer in place.
        if (generation == generation_) timer_ = 0;
        watched.reserve(watched_.size());
        for (const auto& [key, connection] : watched_) watched.push_back(connection);
    }
    TimePoint now = RunLoop::main().now();
    std::optional<TimePoint> next;
    for (const auto& weak : watched) {
        auto connection = weak.lock();
        if (!connection) continue;
        // Called without the lock held, since a connection may time out and fail here.
        auto deadline = connection->timeOutIfIdle(now);
        if (deadline && (!next || *deadline < *next)) next = deadline;
    }
    std::lock_guard lock(mutex_);
    // Re-arms only when nothing is armed or the next deadline is sooner. For example, if the timer
    // is armed for 10 and the next deadline is 12, the timer for 10 stays.
    if (!stopped_ && next && (!timer_ || *next < armedFor_)) armLocked(*next);
}

}  // namespace platform::net

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::foundation {

using Seconds = std::chrono::duration<double>;
// A point on the run loop's clock, counted from the clock's own origin.
using TimePoint = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// The product's clock.
class SteadyClock : public Clock {
public:
    TimePoint now() const override;
};

// The tests' clock: stands still until the run loop is advanced.
class ManualClock : public Clock {
public:
    TimePoint now() const override { return TimePoint(now_.load()); }
    void set(TimePoint t) { now_.store(t.count()); }

private:
    std::atomic<int64_t> now_{0};
};

// The main run loop. Every view, controller, manager and service lives on the
// thread that runs it; other threads hand work over with `post`. Delays,
// time-outs and animations are timers on its clock.
class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main run loop; its thread is the one that first asked for it.
    static RunLoop& main();
    // Cancels a timer of the main run loop, if there is one now: an object
    // going after a reset does not make a new loop just to cancel in it.
    static void cancelInMain(TimerId id);

    // Queues a task for the next turn. Thread-safe.
    void post(Task task);
    // Runs `task` once `delay` has passed on the loop's clock. Negative or NaN
    // delays count as zero, infinite ones as a very long (finite) wait. Thread-safe.
    TimerId postAfter(Seconds delay, Task task);
    // Runs `task` once the loop's clock reaches `when` (at once when it has). For a
    // deadline computed on another thread: a delay taken from `now()` there would
    // be counted again from a clock that may have moved meanwhile. Thread-safe.
    TimerId postAt(TimePoint when, Task task);
    // Runs `task` every `interval` until cancelled. Thread-safe.
    TimerId scheduleRepeating(Seconds interval, Task task);
    // Cancels a timer; false when it already ran or was unknown. Thread-safe.
    bool cancel(TimerId id);
    bool isScheduled(TimerId id) const;
    size_t pendingTimerCount() const;

    // Runs until `stop`. With the manual clock, timers fire only when the test advances it.
    void run();
    // Ends `run` after the task that is running. A stop that comes while the loop
    // is not running is kept: the next `run` returns at once, running nothing
    // (queued tasks wait for a later turn). Thread-safe.
    void stop();
    // Runs posted tasks and due timers until there are none; returns how many ran.
    size_t runUntilIdle();
    // Runs tasks as they arrive (also from other threads) until `done` answers true or
    // `wallLimit` of real time has passed; never advances the manual clock. For tests
    // that wait on a loader or server thread. Returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds wallLimit = std::chrono::seconds(20));

    // Switches this loop to a manual clock (tests).
    std::shared_ptr<ManualClock> useManualClock();
    bool hasManualClock() const { return manual_ != nullptr; }
    // Moves the manual clock forward, running what falls due in time order; each timer
    // runs with the clock set to its own due time.
    void advance(Seconds duration);

    TimePoint now() const { return clock_->now(); }
    bool isMainThread() const { return std::this_thread::get_id() == thread_; }
    // Makes the calling thread this loop's thread.
    void adoptCurrentThread() { thread_ = std::this_thread::get_id(); }

private:
    struct Timer {
        TimerId id;
        Task task;
        TimePoint interval;  // zero for one-shot timers
    };
    using TimerKey = std::pair<TimePoint, TimerId>;

    TimerId addTimer(Seconds delay, Task task, bool repeating);
    TimerId insertTimerLocked(TimePoint when, Task task, TimePoint period);
    // Loop thread: runs the next posted task, taking the posts made meanwhile
    // in one batch when the last batch is done.
    bool runOnePosted();
    bool runOneDueTimer(TimePoint now);
    void runTask(const Task& task);
    static TimePoint toDuration(Seconds seconds);
    // Loop thread, `lock` held: sleeps until a post, a stop or a timer may
    // need it, or `limit` has passed (none: until woken).
    void sleep(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::nanoseconds> limit);
    // With `mutex_` held: the loop's thread, if it sleeps, is to be woken (after the lock).
    bool takeSleeperLocked();

    // Wakes the loop's thread (after `takeSleeperLocked` said it sleeps).
    void wake();

    mutable std::mutex mutex_;
    // What the loop's thread sleeps on: a futex word, bumped by each wake. Only
    // a post, timer or stop that finds it asleep wakes it. (A condition
    // variable costs a further system call each wake: the mutex it takes back
    // is marked contended, so its next unlock always calls the kernel.)
    std::atomic<uint32_t> wakeWord_{0};
    bool sleeping_ = false;
    std::deque<Task> posted_;
    // Loop thread only: the posted tasks taken in one batch and not run yet.
    // They come before anything in `posted_`, also for a run nested in a task.
    std::deque<Task> batch_;
    std::map<TimerKey, Timer> timers_;
    std::map<TimerId, TimerKey> timerKeys_;
    TimerId nextTimerId_ = 1;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<ManualClock> manual_;
    std::thread::id thread_;
    // Set under `mutex_`; read without it between the tasks of a batch.
    std::atomic<bool> stopRequested_{false};
};

}  // namespace platform::foundation

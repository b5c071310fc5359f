#include "platform/foundation/RunLoop.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::foundation {

namespace {
// Longest wait a timer can have (about 31 years): keeps nanosecond counts finite.
constexpr double kLongestDelaySeconds = 1.0e9;
}  // namespace

TimePoint SteadyClock::now() const {
    return std::chrono::duration_cast<TimePoint>(
        std::chrono::steady_clock::now().time_since_epoch());
}

RunLoop::RunLoop()
    : clock_(std::make_shared<SteadyClock>()), thread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // The registry owns it; a reference stays good until the next Instances::reset.
    return *Instances::get<RunLoop>();
}

void RunLoop::cancelInMain(TimerId id) {
    if (!id) return;
    if (auto loop = Instances::existing<RunLoop>()) loop->cancel(id);
}

TimePoint RunLoop::toDuration(Seconds seconds) {
    double s = seconds.count();
    if (std::isnan(s) || s < 0) s = 0;
    if (s > kLongestDelaySeconds) s = kLongestDelaySeconds;
    return std::chrono::duration_cast<TimePoint>(Seconds(s));
}

bool RunLoop::takeSleeperLocked() {
    bool sleeping = sleeping_;
    sleeping_ = false;
    return sleeping;
}

void RunLoop::post(Task task) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        wake = takeSleeperLocked();
    }
    if (wake) this->wake();
}

RunLoop::TimerId RunLoop::postAfter(Seconds delay, Task task) {
    return addTimer(delay, std::move(task), false);
}

RunLoop::TimerId RunLoop::scheduleRepeating(Seconds interval, Task task) {
    return addTimer(interval, std::move(task), true);
}

RunLoop::TimerId RunLoop::postAt(TimePoint when, Task task) {
    TimerId id;
    bool wake;
    {
        std::lock_guard lock(mutex_);
        id = insertTimerLocked(when, std::move(task), TimePoint(0));
        wake = takeSleeperLocked();
    }
    if (wake) this->wake();
    return id;
}

RunLoop::TimerId RunLoop::addTimer(Seconds delay, Task task, bool repeating) {
    TimePoint wait = toDuration(delay);
    TimerId id;
    bool wake;
    {
        std::lock_guard lock(mutex_);
        // A repeating timer needs a positive period, or it would never let the loop idle.
        TimePoint period = repeating ? std::max(wait, TimePoint(1)) : TimePoint(0);
        id = insertTimerLocked(clock_->now() + wait, std::move(task), period);
        // The sleeping loop works out its wait again: the new timer may come first.
        wake = takeSleeperLocked();
    }
    if (wake) this->wake();
    return id;
}

RunLoop::TimerId RunLoop::insertTimerLocked(TimePoint when, Task task, TimePoint period) {
    TimerId id = nextTimerId_++;
    TimerKey key{when, id};
    timers_.emplace(key, Timer{id, std::move(task), period});
    timerKeys_.emplace(id, key);
    return id;
}

bool RunLoop::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    auto it = timerKeys_.find(id);
    if (it == timerKeys_.end()) return false;
    timers_.erase(it->second);
    timerKeys_.erase(it);
    return true;
}

bool RunLoop::isScheduled(TimerId id) const {
    std::lock_guard lock(mutex_);
    return timerKeys_.count(id) > 0;
}

size_t RunLoop::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void RunLoop::runTask(const Task& task) {
    // Exceptions never cross the run loop.
    Log::runGuarded(task, "run loop", "a task");
}

bool RunLoop::runOnePosted() {
    // One lock for all the posts made since the last batch, not one per task.
    if (batch_.empty()) {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return false;
        batch_.swap(posted_);
    }
    Task task = std::move(batch_.front());
    batch_.pop_front();
    runTask(task);
    return true;
}

bool RunLoop::runOneDueTimer(TimePoint now) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (timers_.empty()) return false;
        auto it = timers_.begin();
        if (it->first.first > now) return false;
        Timer timer = std::move(it->second);
        timers_.erase(it);
        if (timer.interval.count() > 0) {
            // Re-arm before running, so that the task may cancel its own timer.
            TimerKey next{now + timer.interval, timer.id};
            timerKeys_[timer.id] = next;
            task = timer.task;
            timers_.emplace(next, std::move(timer));
        } else {
            timerKeys_.erase(timer.id);
            task = std::move(timer.task);
        }
    }
    runTask(task);
    return true;
}

size_t RunLoop::runUntilIdle() {
    size_t ran = 0;
    for (;;) {
        if (runOnePosted()) {
            ++ran;
            continue;
        }
        if (runOneDueTimer(clock_->now())) {
            ++ran;
            continue;
        }
        return ran;
    }
}

void RunLoop::run() {
    for (;;) {
        // A stop that came before this run (from another thread, or before the loop
        // started) is kept and ends this run at once; clearing it here would lose it.
        if (stopRequested_.load(std::memory_order_relaxed) && stopRequested_.exchange(false)) return;
        if (runOnePosted() || runOneDueTimer(clock_->now())) continue;
        std::unique_lock lock(mutex_);
        if (stopRequested_ || !posted_.empty()) continue;
        std::optional<std::chrono::nanoseconds> limit;
        if (!manual_ && !timers_.empty()) {
            limit = timers_.begin()->first.first - clock_->now();
            if (limit->count() <= 0) continue;
        }
        sleep(lock, limit);
    }
}

void RunLoop::sleep(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::nanoseconds> limit) {
    sleeping_ = true;
    // Read under the lock: a wake that finds `sleeping_` bumps the word after
    // this, so the wait below either sees the change or is woken.
    uint32_t seen = wakeWord_.load();
    lock.unlock();
    timespec timeout{};
    if (limit) {
        auto ns = std::max<int64_t>(limit->count(), 0);
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    // Woken, timed out, interrupted or already changed: the caller looks again.
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord_), FUTEX_WAIT_PRIVATE, seen,
              limit ? &timeout : nullptr, nullptr, 0);
    lock.lock();
    sleeping_ = false;
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the kernel waits on the word itself");

void RunLoop::wake() {
    wakeWord_.fetch_add(1);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void RunLoop::stop() {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        wake = takeSleeperLocked();
    }
    if (wake) this->wake();
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds wallLimit) {
    auto deadline = std::chrono::steady_clock::now() + wallLimit;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (!posted_.empty()) continue;
        std::chrono::nanoseconds limit = deadline - std::chrono::steady_clock::now();
        if (limit.count() <= 0) {
            lock.unlock();
            runUntilIdle();
            return done();
        }
        if (!manual_ && !timers_.empty()) {
            auto due = timers_.begin()->first.first - clock_->now();
            if (due.count() <= 0) continue;
            limit = std::min(limit, due);
        }
        sleep(lock, limit);
    }
}

std::shared_ptr<ManualClock> RunLoop::useManualClock() {
    std::lock_guard lock(mutex_);
    if (!manual_) {
        manual_ = std::make_shared<ManualClock>();
        // Timers already queued keep their distance from "now".
        TimePoint old = clock_->now();
        std::map<TimerKey, Timer> moved;
        for (auto& [key, timer] : timers_) {
            TimerKey rekeyed{key.first - old, key.second};
            timerKeys_[timer.id] = rekeyed;
            moved.emplace(rekeyed, std::move(timer));
        }
        timers_ = std::move(moved);
        clock_ = manual_;
    }
    return manual_;
}

void RunLoop::advance(Seconds duration) {
    if (!manual_) {
        Log::error("RunLoop::advance needs the manual clock");
        return;
    }
    TimePoint target = manual_->now() + toDuration(duration);
    runUntilIdle();
    for (;;) {
        TimePoint due;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) break;
            due = timers_.begin()->first.first;
        }
        if (due > manual_->now()) manual_->set(due);
        runUntilIdle();
    }
    manual_->set(target);
    runUntilIdle();
}

}  // namespace platform::foundation

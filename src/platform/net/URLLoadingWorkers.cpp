/*
 * Runs posted tasks on a pool of threads that grows on demand up to a fixed limit. `post` queues
 * under the mutex; each thread in `run` waits on `wake_`, takes the front task and runs it
 * unlocked. `shutdown` sets `stopping_`, moves the threads and unstarted tasks out under the lock,
 * then wakes and joins them.
 */
#include "platform/net/URLLoadingWorkers.h"

#include "platform/foundation/Log.h"

namespace platform::net {

using namespace foundation;

URLLoadingWorkers::URLLoadingWorkers(size_t maximumThreads) : maximumThreads_(maximumThreads) {}

URLLoadingWorkers::~URLLoadingWorkers() { shutdown(); }

void URLLoadingWorkers::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        // Example: 2 idle threads and this task making 3 queued start a third thread, unless
        // `maximumThreads_` exist.
        if (idle_ < tasks_.size() && threads_.size() < maximumThreads_) threads_.emplace_back([this] { run(); });
    }
    wake_.notify_one();
}

bool URLLoadingWorkers::idle() {
    std::lock_guard lock(mutex_);
    return tasks_.empty() && running_ == 0;
}

void URLLoadingWorkers::shutdown() {
    std::vector<std::thread> threads;
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        // A task that calls `shutdown` would otherwise join its own thread.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void URLLoadingWorkers::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (stopping_) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        Log::runGuarded(task, "URL loading worker", "a task");
        // The captures die before the lock is retaken.
        task = nullptr;
        lock.lock();
        --running_;
    }
}

}  // namespace platform::net

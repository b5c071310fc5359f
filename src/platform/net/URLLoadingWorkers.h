#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::net {

// A few threads beside the loading thread for the blocking part of loads
// (reading large files), so that several loads make progress at once while
// the loading thread stays free. A thread is started when a task finds none
// idle, up to the limit. Tasks run in the order posted, each on one thread.
class URLLoadingWorkers {
public:
    using Task = std::function<void()>;

    explicit URLLoadingWorkers(size_t maximumThreads);
    ~URLLoadingWorkers();
    URLLoadingWorkers(const URLLoadingWorkers&) = delete;
    URLLoadingWorkers& operator=(const URLLoadingWorkers&) = delete;

    // Thread-safe; tasks posted after `shutdown` never run.
    void post(Task task);
    // No task waits or runs.
    bool idle();
    // Drops the tasks not started and waits for those running. Idempotent.
    void shutdown();

private:
    void run();

    const size_t maximumThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace platform::net

#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::net {

class URLConnection;

// The URL loading system's own thread. Every protocol object is made, started
// and stopped here, and the HTTP transfers run here (libcurl's multi
// interface), so protocols need no locks of their own. Other threads hand
// work over with `post`; results go back to the main thread only through
// RunLoop::main().post.
//
// Process-wide; started on first use and stopped (running loads abandoned)
// when the process state is reset.
class URLLoadingThread {
public:
    using Task = std::function<void()>;

    static std::shared_ptr<URLLoadingThread> instance();
    URLLoadingThread();
    ~URLLoadingThread();
    URLLoadingThread(const URLLoadingThread&) = delete;
    URLLoadingThread& operator=(const URLLoadingThread&) = delete;

    // Queues a task. Thread-safe; tasks posted after `shutdown` never run.
    void post(Task task);
    bool isCurrentThread() const { return std::this_thread::get_id() == threadId_; }
    // Stops the thread: queued tasks are dropped and running loads abandoned
    // (their protocols stopped). Waits for the thread. Idempotent.
    void shutdown();

    // --- on the loading thread only ---
    // Runs a libcurl easy handle; `done` gets its CURLcode once it completes
    // (the handle has then left the multi handle).
    void addTransfer(void* easyHandle, std::function<void(int curlCode)> done);
    // Takes a handle out before it completed; unknown handles are ignored.
    void removeTransfer(void* easyHandle);
    // The cookies shared by the HTTP loads (a libcurl share handle).
    void* cookieShare() const { return share_; }
    // Keeps a running connection alive until `untrack`, and abandons it at shutdown.
    void track(std::shared_ptr<URLConnection> connection);
    void untrack(const URLConnection* connection);

private:
    void run();
    void runQueuedTasks();
    void abandonEverything();

    void* multi_ = nullptr;
    void* share_ = nullptr;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
    std::unordered_map<void*, std::function<void(int)>> transfers_;
    std::unordered_map<const URLConnection*, std::shared_ptr<URLConnection>> connections_;
};

}  // namespace platform::net

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ReadableFile.h"
#include "platform/net/URLLoadTimeouts.h"
#include "platform/net/URLLoadingWorkers.h"

namespace platform::net {

class URLConnection;

// The URL loading system's own thread. Every protocol object is made, started
// and stopped here, and the HTTP transfers run here (libcurl's multi
// interface), so protocols need no locks of their own. Other threads hand
// work over with `post`; results go back to the main thread only through
// RunLoop::main().post. Large files are read on a few worker threads beside
// it (`readFile`), so that several loads go on at once.
//
// Process-wide; started on first use and stopped (running loads abandoned,
// workers waited for) when the process state is reset.
class URLLoadingThread {
public:
    using Task = std::function<void()>;

    static std::shared_ptr<URLLoadingThread> instance();
    URLLoadingThread();
    ~URLLoadingThread();
    URLLoadingThread(const URLLoadingThread&) = delete;
    URLLoadingThread& operator=(const URLLoadingThread&) = delete;

    // Queues a task. Thread-safe; tasks posted after `shutdown` never run.
    // Only a post that finds the thread asleep wakes it (one system call).
    void post(Task task);
    // Posts to the main run loop. From the loading thread, what a round of its
    // work posts goes together in one post at the round's end (one wake-up of
    // the main thread for many loads); from elsewhere it is posted at once.
    void postToMain(Task task);
    // Reads an opened regular file: at once when it is small or nothing else
    // waits, else on a worker so that the loads waiting go on meanwhile. `done`
    // gets the bytes (nothing when the read failed) on the thread that read
    // them, and never runs after `shutdown`. Thread-safe.
    void readFile(foundation::ReadableFile file, std::function<void(std::optional<std::string>)> done);
    // The running loads' time-outs.
    URLLoadTimeouts& timeouts() { return *timeouts_; }
    bool isCurrentThread() const { return std::this_thread::get_id() == threadId_; }
    // Stops the thread: queued tasks are dropped and running loads abandoned
    // (their protocols stopped). Waits for the thread and the workers. Idempotent.
    void shutdown();

    // --- on the loading thread only ---
    // Runs a libcurl easy handle; `done` gets its CURLcode once it completes
    // (the handle has then left the multi handle).
    void addTransfer(void* easyHandle, std::function<void(int curlCode)> done);
    // Takes a handle out before it completed; unknown handles are ignored.
    void removeTransfer(void* easyHandle);
    // The cookies shared by the HTTP loads (a libcurl share handle), made
    // with the first; null when the HTTP library cannot be loaded.
    void* cookieShare();
    // Keeps a running connection alive until `untrack`, and abandons it at shutdown.
    void track(std::shared_ptr<URLConnection> connection);
    void untrack(const URLConnection* connection);

private:
    void run();
    void runQueuedTasks();
    void flushForMain();
    void abandonEverything();
    // Loading thread: runs the transfers, hands on those that ended.
    void performTransfers();
    // Loading thread: sleeps until a post, or (with transfers) a socket or
    // libcurl's timer needs it.
    void sleep();
    // Loading thread: other work waits (tasks queued, or the workers busy).
    bool othersWaiting();

    // The HTTP handles are made with the first transfer, which loads libcurl:
    // loads of files never need it. Loading thread only.
    void* multi_ = nullptr;
    void* share_ = nullptr;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    // Where the thread sleeps, if it does (under `mutex_`): without transfers on
    // `taskPosted_` (a futex), with them in libcurl's poll of their sockets.
    enum class Sleep { Awake, ForTasks, ForTransfers };
    Sleep sleep_ = Sleep::Awake;
    std::condition_variable taskPosted_;
    // Loading thread only: tasks of the running batch not run yet, and what
    // this round posts to the main run loop.
    size_t batchLeft_ = 0;
    std::vector<Task> forMain_;
    std::thread thread_;
    std::thread::id threadId_;
    std::unordered_map<void*, std::function<void(int)>> transfers_;
    std::unordered_map<const URLConnection*, std::shared_ptr<URLConnection>> connections_;
    std::shared_ptr<URLLoadTimeouts> timeouts_ = std::make_shared<URLLoadTimeouts>();
    URLLoadingWorkers workers_;
};

}  // namespace platform::net

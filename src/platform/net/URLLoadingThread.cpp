/*
 * Runs one process-wide thread that executes posted tasks and drives libcurl transfers through a
 * multi handle. Each pass runs the queued tasks and sends the results gathered for the main run
 * loop in as few posts as possible. It then drives the transfers and calls their completions, and
 * sleeps either on a condition variable or, while transfers exist, in curl_multi_poll. post
 * records which way the thread sleeps so that it can wake it the matching way. Shutdown ends the
 * loop, abandons the tracked connections and drops pending transfers, tasks and results.
 */
#include "platform/net/URLLoadingThread.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/URLConnection.h"

namespace platform::net {

using namespace foundation;

namespace {
// How the thread names itself in the log.
constexpr const char* kWhere = "URL loading thread";
// Longest wait for the transfers' sockets; a post wakes the thread at once.
constexpr int kIdlePollMilliseconds = 1000;
// Longest a result waits for others of the same round before it goes to the main thread.
constexpr auto kLongestHoldForMain = std::chrono::microseconds(200);
// Files up to this size are read on the loading thread: a hand-over would cost more.
constexpr size_t kLargestFileReadInPlace = 128 * 1024;

// Half the cores, kept between 2 and 4. For example, 12 cores give 4 workers and 2 cores give 2.
// If hardware_concurrency returns 0, the result is also 2.
size_t workerCount() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores / 2, 2, 4);
}
}  // namespace

// Registers the reset hook once per process, then returns the shared instance. The hook shuts down
// only an instance that already exists, so a reset never creates one.
std::shared_ptr<URLLoadingThread> URLLoadingThread::instance() {
    static std::once_flag hookOnce;
    std::call_once(hookOnce, [] {
        // Before the instances go, so no load runs while the process state is torn down.
        Instances::addResetHook([] {
            if (auto thread = Instances::existing<URLLoadingThread>()) thread->shutdown();
        });
    });
    return Instances::get<URLLoadingThread>();
}

URLLoadingThread::URLLoadingThread() : workers_(workerCount()) {
    // Started in the constructor body, after every member has been initialized, since run uses
    // them at once.
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

URLLoadingThread::~URLLoadingThread() {
    shutdown();
    // The libcurl handles are cleaned up only after shutdown has stopped the loop.
    if (multi_) curl().curl_multi_cleanup(static_cast<CURLM*>(multi_));
    if (share_) curl().curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void URLLoadingThread::post(Task task) {
    Sleep sleep;
    {
        std::lock_guard lock(mutex_);
        // Once shutdown has begun, posted tasks are dropped without running.
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        // Awake, the thread looks at its queue before it sleeps again.
        sleep = std::exchange(sleep_, Sleep::Awake);
    }
    // The exchange means only the first post after the thread falls asleep wakes it; later posts
    // see Awake and skip the wake-up.
    if (sleep == Sleep::ForTasks) taskPosted_.notify_one();
    // The thread sleeps there only with transfers, which loaded libcurl.
    if (sleep == Sleep::ForTransfers) curl().curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Creates the libcurl cookie share handle on first use. Returns null when libcurl cannot be
// loaded, and tries again on the next call.
void* URLLoadingThread::cookieShare() {
    if (!share_) {
        const CurlLibrary* library = CurlLibrary::get();
        if (!library) return nullptr;
        share_ = library->curl_share_init();
        library->curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    return share_;
}

void URLLoadingThread::postToMain(Task task) {
    // On the loading thread, results are batched in forMain_ for flushForMain. From any other
    // thread they go to the main run loop at once.
    if (isCurrentThread()) {
        forMain_.push_back(std::move(task));
    } else {
        RunLoop::main().post(std::move(task));
    }
}

void URLLoadingThread::flushForMain() {
    if (forMain_.empty()) return;
    // One post runs the whole batch in order, each task through Log::runGuarded.
    RunLoop::main().post([tasks = std::move(forMain_)] {
        for (const auto& task : tasks) Log::runGuarded(task, kWhere, "a task for the main run loop");
    });
    // A moved-from container is left in an unspecified state; clear makes it empty again for the
    // next batch.
    forMain_.clear();
}

void URLLoadingThread::readFile(ReadableFile file, std::function<void(std::optional<std::string>)> done) {
    // A hand-over costs a wake-up: worth it only when it lets other loads go on.
    if (file.size() <= kLargestFileReadInPlace || !isCurrentThread() || !othersWaiting()) {
        done(file.readAll());
        return;
    }
    workers_.post([file = std::make_shared<ReadableFile>(std::move(file)), done = std::move(done)] {
        done(file->readAll());
    });
}

// Other work counts as waiting when tasks remain in the current batch, new tasks are queued, or a
// worker is busy.
bool URLLoadingThread::othersWaiting() {
    if (batchLeft_ > 0) return true;
    {
        std::lock_guard lock(mutex_);
        if (!tasks_.empty()) return true;
    }
    return !workers_.idle();
}

void URLLoadingThread::shutdown() {
    Sleep sleep;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        sleep = std::exchange(sleep_, Sleep::Awake);
    }
    if (sleep == Sleep::ForTasks) taskPosted_.notify_all();
    if (sleep == Sleep::ForTransfers) curl().curl_multi_wakeup(static_cast<CURLM*>(multi_));
    // Called from the loading thread itself, shutdown does not join; the loop ends at its next
    // check of stopping_.
    if (thread_.joinable() && !isCurrentThread()) thread_.join();
    workers_.shutdown();
    timeouts_->stop();
}

void URLLoadingThread::run() {
    for (;;) {
        runQueuedTasks();
        flushForMain();
        {
            std::lock_guard lock(mutex_);
            // Checked after the tasks and their flush, so results of tasks that already ran still
            // reach the main run loop.
            if (stopping_) break;
        }
        if (!transfers_.empty()) {
            performTransfers();
            // Transfer completions may queue results for the main thread, so they are flushed
            // again before sleeping.
            flushForMain();
        }
        sleep();
    }
    abandonEverything();
}

void URLLoadingThread::performTransfers() {
    auto multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl().curl_multi_perform(multi, &running);
    int pending = 0;
    while (CURLMsg* message = curl().curl_multi_info_read(multi, &pending)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        // The entry is removed before its completion runs, so the completion can add or remove
        // transfers without disturbing this loop.
        curl().curl_multi_remove_handle(multi, easy);
        auto it = transfers_.find(easy);
        // A finished handle that is no longer registered is skipped.
        if (it == transfers_.end()) continue;
        auto done = std::move(it->second);
        transfers_.erase(it);
        Log::runGuarded([&] { done(result); }, kWhere, "a transfer's completion");
    }
}

void URLLoadingThread::sleep() {
    std::unique_lock lock(mutex_);
    // Checked again under the lock, so a post made since runQueuedTasks is not missed by sleeping.
    if (!tasks_.empty() || stopping_) return;
    if (transfers_.empty()) {
        // Only a post can bring work.
        sleep_ = Sleep::ForTasks;
        taskPosted_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    } else {
        // Set before unlocking, so a post made during the poll calls curl_multi_wakeup. The poll
        // also returns after at most one second.
        sleep_ = Sleep::ForTransfers;
        lock.unlock();
        curl().curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, kIdlePollMilliseconds, nullptr);
        lock.lock();
    }
    sleep_ = Sleep::Awake;
}

void URLLoadingThread::runQueuedTasks() {
    std::deque<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks.swap(tasks_);
    }
    // Counts the tasks still to run in this batch; othersWaiting reads it.
    batchLeft_ = tasks.size();
    auto flushed = std::chrono::steady_clock::now();
    for (auto& task : tasks) {
        --batchLeft_;
        Log::runGuarded(task, kWhere, "a task");
        // Results are gathered for the main thread, but not held back long.
        if (forMain_.empty()) continue;
        auto now = std::chrono::steady_clock::now();
        // For example, results from tasks that finish within 200 µs of the last flush share one
        // post; what is left is flushed by run after the batch.
        if (now - flushed < kLongestHoldForMain) continue;
        flushForMain();
        flushed = now;
    }
}

void URLLoadingThread::abandonEverything() {
    // Moved out first, so anything abandon does to connections_ does not touch the map being
    // walked.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& entry : connections) {
        auto& connection = entry.second;
        Log::runGuarded([&] { connection->abandon(); }, kWhere, "stopping a load");
    }
    connections.clear();
    // Handles are only detached; their completions are dropped without being called.
    for (auto& [easy, done] : transfers_) curl().curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    transfers_.clear();
    forMain_.clear();
    std::lock_guard lock(mutex_);
    tasks_.clear();
}

void URLLoadingThread::addTransfer(void* easyHandle, std::function<void(int)> done) {
    // An easy handle exists, so the library is loaded.
    if (!multi_) multi_ = curl().curl_multi_init();
    transfers_[easyHandle] = std::move(done);
    curl().curl_multi_add_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easyHandle));
}

void URLLoadingThread::removeTransfer(void* easyHandle) {
    // Detaches only handles still registered; an unknown handle is ignored.
    if (transfers_.erase(easyHandle)) curl().curl_multi_remove_handle(static_cast<CURLM*>(multi_), easyHandle);
}

void URLLoadingThread::track(std::shared_ptr<URLConnection> connection) {
    const URLConnection* key = connection.get();
    // Holds a strong reference, which keeps a running connection alive until untrack or shutdown.
    connections_[key] = std::move(connection);
}

void URLLoadingThread::untrack(const URLConnection* connection) { connections_.erase(connection); }

}  // namespace platform::net

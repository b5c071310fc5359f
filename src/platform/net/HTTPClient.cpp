/*
 * Runs HTTP requests through libcurl, with a cap on how many run at once. The main thread launches
 * requests or queues them. Each launch becomes a numbered HTTPTransfer, passed through a
 * mutex-guarded command list to one transfer thread that drives a multi handle. That thread posts
 * progress and results back to the run loop, keyed by id. inFlight and waiting are touched only on
 * the main thread. An eventfd wakes the transfer thread when commands arrive or shutdown starts.
 * Cookies are shared through a share handle made with the first transfer.
 */
#include "platform/net/HTTPClient.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HTTPRequest.h"

namespace platform::net {

using namespace platform::foundation;

namespace {

// Bandwidth is averaged over this window; older samples are pruned.
constexpr Seconds kBandwidthWindow{5.0};

}  // namespace

// Posted callbacks hold a weak pointer to Impl, so once the client is gone they do nothing.
class HTTPClient::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl() : loop(Instances::get<RunLoop>()) {
        // The descriptor is non-blocking, so callers never stall on a write. Many wake-ups add up
        // to one readable count. Without it, the transfer thread wakes only on its one-second
        // timeouts.
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) Log::error(str("The HTTP client cannot make its wake-up descriptor: ", std::strerror(errno)));
    }

    ~Impl() {
        // The transfer thread is joined before anything it uses is freed.
        shutdown();
        // Transfers that never reached the thread still use the share.
        commands.clear();
        if (share) curl().curl_share_cleanup(share);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // The cookies of every transfer, made with the first one (which loads the
    // HTTP library); null when the library cannot be loaded. Any thread.
    CURLSH* sharedHandle() {
        std::lock_guard lock(shareMutex);
        // Only one attempt is made: if the library fails to load, every later call returns null
        // without retrying.
        if (!shareTried) {
            shareTried = true;
            const CurlLibrary* library = CurlLibrary::get();
            if (!library) return nullptr;
            share = library->curl_share_init();
            // Only cookies are shared; the lock callbacks receive this Impl as their user data.
            library->curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            library->curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lockShare);
            library->curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlockShare);
            library->curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        }
        return share;
    }

    void shutdown() {
        std::thread running;
        {
            std::lock_guard lock(commandMutex);
            // Repeated calls return here, since both ~HTTPClient and ~Impl call this.
            if (stopping) return;
            stopping = true;
            // The thread is moved out under the lock, and `stopping` keeps submit from starting
            // another. The join happens outside the lock because run takes commandMutex on every
            // pass.
            running = std::move(thread);
        }
        wake();
        if (running.joinable()) running.join();
    }

    // --- main thread ---------------------------------------------------------------

    void start(const std::shared_ptr<HTTPRequest>& request) {
        // With a cap of 4 and 4 running, a fifth request waits in the queue until a slot frees.
        if (inFlight.size() < maxInFlight) {
            launch(request);
        } else {
            waiting.push_back(request);
        }
    }

    void launch(const std::shared_ptr<HTTPRequest>& request) {
        std::optional<std::pair<std::string, std::string>> session;
        // Credentials are looked up at launch, so credentials remembered while a request was
        // queued still apply to it.
        if (request->useSessionPersistence_) session = credentialsFor(request->origin());
        uint64_t id = submit(request->transferSpec(session));
        inFlight[id] = request;
        // The request keeps this id; stop and restart use it to abandon the transfer.
        request->transferDidStart(id);
    }

    void abandon(uint64_t id) {
        // An unknown or already finished id does nothing. Otherwise a command with no transfer
        // tells the thread to drop the handle. A result already posted for this id is then
        // discarded by deliverResult.
        if (!inFlight.erase(id)) return;
        {
            std::lock_guard lock(commandMutex);
            commands.push_back(Command{id, nullptr});
        }
        wake();
    }

    void stop(const HTTPRequest& request) {
        // A queued request never got a transfer, so removing it is enough.
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& r) { return r.get() == &request; });
        if (it != waiting.end()) {
            waiting.erase(it);
            return;
        }
        abandon(request.transferId_);
        // abandon freed a slot in inFlight, so a waiting request may start.
        startWaiting();
    }

    void restart(const std::shared_ptr<HTTPRequest>& request) {
        // The old id is abandoned, so its late events are dropped, and the relaunch gets a fresh
        // id.
        abandon(request->transferId_);
        launch(request);
    }

    void startWaiting() {
        while (!waiting.empty() && inFlight.size() < maxInFlight) {
            auto next = waiting.front();
            waiting.pop_front();
            launch(next);
        }
    }

    // Runs `deliver` with the request of a transfer still in flight.
    template <typename F>
    void withRequest(uint64_t id, F&& deliver) {
        auto it = inFlight.find(id);
        // Events of an abandoned transfer end here.
        if (it == inFlight.end()) return;  // abandoned meanwhile
        auto request = it->second;
        deliver(*request);
    }

    void deliverResult(uint64_t id, HTTPTransfer::Result result) {
        auto it = inFlight.find(id);
        if (it == inFlight.end()) {
            // No request will take the downloaded file, so it is removed.
            if (result.downloadedFile) result.downloadedFile->remove();
            return;
        }
        auto request = it->second;
        inFlight.erase(it);
        // The slot is free before anyone hears of the end, which may start more requests.
        startWaiting();
        request->transferDidFinish(std::move(result));
    }

    // --- shared --------------------------------------------------------------------

    void recordBytes(int64_t bytes) {
        std::lock_guard lock(sessionMutex);
        // Samples are stamped with the run loop's clock.
        TimePoint now = loop->now();
        samples.emplace_back(now, bytes);
        prune(now);
    }

    double bandwidth() {
        std::lock_guard lock(sessionMutex);
        prune(loop->now());
        int64_t total = 0;
        for (const auto& [when, bytes] : samples) total += bytes;
        // Samples totalling 500,000 bytes within the window give 500,000 / 5 = 100,000 bytes per
        // second. The division is always by the whole window, even when the samples cover less
        // time.
        return static_cast<double>(total) / kBandwidthWindow.count();
    }

    void prune(TimePoint now) {
        // Samples are appended in time order, so pruning from the front until one falls inside the
        // window removes every stale one.
        auto window = std::chrono::duration_cast<TimePoint>(kBandwidthWindow);
        while (!samples.empty() && now - samples.front().first > window) samples.pop_front();
    }

    std::optional<std::pair<std::string, std::string>> credentialsFor(const std::string& origin) {
        std::lock_guard lock(sessionMutex);
        auto it = credentials.find(origin);
        if (it == credentials.end()) return std::nullopt;
        return it->second;
    }

    void clearSession() {
        {
            std::lock_guard lock(sessionMutex);
            credentials.clear();
        }
        CURLSH* cookies;
        {
            std::lock_guard lock(shareMutex);
            cookies = share;
        }
        // No transfer yet: no cookies to forget, and no reason to load the library.
        if (!cookies) return;
        // A throwaway easy handle is attached to the share, and COOKIELIST "ALL" erases every
        // cookie in the shared store.
        CURL* easy = curl().curl_easy_init();
        if (!easy) return;
        curl().curl_easy_setopt(easy, CURLOPT_SHARE, cookies);
        curl().curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        curl().curl_easy_cleanup(easy);
    }

    std::shared_ptr<RunLoop> loop;
    // Counts results posted by the transfer thread but not yet delivered. It is atomic because it
    // is raised on that thread and lowered on the main one.
    std::atomic<size_t> endsOnTheWay{0};
    // The setter keeps this at 1 or more.
    size_t maxInFlight = kDefaultMaxRequestsInFlight;
    std::deque<std::shared_ptr<HTTPRequest>> waiting;
    std::map<uint64_t, std::shared_ptr<HTTPRequest>> inFlight;

    mutable std::mutex sessionMutex;
    std::map<std::string, std::pair<std::string, std::string>> credentials;
    std::deque<std::pair<TimePoint, int64_t>> samples;

private:
    // A transfer to add, or (null) the id of one to abandon.
    struct Command {
        uint64_t id;
        std::unique_ptr<HTTPTransfer> transfer;
    };

    // Body bytes a transfer received that its request has not heard of yet. At
    // most one report of them is on its way to the run loop: it takes whatever
    // came meanwhile, so the count the request ends with is exact.
    struct PendingBytes {
        std::atomic<int64_t> bytes{0};
        std::atomic<bool> reportPosted{false};
    };

    uint64_t submit(HTTPTransfer::Spec spec) {
        // Ids start at 1 and only grow, so late events for an abandoned id can never reach a newer
        // request.
        uint64_t id = nextId++;
        std::weak_ptr<Impl> weak = weak_from_this();
        // Every event is posted to the run loop. It does nothing if the client is gone or the id
        // is no longer in flight.
        auto post = [weak, loop = loop, id](auto deliver) {
            loop->post([weak, id, deliver = std::move(deliver)]() mutable {
                if (auto self = weak.lock()) self->withRequest(id, deliver);
            });
        };
        HTTPTransfer::Events events;
        events.responseHead = [post] { post([](HTTPRequest& r) { r.transferDidReceiveHead(); }); };
        events.length = [post](int64_t length) {
            post([length](HTTPRequest& r) { r.transferDidReceiveLength(length); });
        };
        auto pending = std::make_shared<PendingBytes>();
        events.bytes = [post, pending](int64_t bytes) {
            pending->bytes.fetch_add(bytes);
            // If 100 and then 200 bytes arrive before the run loop runs, the first call posts a
            // report and the second only adds, so the report delivers 300.
            if (pending->reportPosted.exchange(true)) return;
            post([pending](HTTPRequest& r) {
                // Cleared before taking the count: bytes added after it post a report of their own.
                pending->reportPosted.store(false);
                if (int64_t received = pending->bytes.exchange(0)) r.transferDidReceiveBytes(received);
            });
        };
        // This may load the library; the share is null when loading failed.
        auto transfer = std::make_unique<HTTPTransfer>(std::move(spec), std::move(events), sharedHandle());

        {
            std::lock_guard lock(commandMutex);
            commands.push_back(Command{id, std::move(transfer)});
            // The thread starts with the first submit and never after shutdown. Commands queued
            // after that are cleared by ~Impl.
            if (!thread.joinable() && !stopping) thread = std::thread([this] { run(); });
        }
        wake();
        return id;
    }

    // Any thread. The descriptor lives as long as this object, so a wake-up never
    // touches what the transfer thread owns.
    void wake() {
        // Without the descriptor, the thread still wakes on its one-second poll timeout.
        if (wakeFd < 0) return;
        uint64_t one = 1;
        // A failed write is ignored; a full counter means a wake-up is already pending.
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // --- transfer thread -----------------------------------------------------------

    // The multi handle belongs to this thread alone, from its start to its end.
    void run() {
        // Started by the first transfer, which loaded the library (or failed to).
        const CurlLibrary* library = CurlLibrary::get();
        // When the library is missing, `multi` is null and every transfer fails with
        // CURLE_FAILED_INIT.
        CURLM* multi = library ? library->curl_multi_init() : nullptr;
        std::map<uint64_t, std::unique_ptr<HTTPTransfer>> running;
        curl_waitfd wakeUp{wakeFd, CURL_WAIT_POLLIN, 0};
        for (;;) {
            std::vector<Command> batch;
            {
                std::lock_guard lock(commandMutex);
                // The flag is checked before each batch, so commands queued at shutdown are never
                // run.
                if (stopping) break;
                batch.swap(commands);
            }
            for (auto& command : batch) {
                if (command.transfer) {
                    CURL* easy = static_cast<CURL*>(command.transfer->easyHandle());
                    if (!easy || !multi) {
                        // A transfer that cannot be added still goes through finished, so its
                        // request hears of the end.
                        finished(command.id, command.transfer->finish(CURLE_FAILED_INIT));
                        continue;
                    }
                    // The id travels with the easy handle, so a completion message can be mapped
                    // back to its transfer.
                    curl().curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(command.id));
                    curl().curl_multi_add_handle(multi, easy);
                    running[command.id] = std::move(command.transfer);
                } else if (auto it = running.find(command.id); it != running.end()) {
                    // An abandon is taken off the multi handle before its transfer is destroyed.
                    // An id that already finished is ignored.
                    curl().curl_multi_remove_handle(multi, static_cast<CURL*>(it->second->easyHandle()));
                    running.erase(it);
                }
            }
            if (multi) {
                int active = 0;
                curl().curl_multi_perform(multi, &active);
                int queued = 0;
                while (CURLMsg* message = curl().curl_multi_info_read(multi, &queued)) {
                    // Only completion messages are handled.
                    if (message->msg != CURLMSG_DONE) continue;
                    void* tag = nullptr;
                    curl().curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &tag);
                    auto id = reinterpret_cast<uint64_t>(tag);
                    CURLcode code = message->data.result;
                    curl().curl_multi_remove_handle(multi, message->easy_handle);
                    auto it = running.find(id);
                    // Not found means the transfer was abandoned before it completed.
                    if (it == running.end()) continue;
                    finished(id, it->second->finish(code));
                    running.erase(it);
                }
            }
            waitForWork(multi, wakeUp);
        }
        // At shutdown, handles are taken off the multi handle before their transfers are
        // destroyed. No results are posted for these.
        for (auto& [id, transfer] : running) {
            curl().curl_multi_remove_handle(multi, static_cast<CURL*>(transfer->easyHandle()));
        }
        running.clear();
        if (multi) curl().curl_multi_cleanup(multi);
    }

    // Until a socket of a transfer, one of libcurl's timers or a wake-up.
    void waitForWork(CURLM* multi, curl_waitfd& wakeUp) {
        // Cleared first, because a wake-up is judged from this field after the wait.
        wakeUp.revents = 0;
        if (multi) {
            // The one-second timeout bounds the wait. When the eventfd failed, no extra descriptor
            // is passed.
            curl().curl_multi_poll(multi, wakeFd >= 0 ? &wakeUp : nullptr, wakeFd >= 0 ? 1 : 0, 1000, nullptr);
        } else {
            // With no multi handle, a plain poll waits on the wake descriptor, or simply sleeps
            // for a second when there is none.
            pollfd descriptor{wakeFd, POLLIN, 0};
            ::poll(&descriptor, wakeFd >= 0 ? 1 : 0, 1000);
            wakeUp.revents = descriptor.revents & POLLIN ? CURL_WAIT_POLLIN : 0;
        }
        if (wakeUp.revents & CURL_WAIT_POLLIN) {
            // Reading drains the eventfd count to zero, so the next poll blocks again.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t read = ::read(wakeFd, &count, sizeof count);
        }
    }

    void finished(uint64_t id, HTTPTransfer::Result result) {
        std::weak_ptr<Impl> weak = weak_from_this();
        // Raised before posting and lowered on delivery, so endsOnTheirWay counts the results
        // still queued on the run loop.
        endsOnTheWay.fetch_add(1);
        loop->post([weak, id, result = std::move(result)]() mutable {
            if (auto self = weak.lock()) {
                self->endsOnTheWay.fetch_sub(1);
                self->deliverResult(id, std::move(result));
            } else if (result.downloadedFile) {
                result.downloadedFile->remove();
            }
        });
    }

    static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        // Each kind of shared data has its own mutex; the modulo keeps the index inside the array.
        static_cast<Impl*>(self)->shareLocks[data % kShareLocks].lock();
    }
    static void unlockShare(CURL*, curl_lock_data data, void* self) {
        static_cast<Impl*>(self)->shareLocks[data % kShareLocks].unlock();
    }

    static constexpr int kShareLocks = CURL_LOCK_DATA_LAST;
    std::mutex shareLocks[kShareLocks];

    uint64_t nextId = 1;
    std::mutex commandMutex;
    std::vector<Command> commands;
    bool stopping = false;
    std::thread thread;
    // Written by any thread to wake the transfer thread; an eventfd.
    int wakeFd = -1;
    std::mutex shareMutex;
    bool shareTried = false;
    CURLSH* share = nullptr;
};

std::shared_ptr<HTTPClient> HTTPClient::instance() { return Instances::get<HTTPClient>(); }

HTTPClient::HTTPClient() : impl_(std::make_shared<Impl>()) {}

HTTPClient::~HTTPClient() { impl_->shutdown(); }

void HTTPClient::setMaxRequestsInFlight(size_t count) {
    // A count of 0 becomes 1. Raising the cap starts waiting requests at once; lowering it stops
    // nothing that is running.
    impl_->maxInFlight = std::max<size_t>(count, 1);
    impl_->startWaiting();
}

size_t HTTPClient::maxRequestsInFlight() const { return impl_->maxInFlight; }
size_t HTTPClient::requestsInFlight() const { return impl_->inFlight.size(); }
size_t HTTPClient::requestsWaiting() const { return impl_->waiting.size(); }

size_t HTTPClient::endsOnTheirWay() const { return impl_->endsOnTheWay.load(); }

void HTTPClient::clearSession() { impl_->clearSession(); }

double HTTPClient::averageBandwidthUsedPerSecond() const { return impl_->bandwidth(); }

void HTTPClient::start(const std::shared_ptr<HTTPRequest>& request) { impl_->start(request); }

void HTTPClient::restart(const std::shared_ptr<HTTPRequest>& request) { impl_->restart(request); }

void HTTPClient::stop(const HTTPRequest& request) { impl_->stop(request); }

HTTPTransfer::Result HTTPClient::performSynchronously(HTTPTransfer::Spec spec, HTTPTransfer::Events events,
                                                      double stallSeconds) {
    // Runs on the calling thread, outside the multi handle and the in-flight cap, but with the
    // shared cookies.
    HTTPTransfer transfer(std::move(spec), std::move(events), impl_->sharedHandle());
    return transfer.perform(stallSeconds);
}

void HTTPClient::rememberCredentials(const std::string& origin, const std::string& username,
                                     const std::string& password) {
    std::lock_guard lock(impl_->sessionMutex);
    // Replaces any credentials for the origin; later launches with session persistence use them.
    impl_->credentials[origin] = {username, password};
}

std::optional<std::pair<std::string, std::string>> HTTPClient::credentialsFor(const std::string& origin) const {
    return impl_->credentialsFor(origin);
}

void HTTPClient::recordBytes(int64_t bytes) { impl_->recordBytes(bytes); }

}  // namespace platform::net

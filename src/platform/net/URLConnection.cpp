/*
 * Runs one URL load on the loading thread. It picks a protocol class, starts it, and turns the
 * protocol's reports, which arrive through Client, into events queued in outbox_. drain delivers
 * those events to a delegate or, for sendAsynchronousRequest, to a single completion call. ended_,
 * set under mutex_, marks the one final report; later reports are dropped. Delivery and ending are
 * always posted, or deferred until startLoading returns, never run inside a protocol's call.
 * Redirects restart the same steps with a new protocol, the loading thread's sweeper checks
 * time-outs through timeOutIfIdle, and a finished, storable answer is put in the shared cache.
 */
#include "platform/net/URLConnection.h"

#include <algorithm>
#include <exception>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/FileURLProtocol.h"
#include "platform/net/HTTPURLProtocol.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLLoadingThread.h"
#include "platform/net/URLProtocol.h"

namespace platform::net {

using namespace foundation;

// The protocol's client: forwards to the connection while it lives.
// A redirected protocol's later words are not the load's any more.
class URLConnection::Client : public URLProtocolClient {
public:
    explicit Client(std::weak_ptr<URLConnection> connection) : connection_(std::move(connection)) {}

    void URLProtocolDidReceiveResponse(URLProtocol&, std::shared_ptr<const URLResponse> response,
                                       URLCacheStoragePolicy policy) override {
        if (auto c = current()) c->didReceiveResponse(std::move(response), policy);
    }
    void URLProtocolDidLoadData(URLProtocol&, std::string data) override {
        if (auto c = current()) c->didLoadData(std::move(data));
    }
    void URLProtocolDidFinishLoading(URLProtocol&) override {
        if (auto c = current()) c->didFinish();
    }
    void URLProtocolDidFailWithError(URLProtocol&, const URLError& error) override {
        if (auto c = current()) c->didFail(error);
    }
    void URLProtocolWasRedirectedToRequest(URLProtocol&, URLRequest request,
                                           std::shared_ptr<const URLResponse>) override {
        // Only the first redirect is passed on. From then on current() yields null, so this
        // protocol's later reports are dropped, while the next request gets a fresh Client.
        if (redirected_.exchange(true)) return;
        if (auto c = connection_.lock()) c->wasRedirected(std::move(request));
    }

private:
    std::shared_ptr<URLConnection> current() const { return redirected_ ? nullptr : connection_.lock(); }

    std::weak_ptr<URLConnection> connection_;
    std::atomic<bool> redirected_{false};
};

namespace {

// A sweep may run a hair before a deadline it was armed for (clock rounding).
constexpr TimePoint kTimeoutTolerance = std::chrono::microseconds(1);
// Longest interval kept (about 31 years), as the run loop keeps its timers finite.
constexpr double kLongestTimeoutSeconds = 1.0e9;

// A zero, negative or NaN interval takes the default, and anything above 1e9 seconds is cut to
// 1e9: 0 gives the default, 5e9 gives 1e9.
TimePoint timeoutIntervalOf(const URLRequest& request) {
    double seconds = request.timeoutInterval();
    if (!(seconds > 0)) seconds = URLRequest::kDefaultTimeoutInterval;
    seconds = std::min(seconds, kLongestTimeoutSeconds);
    return std::chrono::duration_cast<TimePoint>(Seconds(seconds));
}

bool reloads(URLRequestCachePolicy policy) {
    return policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
           policy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
}

// Non-HTTP answers may always be kept. An HTTP answer is kept only with status 200 and no
// "no-store" anywhere in Cache-Control, in any letter case.
bool storable(const URLResponse& response) {
    auto http = dynamic_cast<const HTTPURLResponse*>(&response);
    if (!http) return true;
    if (http->statusCode() != 200) return false;
    auto control = http->valueForHTTPHeaderField("Cache-Control");
    return !(control && contains(toLower(*control), "no-store"));
}

const URLProtocolClass& httpLoader() {
    static const URLProtocolClass loader = URLProtocolClass::of<HTTPURLProtocol>();
    return loader;
}
const URLProtocolClass& fileLoader() {
    static const URLProtocolClass loader = URLProtocolClass::of<FileURLProtocol>();
    return loader;
}

}  // namespace

URLConnection::URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate, Delivery delivery)
    : request_(std::move(request)), delivery_(delivery), delegate_(std::move(delegate)), currentURL_(request_.url()) {}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(URLRequest request,
                                                                    std::shared_ptr<URLConnectionDelegate> delegate) {
    return std::make_shared<URLConnection>(std::move(request), std::move(delegate), Delivery::StartingThread);
}

std::shared_ptr<URLConnection> URLConnection::sendAsynchronousRequest(URLRequest request, Completion completion) {
    auto connection = std::make_shared<URLConnection>(std::move(request), nullptr, Delivery::MainRunLoop);
    connection->completion_ = std::move(completion);
    connection->gathers_ = true;
    connection->start();
    return connection;
}

std::string URLConnection::protocolClassName() const {
    std::lock_guard lock(mutex_);
    return protocolClassName_;
}

void URLConnection::start() {
    // Only the first call starts. Events go to the loading thread only for the delegate form
    // started on that thread; otherwise they go to the main run loop.
    if (started_.exchange(true)) return;
    auto thread = URLLoadingThread::instance();
    thread_ = thread;
    deliverOnLoadingThread_ = delivery_ == Delivery::StartingThread && thread->isCurrentThread();
    auto self = shared_from_this();
    // The task runs on that thread, so the thread outlives it.
    thread->post([self, thread = thread.get()] {
        thread->track(self);
        self->begin();
    });
}

void URLConnection::cancel() {
    // The delegate and completion are taken out, and queued events dropped, under the lock, so no
    // later delivery reaches them. A connection never started has nothing on the loading thread to
    // end.
    if (cancelled_.exchange(true)) return;
    std::shared_ptr<URLConnectionDelegate> delegate;
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        delegate = std::move(delegate_);
        completion = std::move(completion_);
        completion_ = nullptr;
        outbox_.clear();
    }
    if (!started_) return;
    auto self = shared_from_this();
    URLLoadingThread::instance()->post([self] { self->end(); });
}

void URLConnection::begin() {
    // Cancelled before this task ran, so only the clean-up is left.
    if (cancelled_) {
        end();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        lastProgress_ = RunLoop::main().now();
        timeoutInterval_ = timeoutIntervalOf(request_);
    }
    startProtocolFor(request_);
}

void URLConnection::startProtocolFor(URLRequest request) {
    {
        std::lock_guard lock(mutex_);
        // While holding_ is set, enqueue queues without scheduling a drain, and starting_ makes
        // endSoon wait until startLoading has returned.
        holding_ = true;
    }
    starting_ = true;
    chooseAndStartProtocol(request);
    starting_ = false;

    // What the protocol reported while it started goes to the delegate in one post.
    bool drain;
    std::optional<TimePoint> deadline;
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        drain = drainDueLocked();
        if (drain) drainScheduled_ = true;
        // No deadline is set when the protocol already finished or failed while starting.
        if (!ended_ && !cancelled_) deadline = lastProgress_ + timeoutInterval_;
    }
    if (drain) scheduleDrain();
    // An end asked for during startLoading runs now, after the protocol's call has returned.
    if (endAfterStart_) {
        end();
        return;
    }
    // Only a load still running needs its time-out watched.
    if (deadline) {
        if (auto thread = thread_.lock()) thread->timeouts().watch(shared_from_this(), *deadline);
    }
}

void URLConnection::chooseAndStartProtocol(const URLRequest& request) {
    try {
        const URLProtocolClass* chosen = nullptr;
        auto classes = URLProtocol::registeredClasses();
        for (const auto& candidate : *classes) {
            if (candidate.canInitWithRequest(request)) {
                chosen = &candidate;
                break;
            }
        }
        // The built-in loaders are tried only after every registered class, so a registered class
        // takes precedence for http, https and file URLs.
        if (!chosen && HTTPURLProtocol::canInitWithRequest(request)) chosen = &httpLoader();
        if (!chosen && FileURLProtocol::canInitWithRequest(request)) chosen = &fileLoader();
        if (!chosen) {
            didFail(URLError(URLError::Code::UnsupportedURL, "unsupported URL", request.url()));
            return;
        }
        // The canonical request is the cache lookup key here and, kept as canonicalRequest_, the
        // store key in didFinish. Reload policies skip the lookup.
        URLRequest canonical = chosen->canonicalRequestForRequest(request);
        std::shared_ptr<const CachedURLResponse> cached;
        if (!reloads(canonical.cachePolicy())) cached = URLCache::sharedURLCache()->cachedResponseForRequest(canonical);
        {
            std::lock_guard lock(mutex_);
            protocolClassName_ = chosen->name;
            canonicalRequest_ = canonical;
        }
        protocol_ = chosen->create(std::move(canonical), std::move(cached), std::make_shared<Client>(weak_from_this()));
        protocol_->startLoading();
    } catch (const std::exception& e) {
        // A throw from choosing, creating or starting becomes an ordinary failure, with the reason
        // in its text.
        didFail(URLError(URLError::Code::Unknown, str("the load could not start: ", e.what()), request.url()));
    }
}

void URLConnection::followRedirect(URLRequest request) {
    {
        std::lock_guard lock(mutex_);
        // Timed out or cancelled meanwhile: its end stops the protocol.
        if (ended_ || cancelled_) return;
    }
    // The old protocol stops before the new one starts, and the new one gets its own Client.
    stopProtocol();
    startProtocolFor(std::move(request));
}

void URLConnection::stopProtocol() {
    // protocol_ is emptied first, so a second call does nothing; a throw from stopLoading is only
    // logged.
    if (auto protocol = std::move(protocol_)) {
        protocol_.reset();
        try {
            protocol->stopLoading();
        } catch (const std::exception& e) {
            Log::error(str("Stopping the load of ", request_.url().absoluteString(), " threw: ", e.what()));
        }
    }
}

void URLConnection::end() {
    stopProtocol();
    if (auto thread = thread_.lock()) {
        // Undoes what start and startProtocolFor set up: the protocol, the time-out watch and the
        // tracking.
        thread->timeouts().unwatch(this);
        thread->untrack(this);
    }
}

void URLConnection::endSoon() {
    auto thread = thread_.lock();
    if (!thread) return;
    // Not from inside the protocol's own startLoading: right after it.
    if (thread->isCurrentThread() && starting_) {
        endAfterStart_ = true;
        return;
    }
    // Otherwise the end runs on a later turn of the loading thread, never under the protocol's own
    // call stack.
    thread->post([self = shared_from_this()] { self->end(); });
}

void URLConnection::abandon() {
    // Like cancel, but it ends at once on the calling thread and runs even when the connection is
    // already cancelled.
    cancelled_ = true;
    std::shared_ptr<URLConnectionDelegate> delegate;
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        delegate = std::move(delegate_);
        completion = std::move(completion_);
        completion_ = nullptr;
        outbox_.clear();
    }
    end();
}

std::optional<TimePoint> URLConnection::timeOutIfIdle(TimePoint now) {
    {
        std::unique_lock lock(mutex_);
        if (ended_ || cancelled_) return std::nullopt;
        TimePoint deadline = lastProgress_ + timeoutInterval_;
        // With lastProgress_ at 10 s and a 60 s interval the deadline is 70 s. A sweep half a
        // microsecond before 70 s already times out, while an earlier sweep gets 70 s back to
        // re-arm.
        if (deadline > now + kTimeoutTolerance) return deadline;
        // Setting ended_ under the lock makes the time-out the one final report.
        ended_ = true;
        enqueue(Event{Event::Kind::Fail, nullptr, {},
                      URLError(URLError::Code::TimedOut, "The request timed out.", currentURL_)},
                lock);
    }
    endSoon();
    return std::nullopt;
}

// Precondition: lock holds mutex_. It is returned unlocked, so the drain is posted without the
// mutex held.
void URLConnection::enqueue(Event event, std::unique_lock<std::mutex>& lock) {
    outbox_.push_back(std::move(event));
    bool drain = drainDueLocked();
    if (drain) drainScheduled_ = true;
    lock.unlock();
    if (drain) scheduleDrain();
}

// A drain is due only when events wait, none is already pending and no protocol is being started.
bool URLConnection::drainDueLocked() const { return !outbox_.empty() && !drainScheduled_ && !holding_; }

void URLConnection::scheduleDrain() {
    postToDelegateThread([self = shared_from_this()] { self->drain(); });
}

void URLConnection::postToDelegateThread(std::function<void()> task) {
    auto thread = thread_.lock();
    if (!thread) return;
    if (deliverOnLoadingThread_) {
        thread->post(std::move(task));
    } else {
        thread->postToMain(std::move(task));
    }
}

void URLConnection::drain() {
    for (;;) {
        std::deque<Event> events;
        {
            std::lock_guard lock(mutex_);
            if (outbox_.empty()) {
                // drainScheduled_ is cleared only once the outbox is seen empty under the lock, so
                // events queued during delivery are taken by this loop instead of a new post.
                drainScheduled_ = false;
                return;
            }
            events.swap(outbox_);
        }
        // Delivery runs without mutex_ held, so a delegate may call cancel from its callbacks.
        for (auto& event : events) deliver(event);
    }
}

void URLConnection::deliver(Event& event) {
    if (cancelled_) return;
    bool last = event.kind == Event::Kind::Finish || event.kind == Event::Kind::Fail;
    // In gathering mode only Finish and Fail are ever queued, because didReceiveResponse and
    // didLoadData return before enqueue. The completion gets the gathered response and body, with
    // no error on Finish.
    if (gathers_) {
        // Only the end is queued for the simple form: the rest was gathered on the way.
        Completion completion;
        std::shared_ptr<const URLResponse> response;
        std::string body;
        {
            std::lock_guard lock(mutex_);
            completion = std::move(completion_);
            completion_ = nullptr;
            response = response_;
            body = std::move(body_);
        }
        if (completion && !cancelled_) completion(std::move(response), std::move(body), std::move(event.error));
        return;
    }
    std::shared_ptr<URLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
        // The delegate is dropped with the last event, so nothing reaches it afterwards.
        if (last) delegate_.reset();
    }
    if (!delegate || cancelled_) return;
    switch (event.kind) {
        case Event::Kind::Response: delegate->connectionDidReceiveResponse(*this, event.response); break;
        case Event::Kind::Data: delegate->connectionDidReceiveData(*this, event.data); break;
        case Event::Kind::Finish: delegate->connectionDidFinishLoading(*this); break;
        case Event::Kind::Fail: delegate->connectionDidFailWithError(*this, *event.error); break;
    }
}

void URLConnection::didReceiveResponse(std::shared_ptr<const URLResponse> response, URLCacheStoragePolicy policy) {
    if (!response) return;
    TimePoint now = RunLoop::main().now();
    std::unique_lock lock(mutex_);
    // Only the first response counts, and none after the load ended.
    if (ended_ || cancelled_ || responseReceived_) return;
    responseReceived_ = true;
    lastProgress_ = now;
    storagePolicy_ = policy;
    // Data is copied for the cache only when the protocol allows storage and storable() agrees.
    storing_ = policy != URLCacheStoragePolicy::NotAllowed && storable(*response);
    response_ = response;
    if (gathers_) return;
    enqueue(Event{Event::Kind::Response, std::move(response), {}, std::nullopt}, lock);
}

void URLConnection::didLoadData(std::string data) {
    TimePoint now = RunLoop::main().now();
    std::unique_lock lock(mutex_);
    if (ended_ || cancelled_) return;
    lastProgress_ = now;
    // stored_ keeps a copy for the cache beside what is delivered or gathered.
    if (storing_) stored_ += data;
    if (gathers_) {
        // Handed over whole when it comes in one piece.
        if (body_.empty()) {
            body_ = std::move(data);
        } else {
            body_ += data;
        }
        return;
    }
    enqueue(Event{Event::Kind::Data, nullptr, std::move(data), std::nullopt}, lock);
}

void URLConnection::didFinish() {
    std::shared_ptr<const CachedURLResponse> toStore;
    std::optional<URLRequest> key;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        ended_ = true;
        if (storing_ && response_) {
            // The cached answer is stamped with the finishing time, and the data moves out of
            // stored_.
            toStore = std::make_shared<CachedURLResponse>(response_, std::move(stored_), storagePolicy_,
                                                          RunLoop::main().now());
            key = canonicalRequest_;
        }
    }
    // Stored before the delegate hears the end, so that a load it starts then finds it.
    if (toStore && key) URLCache::sharedURLCache()->storeCachedResponse(std::move(toStore), *key);
    {
        std::unique_lock lock(mutex_);
        enqueue(Event{Event::Kind::Finish, nullptr, {}, std::nullopt}, lock);
    }
    endSoon();
}

void URLConnection::wasRedirected(URLRequest request) {
    bool tooMany;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        // Once redirects_ has reached kMaximumRedirects, the next redirect fails instead of being
        // followed. currentURL_ keeps the latest URL for time-out errors.
        tooMany = redirects_ >= kMaximumRedirects;
        if (!tooMany) {
            ++redirects_;
            lastProgress_ = RunLoop::main().now();
        }
        currentURL_ = request.url();
    }
    if (tooMany) {
        didFail(URLError(URLError::Code::TooManyRedirects, "The request was redirected too many times.", request.url()));
        return;
    }
    auto thread = thread_.lock();
    if (!thread) return;
    // Never from inside the protocol's own calls: the next turn of the loading thread.
    thread->post([self = shared_from_this(), request = std::move(request)]() mutable {
        self->followRedirect(std::move(request));
    });
}

void URLConnection::didFail(const URLError& error) {
    {
        std::unique_lock lock(mutex_);
        // A second final report, or one after cancel or a time-out, is dropped.
        if (ended_ || cancelled_) return;
        ended_ = true;
        enqueue(Event{Event::Kind::Fail, nullptr, {}, error}, lock);
    }
    endSoon();
}

}  // namespace platform::net

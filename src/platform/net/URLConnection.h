#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLCacheStoragePolicy.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform::net {

class URLLoadingThread;
class URLProtocol;

// One load through the URL loading system. On the loading thread the request
// is offered to the registered protocols, newest first; what none takes goes
// to the default loader (http and https through libcurl, file URLs from
// disk); anything else fails as an unsupported URL. The chosen protocol gets
// the shared cache's stored answer unless the request asks to reload. A
// redirect that the protocol reports is a new request (its properties kept),
// offered to the protocols the same way; the delegate hears only the final
// answer. More than `kMaximumRedirects` fail the load (TooManyRedirects).
//
// A load fails with TimedOut when it makes no progress (no response, no data)
// for the request's time-out interval, measured on the main run loop's clock.
// What the protocol allows is stored in the shared URL cache when it finished.
//
// What the protocol reports is queued and handed to the delegate's thread in
// order, in as few posts as it allows: what a protocol reports while it starts
// goes in one post, and the simple form posts once, when the load has ended.
//
// A running connection keeps itself alive; `cancel` ends it silently.
class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // response (null when none came), all the data, and the error when it failed.
    using Completion =
        std::function<void(std::shared_ptr<const URLResponse>, std::string, std::optional<URLError>)>;

    // Where the delegate is called: on the thread that started the connection
    // (the loading thread, or else the main run loop), or always on the main run loop.
    enum class Delivery { StartingThread, MainRunLoop };

    static constexpr int kMaximumRedirects = 20;

    URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate, Delivery delivery);
    ~URLConnection();

    // Not started yet. The delegate is held until the load ends.
    static std::shared_ptr<URLConnection> connectionWithRequest(URLRequest request,
                                                                std::shared_ptr<URLConnectionDelegate> delegate);
    // Starts at once; `completion` runs once on the main run loop (not after a cancel).
    // The simple form for a caller that wants the response and the bytes or an error;
    // the bytes are handed over, never copied, when they came in one piece.
    static std::shared_ptr<URLConnection> sendAsynchronousRequest(URLRequest request, Completion completion);

    // Starts the load (once; later calls do nothing). Thread-safe.
    void start();
    // Ends the load: its protocol is stopped and the delegate hears nothing more. Thread-safe.
    void cancel();

    const URLRequest& originalRequest() const { return request_; }
    // The class that took the request ("" until the loading thread chose one).
    std::string protocolClassName() const;

private:
    friend class URLLoadingThread;
    friend class URLLoadTimeouts;
    class Client;

    // What the protocol reported, on its way to the delegate.
    struct Event {
        enum class Kind { Response, Data, Finish, Fail } kind;
        std::shared_ptr<const URLResponse> response;
        std::string data;
        std::optional<URLError> error;
    };

    void begin();
    // Loading thread: offers `request` to the protocols and starts the one that takes it.
    void startProtocolFor(URLRequest request);
    void chooseAndStartProtocol(const URLRequest& request);
    // Loading thread: the running protocol stops and `request` is loaded in its place.
    void followRedirect(URLRequest request);
    // Loading thread: the running protocol, if any, is stopped and let go.
    void stopProtocol();
    void abandon();
    void end();
    // Loading thread: after the protocol's last word, stopLoading follows.
    void endSoon();
    // Fails the load when it made no progress for its interval by `now`; else
    // the time its time-out will be due (nothing once it ended).
    std::optional<foundation::TimePoint> timeOutIfIdle(foundation::TimePoint now);

    // Queues an event (mutex_ held by `lock`, released on return).
    void enqueue(Event event, std::unique_lock<std::mutex>& lock);
    bool drainDueLocked() const;
    void scheduleDrain();
    void drain();
    void deliver(Event& event);
    void postToDelegateThread(std::function<void()> task);

    // From the protocol's client (any thread).
    void didReceiveResponse(std::shared_ptr<const URLResponse> response, URLCacheStoragePolicy policy);
    void didLoadData(std::string data);
    void didFinish();
    void didFail(const URLError& error);
    void wasRedirected(URLRequest request);

    const URLRequest request_;
    const Delivery delivery_;
    std::atomic<bool> started_{false};
    std::atomic<bool> cancelled_{false};
    bool deliverOnLoadingThread_ = false;
    std::weak_ptr<URLLoadingThread> thread_;

    mutable std::mutex mutex_;
    std::shared_ptr<URLConnectionDelegate> delegate_;
    // The simple form: the completion, and the bytes gathered for it.
    Completion completion_;
    bool gathers_ = false;
    std::string body_;
    std::string protocolClassName_;
    // What is loaded now: the original URL, or where the last redirect led.
    foundation::URL currentURL_;
    int redirects_ = 0;
    bool responseReceived_ = false;
    bool ended_ = false;
    // On the main run loop's clock.
    foundation::TimePoint lastProgress_{0};
    foundation::TimePoint timeoutInterval_{0};
    // Events for the delegate's thread; held back while the protocol starts.
    std::deque<Event> outbox_;
    bool drainScheduled_ = false;
    bool holding_ = false;
    // What will go to the shared cache when the load finishes.
    bool storing_ = false;
    URLCacheStoragePolicy storagePolicy_ = URLCacheStoragePolicy::NotAllowed;
    std::shared_ptr<const URLResponse> response_;
    std::string stored_;
    std::optional<URLRequest> canonicalRequest_;

    // Loading thread only.
    std::shared_ptr<URLProtocol> protocol_;
    bool starting_ = false;
    bool endAfterStart_ = false;
};

}  // namespace platform::net

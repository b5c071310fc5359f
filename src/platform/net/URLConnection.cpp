#include "platform/net/URLConnection.h"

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
class URLConnection::Client : public URLProtocolClient {
public:
    explicit Client(std::weak_ptr<URLConnection> connection) : connection_(std::move(connection)) {}

    void URLProtocolDidReceiveResponse(URLProtocol&, std::shared_ptr<const URLResponse> response,
                                       URLCacheStoragePolicy policy) override {
        if (auto c = connection_.lock()) c->didReceiveResponse(std::move(response), policy);
    }
    void URLProtocolDidLoadData(URLProtocol&, std::string data) override {
        if (auto c = connection_.lock()) c->didLoadData(std::move(data));
    }
    void URLProtocolDidFinishLoading(URLProtocol&) override {
        if (auto c = connection_.lock()) c->didFinish();
    }
    void URLProtocolDidFailWithError(URLProtocol&, const URLError& error) override {
        if (auto c = connection_.lock()) c->didFail(error);
    }

private:
    std::weak_ptr<URLConnection> connection_;
};

namespace {

// Collects a load for `sendAsynchronousRequest`.
class CompletionDelegate : public URLConnectionDelegate {
public:
    explicit CompletionDelegate(URLConnection::Completion completion) : completion_(std::move(completion)) {}
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& response) override {
        response_ = response;
    }
    void connectionDidReceiveData(URLConnection&, const std::string& data) override {
        if (data_.empty()) {
            data_ = data;
        } else {
            data_ += data;
        }
    }
    void connectionDidFinishLoading(URLConnection&) override { complete(std::nullopt); }
    void connectionDidFailWithError(URLConnection&, const URLError& error) override { complete(error); }

private:
    void complete(std::optional<URLError> error) {
        if (!completion_) return;
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(std::move(response_), std::move(data_), std::move(error));
    }
    URLConnection::Completion completion_;
    std::shared_ptr<const URLResponse> response_;
    std::string data_;
};

bool reloads(URLRequestCachePolicy policy) {
    return policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
           policy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
}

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
    : request_(std::move(request)), delivery_(delivery), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(URLRequest request,
                                                                    std::shared_ptr<URLConnectionDelegate> delegate) {
    return std::make_shared<URLConnection>(std::move(request), std::move(delegate), Delivery::StartingThread);
}

std::shared_ptr<URLConnection> URLConnection::sendAsynchronousRequest(URLRequest request, Completion completion) {
    auto connection = std::make_shared<URLConnection>(
        std::move(request), std::make_shared<CompletionDelegate>(std::move(completion)), Delivery::MainRunLoop);
    connection->start();
    return connection;
}

std::string URLConnection::protocolClassName() const {
    std::lock_guard lock(mutex_);
    return protocolClassName_;
}

void URLConnection::start() {
    if (started_.exchange(true)) return;
    auto thread = URLLoadingThread::instance();
    deliverOnLoadingThread_ = delivery_ == Delivery::StartingThread && thread->isCurrentThread();
    auto self = shared_from_this();
    thread->post([self, thread] {
        thread->track(self);
        self->begin();
    });
}

void URLConnection::cancel() {
    if (cancelled_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        if (timer_) RunLoop::main().cancel(timer_);
        timer_ = 0;
        delegate_.reset();
    }
    if (!started_) return;
    auto self = shared_from_this();
    URLLoadingThread::instance()->post([self] { self->end(); });
}

void URLConnection::begin() {
    if (cancelled_) {
        end();
        return;
    }
    std::optional<URLProtocolClass> chosen;
    try {
        for (const auto& candidate : URLProtocol::registeredClasses()) {
            if (candidate.canInitWithRequest(request_)) {
                chosen = candidate;
                break;
            }
        }
        if (!chosen && HTTPURLProtocol::canInitWithRequest(request_)) chosen = httpLoader();
        if (!chosen && FileURLProtocol::canInitWithRequest(request_)) chosen = fileLoader();
        if (!chosen) {
            didFail(URLError(URLError::Code::UnsupportedURL, "unsupported URL", request_.url()));
            return;
        }
        URLRequest canonical = chosen->canonicalRequestForRequest(request_);
        std::shared_ptr<const CachedURLResponse> cached;
        if (!reloads(canonical.cachePolicy())) cached = URLCache::sharedURLCache()->cachedResponseForRequest(canonical);
        {
            std::lock_guard lock(mutex_);
            protocolClassName_ = chosen->name;
            canonicalRequest_ = canonical;
        }
        protocol_ = chosen->create(std::move(canonical), std::move(cached), std::make_shared<Client>(weak_from_this()));
        armTimeout();
        protocol_->startLoading();
    } catch (const std::exception& e) {
        didFail(URLError(URLError::Code::Unknown, str("the load could not start: ", e.what()), request_.url()));
    }
}

void URLConnection::end() {
    if (auto protocol = std::move(protocol_)) {
        protocol_.reset();
        try {
            protocol->stopLoading();
        } catch (const std::exception& e) {
            Log::error(str("Stopping the load of ", request_.url().absoluteString(), " threw: ", e.what()));
        }
    }
    URLLoadingThread::instance()->untrack(this);
}

void URLConnection::abandon() {
    cancelled_ = true;
    {
        std::lock_guard lock(mutex_);
        delegate_.reset();
        if (timer_) RunLoop::main().cancel(timer_);
        timer_ = 0;
    }
    end();
}

void URLConnection::armTimeout() {
    double seconds = request_.timeoutInterval() > 0 ? request_.timeoutInterval() : URLRequest::kDefaultTimeoutInterval;
    std::lock_guard lock(mutex_);
    if (ended_ || cancelled_) return;
    uint64_t progress = progress_;
    std::weak_ptr<URLConnection> weak = weak_from_this();
    // The clock is the main run loop's; the check itself runs on the loading thread.
    timer_ = RunLoop::main().postAfter(Seconds(seconds), [weak, progress] {
        if (auto self = weak.lock()) {
            URLLoadingThread::instance()->post([self, progress] { self->checkTimeout(progress); });
        }
    });
}

void URLConnection::checkTimeout(uint64_t progressWhenArmed) {
    bool idle;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        timer_ = 0;
        idle = progress_ == progressWhenArmed;
    }
    if (idle) {
        didFail(URLError(URLError::Code::TimedOut, "The request timed out.", request_.url()));
    } else {
        armTimeout();
    }
}

void URLConnection::post(std::function<void()> task) {
    if (deliverOnLoadingThread_) {
        URLLoadingThread::instance()->post(std::move(task));
    } else {
        RunLoop::main().post(std::move(task));
    }
}

void URLConnection::deliver(std::function<void(URLConnectionDelegate&)> call, bool last) {
    auto self = shared_from_this();
    post([self, call = std::move(call), last] {
        std::shared_ptr<URLConnectionDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_;
            if (last) self->delegate_.reset();
        }
        if (!delegate || self->cancelled_) return;
        call(*delegate);
    });
}

void URLConnection::didReceiveResponse(std::shared_ptr<const URLResponse> response, URLCacheStoragePolicy policy) {
    if (!response) return;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_ || responseReceived_) return;
        responseReceived_ = true;
        ++progress_;
        storagePolicy_ = policy;
        storing_ = policy != URLCacheStoragePolicy::NotAllowed && storable(*response);
        response_ = response;
    }
    deliver([self = shared_from_this(), response](URLConnectionDelegate& d) {
        d.connectionDidReceiveResponse(*self, response);
    }, false);
}

void URLConnection::didLoadData(std::string data) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        ++progress_;
        if (storing_) stored_ += data;
    }
    deliver([self = shared_from_this(), data = std::move(data)](URLConnectionDelegate& d) {
        d.connectionDidReceiveData(*self, data);
    }, false);
}

void URLConnection::didFinish() {
    std::shared_ptr<const CachedURLResponse> toStore;
    std::optional<URLRequest> key;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        ended_ = true;
        if (timer_) RunLoop::main().cancel(timer_);
        timer_ = 0;
        if (storing_ && response_) {
            toStore = std::make_shared<CachedURLResponse>(response_, std::move(stored_), storagePolicy_,
                                                          RunLoop::main().now());
            key = canonicalRequest_;
        }
    }
    if (toStore && key) URLCache::sharedURLCache()->storeCachedResponse(std::move(toStore), *key);
    auto self = shared_from_this();
    URLLoadingThread::instance()->post([self] { self->end(); });
    deliver([self](URLConnectionDelegate& d) { d.connectionDidFinishLoading(*self); }, true);
}

void URLConnection::didFail(const URLError& error) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) return;
        ended_ = true;
        if (timer_) RunLoop::main().cancel(timer_);
        timer_ = 0;
    }
    auto self = shared_from_this();
    URLLoadingThread::instance()->post([self] { self->end(); });
    deliver([self, error](URLConnectionDelegate& d) { d.connectionDidFailWithError(*self, error); }, true);
}

}  // namespace platform::net

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPError.h"
#include "platform/net/HTTPTransfer.h"

namespace platform::net {

class HTTPClient;
class HTTPProgressDelegate;
class HTTPRequestDelegate;

// One HTTP request of the platform's HTTP client. Set it up, then start it
// asynchronously (the transfer runs on the client's thread; the delegate, the
// progress delegate and the closures are called on the main run loop) or
// synchronously (it runs on the calling thread, which it blocks, and calls them
// there before returning). A request runs once.
//
// Only http and https URLs are allowed, for the request and for every redirect
// it follows. Redirects are followed (up to ten); a POST becomes a GET on 301,
// 302 and 303, as browsers do.
//
// Time-out: an attempt that shows no activity (response head, body bytes) for
// `timeOutSeconds` is abandoned. For an asynchronous start this is a timer on
// the main run loop's clock; it is retried `numberOfTimesToRetryOnTimeout`
// times before the request fails with `RequestTimedOut`.
class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Block = std::function<void()>;

    static constexpr double kDefaultTimeOutSeconds = 10.0;

    explicit HTTPRequest(foundation::URL url);
    virtual ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    static std::shared_ptr<HTTPRequest> requestWithURL(foundation::URL url);

    // The URL asked for, and the one the answer came from (after redirects).
    const foundation::URL& originalURL() const { return originalURL_; }
    const foundation::URL& url() const { return url_; }

    // "GET" unless set; a GET with a body goes out as a POST.
    const std::string& requestMethod() const { return method_; }
    void setRequestMethod(std::string method);

    // Refused (false, logged, nothing added) for a name that is not an HTTP token
    // and for a name or value that holds a CR, LF or NUL character.
    bool addRequestHeader(std::string_view name, std::string_view value);
    const Headers& requestHeaders() const { return requestHeaders_; }

    void appendPostData(std::string_view bytes) { postBody_.append(bytes); }
    void setPostBody(std::string bytes) { postBody_ = std::move(bytes); }
    const std::string& postBody() const { return postBody_; }

    double timeOutSeconds() const { return timeOutSeconds_; }
    // Non-positive or non-finite values keep the default.
    void setTimeOutSeconds(double seconds);
    int numberOfTimesToRetryOnTimeout() const { return retriesOnTimeout_; }
    void setNumberOfTimesToRetryOnTimeout(int count) { retriesOnTimeout_ = count < 0 ? 0 : count; }
    // A limit on the whole request (connect, answer, body); 0 (the default) is
    // none. Kept by libcurl in real time, and for an asynchronous start also by
    // a timer on the main run loop's clock (so the manual clock drives it in
    // tests). Running out fails the request with `TotalTimeExceeded`, without
    // retries.
    double totalTimeOutSeconds() const { return totalTimeOutSeconds_; }
    void setTotalTimeOutSeconds(double seconds);
    // The largest body accepted; a longer one (announced or received) ends the
    // request with `ResponseTooLarge` and keeps nothing of it. None by default.
    const std::optional<int64_t>& maxResponseBytes() const { return maxResponseBytes_; }
    void setMaxResponseBytes(std::optional<int64_t> bytes) { maxResponseBytes_ = bytes; }
    // Attempts abandoned for a time-out so far.
    int retryCount() const { return retryCount_; }

    // Basic authentication. Credentials that the server accepted are kept in the
    // client's session for later requests to the same origin that bring none.
    void setUsername(std::string username) { username_ = std::move(username); }
    void setPassword(std::string password) { password_ = std::move(password); }
    const std::optional<std::string>& username() const { return username_; }
    void setUseSessionPersistence(bool use) { useSessionPersistence_ = use; }

    // Off: a redirect is not followed but answered as it came (its status, its
    // headers), so what the request carries goes to its own URL only.
    bool shouldRedirect() const { return shouldRedirect_; }
    void setShouldRedirect(bool follow) { shouldRedirect_ = follow; }

    // The body goes to this file: written beside it first (a file of its own
    // for each attempt) and moved in place when the answer is complete
    // (whatever its status); the file is left alone when the request fails.
    // The folder is opened once, as it stands, when the request starts, and
    // every file is made, renamed and removed relative to it.
    void setDownloadDestinationPath(std::filesystem::path path);
    // The same in a folder the caller opened (without links, say).
    void setDownloadDestination(std::shared_ptr<const foundation::SafeFolder> folder, std::string name);
    std::optional<std::filesystem::path> downloadDestinationPath() const;

    void setDelegate(std::weak_ptr<HTTPRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    void setDownloadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> delegate) {
        progressDelegate_ = std::move(delegate);
    }
    // After the delegate's `requestFinished` / `requestFailed`.
    void setCompletionBlock(Block block) { completionBlock_ = std::move(block); }
    void setFailedBlock(Block block) { failedBlock_ = std::move(block); }

    // From any thread; a start from another thread is handed to the main run loop.
    // Every outcome, even an immediate refusal, is reported on a later turn.
    void startAsynchronous();
    void startSynchronous();
    // Stops the request and reports it failed with `RequestCancelled`. Nothing
    // happens when it has not started or has already ended.
    void cancel();
    // The same, with the delegates and closures cleared first: nobody hears of it.
    void clearDelegatesAndCancel();

    bool isExecuting() const { return state_ == State::Executing; }
    bool isFinished() const { return state_ == State::Ended; }
    bool isCancelled() const { return cancelled_; }

    int responseStatusCode() const { return responseStatusCode_; }
    // The status line as received: "HTTP/1.1 404 Not Found".
    const std::string& responseStatusMessage() const { return responseStatusMessage_; }
    const Headers& responseHeaders() const { return responseHeaders_; }
    std::optional<std::string> responseHeader(std::string_view name) const;
    const std::string& responseData() const { return responseData_; }
    // The body decoded to UTF-8 by the character set the response names, ISO
    // Latin-1 when it names none (or one that is unknown).
    std::string responseString() const;
    const std::optional<HTTPError>& error() const { return error_; }

    // The client's shared facts.
    static double averageBandwidthUsedPerSecond();
    static void clearSession();

    // Called once when the request has ended (after the delegate and the
    // closures), whatever the outcome; for queues.
    void addEndObserver(Block observer) { endObservers_.push_back(std::move(observer)); }

protected:
    // Runs once as the request starts (either way), before anything is checked
    // or sent: a subclass builds its body and headers here.
    virtual void prepareToStart() {}

private:
    friend class HTTPClient;
    enum class State { Ready, Executing, Ended };

    std::optional<HTTPError> refusal() const;
    HTTPTransfer::Spec transferSpec(const std::optional<std::pair<std::string, std::string>>& sessionCredentials) const;
    std::string origin() const;
    std::string temporaryDownloadName() const;
    void openDownloadFolder();

    // From the client, on the main thread (or the calling thread of a synchronous start).
    void transferDidStart(uint64_t id);
    void transferDidReceiveHead();
    void transferDidReceiveLength(int64_t length);
    void transferDidReceiveBytes(int64_t bytes);
    void transferDidFinish(HTTPTransfer::Result result);

    void armTimeOut();
    void scheduleTimeOut(foundation::RunLoop& loop, foundation::Seconds delay);
    void disarmTimeOut();
    void timeOutFired();
    void armTotalTimeOut();
    void totalTimeOutFired();
    void takeBackProgress();
    double totalTimeLeftSeconds() const;
    bool mayRetry() const;
    void failTotalTimeExceeded();
    void finishWithAnswer(HTTPTransfer::Result& result);
    void failWithError(HTTPError error);
    void reportEnd(bool finished);

    foundation::URL originalURL_;
    foundation::URL url_;
    std::string method_ = "GET";
    Headers requestHeaders_;
    std::string postBody_;
    double timeOutSeconds_ = kDefaultTimeOutSeconds;
    int retriesOnTimeout_ = 0;
    int retryCount_ = 0;
    double totalTimeOutSeconds_ = 0;
    // When the first attempt started: retries share the total time-out.
    std::chrono::steady_clock::time_point startedAt_{};
    std::optional<int64_t> maxResponseBytes_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    bool useSessionPersistence_ = true;
    bool shouldRedirect_ = true;
    std::optional<std::filesystem::path> downloadDestinationPath_;
    std::shared_ptr<const foundation::SafeFolder> downloadFolder_;
    std::string downloadName_;
    std::weak_ptr<HTTPRequestDelegate> delegate_;
    std::weak_ptr<HTTPProgressDelegate> progressDelegate_;
    Block completionBlock_;
    Block failedBlock_;
    std::vector<Block> endObservers_;

    State state_ = State::Ready;
    bool cancelled_ = false;
    bool synchronous_ = false;
    std::weak_ptr<HTTPClient> client_;
    uint64_t transferId_ = 0;
    foundation::RunLoop::TimerId timeOutTimer_ = 0;
    foundation::RunLoop::TimerId totalTimer_ = 0;
    std::weak_ptr<foundation::RunLoop> timeOutLoop_;
    foundation::TimePoint lastActivity_{};
    int64_t reportedLength_ = 0;
    int64_t reportedBytes_ = 0;

    int responseStatusCode_ = 0;
    std::string responseStatusMessage_;
    Headers responseHeaders_;
    std::string responseData_;
    std::optional<HTTPError> error_;
};

}  // namespace platform::net

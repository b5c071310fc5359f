/*
 * Runs one HTTP request, once, either handed to the shared HTTPClient on the main run loop or
 * performed on the calling thread, and turns the transfer's outcome into a response or an
 * HTTPError. Starting prepares the body, opens the download folder and checks the URL and method.
 * The client then reports back through transferDidStart, the progress methods and
 * transferDidFinish. Two run-loop timers guard an asynchronous run: an inactivity time-out, which
 * restarts the attempt in the same slot while retries and total time remain, and a total time-out.
 * Each end passes through finishWithAnswer or failWithError into reportEnd, which notifies the
 * delegate, the matching block and the end observers.
 */
#include "platform/net/HTTPRequest.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URLOrigin.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPProgressDelegate.h"
#include "platform/net/HTTPRequestDelegate.h"

namespace platform::net {

using namespace platform::foundation;
using platform::foundation::SafeFolder;

namespace {

// A URL as logs show it: a query may carry a secret (a PIN, a token), so it
// is left out.
std::string loggedURL(const foundation::URL& url) {
    // Without a query or fragment the URL is shown whole. Otherwise both are dropped, and a query
    // is marked only by ?…, so a fragment leaves no trace.
    if (!url.query() && !url.fragment()) return url.absoluteString();
    return url.withQuery(std::nullopt).withFragment(std::nullopt).absoluteString() + (url.query() ? "?…" : "");
}

// RFC 9110 token characters: what a header name or a method may hold.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        bool ok = std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool holdsLineBreakOrNul(std::string_view text) {
    // The explicit length 3 puts the NUL into the set; a plain literal would end at it and search
    // only for \r and \n.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each Latin-1 byte is its own code point: ASCII stays one byte and a higher byte becomes two,
    // e.g. 0xE9 becomes 0xC3 0xA9.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The "charset" parameter of a Content-Type value, lower-cased; empty when none.
std::string charsetOf(std::string_view contentType) {
    // Example: text/html; Charset="ISO-8859-1" yields iso-8859-1. The media type has no = and is
    // skipped, and the first charset parameter wins.
    for (const auto& part : split(contentType, ';')) {
        std::string parameter = trim(part);
        auto equals = parameter.find('=');
        if (equals == std::string::npos || toLower(trim(parameter.substr(0, equals))) != "charset") continue;
        std::string value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return toLower(value);
    }
    return {};
}

// Converts with iconv; nothing when the character set is unknown or the bytes do not fit it.
std::optional<std::string> convertToUTF8(const std::string& bytes, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Output room is four bytes per input byte plus 16. If iconv runs out of room or meets an
    // invalid or incomplete sequence it returns -1, and the caller gets nothing.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dest = out.data();
    size_t outLeft = out.size();
    size_t done = iconv(converter, &in, &inLeft, &dest, &outLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

// originalURL_ is what gets requested and checked; url_ starts equal and later takes the effective
// URL reached after redirects.
HTTPRequest::HTTPRequest(URL url) : originalURL_(url), url_(std::move(url)) {}

HTTPRequest::~HTTPRequest() { disarmTimeOut(); }

std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(URL url) {
    return std::make_shared<HTTPRequest>(std::move(url));
}

void HTTPRequest::setRequestMethod(std::string method) { method_ = std::move(method); }

bool HTTPRequest::addRequestHeader(std::string_view name, std::string_view value) {
    // The name must be an RFC 9110 token and the value must hold no CR, LF or NUL, so neither can
    // start another header line. A refused header is logged and not added.
    if (!isToken(name) || holdsLineBreakOrNul(value)) {
        Log::error(str("Refused the request header ", jsStringLiteral(name), ": not a valid header name or value"));
        return false;
    }
    requestHeaders_.emplace_back(std::string(name), std::string(value));
    return true;
}

void HTTPRequest::setTimeOutSeconds(double seconds) {
    timeOutSeconds_ = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultTimeOutSeconds;
}

void HTTPRequest::setTotalTimeOutSeconds(double seconds) {
    // Zero means no total time-out, and invalid values turn it off instead of falling back to a
    // default.
    totalTimeOutSeconds_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

double HTTPRequest::totalTimeLeftSeconds() const {
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - startedAt_;
    return totalTimeOutSeconds_ - spent.count();
}

bool HTTPRequest::mayRetry() const {
    // Example: with two retries allowed and a 30 s total, retryCount_ 0 or 1 may retry and 2 may
    // not. None may retry once 30 s have passed since startedAt_.
    return retryCount_ < retriesOnTimeout_ && (totalTimeOutSeconds_ <= 0 || totalTimeLeftSeconds() > 0);
}

void HTTPRequest::failTotalTimeExceeded() {
    failWithError({HTTPError::Code::TotalTimeExceeded, str("The request took longer than ", totalTimeOutSeconds_, " s")});
}

std::optional<std::string> HTTPRequest::responseHeader(std::string_view name) const {
    for (const auto& [key, value] : responseHeaders_) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::string HTTPRequest::responseString() const {
    // UTF-8 and US-ASCII bytes pass unchanged and other named character sets go through iconv. No
    // charset, Latin-1 or a failed conversion all fall back to reading the bytes as Latin-1.
    std::string charset = charsetOf(responseHeader("Content-Type").value_or(""));
    if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return responseData_;
    if (!charset.empty() && charset != "iso-8859-1" && charset != "latin1") {
        if (auto converted = convertToUTF8(responseData_, charset)) return *converted;
    }
    return latin1ToUTF8(responseData_);
}

double HTTPRequest::averageBandwidthUsedPerSecond() {
    return HTTPClient::instance()->averageBandwidthUsedPerSecond();
}

void HTTPRequest::clearSession() { HTTPClient::instance()->clearSession(); }

// --- starting ------------------------------------------------------------------------

std::optional<HTTPError> HTTPRequest::refusal() const {
    // Only the requested URL is checked here; redirect targets are judged by the transfer, which
    // reports them as RefusedScheme.
    std::string scheme = originalURL_.scheme();
    if (scheme != "http" && scheme != "https") {
        return HTTPError{HTTPError::Code::UnableToCreateRequest,
                         str("Only http and https URLs can be requested, not ",
                             jsStringLiteral(originalURL_.absoluteString()))};
    }
    if (originalURL_.host().empty()) {
        return HTTPError{HTTPError::Code::UnableToCreateRequest,
                         str("The URL names no host: ", jsStringLiteral(originalURL_.absoluteString()))};
    }
    if (!isToken(method_)) {
        return HTTPError{HTTPError::Code::UnableToCreateRequest,
                         str("Not a valid request method: ", jsStringLiteral(method_))};
    }
    return std::nullopt;
}

// Session credentials are keyed by the origin of the URL as requested, not by the URL reached
// after redirects.
std::string HTTPRequest::origin() const {
    return foundation::webOrigin(originalURL_);
}

void HTTPRequest::setDownloadDestinationPath(std::filesystem::path path) {
    downloadName_ = path.filename().string();
    // Dropping the folder makes openDownloadFolder open the new path's parent when the request
    // starts.
    downloadFolder_.reset();
    downloadDestinationPath_ = std::move(path);
}

void HTTPRequest::setDownloadDestination(std::shared_ptr<const foundation::SafeFolder> folder, std::string name) {
    downloadDestinationPath_ = folder ? std::filesystem::path(folder->pathOf(name)) : std::filesystem::path(name);
    downloadFolder_ = std::move(folder);
    downloadName_ = std::move(name);
}

std::optional<std::filesystem::path> HTTPRequest::downloadDestinationPath() const { return downloadDestinationPath_; }

void HTTPRequest::openDownloadFolder() {
    // Does nothing without a destination, or when setDownloadDestination already supplied a
    // folder. If opening fails the folder stays null; a downloaded file then has no folder to be
    // renamed in, and finishWithAnswer fails with FileManagement.
    if (!downloadDestinationPath_ || downloadFolder_) return;
    std::string error;
    downloadFolder_ = SafeFolder::openParentOf(downloadDestinationPath_->string(), &error);
    if (!downloadFolder_) Log::info(str("The download's folder cannot be opened: ", error));
}

// Example: for the name a.zip the first attempt writes a.zip.download and the second writes
// a.zip.1.download.
std::string HTTPRequest::temporaryDownloadName() const {
    // One file per attempt: the end of an abandoned attempt may still be on its
    // way, and its clean-up must not take the file the retry writes.
    return downloadName_ + (retryCount_ == 0 ? std::string(".download") : str(".", retryCount_, ".download"));
}

HTTPTransfer::Spec HTTPRequest::transferSpec(
    const std::optional<std::pair<std::string, std::string>>& sessionCredentials) const {
    HTTPTransfer::Spec spec;
    spec.url = originalURL_.absoluteString();
    // A GET that carries a body is sent as POST. HTTPFormRequest has already switched its own
    // method by this point.
    spec.method = method_ == "GET" && !postBody_.empty() ? "POST" : method_;
    spec.headers = requestHeaders_;
    spec.body = postBody_;
    // Credentials set on the request win over those the session remembered for the origin, even
    // when only one of username and password is set.
    if (username_ || password_) {
        spec.username = username_;
        spec.password = password_;
    } else if (sessionCredentials) {
        spec.username = sessionCredentials->first;
        spec.password = sessionCredentials->second;
    }
    if (downloadDestinationPath_) spec.downloadPath = DownloadFile{downloadFolder_, temporaryDownloadName()};
    spec.followRedirects = shouldRedirect_;
    // The transfer gets only what is left of the total, in milliseconds and at least 1. For
    // example, 0.4 ms left rounds to 0 and is sent as 1.
    if (totalTimeOutSeconds_ > 0) spec.totalTimeoutMs = std::max(1L, std::lround(totalTimeLeftSeconds() * 1000));
    if (maxResponseBytes_) spec.maxBodyBytes = std::max<int64_t>(0, *maxResponseBytes_);
    return spec;
}

void HTTPRequest::startAsynchronous() {
    auto& loop = RunLoop::main();
    auto self = shared_from_this();
    // Off the main thread the whole start is reposted to the main loop, so everything below runs
    // there.
    if (!loop.isMainThread()) {
        loop.post([self] { self->startAsynchronous(); });
        return;
    }
    if (state_ != State::Ready) {
        Log::error(str("An HTTP request runs once: ", loggedURL(originalURL_)));
        return;
    }
    state_ = State::Executing;
    synchronous_ = false;
    prepareToStart();
    openDownloadFolder();
    startedAt_ = std::chrono::steady_clock::now();
    // A refusal still ends the request asynchronously: the failure is posted so it arrives after
    // startAsynchronous returns. It is skipped if a cancel ended the request first.
    if (auto refused = refusal()) {
        loop.post([self, error = *refused] {
            if (self->state_ == State::Executing) self->failWithError(error);
        });
        return;
    }
    auto client = HTTPClient::instance();
    client_ = client;
    // The total timer starts before the client is asked, so time spent waiting for a free slot
    // counts against the total.
    armTotalTimeOut();
    client->start(self);
}

void HTTPRequest::startSynchronous() {
    if (state_ != State::Ready) {
        Log::error(str("An HTTP request runs once: ", loggedURL(originalURL_)));
        return;
    }
    auto self = weak_from_this().lock();  // kept alive while the closures run
    state_ = State::Executing;
    synchronous_ = true;
    prepareToStart();
    openDownloadFolder();
    startedAt_ = std::chrono::steady_clock::now();
    if (auto refused = refusal()) {
        failWithError(*refused);
        return;
    }
    auto client = HTTPClient::instance();
    client_ = client;
    HTTPTransfer::Events events;
    // Progress goes to the same handlers the client uses. Inactivity is bounded by the stall time
    // passed to performSynchronously, not by a run-loop timer.
    events.length = [this](int64_t length) { transferDidReceiveLength(length); };
    events.bytes = [this](int64_t bytes) { transferDidReceiveBytes(bytes); };
    for (;;) {
        std::optional<std::pair<std::string, std::string>> session;
        if (useSessionPersistence_) session = client->credentialsFor(origin());
        auto result = client->performSynchronously(transferSpec(session), events, timeOutSeconds_);
        // Only a time-out with retries left is retried, and each retry first takes back the
        // progress reported so far.
        if (result.outcome == HTTPTransfer::Outcome::TimedOut && retryCount_ < retriesOnTimeout_) {
            if (mayRetry()) {
                ++retryCount_;
                takeBackProgress();
                continue;
            }
            // The retry would start with the total already spent.
            result.outcome = HTTPTransfer::Outcome::TotalTimeExceeded;
        }
        transferDidFinish(std::move(result));
        return;
    }
}

void HTTPRequest::cancel() {
    // Only a running asynchronous request can be cancelled; other calls are ignored or logged.
    if (state_ != State::Executing) return;
    if (synchronous_) {
        Log::error(str("A synchronous HTTP request cannot be cancelled: ", loggedURL(originalURL_)));
        return;
    }
    cancelled_ = true;
    // Stopping first takes the request out of the waiting line or abandons its transfer. An end
    // already on its way is then dropped by transferDidFinish, because the state is no longer
    // Executing.
    if (auto client = client_.lock()) client->stop(*this);
    failWithError({HTTPError::Code::RequestCancelled, "The request was cancelled"});
}

void HTTPRequest::clearDelegatesAndCancel() {
    // Callbacks are dropped first, so the cancellation's failure reaches only the end observers.
    delegate_.reset();
    progressDelegate_.reset();
    completionBlock_ = nullptr;
    failedBlock_ = nullptr;
    cancel();
}

// --- from the client -------------------------------------------------------------------

void HTTPRequest::transferDidStart(uint64_t id) {
    transferId_ = id;
    // The inactivity clock starts when the client actually starts the transfer, not while the
    // request waits for a slot.
    armTimeOut();
}

void HTTPRequest::transferDidReceiveHead() { lastActivity_ = RunLoop::main().now(); }

void HTTPRequest::transferDidReceiveLength(int64_t length) {
    if (!synchronous_) lastActivity_ = RunLoop::main().now();
    // These running totals let takeBackProgress undo exactly what the current attempt reported.
    reportedLength_ += length;
    if (auto delegate = progressDelegate_.lock()) delegate->requestIncrementDownloadSizeBy(*this, length);
}

void HTTPRequest::transferDidReceiveBytes(int64_t bytes) {
    if (!synchronous_) lastActivity_ = RunLoop::main().now();
    reportedBytes_ += bytes;
    if (auto client = client_.lock()) client->recordBytes(bytes);
    if (auto delegate = progressDelegate_.lock()) delegate->requestDidReceiveBytes(*this, bytes);
}

void HTTPRequest::takeBackProgress() {
    auto delegate = progressDelegate_.lock();
    // Example: 500 bytes announced and 200 received before a time-out are reported again as -500
    // and -200, so the delegate's sums return to zero.
    if (delegate && reportedLength_ != 0) delegate->requestIncrementDownloadSizeBy(*this, -reportedLength_);
    if (delegate && reportedBytes_ != 0) delegate->requestDidReceiveBytes(*this, -reportedBytes_);
    reportedLength_ = 0;
    reportedBytes_ = 0;
}

void HTTPRequest::transferDidFinish(HTTPTransfer::Result result) {
    disarmTimeOut();
    // An end that arrives after the request was cancelled or ended by a timer is dropped here.
    if (state_ != State::Executing) return;
    using Outcome = HTTPTransfer::Outcome;
    switch (result.outcome) {
    case Outcome::Answered:
        finishWithAnswer(result);
        return;
    case Outcome::TimedOut:
        failWithError({HTTPError::Code::RequestTimedOut, "The request timed out"});
        return;
    case Outcome::TooManyRedirects:
        failWithError({HTTPError::Code::TooMuchRedirection, "The request was redirected too many times"});
        return;
    case Outcome::RefusedScheme:
        failWithError({HTTPError::Code::UnableToCreateRequest,
                       "Only http and https URLs can be requested (" + result.errorText + ")"});
        return;
    case Outcome::TotalTimeExceeded:
        failTotalTimeExceeded();
        return;
    case Outcome::TooLarge:
        failWithError({HTTPError::Code::ResponseTooLarge, result.errorText});
        return;
    case Outcome::FileError:
        failWithError({HTTPError::Code::FileManagement, result.errorText});
        return;
    case Outcome::ConnectionFailure:
        failWithError({HTTPError::Code::ConnectionFailure, "A connection failure occurred: " + result.errorText});
        return;
    }
}

void HTTPRequest::finishWithAnswer(HTTPTransfer::Result& result) {
    responseStatusCode_ = result.status;
    responseStatusMessage_ = std::move(result.statusLine);
    responseHeaders_ = std::move(result.headers);
    responseData_ = std::move(result.body);
    // url_ becomes the URL finally reached; an effective URL that cannot be parsed leaves it as it
    // was.
    if (auto effective = URL::URLWithString(result.effectiveURL)) url_ = *effective;

    if (result.downloadedFile) {
        const auto& file = *result.downloadedFile;
        // The attempt's temporary file is renamed to the chosen name in the same folder. If there
        // is no folder, or the rename fails, the file is removed and the request fails even though
        // the server answered.
        if (!file.folder || !file.folder->rename(file.name, downloadName_)) {
            file.remove();
            failWithError({HTTPError::Code::FileManagement,
                           str("Cannot move the download to ", downloadDestinationPath_->string())});
            return;
        }
    }
    // Credentials are remembered only when set on this request, with session persistence on and a
    // status other than 401. Credentials taken from the session leave username_ empty, so they are
    // not stored again.
    if (username_ && useSessionPersistence_ && responseStatusCode_ != 401) {
        if (auto client = client_.lock()) client->rememberCredentials(origin(), *username_, password_.value_or(""));
    }
    state_ = State::Ended;
    reportEnd(true);
}

void HTTPRequest::failWithError(HTTPError error) {
    disarmTimeOut();
    Log::info(str("HTTP request failed: ", loggedURL(originalURL_), ": ", error.localizedDescription));
    error_ = std::move(error);
    state_ = State::Ended;
    reportEnd(false);
}

void HTTPRequest::reportEnd(bool finished) {
    auto self = weak_from_this().lock();  // a closure may drop the last other reference
    // Both blocks are taken out and cleared before anything is called, so neither block can be run
    // a second time by a later end.
    Block block = finished ? std::move(completionBlock_) : std::move(failedBlock_);
    completionBlock_ = nullptr;
    failedBlock_ = nullptr;
    // Order: the delegate first, then the block for this outcome, then the end observers.
    if (auto delegate = delegate_.lock()) {
        if (finished) {
            delegate->requestFinished(*this);
        } else {
            delegate->requestFailed(*this);
        }
    }
    if (block) block();
    // The observers are moved out before any of them runs; the clear leaves endObservers_ empty
    // for any observer added meanwhile.
    auto observers = std::move(endObservers_);
    endObservers_.clear();
    for (auto& observer : observers) observer();
}

// --- time-out --------------------------------------------------------------------------

void HTTPRequest::armTimeOut() {
    if (synchronous_) return;
    auto loop = Instances::get<RunLoop>();
    lastActivity_ = loop->now();
    scheduleTimeOut(*loop, Seconds(timeOutSeconds_));
}

void HTTPRequest::scheduleTimeOut(RunLoop& loop, Seconds delay) {
    std::weak_ptr<HTTPRequest> weak = weak_from_this();
    timeOutLoop_ = Instances::get<RunLoop>();
    // The timer holds only a weak reference, so a pending timer does not keep the request alive.
    timeOutTimer_ = loop.postAfter(delay, [weak] {
        if (auto self = weak.lock()) self->timeOutFired();
    });
}

void HTTPRequest::disarmTimeOut() {
    auto loop = timeOutLoop_.lock();
    for (auto* timer : {&timeOutTimer_, &totalTimer_}) {
        // Zero marks a timer that is not pending. Both timers are zeroed even when their loop is
        // gone.
        if (*timer != 0 && loop) loop->cancel(*timer);
        *timer = 0;
    }
}

void HTTPRequest::armTotalTimeOut() {
    if (totalTimeOutSeconds_ <= 0) return;
    auto loop = Instances::get<RunLoop>();
    timeOutLoop_ = loop;
    std::weak_ptr<HTTPRequest> weak = weak_from_this();
    totalTimer_ = loop->postAfter(Seconds(totalTimeOutSeconds_), [weak] {
        if (auto self = weak.lock()) self->totalTimeOutFired();
    });
}

void HTTPRequest::totalTimeOutFired() {
    totalTimer_ = 0;
    if (state_ != State::Executing) return;
    // Keeps the request alive while stop and the failure callbacks may drop other references to
    // it.
    auto self = shared_from_this();
    if (auto client = client_.lock()) client->stop(*this);
    failTotalTimeExceeded();
}

void HTTPRequest::timeOutFired() {
    timeOutTimer_ = 0;
    if (state_ != State::Executing) return;
    auto loop = Instances::get<RunLoop>();
    // Example: with a 10 s time-out and activity 4 s ago, the request is not yet quiet long
    // enough, so the timer is posted again for the remaining 6 s.
    auto quiet = std::chrono::duration_cast<Seconds>(loop->now() - lastActivity_);
    if (quiet.count() < timeOutSeconds_) {
        scheduleTimeOut(*loop, Seconds(timeOutSeconds_) - quiet);
        return;
    }
    auto client = client_.lock();
    auto self = shared_from_this();
    // A retry keeps the client's slot through restart. The count is raised first, so the next
    // attempt's temporary file name differs from the abandoned one.
    if (client && mayRetry()) {
        ++retryCount_;
        Log::info(str("HTTP request timed out, retrying (", retryCount_, " of ", retriesOnTimeout_,
                      "): ", loggedURL(originalURL_)));
        takeBackProgress();
        client->restart(self);
        return;
    }
    if (client) client->stop(*this);
    // A retry refused because the total is spent ends as the total time-out does.
    if (totalTimeOutSeconds_ > 0 && retryCount_ < retriesOnTimeout_) {
        failTotalTimeExceeded();
        return;
    }
    failWithError({HTTPError::Code::RequestTimedOut, "The request timed out"});
}

}  // namespace platform::net

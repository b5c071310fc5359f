/*
 * Loads an http or https request through one libcurl easy handle run by the loading thread, or
 * answers it from the shared cache first. startLoading tries answerFromCache, then creates the
 * handle, configure sets the method, body, headers and cookies, and addTransfer hands the handle
 * over. libcurl then calls onHeader for each header line and onBody for each body chunk, and
 * completed runs once at the end. statusVersion_, responseHeaders_ and redirecting_ are rebuilt
 * for each header block, so only the last answer counts. A redirect is never followed inside
 * libcurl: completed turns it into a new request for the client.
 */
#include "platform/net/HTTPURLProtocol.h"


#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URLOrigin.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLLoadingThread.h"

namespace platform::net {

using namespace foundation;

namespace {

constexpr const char* kAllowedProtocols = "http,https";
// Loopback is never sent through a proxy from the environment.
constexpr const char* kNoProxy = "localhost,127.0.0.1,::1";

// The view is built with length 3 so that NUL counts too; a plain literal would stop at the NUL.
// CR, LF or NUL anywhere in the text is a match.
bool holdsHeaderLineBreak(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// A token is non-empty, printable ASCII with no space and no separator. "GET" and "X-Trace" pass,
// while "GE T" (space) and "X-Foo:" (colon) fail.
bool isHeaderToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// 300 and 304 are not listed, so their bodies are delivered as ordinary answers.
bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Any libcurl code not listed here maps to Unknown.
URLError::Code errorCodeFor(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return URLError::Code::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return URLError::Code::CannotFindHost;
        case CURLE_COULDNT_CONNECT: return URLError::Code::CannotConnectToHost;
        case CURLE_TOO_MANY_REDIRECTS: return URLError::Code::TooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL: return URLError::Code::UnsupportedURL;
        case CURLE_URL_MALFORMAT: return URLError::Code::BadURL;
        case CURLE_BAD_CONTENT_ENCODING: return URLError::Code::CannotDecodeContentData;
        case CURLE_WEIRD_SERVER_REPLY: return URLError::Code::BadServerResponse;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return URLError::Code::NetworkConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return URLError::Code::SecureConnectionFailed;
        default: return URLError::Code::Unknown;
    }
}

}  // namespace

HTTPURLProtocol::~HTTPURLProtocol() { release(); }

bool HTTPURLProtocol::canInitWithRequest(const URLRequest& request) {
    std::string scheme = request.url().scheme();
    return scheme == "http" || scheme == "https";
}

// A cached answer ends the load before any handle exists. A handle that cannot be configured is
// freed before the failure is reported.
void HTTPURLProtocol::startLoading() {
    if (answerFromCache()) return;
    const CurlLibrary* library = CurlLibrary::get();
    easy_ = library ? library->curl_easy_init() : nullptr;
    if (!easy_) {
        client()->URLProtocolDidFailWithError(*this, URLError(URLError::Code::Unknown, "cannot start a transfer",
                                                              request().url()));
        return;
    }
    if (auto problem = configure()) {
        release();
        client()->URLProtocolDidFailWithError(*this, URLError(URLError::Code::BadURL, *problem, request().url()));
        return;
    }
    // The completion callback holds only a weak reference, so a protocol that is already gone is
    // not called back.
    std::weak_ptr<URLProtocol> weak = weak_from_this();
    URLLoadingThread::instance()->addTransfer(easy_, [weak](int code) {
        if (auto self = weak.lock()) static_cast<HTTPURLProtocol&>(*self).completed(code);
    });
}

void HTTPURLProtocol::stopLoading() { release(); }

// Each pointer is nulled after it is freed, so calling release again, as the destructor does, does
// nothing.
void HTTPURLProtocol::release() {
    if (easy_) {
        if (URLLoadingThread::instance()->isCurrentThread()) URLLoadingThread::instance()->removeTransfer(easy_);
        curl().curl_easy_cleanup(static_cast<CURL*>(easy_));
        easy_ = nullptr;
    }
    if (headerList_) {
        curl().curl_slist_free_all(headerList_);
        headerList_ = nullptr;
    }
}

// Returns true when the load was handled here, by a cached answer or a failure, and false when the
// network must be used. A hit is used for the two ReturnCacheData policies, and for
// UseProtocolCachePolicy only while it is fresh. A miss under ReturnCacheDataDontLoad fails with
// ResourceUnavailable.
bool HTTPURLProtocol::answerFromCache() {
    auto cached = cachedResponse();
    auto policy = request().cachePolicy();
    bool use = cached && (policy == URLRequestCachePolicy::ReturnCacheDataElseLoad ||
                          policy == URLRequestCachePolicy::ReturnCacheDataDontLoad ||
                          (policy == URLRequestCachePolicy::UseProtocolCachePolicy &&
                           cached->isFresh(RunLoop::main().now())));
    if (!use) {
        if (policy != URLRequestCachePolicy::ReturnCacheDataDontLoad) return false;
        client()->URLProtocolDidFailWithError(
            *this, URLError(URLError::Code::ResourceUnavailable, "The resource is not in the cache.", request().url()));
        return true;
    }
    // Already stored: not stored again.
    client()->URLProtocolDidReceiveResponse(*this, cached->response(), URLCacheStoragePolicy::NotAllowed);
    // An empty cached body gives no data call, only the response and the finish.
    if (!cached->data().empty()) client()->URLProtocolDidLoadData(*this, cached->data());
    client()->URLProtocolDidFinishLoading(*this);
    return true;
}

// Returns the reason the request cannot be sent, or nullopt. The error buffer is zero-filled to
// CURL_ERROR_SIZE, so it reads as empty until libcurl writes a message into it.
std::optional<std::string> HTTPURLProtocol::configure() {
    auto easy = static_cast<CURL*>(easy_);
    const URLRequest& req = request();
    errorBuffer_.assign(CURL_ERROR_SIZE, '\0');

    curl().curl_easy_setopt(easy, CURLOPT_URL, req.url().absoluteString().c_str());
    // Restricts libcurl to these schemes for the URL set here.
    curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // Redirects go back to the connection as new requests.
    curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which matters when transfers run on a thread of their own.
    curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().curl_easy_setopt(easy, CURLOPT_NOPROXY, kNoProxy);
    // The empty string offers every encoding libcurl supports and decodes the answer.
    curl().curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    // The callbacks are static and get this object back through the HEADERDATA and WRITEDATA
    // pointers.
    curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPURLProtocol::onHeader);
    curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPURLProtocol::onBody);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    const std::string& method = req.httpMethod();
    if (!isHeaderToken(method)) return str("invalid request method \"", method, "\"");
    const auto& body = req.httpBody();
    // GET without a body and HEAD use libcurl's own modes. Any other method is sent as a custom
    // method with the body attached: "PUT" with a body sends both, "DELETE" without one sends only
    // the method, and GET with a body takes this path as a custom "GET".
    if (method == "GET" && !body) {
        curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body || method == "POST") {
            // POST without a body sends an empty one. The size is set before COPYPOSTFIELDS, which
            // copies the bytes, so the temporary may end here.
            const std::string& bytes = body ? *body : std::string();
            curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
            curl().curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
        }
    }

    // Any invalid name or value rejects the whole request. The list built so far stays in
    // headerList_ for release to free.
    bool expectSet = false;
    for (const auto& [name, value] : req.allHTTPHeaderFields().fields()) {
        if (!isHeaderToken(name)) return str("invalid header name \"", name, "\"");
        if (holdsHeaderLineBreak(value)) return str("the value of header \"", name, "\" holds a line break");
        if (equalsIgnoringCase(name, "Expect")) expectSet = true;
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList_ = curl().curl_slist_append(headerList_, line.c_str());
    }
    // No "100-continue" round trip for bodies.
    if (!expectSet) headerList_ = curl().curl_slist_append(headerList_, "Expect:");
    curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);

    // Under any policy but Never, the loading thread's shared cookie store is attached. An empty
    // COOKIEFILE turns on libcurl's cookie engine without reading a file.
    if (HTTPCookieStorage::sharedHTTPCookieStorage()->cookieAcceptPolicy() != HTTPCookieAcceptPolicy::Never) {
        curl().curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(URLLoadingThread::instance()->cookieShare()));
        curl().curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    return std::nullopt;
}

// Called for every header line of every answer, including interim and redirect answers, with
// trailing CR and LF stripped first. Returning the full length lets the transfer go on.
size_t HTTPURLProtocol::onHeader(char* buffer, size_t size, size_t count, void* data) {
    auto* self = static_cast<HTTPURLProtocol*>(data);
    size_t length = size * count;
    std::string line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (hasPrefix(line, "HTTP/")) {
        // A new answer (after an interim one) starts a new header block.
        self->statusVersion_ = line.substr(0, line.find(' '));
        self->responseHeaders_ = HTTPHeaderFields();
        self->redirecting_ = false;
    } else if (line.empty()) {
        // The blank line ends a block. The block counts as a redirect only with a listed status
        // and a Location field.
        self->redirecting_ =
            isRedirectStatus(self->responseCode()) && self->responseHeaders_.value("Location").has_value();
    } else if (auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
        // Lines with no colon, or that start with one, are ignored; names and values are trimmed.
        self->responseHeaders_.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return length;
}

size_t HTTPURLProtocol::onBody(char* buffer, size_t size, size_t count, void* data) {
    auto* self = static_cast<HTTPURLProtocol*>(data);
    size_t length = size * count;
    // A redirect's body is consumed but never passed on.
    if (self->redirecting_) return length;
    self->sendResponseOnce();
    self->client()->URLProtocolDidLoadData(*self, std::string(buffer, length));
    return length;
}

void HTTPURLProtocol::sendResponseOnce() {
    // The response goes out at most once, before the first data, and not after release.
    if (responseSent_ || !easy_) return;
    responseSent_ = true;
    client()->URLProtocolDidReceiveResponse(*this, answer(), URLCacheStoragePolicy::Allowed);
}

long HTTPURLProtocol::responseCode() const {
    long status = 0;
    if (easy_) curl().curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// A block with no status line gets "HTTP/1.1" as its version.
std::shared_ptr<const HTTPURLResponse> HTTPURLProtocol::answer() const {
    // Redirects are not followed here: the answer comes from the request's URL.
    return HTTPURLResponse::create(request().url(), static_cast<int>(responseCode()),
                                   statusVersion_.empty() ? "HTTP/1.1" : statusVersion_, responseHeaders_);
}

// A clean end with a redirect block becomes a new request. A clean end without one sends the
// response, even for an empty body, and then the finish. Any other code fails with the mapped
// error.
void HTTPURLProtocol::completed(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK && redirecting_) {
        reportRedirect();
        return;
    }
    if (code == CURLE_OK) {
        sendResponseOnce();
        client()->URLProtocolDidFinishLoading(*this);
        return;
    }
    // c_str stops at the first NUL, so an untouched zero-filled buffer gives an empty text and
    // libcurl's generic message is used instead.
    std::string detail = errorBuffer_.c_str();
    std::string description = detail.empty() ? curl().curl_easy_strerror(code) : detail;
    client()->URLProtocolDidFailWithError(*this, URLError(errorCodeFor(code), description, request().url()));
}

void HTTPURLProtocol::reportRedirect() {
    long status = responseCode();
    // The location resolved against the request's URL.
    char* target = nullptr;
    // libcurl reports the redirect target even though FOLLOWLOCATION is off.
    curl().curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_REDIRECT_URL, &target);
    std::optional<URL> url = target ? URL::URLWithString(target) : std::nullopt;
    if (!url) {
        client()->URLProtocolDidFailWithError(
            *this, URLError(URLError::Code::BadServerResponse, "the redirect's location is no URL", request().url()));
        return;
    }
    std::string scheme = url->scheme();
    if (scheme != "http" && scheme != "https") {
        client()->URLProtocolDidFailWithError(
            *this, URLError(URLError::Code::UnsupportedURL,
                            str("a redirect may lead to http and https only, not to ", url->absoluteString()),
                            request().url()));
        return;
    }

    URLRequest next = request();
    next.setURL(*url);
    // As browsers do: 303 asks for a GET, and so do 301 and 302 after a POST.
    const std::string& method = next.httpMethod();
    // POST answered with 302 becomes a GET with no body and no Content-Type or Content-Length. PUT
    // answered with 303 does too. PUT answered with 307 keeps its method and body.
    if ((status == 303 && method != "GET" && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
        for (const char* field : {"Content-Type", "Content-Length"}) next.setValue(std::nullopt, field);
    }
    // Credentials set for one origin do not travel to another.
    if (webOrigin(*url) != webOrigin(request().url())) {
        // The request keeps its other headers.
        for (const char* field : {"Authorization", "Proxy-Authorization", "Cookie"}) next.setValue(std::nullopt, field);
    }
    client()->URLProtocolWasRedirectedToRequest(*this, std::move(next), answer());
}

}  // namespace platform::net

/*
 * Re-sends remote http and https requests and returns the server's answer with the running
 * application's extra response headers added. The URL loading system builds the protocol, and the
 * constructor marks its request. startLoading sends that marked request again through a
 * URLConnection whose delegate forwards each event back through a weak pointer. The response is
 * rebuilt with the merged headers before it reaches the client. Data, finish and failure are
 * passed on unchanged. Because of the marker, canInitWithRequest turns the re-sent request away,
 * so it goes to the network instead of returning here.
 */
#include "runtime/core/NVResponseHeaderURLProtocol.h"

#include "platform/foundation/Dictionary.h"
#include "platform/net/HTTPURLResponse.h"
#include "runtime/core/CurrentApplication.h"

namespace kestrane {

using namespace platform::net;
using platform::foundation::stringValue;

namespace {

constexpr const char* kLocalhost = "localhost";

URLRequest marked(URLRequest request) {
    // Only the presence of the header matters: canInitWithRequest checks for the name, so an empty
    // value is enough.
    request.setValue(std::string_view(""), NVResponseHeaderURLProtocol::kMarkerHeader);
    return request;
}

// The connection holds its delegate until the load ends; the delegate holds
// the protocol only weakly, so a stopped protocol goes at once.
class ReissuedRequestDelegate : public URLConnectionDelegate {
public:
    // Holds the protocol weakly so the connection, which owns this delegate, never keeps the
    // protocol alive. Each event after the protocol is gone is dropped.
    explicit ReissuedRequestDelegate(std::weak_ptr<NVResponseHeaderURLProtocol> protocol)
        : protocol_(std::move(protocol)) {}

    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& response) override {
        if (auto protocol = protocol_.lock()) protocol->connectionDidReceiveResponse(response);
    }
    void connectionDidReceiveData(URLConnection&, const std::string& data) override {
        if (auto protocol = protocol_.lock()) protocol->connectionDidReceiveData(data);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        if (auto protocol = protocol_.lock()) protocol->connectionDidFinishLoading();
    }
    void connectionDidFailWithError(URLConnection&, const URLError& error) override {
        if (auto protocol = protocol_.lock()) protocol->connectionDidFailWithError(error);
    }

private:
    std::weak_ptr<NVResponseHeaderURLProtocol> protocol_;
};

}  // namespace

NVResponseHeaderURLProtocol::NVResponseHeaderURLProtocol(URLRequest request,
                                                         std::shared_ptr<const CachedURLResponse> cachedResponse,
                                                         std::shared_ptr<URLProtocolClient> client)
    : URLProtocol(marked(std::move(request)), std::move(cachedResponse), std::move(client)) {}

bool NVResponseHeaderURLProtocol::canInitWithRequest(const URLRequest& request) {
    std::string scheme = request.url().scheme();
    if (scheme != "http" && scheme != "https") return false;
    // The host is compared exactly as written, so only the lower-case "localhost" is left to other
    // handlers.
    if (request.url().host() == kLocalhost) return false;
    return !request.allHTTPHeaderFields().contains(kMarkerHeader);
}

void NVResponseHeaderURLProtocol::startLoading() {
    // shared_from_this needs the protocol to be owned by a shared_ptr, which the loading system
    // provides. The cast is safe because this class is the object's dynamic type.
    auto self = std::static_pointer_cast<NVResponseHeaderURLProtocol>(shared_from_this());
    // request() carries the marker, so this connection's load skips this protocol instead of
    // looping back into it.
    urlConnection_ = URLConnection::connectionWithRequest(request(), std::make_shared<ReissuedRequestDelegate>(self));
    urlConnection_->start();
}

void NVResponseHeaderURLProtocol::stopLoading() {
    // The connection is cancelled before it is released, so the load does not go on unowned.
    if (urlConnection_) urlConnection_->cancel();
    urlConnection_.reset();
}

void NVResponseHeaderURLProtocol::connectionDidReceiveResponse(const std::shared_ptr<const URLResponse>& response) {
    // Only an HTTP response has headers to merge. Any other kind is forwarded as it came, and it
    // is still not cached.
    auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response);
    if (!http) {
        client()->URLProtocolDidReceiveResponse(*this, response, URLCacheStoragePolicy::NotAllowed);
        return;
    }
    // Copies the server's headers. For each extra header whose value is a string, set replaces a
    // server header of the same name. Values that are not strings are skipped.
    HTTPHeaderFields headers = http->allHeaderFields();
    auto application = CurrentApplication::instance()->application();
    if (application && application->extraResponseHeaders()) {
        for (const auto& [name, value] : *application->extraResponseHeaders()) {
            if (auto text = stringValue(value)) headers.set(name, *text);
        }
    }
    // The new response keeps the server's URL and status code, but its version is always
    // "HTTP/1.1". It is marked not to be cached, so the extra headers are never stored.
    client()->URLProtocolDidReceiveResponse(
        *this, HTTPURLResponse::create(http->url(), http->statusCode(), "HTTP/1.1", std::move(headers)),
        URLCacheStoragePolicy::NotAllowed);
}

void NVResponseHeaderURLProtocol::connectionDidReceiveData(const std::string& data) {
    client()->URLProtocolDidLoadData(*this, data);
}

void NVResponseHeaderURLProtocol::connectionDidFinishLoading() {
    client()->URLProtocolDidFinishLoading(*this);
    // The client is told first, then the finished connection is released. A later stopLoading then
    // has nothing to cancel.
    urlConnection_.reset();
}

void NVResponseHeaderURLProtocol::connectionDidFailWithError(const URLError& error) {
    client()->URLProtocolDidFailWithError(*this, error);
    // The error is passed on as received, with no retry.
    urlConnection_.reset();
}

}  // namespace kestrane

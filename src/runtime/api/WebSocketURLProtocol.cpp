/*
 * Answers a request to the port-query host with the WebSocket server's listening port.
 * startLoading registers for the port notification and then reads the current port. Both routes
 * lead to respondWithWebsocketPort, where finishWaiting lets only the first answer through and
 * removes the observer. stopLoading and the destructor also go through finishWaiting, so nothing
 * is answered after a stop.
 */
#include "runtime/api/WebSocketURLProtocol.h"

#include "platform/net/HTTPURLResponse.h"
#include "runtime/api/WebSocketService.h"

namespace kestrane {

using namespace platform::net;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

namespace {

bool isPortText(const std::string& text) {
    // Accepts 1 to 5 decimal digits whose value is at most 65535, and the length cap also keeps
    // stoi from overflowing. Example: "31337" passes, while "70000" and "0" do not.
    if (text.empty() || text.size() > 5 || text == "0") return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return std::stoi(text) <= 65535;
}

}  // namespace

WebSocketURLProtocol::~WebSocketURLProtocol() { finishWaiting(); }

bool WebSocketURLProtocol::canInitWithRequest(const URLRequest& request) {
    return request.url().scheme() == "http" && request.url().host() == kPortQueryHost;
}

void WebSocketURLProtocol::startLoading() {
    // Observing before looking: a start between the look and the registration
    // would otherwise never be heard of.
    std::weak_ptr<WebSocketURLProtocol> weak = std::static_pointer_cast<WebSocketURLProtocol>(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        // If a stop came first, there is nothing left to observe.
        if (finished_) return;
        observer_ = NotificationCenter::defaultCenter().addObserver(
            WebSocketPortNotification, [weak](const Notification& notification) {
                // The observer holds only a weak reference, so it never keeps the protocol alive.
                if (auto self = weak.lock()) self->respondWithNotification(notification);
            });
    }
    auto service = WebSocketService::instance();
    if (service->serviceRunning()) {
        std::string port = service->listeningPortString();
        // Stopped since the look: the next start answers.
        if (port != "0") respondWithWebsocketPort(port);
    }
}

void WebSocketURLProtocol::stopLoading() { finishWaiting(); }

bool WebSocketURLProtocol::finishWaiting() {
    NotificationCenter::Token token;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
        finished_ = true;
        token = observer_;
        observer_ = {};
    }
    // The observer is removed after the lock is released, so the mutex is never held across a call
    // into the notification center.
    if (token) NotificationCenter::defaultCenter().removeObserver(token);
    return true;
}

void WebSocketURLProtocol::respondWithNotification(const Notification& notification) {
    const std::string* port = notification.valueAs<std::string>();
    // An object that is not a string is treated as "0" and answered with 503.
    respondWithWebsocketPort(port ? *port : std::string("0"));
}

void WebSocketURLProtocol::respondWithWebsocketPort(const std::string& port) {
    if (!finishWaiting()) return;
    // A failed start announces "0": that is no port a page could connect to.
    bool known = isPortText(port);
    HTTPHeaderFields headers{{"Connection", "keep-alive"},
                             {"Cache-Control", "public, max-age=0"},
                             {"Access-Control-Allow-Origin", "*"},
                             {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS, POST, PUT, DELETE"},
                             {"Access-Control-Allow-Headers", "Content-Type, X-Requested-With"}};
    std::string body = known ? port : std::string("WebSocket server is not running\n");
    // Status 200 carries the port as its body, and 503 carries a short text. The response is never
    // cached, since the port can change after each return from the background.
    auto response = HTTPURLResponse::create(request().url(), known ? 200 : 503, "HTTP/1.1", std::move(headers));
    client()->URLProtocolDidReceiveResponse(*this, response, URLCacheStoragePolicy::NotAllowed);
    client()->URLProtocolDidLoadData(*this, std::move(body));
    client()->URLProtocolDidFinishLoading(*this);
}

}  // namespace kestrane

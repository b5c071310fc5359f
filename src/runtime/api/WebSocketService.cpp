/*
 * Runs the local WebSocket server and wraps its connections. MyWebSocket forwards sends, closes
 * and received messages to a weakly held session, so once the session is gone each call does
 * nothing and isOpen reads false. WebSocketService builds a fresh HTTPServer on each start and
 * picks its port from the main bundle's settings. It keeps the port the server actually listens on
 * in an atomic that any thread may read, and posts that port as WebSocketPortNotification.
 */
#include "runtime/api/WebSocketService.h"

#include <boost/json/serialize.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/api/MyHTTPConnection.h"

namespace kestrane {

using namespace platform::foundation;

// --- MyWebSocket --------------------------------------------------------------------------------

void MyWebSocket::sendMessage(std::string text) {
    if (auto session = session_.lock()) session->send(std::move(text));
}

bool MyWebSocket::isOpen() const {
    auto session = session_.lock();
    return session && session->isOpen();
}

void MyWebSocket::close() {
    if (auto session = session_.lock()) session->close();
}

void MyWebSocket::didReceiveMessage(std::string text) {
    if (auto session = session_.lock()) session->deliver(std::move(text));
}

// --- WebSocketService ---------------------------------------------------------------------------

std::shared_ptr<WebSocketService> WebSocketService::instance() { return Instances::get<WebSocketService>(); }

WebSocketService::~WebSocketService() {
    if (httpServer_) httpServer_->stop();
}

void WebSocketService::runService() {
    // A second start would leave the first server holding the port.
    if (httpServer_) stopService();

    auto server = std::make_shared<HTTPServer>();
    server->setInterface(kInterface);
    const Value* randomized = Bundle::main()->objectForInfoDictionaryKey("NVWebsocketPortRandomized");
    // An absent or false setting uses kHardcodedPort; otherwise 0 lets the server pick any free
    // port.
    if (!randomized || !boolValue(*randomized)) {
        Log::info("Using hardcoded websocket port!");
        port_ = kHardcodedPort;
    } else {
        port_ = 0;
    }
    server->setPort(port_);
    if (const Value* limit = Bundle::main()->objectForInfoDictionaryKey(kConnectionLimitKey)) {
        int64_t most = integerValue(*limit);
        // A missing or non-positive limit leaves the server's default in place.
        if (most > 0) server->setConnectionLimit(static_cast<size_t>(most));
    }

    std::string error;
    // A failed start is logged, but the server is still kept and the port still posted. Its
    // listening port is then 0, so serviceRunning reads false and WebSocketURLProtocol answers the
    // posted "0" with 503.
    if (!server->start(&error)) {
        Log::error(str("ERROR: ", error));
        Dictionary userInfo{{"address", kInterface}, {"port", port_}, {"reason", error}};
        Log::error(str("USERINFO: ", boost::json::serialize(userInfo)));
    }
    httpServer_ = std::move(server);
    ++runCount_;
    listeningPort_.store(httpServer_->listeningPort());
    Log::info(str("WebSocketService running in port ", listeningPort_.load()));
    NotificationCenter::defaultCenter().postValue(WebSocketPortNotification, listeningPortString());
}

void WebSocketService::stopService() {
    // The port goes to 0 before the server stops, so readers on other threads see the service as
    // not running from this point on.
    listeningPort_.store(0);
    if (!httpServer_) return;
    httpServer_->stop();
    httpServer_.reset();
}

void WebSocketService::refreshService() {
    stopService();
    runService();
}

std::string WebSocketService::listeningPortString() const { return std::to_string(listeningPort_.load()); }

}  // namespace kestrane

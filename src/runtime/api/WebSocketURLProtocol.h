#pragma once

#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLProtocol.h"

namespace kestrane {

// Answers the reserved port-query host with the port of the native API's
// WebSocket server, so that a page's script learns where to connect; the port
// may change after each return from the background. While the server does not
// run the query waits for its next start.
class WebSocketURLProtocol : public platform::net::URLProtocol {
public:
    static constexpr const char* className = "WebSocketURLProtocol";
    // The pages' script library asks http://websocket-port.localhost/.
    static constexpr const char* kPortQueryHost = "websocket-port.localhost";

    using platform::net::URLProtocol::URLProtocol;
    ~WebSocketURLProtocol() override;

    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests() { platform::net::URLProtocol::registerClass<WebSocketURLProtocol>(); }
    // http to the port-query host.
    static bool canInitWithRequest(const platform::net::URLRequest& request);
    static bool requestIsCacheEquivalent(const platform::net::URLRequest&, const platform::net::URLRequest&) {
        return false;
    }

    void startLoading() override;
    void stopLoading() override;

    // Answers with the port (200), or 503 when the server failed to start ("0").
    // Only the first answer goes out, and none after `stopLoading`. Any thread.
    void respondWithWebsocketPort(const std::string& port);
    // The port notification: answers with the posted port text.
    void respondWithNotification(const platform::foundation::Notification& notification);

private:
    // True for the first caller only (answer or stop); removes the observer.
    bool finishWaiting();

    std::mutex mutex_;
    bool finished_ = false;
    platform::foundation::NotificationCenter::Token observer_;
};

}  // namespace kestrane

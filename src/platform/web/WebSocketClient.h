#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/URL.h"

namespace platform::web {

// What a client tells its delegate, on the main run loop, in this order: open
// or failed; messages; closed (always last, also after a failure). Nothing
// follows a cancel.
class WebSocketClientDelegate {
public:
    virtual ~WebSocketClientDelegate() = default;
    virtual void webSocketDidOpen() {}
    virtual void webSocketDidReceiveMessage(const std::string& /*text*/) {}
    // The connection could not be made or broke; `webSocketDidClose` follows.
    virtual void webSocketDidFail(const std::string& /*reason*/) {}
    virtual void webSocketDidClose(uint16_t /*code*/, const std::string& /*reason*/, bool /*wasClean*/) {}
};

// One WebSocket client connection (Boost.Beast) of a page. Connecting, reading
// and writing run on a process-wide I/O thread, never on the main thread; the
// delegate hears of them on the main run loop. Text messages only (a binary
// one is handed on as text). Sends go out in the order given through one write
// queue; a send before the connection is open or after it closed is dropped.
class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
public:
    // The close code for a connection that ended without a close frame.
    static constexpr uint16_t kAbnormalClosure = 1006;
    static constexpr uint16_t kGoingAway = 1001;
    // The close code reported when the close frame carried none.
    static constexpr uint16_t kNoStatusReceived = 1005;

    // `url` is a ws: URL; `origin` goes in the Origin header as a browser sends it.
    static std::shared_ptr<WebSocketClient> create(foundation::URL url, std::string origin, std::string userAgent,
                                                   std::weak_ptr<WebSocketClientDelegate> delegate);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts the connection (once). Any thread.
    void connect();
    void send(std::string text);
    // A closing handshake when open (code 0: a close frame without a status); before that the attempt is dropped (a failure
    // with the abnormal closure code follows). Any thread.
    void close(uint16_t code = 1000, std::string reason = {});
    // A close from a caller not yet told of the open (a page's close() while it
    // sees CONNECTING): the attempt fails as above even when the handshake has
    // finished meanwhile, and an open already on its way is the caller's to ignore.
    void closeBeforeOpen();
    // Closes as `close(kGoingAway)` and tells the delegate nothing more.
    void cancel();

    const foundation::URL& url() const { return url_; }

    class Impl;
    // Only `create` makes one.
    WebSocketClient(foundation::URL url, std::shared_ptr<Impl> impl);

private:
    foundation::URL url_;
    std::shared_ptr<Impl> impl_;
    std::atomic<bool> connectRequested_{false};
};

}  // namespace platform::web

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrane {

class WebSocketSession;
struct ConnectionClass;

// One WebSocket connection of the server. The dispatcher keeps it as the
// target of a page's answers and knows it by its connection id.
class MyWebSocket : public std::enable_shared_from_this<MyWebSocket> {
public:
    virtual ~MyWebSocket() = default;
    uint64_t connectionId() const { return connectionId_; }
    // One text message; any thread. Messages of one socket go out whole and in
    // the order sent. Dropped once the connection has closed.
    virtual void sendMessage(std::string text);
    virtual bool isOpen() const;
    // Closes the connection (1008) with nothing more sent; any thread.
    virtual void close();

    // A text message received on the server's thread: queued for the
    // dispatcher on the main run loop, in the order received.
    void didReceiveMessage(std::string text);

protected:
    // A socket without a connection (another transport, a test double).
    explicit MyWebSocket(uint64_t connectionId) : connectionId_(connectionId) {}

private:
    friend class MyHTTPConnection;
    MyWebSocket(uint64_t connectionId, std::weak_ptr<WebSocketSession> session)
        : connectionId_(connectionId), session_(std::move(session)) {}

    uint64_t connectionId_;
    std::weak_ptr<WebSocketSession> session_;
};

// The embedded server: it listens on one interface; with its default
// connection class it turns every WebSocket upgrade from the application's own
// origins into a `MyWebSocket` and serves nothing else, with another it serves
// files (HTTPService). Its I/O runs on a thread of its own.
class HTTPServer {
public:
    HTTPServer();
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Before `start`: the address to listen on ("127.0.0.1") and the port (0: any free one).
    void setInterface(std::string address);
    void setPort(int port);
    int port() const;

    // Where received messages and closes go, on the main run loop; by default
    // to the dispatcher (`NVNativeAPI`). Set before `start`.
    using MessageHandler = std::function<void(const std::string& text, const std::shared_ptr<MyWebSocket>& socket)>;
    using CloseHandler = std::function<void(uint64_t connectionId)>;
    void setHandlers(MessageHandler onMessage, CloseHandler onClose);

    // The class of its connections (MyHTTPConnection.h: `connectionClassOf<T>()`);
    // by default `MyHTTPConnection`, which serves WebSocket upgrades only. Set before `start`.
    void setConnectionClass(std::shared_ptr<const ConnectionClass> connectionClass);
    // The folder plain requests are answered from; any thread. Nothing: none (404).
    void setDocumentRoot(std::optional<std::string> documentRoot);
    std::optional<std::string> documentRoot() const;

    // Binds and starts listening; false with `error` set when that failed.
    bool start(std::string* error = nullptr);
    // Stops listening and closes every connection; waits for the server's thread.
    void stop();
    bool isRunning() const;
    // The port it listens on; 0 while it does not run.
    int listeningPort() const;
    // Connections open now (upgraded or not yet).
    size_t connectionCount() const;
    // The most connections open at once; a further one is closed as soon as it
    // is accepted, with a log line (one for a burst, then at most one a second).
    // 0: no limit. By default `defaultConnectionLimit()`. Any thread.
    void setConnectionLimit(size_t limit);
    size_t connectionLimit() const;
    size_t refusedConnectionCount() const;
    // A quarter of the process's descriptors, at least 16 and at most
    // `kDefaultConnectionLimit`: the rest stay for files, pages and their loads.
    static size_t defaultConnectionLimit();
    static constexpr size_t kDefaultConnectionLimit = 512;
    // Received bytes (each message with `kMessageOverhead`) that the main run
    // loop has not taken yet, the most there have been since the start, and the
    // connections not read meanwhile because theirs passed the cap. Any thread.
    size_t undeliveredBytes() const;
    size_t undeliveredBytesHighWater() const;
    size_t pausedConnectionCount() const;

    // The largest message a page may send; a larger one closes its connection.
    static constexpr size_t kMaxMessageSize = 16 * 1024 * 1024;
    // A connection is not read while its messages that the main run loop has
    // not taken pass this, and read again once they are down to half of it; so
    // one connection holds at most this plus one message.
    static constexpr size_t kMaxUndeliveredBytes = 1024 * 1024;
    // What a message counts beyond its text (its place in the queue), so that
    // a flood of tiny messages is bounded too.
    static constexpr size_t kMessageOverhead = 128;
    // A connection whose answers waiting to be written pass this (its page
    // does not read them) is closed with 1008 and a log line. One answer
    // alone may be larger.
    static constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

// Owner of the local WebSocket server through which pages reach the native API.
// Started before the application object exists, stopped in the background and
// started again on return. `runService` and `stopService` run on the main
// thread; `serviceRunning` and `listeningPortString` may be read from any thread.
class WebSocketService {
public:
    static std::shared_ptr<WebSocketService> instance();
    ~WebSocketService();

    // Stops a running server first.
    void runService();
    void stopService();
    void refreshService();
    bool serviceRunning() const { return listeningPort_.load() > 0; }
    std::string listeningPortString() const;
    // The port the server was configured with (31337, or 0 for any free port).
    int configuredPort() const { return port_; }
    const std::shared_ptr<HTTPServer>& httpServer() const { return httpServer_; }
    // How many times the service was started (each start may announce a new port).
    int runCount() const { return runCount_; }

    static constexpr int kHardcodedPort = 31337;
    // Setting (Info.plist): the most connections the server keeps open at once
    // (default `HTTPServer::defaultConnectionLimit()`).
    static constexpr const char* kConnectionLimitKey = "KestraneWebSocketConnectionLimit";
    static constexpr const char* kInterface = "127.0.0.1";

private:
    std::shared_ptr<HTTPServer> httpServer_;
    int port_ = 0;
    int runCount_ = 0;
    std::atomic<int> listeningPort_{0};
};

// Posted by `runService` with the listening port's text as object.
inline constexpr const char* WebSocketPortNotification = "WebSocketPortNotification";

}  // namespace kestrane

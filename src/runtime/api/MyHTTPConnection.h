#pragma once

// The server's inner parts. Asio and Beast stay out of WebSocketService.h, so
// only the server's own sources pay for them.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/api/HTTPResponse.h"

namespace kestrane {

class MyWebSocket;
class MyHTTPConnection;
class WebSocketSession;
struct ServerCore;

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
}  // namespace server

// What the server's thread hands to the main run loop: the text messages and
// the closes of its sockets, in the order they happened. One post to the main
// run loop carries everything that came in meanwhile. Each message tells its
// session when the main run loop has taken it (`WebSocketSession::delivered`).
class ServerInbox : public std::enable_shared_from_this<ServerInbox> {
public:
    // Unset: the dispatcher.
    std::function<void(const std::string&, const std::shared_ptr<MyWebSocket>&)> onMessage;
    std::function<void(uint64_t)> onClose;

    // `charge`: what the message counts against its session's undelivered bytes.
    void pushMessage(std::shared_ptr<MyWebSocket> socket, std::weak_ptr<WebSocketSession> session,
                     std::string text, size_t charge);
    void pushClose(uint64_t connectionId);
    // The server's I/O context and its count of open connections. With more
    // than one open, what its thread pushes wakes the main run loop once after
    // the I/O that was ready together has been handled, not once a message:
    // the main run loop, faster than the reads, would otherwise sleep and be
    // woken for each message. (With one, there is nothing to wait for.)
    void setServerContext(boost::asio::io_context* io, const std::atomic<size_t>* connections) {
        server_ = io;
        connections_ = connections;
    }

    // The charges of the messages the main run loop has not taken yet, and the
    // most there ever were. Any thread.
    size_t undeliveredBytes() const { return undelivered_.load(); }
    size_t undeliveredHighWater() const { return highWater_.load(); }

private:
    struct Entry {
        std::shared_ptr<MyWebSocket> socket;  // null for a close
        std::string text;
        uint64_t closedConnectionId = 0;
        std::weak_ptr<WebSocketSession> session;
        size_t charge = 0;
    };
    void push(Entry entry);
    // Main thread.
    void drain();

    void scheduleDrain();

    boost::asio::io_context* server_ = nullptr;
    const std::atomic<size_t>* connections_ = nullptr;
    std::mutex mutex_;
    std::vector<Entry> pending_;
    bool scheduled_ = false;
    // Main thread only; swapped with `pending_` so both keep their capacity.
    std::vector<Entry> draining_;
    std::atomic<size_t> undelivered_{0};
    std::atomic<size_t> highWater_{0};
};

// Answers waiting to be written, handed from other threads to the server's
// thread: a thread that sends names the session here, and one eventfd wakes
// the server's thread for everything named meanwhile. (A post to the I/O
// context from another thread wakes its poll with an epoll_ctl made under the
// context's lock, which the woken thread then waits for: a round trip to the
// main run loop paid three more system calls for it.)
class ServerOutbox {
public:
    explicit ServerOutbox(server::asio::io_context& io);
    ~ServerOutbox();
    ServerOutbox(const ServerOutbox&) = delete;
    ServerOutbox& operator=(const ServerOutbox&) = delete;

    // Before the server's thread runs: waits for the first wake.
    void start();
    // Any thread: `session` has answers to write. Dropped once stopped.
    void add(std::weak_ptr<WebSocketSession> session);
    // Server thread: no more waits, so the I/O context can run out of work.
    void stop();

private:
    void wait();
    void drain();

    server::asio::io_context& io_;
    server::asio::posix::stream_descriptor event_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<WebSocketSession>> pending_;
    // Server thread only; swapped with `pending_` so both keep their capacity.
    std::vector<std::weak_ptr<WebSocketSession>> draining_;
    // Set once, before any other thread can add.
    bool usable_ = false;
    // Under `mutex_`: the eventfd was written and the server's thread has not drained yet.
    bool signalled_ = false;
    bool stopped_ = false;
};

// How a server makes its connections: `MyHTTPConnection` itself (the WebSocket
// server) or a subclass that answers plain HTTP requests (the file server).
struct ConnectionClass {
    std::function<std::shared_ptr<MyHTTPConnection>(std::shared_ptr<ServerCore>, server::tcp::socket)> make;
};

template <typename Connection>
std::shared_ptr<const ConnectionClass> connectionClassOf() {
    auto connectionClass = std::make_shared<ConnectionClass>();
    connectionClass->make = [](std::shared_ptr<ServerCore> core, server::tcp::socket socket) {
        return std::make_shared<Connection>(std::move(core), std::move(socket));
    };
    return connectionClass;
}

// A connection the server closes when it stops (server thread).
class ServerConnection {
public:
    virtual ~ServerConnection() = default;
    virtual void forceClose() = 0;
};

// Shared by the server and its connections; lives while any of them does.
struct ServerCore {
    server::asio::io_context io{1};
    server::tcp::acceptor acceptor{io};
    ServerOutbox outbox{io};
    // Server thread only.
    std::unordered_map<ServerConnection*, std::weak_ptr<ServerConnection>> connections;
    std::atomic<size_t> connectionCount{0};
    std::shared_ptr<ServerInbox> inbox = [this] {
        auto made = std::make_shared<ServerInbox>();
        made->setServerContext(&io, &connectionCount);
        return made;
    }();
    // Connections not read while the main run loop catches up. Any thread.
    std::atomic<size_t> pausedConnections{0};
    // The most connections open at once (0: no limit), and those refused for it. Any thread.
    std::atomic<size_t> connectionLimit{0};
    std::atomic<size_t> refusedConnections{0};
    // Server thread: refusals not logged yet, and when the last line was.
    size_t refusalsSinceLog = 0;
    std::chrono::steady_clock::time_point lastRefusalLog{};
    bool stopping = false;
    // Null: `MyHTTPConnection`.
    std::shared_ptr<const ConnectionClass> connectionClass;
    // Set from the main thread, read by connections on the server thread; null: none.
    std::atomic<std::shared_ptr<const std::string>> documentRoot;

    void add(const std::shared_ptr<ServerConnection>& connection);
    void remove(ServerConnection* connection);
};

// An upgraded connection: reads text messages for its `MyWebSocket` and writes
// what is sent on it from one queue, so that messages never interleave.
// Bounded both ways: it is not read while its messages that the main run loop
// has not taken pass `HTTPServer::kMaxUndeliveredBytes` (the peer then waits,
// as TCP makes it), and it is closed (1008) when the answers waiting to be
// written pass `HTTPServer::kMaxQueuedBytes` (its peer does not read them).
class WebSocketSession : public ServerConnection, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(std::shared_ptr<ServerCore> core, server::beast::tcp_stream stream);

    // Server thread: completes the handshake of `request` for `socket`.
    void accept(server::http::request<server::http::string_body> request, std::shared_ptr<MyWebSocket> socket);
    // Any thread.
    void send(std::string text);
    bool isOpen() const;
    // Any thread: closes the connection (1008) with nothing more sent.
    void close();
    // Server thread: one received text message, on its way to the main run loop.
    void deliver(std::string text);
    // Main thread: the main run loop has taken a message that counted `charge`.
    void delivered(size_t charge);
    void forceClose() override;

private:
    friend class ServerOutbox;
    void read();
    void onRead(const boost::system::error_code& ec);
    // Server thread: reads again after a pause, unless the connection is over.
    void resumeReading();
    void writeNext();
    // Server thread: the write queue passed its cap.
    void closeForPolicy();
    // Server thread: starts the close handshake with `code`, once.
    void startClose(server::websocket::close_code code);
    // Once, on the server thread, when the connection is over.
    void finish();
    void closeTransport();
    // Under `mutex_`. Resuming answers the session's hold on itself, to be let
    // go of once the lock is released.
    std::shared_ptr<WebSocketSession> setPaused(bool paused);

    std::shared_ptr<ServerCore> core_;
    server::websocket::stream<server::beast::tcp_stream> ws_;
    server::beast::flat_buffer buffer_;
    server::http::request<server::http::string_body> request_;
    std::shared_ptr<MyWebSocket> socket_;
    // Server thread.
    bool accepted_ = false;
    bool finished_ = false;
    bool readPending_ = false;
    bool closing_ = false;
    server::asio::steady_timer closeTimer_;

    mutable std::mutex mutex_;
    bool open_ = false;
    bool writing_ = false;
    std::deque<std::string> queue_;
    // Bytes in `queue_`.
    size_t queuedBytes_ = 0;
    // Charges of messages the main run loop has not taken yet.
    size_t undelivered_ = 0;
    bool readPaused_ = false;
    // The session itself while it is not read, when nothing else may hold it.
    std::shared_ptr<WebSocketSession> pausedSelf_;
    // The message being written (server thread).
    std::string current_;
};

// The server's connection class: reads one HTTP request and makes every
// WebSocket upgrade from the application's own origins a `MyWebSocket`;
// anything else is refused. A subclass may serve plain HTTP requests instead
// (`httpResponseForMethod`); one request per connection.
class MyHTTPConnection : public ServerConnection, public std::enable_shared_from_this<MyHTTPConnection> {
public:
    MyHTTPConnection(std::shared_ptr<ServerCore> core, server::tcp::socket socket);
    ~MyHTTPConnection() override = default;

    // The answer to a plain request (server thread); null: refused with 400.
    virtual std::shared_ptr<HTTPResponse> httpResponseForMethod(const std::string& method, const std::string& uri);
    // The server's own answer: the file the URI names under the document
    // root (its path decoded once, then joined through SafePath; a folder
    // answers its index.html), else 404; 404 while there is no root.
    std::shared_ptr<HTTPResponse> fileResponseForURI(const std::string& uri);
    // The server's document root; nothing until one is set.
    std::optional<std::string> documentRoot() const;
    // The port the client connected to.
    int localPort() const { return localPort_; }
    // The path of a request target, percent-decoded once (no query, no
    // fragment); nothing when it does not decode.
    static std::optional<std::string> decodedPath(std::string_view uri);

    void start();
    // A new socket for the connection's request, whatever the path.
    std::shared_ptr<MyWebSocket> webSocketForURI(const std::string& path,
                                                 const std::shared_ptr<WebSocketSession>& session);
    void forceClose() override;

    // The origins the application's own pages can have
    // (`ApplicationOrigin::isAcceptedWebSocketOrigin`).
    static bool isAcceptedOrigin(std::optional<std::string_view> origin);

protected:
    // The WebSocket server takes upgrades; a file server does not.
    virtual bool acceptsWebSocketUpgrades() const { return true; }
    // Whether a plain request's Host header is acceptable; refused with 403 when not.
    virtual bool isAcceptedHost(std::optional<std::string_view>) const { return true; }

private:
    void onRequest(const boost::system::error_code& ec);
    void refuse(server::http::status status, std::string body);
    void respond(const HTTPResponse& answer);
    void close();

    int localPort_ = 0;

    std::shared_ptr<ServerCore> core_;
    server::beast::tcp_stream stream_;
    server::beast::flat_buffer buffer_;
    std::optional<server::http::request_parser<server::http::string_body>> parser_;
    std::shared_ptr<server::http::response<server::http::string_body>> response_;
};

}  // namespace kestrane

/*
 * Implements the WebSocket test clients and the raw HTTP helper. A pool owns an io_context that
 * one thread runs, kept alive by a work guard. Each client is bound to a strand of that context,
 * so its stream, buffers and outbox are touched only there, while the results a test reads (state,
 * refused status, close code, messages) sit behind a mutex. A client goes from Connecting to Open
 * through an async connect and handshake, then keeps at most one read and one write outstanding.
 * Each recorded change wakes the main run loop so a waiting `runUntil` checks again.
 */
#include "support/WebSocketTestClient.h"

#include "platform/foundation/RunLoop.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>

namespace kestrane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Wakes a test waiting in the main run loop's `runUntil`: what a client learns
// on its own thread is looked at again.
void wakeMainRunLoop() {
    platform::foundation::RunLoop::main().post([] {});
}

// Real time, only for clients that would otherwise wait forever on a broken server.
constexpr std::chrono::seconds kConnectLimit{10};

class Client : public WebSocketTestClient, public std::enable_shared_from_this<Client> {
public:
    // The strand runs this client's completion handlers and dispatched lambdas one at a time,
    // which is what lets the strand-only fields go without a lock.
    explicit Client(asio::io_context& io) : ws_(asio::make_strand(io)) {}

    void start(uint16_t port, std::optional<std::string> origin, std::string path, std::string host) {
        // `shared_from_this` needs an owning shared_ptr, so this cannot run in the constructor.
        // Each captured `self` keeps the client alive while an operation is pending, even after
        // the test drops its pointer.
        asio::dispatch(ws_.get_executor(), [self = shared_from_this(), port, origin = std::move(origin),
                                            path = std::move(path), host = std::move(host)] {
            self->connect(port, origin, path, host);
        });
    }

    State state() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    int refusedStatus() const override {
        std::lock_guard lock(mutex_);
        return refusedStatus_;
    }
    std::optional<int> closeCode() const override {
        std::lock_guard lock(mutex_);
        return closeCode_;
    }
    std::vector<std::string> messages() const override {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    size_t messageCount() const override {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }

    void sendText(std::string text) override { queue(std::move(text), true); }
    void sendBinary(std::string bytes) override { queue(std::move(bytes), false); }

    // After what was queued before it.
    void close() override {
        // The close is acted on only once the outbox is empty and no write is under way. Before
        // Open, `writeNext` returns early and the close waits for the handshake's own `writeNext`.
        asio::dispatch(ws_.get_executor(), [self = shared_from_this()] {
            self->closeRequested_ = true;
            self->writeNext();
        });
    }

    void pauseReading() override {
        asio::dispatch(ws_.get_executor(), [self = shared_from_this()] { self->readPaused_ = true; });
    }
    void resumeReading() override {
        asio::dispatch(ws_.get_executor(), [self = shared_from_this()] {
            self->readPaused_ = false;
            // A read is started only when none is pending. If pausing came while a read was
            // pending, that read's `onRead` stopped the chain, so it must be restarted here.
            if (!self->reading_ && self->state() == State::Open) self->read();
        });
    }

private:
    // Locks only for the assignment and wakes the run loop outside the lock.
    void setState(State state) {
        {
            std::lock_guard lock(mutex_);
            state_ = state;
        }
        wakeMainRunLoop();
    }

    void connect(uint16_t port, const std::optional<std::string>& origin, const std::string& path,
                 const std::string& host) {
        error_code ec;
        // Only literal addresses are accepted; a name such as "localhost" fails at once, since
        // nothing resolves names.
        auto address = asio::ip::make_address(host, ec);
        if (ec) {
            setState(State::Failed);
            return;
        }
        // The deadline covers both the TCP connect and the handshake. It is lifted after the
        // upgrade so an open connection may stay idle.
        beast::get_lowest_layer(ws_).expires_after(kConnectLimit);
        beast::get_lowest_layer(ws_).async_connect(
            tcp::endpoint(address, port), [self = shared_from_this(), origin, path, host, port](const error_code& ec) {
                if (ec) {
                    self->setState(State::Failed);
                    return;
                }
                error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ignored);
                self->handshake(origin, host + ":" + std::to_string(port), path);
            });
    }

    void handshake(const std::optional<std::string>& origin, const std::string& host, const std::string& path) {
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (origin) request.set(http::field::origin, *origin);
        }));
        ws_.async_handshake(response_, host, path, [self = shared_from_this()](const error_code& ec) {
            if (ec) {
                // The state is set under the already-held lock rather than through `setState`,
                // which would lock `mutex_` a second time.
                std::lock_guard lock(self->mutex_);
                // The status is 0 when no response head was parsed (connection dropped), giving
                // Failed; a 403 gives Refused with 403. A 101 paired with an error is a broken
                // upgrade, also Failed.
                int status = self->response_.result_int();
                if (status != 0 && status != 101) {
                    self->state_ = State::Refused;
                    self->refusedStatus_ = status;
                } else {
                    self->state_ = State::Failed;
                }
                wakeMainRunLoop();
                return;
            }
            beast::get_lowest_layer(self->ws_).expires_never();
            self->setState(State::Open);
            self->read();
            // Sends anything queued while still connecting.
            self->writeNext();
        });
    }

    void read() {
        reading_ = true;
        ws_.async_read(buffer_, [self = shared_from_this()](const error_code& ec, size_t) {
            // Cleared before `onRead`, because `onRead` may start the next read and set it again.
            self->reading_ = false;
            self->onRead(ec);
            wakeMainRunLoop();
        });
    }

    void onRead(const error_code& ec) {
        std::lock_guard lock(mutex_);
        if (ec) {
            state_ = State::Closed;
            // Any read error, a normal close included, ends in Closed. A close code is kept only
            // when the server's close frame carried one.
            if (ws_.reason().code != websocket::close_code::none) closeCode_ = static_cast<int>(ws_.reason().code);
            return;
        }
        // Each message, text or binary, is stored as its bytes. The buffer is emptied so the next
        // read starts clean.
        messages_.push_back(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        if (!readPaused_) read();
    }

    void queue(std::string payload, bool text) {
        asio::dispatch(ws_.get_executor(), [self = shared_from_this(), payload = std::move(payload), text]() mutable {
            self->outbox_.emplace_back(std::move(payload), text);
            self->writeNext();
        });
    }

    void writeNext() {
        // At most one write is in flight, and nothing is sent before the upgrade.
        if (writing_ || state() != State::Open) return;
        if (outbox_.empty()) {
            if (closeRequested_ && !closing_) {
                closing_ = true;
                // The close's result is ignored; the state changes only through `onRead`.
                ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](const error_code&) {});
            }
            return;
        }
        writing_ = true;
        current_ = std::move(outbox_.front());
        outbox_.pop_front();
        // The frame type is set just before each write, which is sound because only one write is
        // under way.
        ws_.text(current_.second);
        ws_.async_write(asio::buffer(current_.first), [self = shared_from_this()](const error_code& ec, size_t) {
            self->writing_ = false;
            // After a failed write the queue stops, and later messages stay in the outbox.
            if (!ec) self->writeNext();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    // Strand only.
    std::deque<std::pair<std::string, bool>> outbox_;
    std::pair<std::string, bool> current_;
    bool writing_ = false;
    bool closeRequested_ = false;
    bool closing_ = false;
    bool reading_ = false;
    bool readPaused_ = false;

    mutable std::mutex mutex_;
    State state_ = State::Connecting;
    int refusedStatus_ = 0;
    std::optional<int> closeCode_;
    std::vector<std::string> messages_;
};

}  // namespace

class WebSocketClientPool::Impl {
public:
    asio::io_context io;
    // Keeps `io.run` from returning while no client has work. The thread is declared last, so the
    // context and guard exist before it starts.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
    std::thread thread{[this] { io.run(); }};
};

WebSocketClientPool::WebSocketClientPool() : impl_(std::make_unique<Impl>()) {}

WebSocketClientPool::~WebSocketClientPool() { stop(); }

void WebSocketClientPool::stop() {
    // Pending operations are abandoned, not finished; clients the test still holds get no further
    // handlers.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::shared_ptr<WebSocketTestClient> WebSocketClientPool::open(uint16_t port, std::optional<std::string> origin,
                                                               std::string path, std::string host) {
    auto client = std::make_shared<Client>(impl_->io);
    client->start(port, std::move(origin), std::move(path), std::move(host));
    return client;
}

std::string exchangeRawHTTP(uint16_t port, const std::string& request) {
    asio::io_context io;
    tcp::socket socket(io);
    error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // An unreachable port gives an empty answer.
    if (ec) return {};
    // After 10 seconds without data, the read fails, so a server that never closes still ends the
    // loop.
    timeval limit{10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    asio::write(socket, asio::buffer(request), ec);
    std::string answer;
    char chunk[4096];
    for (;;) {
        size_t n = socket.read_some(asio::buffer(chunk), ec);
        // Bytes are appended before `ec` is checked, so data arriving with the end of stream is
        // kept. The loop ends on end of stream, timeout or any other error.
        answer.append(chunk, n);
        if (ec) break;
    }
    return answer;
}

}  // namespace kestrane::test

/*
 * Runs a page WebSocket connection with Boost.Beast on a shared I/O thread and reports its events
 * to a delegate on the main run loop. WebSocketClient forwards each call to Impl. Impl's public
 * methods only post work to the I/O context, so everything under its I/O-thread marker is touched
 * on that one thread. A connection moves from Idle through Connecting, Open and Closing to Closed.
 * It resolves, connects and handshakes, then runs a read loop and a one-at-a-time write queue.
 * Every ending passes through finish, which posts at most one close event, and cancel suppresses
 * all later events.
 */
#include "platform/web/WebSocketClient.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <thread>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform::web {

using namespace platform::foundation;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Every page socket runs its I/O here. Made on first use and kept for the life
// of the process: a handler may drop the last client on this very thread, so
// nothing may ever wait for it to end.
asio::io_context& ioContext() {
    struct IOThread {
        asio::io_context io;
        // The work guard keeps io.run() from returning while no operation is pending, so the
        // thread lives on between sockets.
        asio::executor_work_guard<asio::io_context::executor_type> guard{asio::make_work_guard(io)};
        // Members initialise in declaration order, so the thread starts only after io and guard
        // exist.
        std::thread thread{[this] { io.run(); }};
    };
    static auto* shared = [] {
        auto* made = new IOThread;
        made->thread.detach();
        return made;
    }();
    return shared->io;
}

// Bounds only the TCP connect; on success connected() clears the deadline.
constexpr auto kConnectTimeout = std::chrono::seconds(30);

}  // namespace

// Each handler captures shared_from_this(), so an Impl lives on while any operation is pending,
// even after its WebSocketClient is gone.
class WebSocketClient::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(URL url, std::string origin, std::string userAgent, std::weak_ptr<WebSocketClientDelegate> delegate,
         std::weak_ptr<RunLoop> loop)
        : url_(std::move(url)),
          origin_(std::move(origin)),
          userAgent_(std::move(userAgent)),
          delegate_(std::move(delegate)),
          loop_(std::move(loop)),
          resolver_(ioContext()),
          ws_(ioContext()) {}

    void connect() {
        asio::post(ioContext(), [self = shared_from_this()] { self->startResolve(); });
    }

    // Text is dropped unless the connection is Open and no close is waiting on writes. Beast
    // allows one async_write at a time, so the text is queued and writing starts only when idle.
    void send(std::string text) {
        asio::post(ioContext(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->state_ != State::Open || self->closeAfterWrites_) return;
            self->queue_.push_back(std::move(text));
            if (!self->writing_) self->writeNext();
        });
    }

    void close(uint16_t code, std::string reason, bool beforeOpen = false) {
        asio::post(ioContext(), [self = shared_from_this(), code, reason = std::move(reason), beforeOpen]() mutable {
            self->requestClose(code, std::move(reason), beforeOpen);
        });
    }

    void cancel() {
        // Atomic because it is set on the caller's thread and read on the I/O and main threads.
        cancelled_ = true;
        close(kGoingAway, {});
    }

private:
    enum class State { Idle, Connecting, Open, Closing, Closed };

    // --- I/O thread --------------------------------------------------------------

    void startResolve() {
        // Runs only from Idle, so a repeated start does nothing.
        if (state_ != State::Idle) return;
        // Only plain ws is connected; a wss URL fails here with a message.
        if (url_.scheme() != "ws") {
            fail(str("Cannot connect to ", url_.absoluteString(), ": only ws: URLs are supported."));
            return;
        }
        // A close that arrived before resolving started fails right away.
        if (closeRequested_) {
            fail("The connection was closed before it was made.");
            return;
        }
        state_ = State::Connecting;
        // Defaults to 80 when the URL gives no port.
        std::string port = std::to_string(url_.port().value_or(80));
        resolver_.async_resolve(url_.host(), port, [self = shared_from_this()](beast::error_code error,
                                                                                tcp::resolver::results_type results) {
            // requestClose cancels the resolver, so a close during resolving usually ends here
            // with an error. The flag also covers a resolve that completed just before the close.
            if (error || self->closeRequested_) return self->fail(self->connectFailure(error));
            beast::get_lowest_layer(self->ws_).expires_after(kConnectTimeout);
            beast::get_lowest_layer(self->ws_).async_connect(
                results, [self](beast::error_code error, const tcp::endpoint&) { self->connected(error); });
        });
    }

    void connected(beast::error_code error) {
        if (error || closeRequested_) return fail(connectFailure(error));
        // Beast's suggested client timeouts take over for the handshake and the idle connection.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_.set_option(websocket::stream_base::decorator(
            [origin = origin_, agent = userAgent_](websocket::request_type& request) {
                request.set(beast::http::field::origin, origin);
                if (!agent.empty()) request.set(beast::http::field::user_agent, agent);
            }));
        std::string host = url_.host();
        // Host header: "::1" with port 9000 becomes "[::1]:9000"; without a port in the URL, none
        // is added.
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        if (url_.port()) host += ":" + std::to_string(*url_.port());
        // An empty path becomes "/", and the query, if any, follows it.
        std::string target = url_.percentEncodedPath();
        if (target.empty()) target = "/";
        if (auto query = url_.query()) target += "?" + *query;
        ws_.async_handshake(response_, host, target, [self = shared_from_this()](beast::error_code error) {
            self->handshakeDone(error);
        });
    }

    void handshakeDone(beast::error_code error) {
        // A close requested during the handshake fails the connection even if the handshake
        // succeeded.
        if (closeRequested_) return fail(connectFailure(error));
        if (error) {
            // The server answered over HTTP without upgrading; its status is in response_.
            if (error == websocket::error::upgrade_declined)
                return fail(str("The server refused the connection (status ", response_.result_int(), ")."));
            return fail(connectFailure(error));
        }
        state_ = State::Open;
        post([](WebSocketClientDelegate& delegate) { delegate.webSocketDidOpen(); });
        readNext();
    }

    void readNext() {
        // Each complete message is copied out, the buffer is emptied for the next one, and the
        // next read starts. The loop ends only on an error.
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) return self->readEnded(error);
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->post([text = std::move(text)](WebSocketClientDelegate& delegate) {
                delegate.webSocketDidReceiveMessage(text);
            });
            self->readNext();
        });
    }

    void readEnded(beast::error_code error) {
        if (state_ == State::Closed) return;
        if (error == websocket::error::closed) {
            // The server closed; Beast has answered its close frame.
            const auto& reason = ws_.reason();
            // A server close frame with no status reports kNoStatusReceived.
            finish(reason.code == websocket::close_code::none ? kNoStatusReceived : static_cast<uint16_t>(reason.code),
                   std::string(reason.reason.data(), reason.reason.size()), true);
            return;
        }
        // After our own close frame, the handler in sendClose reports the ending.
        if (state_ == State::Closing) return;  // our own close finishes it
        post([text = error.message()](WebSocketClientDelegate& delegate) {
            delegate.webSocketDidFail("The connection broke: " + text);
        });
        finish(kAbnormalClosure, {}, false);
        beast::error_code ignored;
        // Closing the socket makes any pending write fail, and the write handler then clears the
        // queue.
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void writeNext() {
        // Stays true until the write completes, so send() and requestClose() know a write is in
        // flight.
        writing_ = true;
        // The message in flight leaves the queue: a connection that ends meanwhile
        // clears the queue, never the buffer being written.
        current_ = std::move(queue_.front());
        queue_.pop_front();
        // Every message goes out as a text frame.
        ws_.text(true);
        ws_.async_write(asio::buffer(current_), [self = shared_from_this()](beast::error_code error, size_t) {
            self->current_.clear();
            self->writing_ = false;
            if (error) {
                self->queue_.clear();
                return;  // the read side reports the broken connection
            }
            if (!self->queue_.empty()) return self->writeNext();
            // Set by requestClose when it came during a write; the close frame goes out once the
            // queue drains.
            if (self->closeAfterWrites_) self->sendClose();
        });
    }

    void requestClose(uint16_t code, std::string reason, bool beforeOpen) {
        // The handshake may finish between the caller's look at the state and this.
        if (beforeOpen && state_ == State::Open) {
            // Setting the flag first makes connectFailure report a close before the connection was
            // made.
            closeRequested_ = true;
            fail(connectFailure({}));
            return;
        }
        switch (state_) {
        case State::Idle:
        case State::Connecting:
            // Cancelling the resolver and socket makes the pending resolve, connect or handshake
            // complete with an error. That handler sees closeRequested_ and fails. From Idle,
            // startResolve sees the flag instead.
            if (!closeRequested_) {
                closeRequested_ = true;
                closeCode_ = code;
                closeReason_ = std::move(reason);
                beast::error_code ignored;
                resolver_.cancel();
                beast::get_lowest_layer(ws_).socket().cancel(ignored);
            }
            return;
        case State::Open:
            state_ = State::Closing;
            closeCode_ = code;
            closeReason_ = std::move(reason);
            if (writing_) {
                closeAfterWrites_ = true;
            } else {
                sendClose();
            }
            return;
        case State::Closing:
        case State::Closed:
            return;
        }
    }

    void sendClose() {
        // Code 0: a close frame without a status, as a page's close() without arguments sends.
        websocket::close_reason frame;
        if (closeCode_ != 0) frame = websocket::close_reason(static_cast<websocket::close_code>(closeCode_), closeReason_);
        ws_.async_close(frame,
                        [self = shared_from_this()](beast::error_code error) {
                            const auto& received = self->ws_.reason();
                            // The peer's code wins; otherwise ours, if one was sent; otherwise
                            // kNoStatusReceived. The reason follows the peer's frame when it had a
                            // status. For a close with 1000 "bye" answered without a status, the
                            // result is 1000 "bye".
                            uint16_t code = received.code != websocket::close_code::none
                                                ? static_cast<uint16_t>(received.code)
                                            : self->closeCode_ != 0 ? self->closeCode_
                                                                    : kNoStatusReceived;
                            std::string reason = received.code == websocket::close_code::none
                                                     ? self->closeReason_
                                                     : std::string(received.reason.data(), received.reason.size());
                            if (error) {
                                // A failed close handshake reports an abnormal, unclean ending.
                                self->finish(kAbnormalClosure, {}, false);
                            } else {
                                self->finish(code, reason, true);
                            }
                            beast::error_code ignored;
                            beast::get_lowest_layer(self->ws_).socket().close(ignored);
                        });
    }

    std::string connectFailure(beast::error_code error) const {
        // Wins over the error text, since after a requested close the error is only the
        // cancellation.
        if (closeRequested_) return "The connection was closed before it was made.";
        return str("Cannot connect to ", url_.absoluteString(), ": ", error.message());
    }

    // Posts the failure before finish posts the close, so the page sees error, then close. Closing
    // the socket ends any pending read, and readEnded then finds the state already Closed.
    void fail(std::string reason) {
        if (state_ == State::Closed) return;
        post([reason = std::move(reason)](WebSocketClientDelegate& delegate) { delegate.webSocketDidFail(reason); });
        finish(kAbnormalClosure, {}, false);
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void finish(uint16_t code, std::string reason, bool clean) {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        // Queued texts never go out once the connection has ended.
        queue_.clear();
        post([code, reason = std::move(reason), clean](WebSocketClientDelegate& delegate) {
            delegate.webSocketDidClose(code, reason, clean);
        });
    }

    // Hands an event to the main run loop; dropped once the client is cancelled.
    void post(std::function<void(WebSocketClientDelegate&)> event) {
        // Checked at posting and again when the event runs, so a cancel in between still
        // suppresses it. The delegate is weak, so a destroyed delegate just misses the event.
        auto loop = loop_.lock();
        if (!loop || cancelled_) return;
        loop->post([self = shared_from_this(), event = std::move(event)] {
            if (self->cancelled_) return;
            if (auto delegate = self->delegate_.lock()) event(*delegate);
        });
    }

    const URL url_;
    const std::string origin_;
    const std::string userAgent_;
    // Weak, because the binding's socket entry owns the delegate.
    const std::weak_ptr<WebSocketClientDelegate> delegate_;
    const std::weak_ptr<RunLoop> loop_;
    std::atomic<bool> cancelled_{false};

    // I/O thread only.
    tcp::resolver resolver_;
    // The tcp_stream under the WebSocket stream carries the connect deadline.
    websocket::stream<beast::tcp_stream> ws_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    State state_ = State::Idle;
    std::deque<std::string> queue_;
    std::string current_;
    bool writing_ = false;
    // Marks a close requested before the connection opened.
    bool closeRequested_ = false;
    bool closeAfterWrites_ = false;
    // Zero means the close frame carries no status.
    uint16_t closeCode_ = 1000;
    std::string closeReason_;
};

WebSocketClient::WebSocketClient(URL url, std::shared_ptr<Impl> impl) : url_(std::move(url)), impl_(std::move(impl)) {}

std::shared_ptr<WebSocketClient> WebSocketClient::create(URL url, std::string origin, std::string userAgent,
                                                         std::weak_ptr<WebSocketClientDelegate> delegate) {
    RunLoop::main();  // the loop of the calling (main) thread, before another thread could ask for it
    // Held weakly, so events are dropped once the main run loop is gone.
    std::weak_ptr<RunLoop> loop = Instances::existing<RunLoop>();
    auto impl = std::make_shared<Impl>(url, std::move(origin), std::move(userAgent), std::move(delegate), loop);
    return std::make_shared<WebSocketClient>(std::move(url), std::move(impl));
}

// No events reach the delegate after the client is dropped. Impl lives on through pending handlers
// and closes with the going-away code.
WebSocketClient::~WebSocketClient() { impl_->cancel(); }

void WebSocketClient::connect() {
    // Only the first call connects; later ones do nothing.
    if (connectRequested_.exchange(true)) return;
    impl_->connect();
}

void WebSocketClient::send(std::string text) { impl_->send(std::move(text)); }

void WebSocketClient::close(uint16_t code, std::string reason) { impl_->close(code, std::move(reason)); }

// Passes beforeOpen, so a handshake that finished meanwhile is still failed rather than closed
// cleanly.
void WebSocketClient::closeBeforeOpen() { impl_->close(kAbnormalClosure, {}, true); }

void WebSocketClient::cancel() { impl_->cancel(); }

}  // namespace platform::web

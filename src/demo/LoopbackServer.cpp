/*
 * Serves files from one folder and answers POSTs to registered paths over HTTP/1.1, with one
 * thread running an asio io_context. LoopbackServer forwards each call to Impl. start binds the
 * listener and spawns an accept coroutine, which spawns one serve coroutine per connection. serve
 * reads requests one after another under a deadline and routes each through respond, either to a
 * post handler or to file, then writes the Answer with send. stop, which the destructor also runs,
 * closes the listener and the open sockets on the server's thread, then stops that thread and
 * joins it.
 */
#include "demo/LoopbackServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/SafePath.h"
#include "platform/net/MIMETypeTable.h"
#include "runtime/legacy/BaseService.h"

namespace kestrane::demo {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using platform::foundation::Log;
using platform::foundation::str;

namespace {

// Requests are small: the largest is a session request of a few dozen bytes.
constexpr uint64_t kBodyLimit = 64 * 1024;
// A request that does not arrive whole in this time loses its connection.
constexpr std::chrono::seconds kRequestTimeout{30};

// The system's type for the file's extension; texts say they are UTF-8.
std::string contentTypeFor(const fs::path& file) {
    // extension() keeps its leading dot, which is dropped before the lookup: "index.html" looks up
    // "html", and a file without an extension looks up an empty string.
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    auto type = platform::net::MIMETypeTable::shared()->preferredMIMETypeForExtension(extension);
    if (!type) return "application/octet-stream";
    // "text/html" becomes "text/html; charset=utf-8", and JSON gets the same; other types, such as
    // images, go out unchanged.
    if (type->starts_with("text/") || *type == "application/json") return *type + "; charset=utf-8";
    return *type;
}

// What the server answers to one request.
struct Answer {
    http::status status = http::status::ok;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

// Adds a trailing newline, e.g. "Not found\n".
Answer plain(http::status status, std::string text) {
    return Answer{status, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

}  // namespace

class LoopbackServer::Impl {
public:
    // Nothing is bound until start.
    Impl(std::string name, fs::path root, uint16_t port)
        : name_(std::move(name)), root_(std::move(root)), requestedPort_(port) {}
    ~Impl() { stop(); }

    // Returns nullopt on success, or "interface:port: reason". Each step runs only if the previous
    // one succeeded, and the error-code overloads keep any of them from throwing.
    std::optional<std::string> start() {
        boost::system::error_code error;
        tcp::endpoint endpoint(asio::ip::make_address(kInterface), requestedPort_);
        acceptor_.open(endpoint.protocol(), error);
        // Without address reuse a port that a closed server left in TIME_WAIT would look taken.
        if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            return str(kInterface, ":", requestedPort_, ": ", error.message());
        }
        // With a requested port of 0, this is the port the system chose.
        port_ = acceptor_.local_endpoint().port();
        // The coroutine is queued before the thread starts, so io_.run has work and does not
        // return at once.
        asio::co_spawn(io_, accept(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
        return std::nullopt;
    }

    // The mutex and flag make any second call, such as an explicit stop followed by the
    // destructor, return at once. Before start the thread is not joinable, so only io_.stop and
    // the close run.
    void stop() {
        std::lock_guard stopping(stopMutex_);
        if (stopped_) return;
        stopped_ = true;
        if (thread_.joinable()) {
            // The listener and the connections live on the server's thread: closed there.
            std::promise<void> closed;
            // Closing the acceptor ends accept's pending wait with operation_aborted, and closing
            // each socket makes its serve coroutine's pending read fail and return.
            asio::post(io_, [this, &closed] {
                boost::system::error_code ignored;
                acceptor_.close(ignored);
                for (tcp::socket* socket : open_) {
                    socket->shutdown(tcp::socket::shutdown_both, ignored);
                    socket->close(ignored);
                }
                closed.set_value();
            });
            closed.get_future().wait_for(std::chrono::seconds(5));
        }
        // Coroutines still suspended stay in io_ and are destroyed with it.
        io_.stop();
        if (thread_.joinable()) thread_.join();
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }

    uint16_t port() const { return port_; }

    // A later handler for the same path replaces the earlier one. The key is the decoded path,
    // without the query.
    void handlePost(const std::string& path, PostHandler handler) { postHandlers_[path] = std::move(handler); }

private:
    awaitable<void> accept() {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(use_awaitable, error));
            if (error) {
                // Any other failure affects only that one connection, and accepting continues.
                if (error == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
                continue;
            }
            asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
        }
    }

    awaitable<void> serve(tcp::socket socket) {
        // The address is of the socket in this coroutine's frame; Forget removes it on every exit,
        // including destruction of an unfinished frame, so stop only walks sockets that still
        // exist.
        open_.insert(&socket);
        struct Forget {
            std::set<tcp::socket*>& open;
            tcp::socket* socket;
            ~Forget() { open.erase(socket); }
        } forget{open_, &socket};
        // A client that sends half a request and waits is cut off.
        asio::steady_timer deadline(io_);
        boost::beast::flat_buffer buffer;
        for (;;) {
            // A parser handles one message, so each request gets a new one. The buffer outlives
            // the parsers, which keeps bytes of a pipelined next request that were already read.
            http::request_parser<http::string_body> parser;
            parser.body_limit(kBodyLimit);
            // The timer is re-armed for each request, so the 30 s apply to each request, not to
            // the connection. When it fires it closes the socket, and the pending read fails.
            deadline.expires_after(kRequestTimeout);
            deadline.async_wait([&socket](const boost::system::error_code& error) {
                // The cancel after a finished read ends this wait with operation_aborted, which
                // closes nothing.
                if (error) return;
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
                socket.close(ignored);
            });
            boost::system::error_code error;
            co_await http::async_read(socket, buffer, parser, asio::redirect_error(use_awaitable, error));
            deadline.cancel();
            if (error) {
                // A request that cannot be read is answered before the connection closes;
                // a client that went away (or was cut off) hears nothing.
                if (auto answer = unreadable(error)) {
                    Log::info(str(name_, ": unreadable request -> ", static_cast<unsigned>(answer->status)));
                    // keepAlive false marks the answer as the connection's last.
                    co_await send(socket, std::move(*answer), false, false);
                    boost::system::error_code ignored;
                    socket.shutdown(tcp::socket::shutdown_both, ignored);
                }
                co_return;
            }
            const auto& request = parser.get();
            Answer answer = respond(request);
            Log::info(str(name_, ": ", request.method_string(), " ",
                          BaseService::redactedURL(std::string(request.target())), " -> ",
                          static_cast<unsigned>(answer.status)));
            // An HTTP/1.1 request keeps the connection unless it says close; an HTTP/1.0 request
            // keeps it only if it asks to.
            bool keepAlive = request.keep_alive();
            // A failed write ends the connection.
            if (!co_await send(socket, std::move(answer), keepAlive, request.method() == http::verb::head)) co_return;
            if (!keepAlive) {
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
                co_return;
            }
        }
    }

    awaitable<bool> send(tcp::socket& socket, Answer answer, bool keepAlive, bool headOnly) {
        // 11 is HTTP/1.1.
        http::response<http::string_body> response{answer.status, 11};
        response.set(http::field::server, "Kestrane demonstration");
        response.set(http::field::content_type, answer.contentType);
        response.set(http::field::cache_control, "no-store");
        response.keep_alive(keepAlive);
        // The length is taken before the body is moved, so a HEAD answer reports the size of the
        // body it leaves out.
        size_t length = answer.body.size();
        if (!headOnly) response.body() = std::move(answer.body);
        response.content_length(length);
        boost::system::error_code error;
        if (headOnly) {
            // A serializer is needed to write the header alone.
            http::response_serializer<http::string_body> serializer{response};
            co_await http::async_write_header(socket, serializer, asio::redirect_error(use_awaitable, error));
        } else {
            co_await http::async_write(socket, response, asio::redirect_error(use_awaitable, error));
        }
        co_return !error;
    }

    static std::optional<Answer> unreadable(const boost::system::error_code& error) {
        if (error == http::error::body_limit) return plain(http::status::payload_too_large, "Request too large");
        if (error == http::error::header_limit)
            return plain(http::status::request_header_fields_too_large, "Request header too large");
        // Errors outside Beast's HTTP category (socket errors, including those from a deadline's
        // close), the end of the stream and a partial message all mean the client left, so nothing
        // is sent. Any other parse error gets a 400.
        if (error.category() != http::make_error_code(http::error::bad_target).category() ||
            error == http::error::end_of_stream || error == http::error::partial_message)
            return std::nullopt;
        return plain(http::status::bad_request, "Bad request");
    }

    Answer respond(const http::request<http::string_body>& request) {
        // Only the "/path?query" form is accepted; an absolute URL or "*" gets a 400.
        auto target = boost::urls::parse_origin_form(request.target());
        if (!target) return plain(http::status::bad_request, "Not a request target");
        std::string path = target->path();
        // POST goes only to registered paths; the handler's numeric status is cast unchecked to
        // the HTTP status.
        if (request.method() == http::verb::post) {
            auto handler = postHandlers_.find(path);
            if (handler == postHandlers_.end()) return plain(http::status::method_not_allowed, "Not served here");
            Reply reply = handler->second(request.body());
            return Answer{static_cast<http::status>(reply.status), std::move(reply.contentType), std::move(reply.body)};
        }
        if (request.method() == http::verb::get || request.method() == http::verb::head) return file(path);
        return plain(http::status::method_not_allowed, "Not served here");
    }

    // The URL's path (decoded once, by the URL) under the served folder; never above it,
    // nor through a link that leads out of it.
    Answer file(const std::string& path) {
        // A path that cannot be joined, or that resolves outside the root, gets the same 404 as a
        // missing file.
        auto joined = platform::foundation::SafePath::join(root_.string(), path);
        if (!joined || !platform::foundation::SafePath::resolvesInside(root_.string(), *joined))
            return plain(http::status::not_found, "Not found");
        // Opened once, never blocking on a FIFO: only a regular file is served.
        auto opened = platform::foundation::ReadableFile::open(*joined);
        // A missing file, a directory or a FIFO all get a 404.
        if (!opened.isRegular()) return plain(http::status::not_found, "Not found");
        auto bytes = opened.readAll();
        if (!bytes) return plain(http::status::internal_server_error, "Cannot read the file");
        return Answer{http::status::ok, contentTypeFor(*joined), std::move(*bytes)};
    }

    std::string name_;
    fs::path root_;
    uint16_t requestedPort_;
    uint16_t port_ = 0;
    // Before the context: connections that are still pending when it goes forget
    // themselves here as their coroutines are destroyed with it.
    std::set<tcp::socket*> open_;
    // The hint 1 tells asio that only one thread runs this context.
    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    std::thread thread_;
    std::mutex stopMutex_;
    bool stopped_ = false;
    // Set before the start, read on the server's thread only.
    std::map<std::string, PostHandler> postHandlers_;
};

LoopbackServer::LoopbackServer(std::string name, fs::path root, uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(name), std::move(root), port)) {}

// Defined here, where Impl is complete, as unique_ptr's deleter needs.
LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::handlePost(const std::string& path, PostHandler handler) {
    impl_->handlePost(path, std::move(handler));
}

std::optional<std::string> LoopbackServer::start() { return impl_->start(); }

void LoopbackServer::stop() { impl_->stop(); }

uint16_t LoopbackServer::port() const { return impl_->port(); }

// Until start succeeds the port is 0, and so is the URL's port.
std::string LoopbackServer::baseURL() const { return str("http://", kInterface, ":", port()); }

}  // namespace kestrane::demo

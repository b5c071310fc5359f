#include "support/TestHTTPServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestrane::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {

// Sizes must match first, then each byte is compared after std::tolower, as HTTP's
// case-insensitive field names need.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool hasHeader(const TestHTTPServer::Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return true;
    }
    return false;
}

// A reason set on the response wins; otherwise Beast's standard phrase for the numeric status is
// used, e.g. 404 gives "Not Found".
std::string reasonPhrase(const TestHTTPServer::Response& response) {
    if (!response.reason.empty()) return response.reason;
    std::string_view standard = http::obsolete_reason(static_cast<http::status>(response.status));
    return std::string(standard);
}

// Status line and header fields, with the blank line that ends them.
std::string head(const TestHTTPServer::Response& response, const TestHTTPServer::Headers& extra) {
    std::ostringstream out;
    out << "HTTP/1.1 " << response.status << ' ' << reasonPhrase(response) << "\r\n";
    for (const auto& [name, value] : response.headers) out << name << ": " << value << "\r\n";
    // Extra fields follow the response's own and nothing removes duplicates; the callers below
    // check for Content-Length before adding it.
    for (const auto& [name, value] : extra) out << name << ": " << value << "\r\n";
    out << "\r\n";
    return out.str();
}

// Chunk sizes in chunked encoding are hex digits with no prefix: 26 gives "1a".
std::string hex(size_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

}  // namespace

// The first match in arrival order, compared without case; nothing when the request lacks the
// field.
std::optional<std::string> TestHTTPServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

// --- responses -------------------------------------------------------------------

TestHTTPServer::Response TestHTTPServer::Response::text(std::string body, std::string contentType) {
    Response response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::withStatus(int status, std::string body) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::redirect(std::string location, int status) {
    Response response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::stall() {
    Response response;
    response.fault = Fault::Stall;
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::closeMidBody(std::string body, size_t bytesBeforeClose) {
    Response response;
    response.fault = Fault::CloseMidBody;
    response.body = std::move(body);
    // Clamped to the body: asking for 10 bytes of "hello" sends all 5.
    response.bytesBeforeClose = std::min(bytesBeforeClose, response.body.size());
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::slowChunks(std::vector<std::string> chunks,
                                                              std::chrono::milliseconds interval,
                                                              bool stallAfterChunks) {
    Response response;
    response.fault = Fault::SlowChunks;
    response.chunks = std::move(chunks);
    response.chunkInterval = interval;
    response.stallAfterChunks = stallAfterChunks;
    return response;
}

TestHTTPServer::Response TestHTTPServer::Response::endless(std::string chunk, std::chrono::milliseconds interval) {
    Response response;
    response.fault = Fault::Endless;
    // Endless repeats this single chunk; an empty one ends the response at once, since the loop
    // returns on it.
    response.chunks = {std::move(chunk)};
    response.chunkInterval = interval;
    return response;
}

// Returns *this, so header calls chain onto the factories, as in Response::text(...).header(...).
TestHTTPServer::Response& TestHTTPServer::Response::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// --- server ----------------------------------------------------------------------

class TestHTTPServer::Impl {
public:
    // Binding port 0 lets the system choose, and port_ reads back the port actually bound; the
    // accept coroutine and every connection then run on thread_.
    explicit Impl(uint16_t port) : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {
        port_ = acceptor_.local_endpoint().port();
        asio::co_spawn(io_, accept(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Impl() { stop(); }

    void stop() {
        std::lock_guard stopping(stopMutex_);
        // A second call, such as the destructor's after an explicit stop, returns here.
        if (stopped_) return;
        stopped_ = true;
        // Close the listener and every open connection on the server's thread,
        // where they live: a client that keeps a connection alive then sees it
        // closed instead of waiting for an answer from a stopped server.
        if (thread_.joinable()) {
            // Lets stop wait until the posted close has run on the server thread.
            std::promise<void> closed;
            asio::post(io_, [this, &closed] {
                boost::system::error_code ignored;
                acceptor_.close(ignored);
                for (tcp::socket* socket : open_) {
                    // Closing also cancels reads pending on the socket, so drain and the request
                    // loop end with an error.
                    socket->shutdown(tcp::socket::shutdown_both, ignored);
                    socket->close(ignored);
                }
                closed.set_value();
            });
            // A handler that blocks the thread would keep this waiting for ever.
            closed.get_future().wait_for(std::chrono::seconds(5));
        }
        // Ends run() even with coroutines still waiting on reads or timers, so join cannot hang on
        // a stalled or endless connection.
        io_.stop();
        if (thread_.joinable()) thread_.join();
        // Pending coroutines go with the context; the listener is closed in any
        // case so that the port refuses connections from here on.
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }

    uint16_t port() const { return port_; }

    void addRoute(const std::string& method, const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        // A later route for the same method and path replaces the earlier one; an empty method
        // stands for any method.
        routes_[{method, path}] = std::move(handler);
    }

    void addPrefixRoute(const std::string& prefix, Handler handler) {
        std::lock_guard lock(mutex_);
        // Prefix routes ignore the method; a later handler for the same prefix replaces the
        // earlier one.
        prefixRoutes_[prefix] = std::move(handler);
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can read it while the server keeps recording.
        return requests_;
    }

    void clearRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

    bool waitForRequests(size_t count, std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        // True as soon as at least count requests are recorded, including those recorded before
        // the call; false when limit passes first.
        return recorded_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

    void setObserver(std::function<void(const Request&)> observer) {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

private:
    awaitable<void> accept() {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(use_awaitable, error));
            if (error) {
                // Aborted or closed means stop is under way and the loop ends; other accept errors
                // are skipped and the next connection is awaited.
                if (error == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
                continue;
            }
            // Each connection gets its own detached coroutine, so a stalled or endless one does
            // not hold up the others.
            asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
        }
    }

    awaitable<void> serve(tcp::socket socket) {
        // Known to `stop` while the connection lives (server thread only).
        open_.insert(&socket);
        // Erases the entry whenever the coroutine ends: by return, by exception, or when the
        // context destroys the suspended frame.
        struct Forget {
            std::set<tcp::socket*>& open;
            tcp::socket* socket;
            ~Forget() { open.erase(socket); }
        } forget{open_, &socket};
        // Lives across requests on the connection, so bytes read past one message stay for the
        // next parser.
        boost::beast::flat_buffer buffer;
        try {
            for (;;) {
                http::request_parser<http::string_body> parser;
                // A body over 64 MiB makes async_read throw, which ends the connection through the
                // catch below.
                parser.body_limit(64 * 1024 * 1024);
                co_await http::async_read(socket, buffer, parser, use_awaitable);
                const auto& message = parser.get();
                Request request = record(message);
                // Recording comes before respond, so a waiting test sees the request even if the
                // handler then blocks.
                Response response = respond(request);
                bool keepAlive = message.keep_alive();
                bool isHead = message.method() == http::verb::head;

                switch (response.fault) {
                case Response::Fault::Stall:
                    // No answer at all: the connection is held open until the client gives up or
                    // stop closes it.
                    co_await drain(socket);
                    co_return;
                case Response::Fault::CloseMidBody: {
                    // Announces the full body length but sends only bytesBeforeClose bytes, then
                    // shuts down: body "hello" with 2 gives Content-Length: 5 and just "he".
                    std::string out = head(response, {{"Content-Length", std::to_string(response.body.size())},
                                                      {"Connection", "close"}});
                    out += response.body.substr(0, response.bytesBeforeClose);
                    co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                    boost::system::error_code ignored;
                    socket.shutdown(tcp::socket::shutdown_both, ignored);
                    co_return;
                }
                case Response::Fault::SlowChunks: {
                    // With a Content-Length of its own the pieces go out as they are.
                    bool chunked = !hasHeader(response.headers, "Content-Length");
                    Headers extra;
                    if (chunked) extra.emplace_back("Transfer-Encoding", "chunked");
                    if (!keepAlive) extra.emplace_back("Connection", "close");
                    co_await asio::async_write(socket, asio::buffer(head(response, extra)), use_awaitable);
                    asio::steady_timer timer(socket.get_executor());
                    for (size_t i = 0; i < response.chunks.size(); ++i) {
                        if (i > 0) {
                            // The wait comes before every chunk but the first, even before chunks
                            // then skipped as empty: {"ab", "", "cd"} at 100 ms sends cd 200 ms
                            // after ab.
                            timer.expires_after(response.chunkInterval);
                            co_await timer.async_wait(use_awaitable);
                        }
                        const std::string& chunk = response.chunks[i];
                        if (chunk.empty()) continue;  // an empty chunk would end the body
                        // In chunked mode a piece goes out as its size in hex, CRLF, the bytes and
                        // CRLF; otherwise the bytes go out raw.
                        std::string out = chunked ? hex(chunk.size()) + "\r\n" + chunk + "\r\n" : chunk;
                        co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                    }
                    if (response.stallAfterChunks) {
                        // The body never finishes: headers and the pieces arrive, then the
                        // connection is held like a stall.
                        co_await drain(socket);
                        co_return;
                    }
                    if (chunked) {
                        // The zero-size last chunk ends a chunked body.
                        co_await asio::async_write(socket, asio::buffer(std::string("0\r\n\r\n")), use_awaitable);
                    }
                    // After this the connection follows keepAlive like a normal response.
                    break;
                }
                case Response::Fault::Endless: {
                    std::string out = head(response, {{"Transfer-Encoding", "chunked"}});
                    co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                    asio::steady_timer timer(socket.get_executor());
                    // Cycles through chunks for ever; the loop ends only on an empty chunk or when
                    // a write or wait throws into the catch, as when the client closes or stop
                    // closes the socket.
                    for (size_t i = 0;; ++i) {
                        const std::string& chunk = response.chunks[i % response.chunks.size()];
                        if (chunk.empty()) co_return;  // it would end the body
                        out = hex(chunk.size()) + "\r\n" + chunk + "\r\n";
                        co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                        // With a zero interval the chunks go out back to back, as fast as the
                        // socket takes them.
                        if (response.chunkInterval.count() > 0) {
                            timer.expires_after(response.chunkInterval);
                            co_await timer.async_wait(use_awaitable);
                        }
                    }
                }
                case Response::Fault::None: {
                    Headers extra;
                    // A Content-Length set by the caller is kept; otherwise it is the body size,
                    // also for HEAD, whose body is left out below.
                    if (!hasHeader(response.headers, "Content-Length"))
                        extra.emplace_back("Content-Length", std::to_string(response.body.size()));
                    if (!keepAlive) extra.emplace_back("Connection", "close");
                    std::string out = head(response, extra);
                    if (!isHead) out += response.body;
                    co_await asio::async_write(socket, asio::buffer(out), use_awaitable);
                    break;
                }
                }
                // Without keep-alive the connection is closed after one response; with it, the
                // loop reads the next request.
                if (!keepAlive) {
                    boost::system::error_code ignored;
                    socket.shutdown(tcp::socket::shutdown_both, ignored);
                    co_return;
                }
            }
        } catch (const std::exception&) {
            // The client went away or sent something unreadable: this connection is done.
        }
    }

    // Holds a stalled connection until the client closes it.
    static awaitable<void> drain(tcp::socket& socket) {
        char sink[512];
        boost::system::error_code error;
        // Reads and discards until an error: end of file when the client closes, or an abort when
        // stop closes the socket.
        while (!error) {
            co_await socket.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, error));
        }
    }

    Request record(const http::request<http::string_body>& message) {
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // "/a?x=1" gives path "/a" and query "x=1"; without '?' the path is the whole target and
        // query is left unset.
        auto question = request.target.find('?');
        request.path = request.target.substr(0, question);
        if (question != std::string::npos) request.query = request.target.substr(question + 1);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();

        // Copied under the lock and called outside it, so the observer can call requests() or
        // other locking methods without deadlock.
        std::function<void(const Request&)> observer;
        {
            std::lock_guard lock(mutex_);
            observer = observer_;
        }
        // Before the record: whoever waits for it then also sees what the observer did.
        if (observer) observer(request);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // Wakes every waitForRequests caller to recheck its count.
        recorded_.notify_all();
        return request;
    }

    Response respond(const Request& request) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Lookup order: exact method and path, then the any-method entry for the path, then
            // the longest matching prefix.
            if (auto it = routes_.find({request.method, request.path}); it != routes_.end()) {
                handler = it->second;
            } else if (auto any = routes_.find({"", request.path}); any != routes_.end()) {
                handler = any->second;
            } else {
                size_t best = 0;
                for (const auto& [prefix, candidate] : prefixRoutes_) {
                    // Longest prefix wins: for /a/b/c with prefixes /a and /a/b, /a/b is chosen;
                    // >= lets an empty prefix match while best is still 0.
                    if (request.path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
                        best = prefix.size();
                        handler = candidate;
                    }
                }
            }
        }
        // No route gives 404 "Not Found"; a handler that throws gives 500 with the exception's
        // message as body.
        if (!handler) return Response::withStatus(404, "Not Found");
        try {
            return handler(request);
        } catch (const std::exception& e) {
            return Response::withStatus(500, e.what());
        }
    }

    // Before the context, which destroys the connections that still wait and
    // so takes them out of it.
    std::set<tcp::socket*> open_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    // Declared after io_ and acceptor_, but the destructor's stop joins it before any member is
    // destroyed.
    std::thread thread_;
    // Kept apart from mutex_, so the server thread can still take mutex_ in record and respond
    // while stop waits for it.
    std::mutex stopMutex_;
    bool stopped_ = false;

    // Guards routes, prefix routes, recorded requests and the observer; mutable so const readers
    // such as requests() can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    // Keyed by (method, path); an empty method is the any-method entry.
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::map<std::string, Handler> prefixRoutes_;
    std::vector<Request> requests_;
    std::function<void(const Request&)> observer_;
};

// Port 0: the system picks a free port, read back with port().
TestHTTPServer::TestHTTPServer() : impl_(std::make_unique<Impl>(0)) {}

TestHTTPServer::TestHTTPServer(uint16_t port) : impl_(std::make_unique<Impl>(port)) {}

TestHTTPServer::~TestHTTPServer() = default;

uint16_t TestHTTPServer::port() const { return impl_->port(); }

std::string TestHTTPServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::string TestHTTPServer::url(std::string_view pathAndQuery) const {
    return baseURL() + std::string(pathAndQuery);
}

void TestHTTPServer::route(const std::string& path, Response response) {
    route("", path, std::move(response));
}

void TestHTTPServer::route(const std::string& path, Handler handler) { route("", path, std::move(handler)); }

void TestHTTPServer::route(const std::string& method, const std::string& path, Response response) {
    // Each request gets its own copy of the stored response.
    route(method, path, Handler([response = std::move(response)](const Request&) { return response; }));
}

void TestHTTPServer::route(const std::string& method, const std::string& path, Handler handler) {
    impl_->addRoute(method, path, std::move(handler));
}

void TestHTTPServer::routePrefix(const std::string& prefix, Handler handler) {
    impl_->addPrefixRoute(prefix, std::move(handler));
}

std::vector<TestHTTPServer::Request> TestHTTPServer::requests() const { return impl_->requests(); }

// Counts by copying the whole list of recorded requests.
size_t TestHTTPServer::requestCount() const { return impl_->requests().size(); }

std::optional<TestHTTPServer::Request> TestHTTPServer::lastRequest() const {
    auto all = impl_->requests();
    if (all.empty()) return std::nullopt;
    return all.back();
}

void TestHTTPServer::clearRequests() { impl_->clearRequests(); }

bool TestHTTPServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
    return impl_->waitForRequests(count, limit);
}

void TestHTTPServer::setRequestObserver(std::function<void(const Request&)> observer) {
    impl_->setObserver(std::move(observer));
}

// Safe to call more than once; afterwards the port refuses connections, while recorded requests
// can still be read.
void TestHTTPServer::stop() { impl_->stop(); }

}  // namespace kestrane::test

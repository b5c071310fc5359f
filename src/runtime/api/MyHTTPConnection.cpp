#include "runtime/api/MyHTTPConnection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

using namespace server;
using boost::system::error_code;
using platform::foundation::Log;
using platform::foundation::RunLoop;
using platform::foundation::str;

namespace {

// Connection ids are never reused in the process, so a binding made for a
// closed connection can never reach a later one.
std::atomic<uint64_t> nextConnectionId{1};

// How long an HTTP request may take to arrive before its connection is dropped.
constexpr std::chrono::seconds kRequestTimeout{30};
// A WebSocket upgrade has no body; anything larger is no upgrade.
constexpr uint64_t kRequestBodyLimit = 64 * 1024;
// A read buffer that grew past this for a large message is given back after it.
constexpr size_t kKeptReadBuffer = 64 * 1024;
// How long a connection closed for its write queue may take to say goodbye: a
// peer that reads nothing never lets the write in flight end.
constexpr std::chrono::seconds kPolicyCloseTimeout{5};

}  // namespace

// --- ServerInbox --------------------------------------------------------------------------------

void ServerInbox::pushMessage(std::shared_ptr<MyWebSocket> socket, std::weak_ptr<WebSocketSession> session,
                              std::string text, size_t charge) {
    size_t total = undelivered_.fetch_add(charge) + charge;
    size_t high = highWater_.load();
    while (total > high && !highWater_.compare_exchange_weak(high, total)) {
    }
    push(Entry{std::move(socket), std::move(text), 0, std::move(session), charge});
}

void ServerInbox::pushClose(uint64_t connectionId) { push(Entry{nullptr, {}, connectionId, {}, 0}); }

void ServerInbox::push(Entry entry) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(entry));
        if (!scheduled_) scheduled_ = post = true;
    }
    if (post) scheduleDrain();
}

void ServerInbox::scheduleDrain() {
    // On the server's thread the post waits behind the handlers already queued
    // (the rest of what one poll found ready); a post always runs, also while
    // the server stops.
    if (server_ && connections_->load() > 1 && server_->get_executor().running_in_this_thread()) {
        asio::post(*server_, [self = shared_from_this()] {
            RunLoop::main().post([self] { self->drain(); });
        });
        return;
    }
    RunLoop::main().post([self = shared_from_this()] { self->drain(); });
}

void ServerInbox::drain() {
    {
        std::lock_guard lock(mutex_);
        draining_.swap(pending_);
        scheduled_ = false;
    }
    std::shared_ptr<NVNativeAPI> api;
    if (!onMessage || !onClose) api = NVNativeAPI::instance();
    for (auto& entry : draining_) {
        try {
            if (entry.socket) {
                if (onMessage)
                    onMessage(entry.text, entry.socket);
                else
                    api->callWithMessage(entry.text, entry.socket);
            } else if (onClose) {
                onClose(entry.closedConnectionId);
            } else {
                api->socketDidClose(entry.closedConnectionId);
            }
        } catch (const std::exception& e) {
            Log::error(str("WebSocket message failed: ", e.what()));
        }
        undelivered_.fetch_sub(entry.charge);
        if (auto session = entry.session.lock()) session->delivered(entry.charge);
    }
    draining_.clear();
}

// --- ServerOutbox -------------------------------------------------------------------------------

ServerOutbox::ServerOutbox(asio::io_context& io) : io_(io), event_(io) {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        // Without it every answer is posted to the I/O context instead.
        Log::warning(str("WebSocket server: no eventfd (", std::strerror(errno), "); answers are posted one by one"));
        return;
    }
    event_.assign(fd);
    usable_ = true;
}

ServerOutbox::~ServerOutbox() = default;

void ServerOutbox::start() {
    if (usable_) wait();
}

void ServerOutbox::wait() {
    event_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const error_code& ec) {
        if (ec) return;
        drain();
        wait();
    });
}

void ServerOutbox::add(std::weak_ptr<WebSocketSession> session) {
    if (!usable_ || io_.get_executor().running_in_this_thread()) {
        // The server's own thread needs no wake.
        asio::post(io_, [weak = std::move(session)] {
            if (auto strong = weak.lock()) strong->writeNext();
        });
        return;
    }
    // The write is made under the lock that the stop closes the eventfd under:
    // a closed descriptor's number may already name another file.
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    pending_.push_back(std::move(session));
    if (signalled_) return;
    signalled_ = true;
    uint64_t one = 1;
    while (::write(event_.native_handle(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ServerOutbox::drain() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        uint64_t count;
        while (::read(event_.native_handle(), &count, sizeof count) < 0 && errno == EINTR) {
        }
        draining_.swap(pending_);
        signalled_ = false;
    }
    for (auto& weak : draining_)
        if (auto session = weak.lock()) session->writeNext();
    draining_.clear();
}

void ServerOutbox::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pending_.clear();
    error_code ignored;
    event_.close(ignored);
}

// --- ServerCore ---------------------------------------------------------------------------------

void ServerCore::add(const std::shared_ptr<ServerConnection>& connection) {
    connections.emplace(connection.get(), connection);
    connectionCount.store(connections.size());
}

void ServerCore::remove(ServerConnection* connection) {
    connections.erase(connection);
    connectionCount.store(connections.size());
}

// --- WebSocketSession ---------------------------------------------------------------------------

WebSocketSession::WebSocketSession(std::shared_ptr<ServerCore> core, beast::tcp_stream stream)
    : core_(std::move(core)), ws_(std::move(stream)), closeTimer_(core_->io) {}

void WebSocketSession::accept(http::request<http::string_body> request, std::shared_ptr<MyWebSocket> socket) {
    request_ = std::move(request);
    socket_ = std::move(socket);
    beast::get_lowest_layer(ws_).expires_never();
    // A handshake or a close that stalls is given up; an idle page is not (a
    // timer per read would cost a system call per message, and a peer that
    // vanishes on the loopback interface is seen by the socket at once).
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.read_message_max(HTTPServer::kMaxMessageSize);
    ws_.auto_fragment(false);
    ws_.text(true);
    ws_.async_accept(request_, [self = shared_from_this()](const error_code& ec) {
        if (ec) {
            self->closeTransport();
            self->finish();
            return;
        }
        self->accepted_ = true;
        self->request_ = {};
        {
            std::lock_guard lock(self->mutex_);
            self->open_ = !self->finished_;
        }
        self->read();
    });
}

void WebSocketSession::read() {
    readPending_ = true;
    ws_.async_read(buffer_, [self = shared_from_this()](const error_code& ec, size_t) { self->onRead(ec); });
}

void WebSocketSession::onRead(const error_code& ec) {
    readPending_ = false;
    if (ec) {
        closeTransport();
        finish();
        return;
    }
    if (closing_) {
        // Closing already: what still came is not handed on, and the close reads the rest.
        buffer_.consume(buffer_.size());
        return;
    }
    if (!ws_.got_text()) {
        // Only text messages carry API calls.
        buffer_.consume(buffer_.size());
        {
            std::lock_guard lock(mutex_);
            open_ = false;
            queue_.clear();
            queuedBytes_ = 0;
        }
        startClose(websocket::close_code::unknown_data);
        return;
    }
    auto data = buffer_.cdata();
    std::string text(static_cast<const char*>(data.data()), data.size());
    buffer_.consume(buffer_.size());
    // One large message would otherwise keep its buffer for the connection's life.
    if (buffer_.capacity() > kKeptReadBuffer) buffer_.shrink_to_fit();
    socket_->didReceiveMessage(std::move(text));
    bool paused;
    {
        std::lock_guard lock(mutex_);
        paused = readPaused_;
    }
    if (!paused) read();
}

void WebSocketSession::resumeReading() {
    if (finished_ || closing_ || readPending_) return;
    {
        std::lock_guard lock(mutex_);
        if (!open_ || readPaused_) return;
    }
    read();
}

std::shared_ptr<WebSocketSession> WebSocketSession::setPaused(bool paused) {
    if (readPaused_ == paused) return nullptr;
    readPaused_ = paused;
    if (paused) {
        core_->pausedConnections.fetch_add(1);
        // No read is under way to keep the session alive meanwhile.
        pausedSelf_ = shared_from_this();
        return nullptr;
    }
    core_->pausedConnections.fetch_sub(1);
    return std::move(pausedSelf_);
}

void WebSocketSession::deliver(std::string text) {
    size_t charge = text.size() + HTTPServer::kMessageOverhead;
    {
        std::lock_guard lock(mutex_);
        undelivered_ += charge;
        // The peer waits (TCP stops it) until the main run loop has caught up.
        if (undelivered_ > HTTPServer::kMaxUndeliveredBytes) setPaused(true);
    }
    core_->inbox->pushMessage(socket_, weak_from_this(), std::move(text), charge);
}

void WebSocketSession::delivered(size_t charge) {
    std::shared_ptr<WebSocketSession> released;  // let go of after the lock
    std::lock_guard lock(mutex_);
    undelivered_ -= charge;
    if (!readPaused_ || undelivered_ > HTTPServer::kMaxUndeliveredBytes / 2) return;
    released = setPaused(false);
    // Posted under the lock while open, as `send` does: a close comes after it on
    // the server thread, so it is never left behind in a stopped server.
    if (open_) asio::post(ws_.get_executor(), [self = shared_from_this()] { self->resumeReading(); });
}

void WebSocketSession::send(std::string text) {
    size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        queuedBytes_ += text.size();
        queue_.push_back(std::move(text));
        // Any one answer goes; more than one waiting past the cap is a peer that does not read.
        if (queue_.size() > 1 && queuedBytes_ > HTTPServer::kMaxQueuedBytes) {
            waiting = queuedBytes_;
            open_ = false;
            queue_.clear();
            queuedBytes_ = 0;
            asio::post(ws_.get_executor(), [self = shared_from_this()] { self->closeForPolicy(); });
        } else {
            if (writing_) return;
            writing_ = true;
            // Handed over under the lock: a close that follows finds the queue to
            // clear and the request then writes nothing.
            core_->outbox.add(weak_from_this());
            return;
        }
    }
    Log::warning(str("WebSocket connection ", socket_->connectionId(), " closed (1008): ", waiting,
                     " bytes of answers waiting to be written, more than ", HTTPServer::kMaxQueuedBytes));
}

void WebSocketSession::close() {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    open_ = false;
    queue_.clear();
    queuedBytes_ = 0;
    // Posted under the lock, as `send` does.
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->closeForPolicy(); });
}

void WebSocketSession::closeForPolicy() {
    if (finished_ || closing_) return;
    closeTimer_.expires_after(kPolicyCloseTimeout);
    closeTimer_.async_wait([self = shared_from_this()](const error_code& ec) {
        if (ec) return;
        self->closeTransport();
        self->finish();
    });
    // The close frame follows the write in flight, if there is one.
    startClose(websocket::close_code::policy_error);
}

void WebSocketSession::startClose(websocket::close_code code) {
    if (finished_ || closing_) return;
    closing_ = true;
    ws_.async_close(code, [self = shared_from_this()](const error_code&) {
        self->closeTransport();
        self->finish();
    });
}

void WebSocketSession::writeNext() {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || queue_.empty()) {
            writing_ = false;
            // What the last answer held is not kept for the next.
            std::string().swap(current_);
            return;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= current_.size();
    }
    ws_.async_write(asio::buffer(current_), [self = shared_from_this()](const error_code& ec, size_t) {
        if (ec) {
            self->closeTransport();
            self->finish();
            return;
        }
        self->writeNext();
    });
}

bool WebSocketSession::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void WebSocketSession::forceClose() {
    // Also a connection that waits for nothing (its reading paused, nothing to
    // write): no handler would end it.
    closeTransport();
    finish();
}

void WebSocketSession::closeTransport() {
    error_code ignored;
    auto& stream = beast::get_lowest_layer(ws_);
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
}

void WebSocketSession::finish() {
    if (finished_) return;
    finished_ = true;
    closeTimer_.cancel();
    std::shared_ptr<WebSocketSession> released;  // let go of after the lock
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        queue_.clear();
        queuedBytes_ = 0;
        released = setPaused(false);
    }
    core_->remove(this);
    if (accepted_) core_->inbox->pushClose(socket_->connectionId());
}

// --- MyHTTPConnection ---------------------------------------------------------------------------

MyHTTPConnection::MyHTTPConnection(std::shared_ptr<ServerCore> core, tcp::socket socket)
    : core_(std::move(core)), stream_(std::move(socket)) {}

void MyHTTPConnection::start() {
    error_code ignored;
    localPort_ = stream_.socket().local_endpoint(ignored).port();
    parser_.emplace();
    parser_->body_limit(kRequestBodyLimit);
    stream_.expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const error_code& ec, size_t) { self->onRequest(ec); });
}

std::shared_ptr<MyWebSocket> MyHTTPConnection::webSocketForURI(const std::string&,
                                                               const std::shared_ptr<WebSocketSession>& session) {
    return std::shared_ptr<MyWebSocket>(new MyWebSocket(nextConnectionId.fetch_add(1), session));
}

bool MyHTTPConnection::isAcceptedOrigin(std::optional<std::string_view> origin) {
    return ApplicationOrigin::isAcceptedWebSocketOrigin(origin);
}

void MyHTTPConnection::onRequest(const error_code& ec) {
    if (ec) {
        close();
        return;
    }
    auto& request = parser_->get();
    if (!websocket::is_upgrade(request) || !acceptsWebSocketUpgrades()) {
        auto host = request.find(http::field::host);
        std::optional<std::string_view> hostValue;
        if (host != request.end()) hostValue = std::string_view(host->value().data(), host->value().size());
        if (!isAcceptedHost(hostValue)) {
            Log::warning(hostValue ? str("HTTP request refused for host \"", *hostValue, "\"")
                                   : std::string("HTTP request refused: no host"));
            refuse(http::status::forbidden, "Forbidden host.\n");
            return;
        }
        std::shared_ptr<HTTPResponse> answer;
        try {
            answer = httpResponseForMethod(std::string(request.method_string()), std::string(request.target()));
        } catch (const std::exception& e) {
            Log::error(str("HTTP request failed: ", e.what()));
            refuse(http::status::internal_server_error, "Internal error.\n");
            return;
        }
        if (!answer) {
            refuse(http::status::bad_request, "Only WebSocket upgrades are served here.\n");
            return;
        }
        respond(*answer);
        return;
    }
    auto field = request.find(http::field::origin);
    std::optional<std::string_view> origin;
    if (field != request.end()) origin = std::string_view(field->value().data(), field->value().size());
    if (!isAcceptedOrigin(origin)) {
        Log::warning(origin ? str("WebSocket upgrade refused for origin \"", *origin, "\"")
                            : std::string("WebSocket upgrade refused: no origin"));
        refuse(http::status::forbidden, "Forbidden origin.\n");
        return;
    }
    auto session = std::make_shared<WebSocketSession>(core_, std::move(stream_));
    core_->add(session);
    core_->remove(this);
    auto socket = webSocketForURI(std::string(request.target()), session);
    session->accept(parser_->release(), std::move(socket));
}

std::shared_ptr<HTTPResponse> MyHTTPConnection::httpResponseForMethod(const std::string&, const std::string&) {
    return nullptr;
}

std::optional<std::string> MyHTTPConnection::documentRoot() const {
    auto root = core_->documentRoot.load();
    if (!root) return std::nullopt;
    return *root;
}

std::optional<std::string> MyHTTPConnection::decodedPath(std::string_view uri) {
    auto end = uri.find_first_of("?#");
    if (end != std::string_view::npos) uri = uri.substr(0, end);
    return platform::foundation::percentDecode(uri);
}

std::shared_ptr<HTTPResponse> MyHTTPConnection::fileResponseForURI(const std::string& uri) {
    auto notFound = std::make_shared<HTTPErrorResponse>(404, "Not found.\n");
    auto root = documentRoot();
    if (!root) return notFound;
    auto path = decodedPath(uri);
    if (!path) return notFound;
    auto file = SafePath::join(*root, *path);
    if (!file) return notFound;
    std::error_code error;
    if (std::filesystem::is_directory(*file, error)) file = SafePath::join(*file, "index.html");
    // A link in the folder may point out of it.
    if (!file || !SafePath::resolvesInside(*root, *file)) return notFound;
    auto answer = std::make_shared<HTTPFileResponse>(*file);
    if (!answer->exists()) return notFound;
    return answer;
}

void MyHTTPConnection::respond(const HTTPResponse& answer) {
    response_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status()),
                                                                    parser_->get().version());
    for (const auto& [name, value] : answer.httpHeaders()) response_->set(name, value);
    if (parser_->get().method() != http::verb::head) response_->body() = answer.data();
    response_->keep_alive(false);
    response_->prepare_payload();
    if (parser_->get().method() == http::verb::head) response_->content_length(answer.data().size());
    http::async_write(stream_, *response_, [self = shared_from_this()](const error_code&, size_t) { self->close(); });
}

void MyHTTPConnection::refuse(http::status status, std::string body) {
    response_ = std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    response_->set(http::field::content_type, "text/plain; charset=utf-8");
    response_->body() = std::move(body);
    response_->keep_alive(false);
    response_->prepare_payload();
    http::async_write(stream_, *response_, [self = shared_from_this()](const error_code&, size_t) { self->close(); });
}

void MyHTTPConnection::close() {
    // Counted out before the peer can see the end.
    core_->remove(this);
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}

void MyHTTPConnection::forceClose() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}

// --- responses ----------------------------------------------------------------------------------

HTTPFileResponse::HTTPFileResponse(const std::string& filePath) : filePath_(filePath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(filePath, error)) return;
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    data_ = bytes.str();
    exists_ = true;
}

std::map<std::string, std::string> HTTPFileResponse::httpHeaders() const {
    return {{"Content-Type", NVURLProtocol::MIMETypeForFilePath(filePath_)}};
}

HTTPDynamicFileResponse::HTTPDynamicFileResponse(const std::string& filePath, MyHTTPConnection*, std::string separator,
                                                 std::map<std::string, std::string> replacementDictionary)
    : HTTPFileResponse(filePath) {
    if (exists_) data_ = replaced(data_, separator, replacementDictionary);
}

std::string HTTPDynamicFileResponse::replaced(const std::string& text, const std::string& separator,
                                              const std::map<std::string, std::string>& replacements) {
    if (separator.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        size_t open = text.find(separator, at);
        if (open == std::string::npos) break;
        size_t keyStart = open + separator.size();
        size_t close = text.find(separator, keyStart);
        if (close == std::string::npos) break;
        auto found = replacements.find(text.substr(keyStart, close - keyStart));
        if (found == replacements.end()) {
            // Not a key: the first separator is text, the second may open a key.
            out.append(text, at, keyStart - at);
            at = keyStart;
            continue;
        }
        out.append(text, at, open - at);
        out.append(found->second);
        at = close + separator.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// --- HTTPServer ---------------------------------------------------------------------------------

class HTTPServer::Impl {
public:
    std::string interface = "127.0.0.1";
    int port = 0;
    std::shared_ptr<ServerCore> core = std::make_shared<ServerCore>();
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::atomic<int> listeningPort{0};

    static void accept(const std::shared_ptr<ServerCore>& core) {
        core->acceptor.async_accept([core](const error_code& ec, tcp::socket socket) {
            if (core->stopping || ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors, say: try again a little later instead of spinning.
                auto timer = std::make_shared<asio::steady_timer>(core->io, std::chrono::milliseconds(50));
                timer->async_wait([core, timer](const error_code& waitError) {
                    if (!waitError && !core->stopping) accept(core);
                });
                return;
            }
            error_code ignored;
            size_t limit = core->connectionLimit.load();
            if (limit && core->connections.size() >= limit) {
                // Descriptors are kept for the files and pages: the peer sees its connection end at once.
                socket.close(ignored);
                refused(*core, limit);
                accept(core);
                return;
            }
            socket.set_option(tcp::no_delay(true), ignored);
            auto connection = core->connectionClass ? core->connectionClass->make(core, std::move(socket))
                                                    : std::make_shared<MyHTTPConnection>(core, std::move(socket));
            core->add(connection);
            connection->start();
            accept(core);
        });
    }

    // One log line for the first refusal, then at most one a second with the count.
    static void refused(ServerCore& core, size_t limit) {
        core.refusedConnections.fetch_add(1);
        ++core.refusalsSinceLog;
        auto now = std::chrono::steady_clock::now();
        if (now - core.lastRefusalLog < std::chrono::seconds(1)) return;
        error_code ignored;
        Log::warning(str("Server on port ", core.acceptor.local_endpoint(ignored).port(), " refused ", core.refusalsSinceLog,
                         core.refusalsSinceLog == 1 ? " connection: " : " connections: ", limit,
                         " are open, the most it takes"));
        core.refusalsSinceLog = 0;
        core.lastRefusalLog = now;
    }

    // The server thread: sleeps in the sockets' poll until a socket, or a post
    // from another thread (an answer to write), needs it.
    static void run(const std::shared_ptr<ServerCore>& core) {
        for (;;) {
            try {
                core->io.run();
                break;
            } catch (const std::exception& e) {
                Log::error(str("WebSocket server: ", e.what()));
            }
        }
    }
};

HTTPServer::HTTPServer() : impl_(std::make_shared<Impl>()) { setConnectionLimit(defaultConnectionLimit()); }

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::setInterface(std::string address) { impl_->interface = std::move(address); }
void HTTPServer::setHandlers(MessageHandler onMessage, CloseHandler onClose) {
    impl_->core->inbox->onMessage = std::move(onMessage);
    impl_->core->inbox->onClose = std::move(onClose);
}
void HTTPServer::setPort(int port) { impl_->port = port; }
void HTTPServer::setConnectionClass(std::shared_ptr<const ConnectionClass> connectionClass) {
    impl_->core->connectionClass = std::move(connectionClass);
}
void HTTPServer::setDocumentRoot(std::optional<std::string> documentRoot) {
    impl_->core->documentRoot.store(documentRoot ? std::make_shared<const std::string>(std::move(*documentRoot))
                                                 : nullptr);
}
std::optional<std::string> HTTPServer::documentRoot() const {
    auto root = impl_->core->documentRoot.load();
    if (!root) return std::nullopt;
    return *root;
}
int HTTPServer::port() const { return impl_->port; }

bool HTTPServer::start(std::string* error) {
    auto fail = [&](const std::string& what, const error_code& ec) {
        if (error) *error = str(what, " ", impl_->interface, ":", impl_->port, ": ", ec.message(), " (", ec.value(), ")");
        error_code ignored;
        impl_->core->acceptor.close(ignored);
        return false;
    };
    if (impl_->thread.joinable()) return true;
    if (impl_->core->stopping) {
        // Started again after a stop: the old core's I/O has ended for good.
        auto fresh = std::make_shared<ServerCore>();
        fresh->inbox->onMessage = impl_->core->inbox->onMessage;
        fresh->inbox->onClose = impl_->core->inbox->onClose;
        fresh->connectionClass = impl_->core->connectionClass;
        fresh->documentRoot.store(impl_->core->documentRoot.load());
        fresh->connectionLimit.store(impl_->core->connectionLimit.load());
        impl_->core = std::move(fresh);
    }
    error_code ec;
    auto address = asio::ip::make_address(impl_->interface, ec);
    if (ec) return fail("address", ec);
    if (impl_->port < 0 || impl_->port > 65535) return fail("port", asio::error::invalid_argument);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->port));
    auto& acceptor = impl_->core->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return fail("open", ec);
    // The fixed port is bound again right after a stop (background, foreground).
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return fail("reuse", ec);
    acceptor.bind(endpoint, ec);
    if (ec) return fail("bind", ec);
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen", ec);
    impl_->listeningPort.store(acceptor.local_endpoint(ec).port());
    if (ec) return fail("address of", ec);

    impl_->work.emplace(impl_->core->io.get_executor());
    Impl::accept(impl_->core);
    impl_->core->outbox.start();
    impl_->thread = std::thread([core = impl_->core] { Impl::run(core); });
    return true;
}

void HTTPServer::stop() {
    impl_->listeningPort.store(0);
    if (!impl_->thread.joinable()) return;
    asio::post(impl_->core->io, [core = impl_->core] {
        core->stopping = true;
        core->outbox.stop();
        error_code ignored;
        core->acceptor.close(ignored);
        auto connections = core->connections;
        for (auto& [raw, weak] : connections)
            if (auto connection = weak.lock()) connection->forceClose();
    });
    // The thread ends when the closed connections' last handlers have run.
    impl_->work.reset();
    impl_->thread.join();
}

bool HTTPServer::isRunning() const { return impl_->listeningPort.load() > 0; }

int HTTPServer::listeningPort() const { return impl_->listeningPort.load(); }

size_t HTTPServer::connectionCount() const { return impl_->core->connectionCount.load(); }

size_t HTTPServer::defaultConnectionLimit() {
    // A quarter of the descriptors at most: the rest stay for files, pages and their loads.
    size_t quarter = platform::foundation::ProcessResources::descriptorLimit() / 4;
    return std::max<size_t>(16, std::min(kDefaultConnectionLimit, quarter));
}

void HTTPServer::setConnectionLimit(size_t limit) { impl_->core->connectionLimit.store(limit); }

size_t HTTPServer::connectionLimit() const { return impl_->core->connectionLimit.load(); }

size_t HTTPServer::refusedConnectionCount() const { return impl_->core->refusedConnections.load(); }

size_t HTTPServer::undeliveredBytes() const { return impl_->core->inbox->undeliveredBytes(); }

size_t HTTPServer::undeliveredBytesHighWater() const { return impl_->core->inbox->undeliveredHighWater(); }

size_t HTTPServer::pausedConnectionCount() const { return impl_->core->pausedConnections.load(); }

}  // namespace kestrane

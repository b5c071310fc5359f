/*
 * Runs the page's WebSocket object against a real echo server on the loopback interface and checks
 * what the page sees and what the server sees. EchoServer accepts on its own thread and serves
 * each connection on another. Under one mutex it keeps the Origin headers, the number of accepted
 * upgrades and how each connection ended, with a condition variable that tests block on in real
 * time. On the page side, kRecorder's record() notes every event with the ready state and whether
 * it ran on the main thread. Each test loads a page, drives sockets through eval, waits for the
 * close event, then compares the page's notes with the server's records.
 */
#include <gmock/gmock.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/URL.h"
#include "platform/web/WebSocket.h"
#include "support/TestHTTPServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::web::WebSocketBinding;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A Beast WebSocket echo server on 127.0.0.1, one thread per connection. It
// records each upgrade request's Origin and how each connection ended, refuses
// upgrades with 403 while `refuse` is set, and closes with 4000 "bye" when it
// receives "close-me".
class EchoServer {
public:
    // Port 0 lets the system pick a free port, which port() and url() read back from the acceptor.
    EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] { acceptLoop(); });
    }
    // stopping_ must be set before the wake-up connection so the accept loop returns instead of
    // serving it.
    ~EchoServer() {
        // A connection of our own wakes the blocking accept.
        stopping_ = true;
        beast::error_code ignored;
        tcp::socket wake(io_);
        wake.connect(acceptor_.local_endpoint(), ignored);
        // The acceptor is closed only after its thread has stopped using it.
        thread_.join();
        acceptor_.close(ignored);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            // The threads are joined outside the lock because each serve() takes the mutex when it
            // ends; shutting down the open sockets makes their blocked reads fail so those threads
            // can finish.
            connections = std::move(connections_);
            for (auto* socket : open_) socket->shutdown(tcp::socket::shutdown_both, ignored);
        }
        for (auto& thread : connections) thread.join();
    }

    uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::string url(const std::string& path = "/") const { return "ws://127.0.0.1:" + std::to_string(port()) + path; }

    // Copies under the lock, since connection threads append while tests read.
    std::vector<std::string> origins() const {
        std::lock_guard lock(mutex_);
        return origins_;
    }
    // "closed <code>" for a close frame received, "dropped" otherwise.
    std::vector<std::string> endings() const {
        std::lock_guard lock(mutex_);
        return endings_;
    }
    // Blocks (real time, bounded) until `count` connections have ended; they end
    // on the server's and the client's threads, so the run loop need not turn.
    // Blocks (real time, bounded) until `count` upgrades have been accepted.
    bool waitForAccepts(size_t count) const {
        std::unique_lock lock(mutex_);
        // ended_ is notified both after an accept and after an ending, so it serves both waits;
        // false means the count was not reached within 10 seconds.
        return ended_.wait_for(lock, std::chrono::seconds(10), [&] { return accepted_ >= count; });
    }
    bool waitForEndings(size_t count) const {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::seconds(10), [&] { return endings_.size() >= count; });
    }
    // Read by every connection thread as it answers an upgrade, so a test can set it while the
    // server runs.
    std::atomic<bool> refuse{false};
private:
    // Each accepted socket moves into its own thread in connections_, and the destructor joins it;
    // an accept error or stopping_ ends the loop.
    void acceptLoop() {
        for (;;) {
            tcp::socket socket(io_);
            beast::error_code error;
            acceptor_.accept(socket, error);
            if (error || stopping_) return;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, socket = std::move(socket)]() mutable { serve(std::move(socket)); });
        }
    }

    // A connection that fails before its upgrade is read or accepted returns early and adds no
    // ending, so only upgraded connections count in endings().
    void serve(tcp::socket socket) {
        beast::error_code error;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        // Reading the request by hand lets its Origin be stored before the handshake; a request
        // without one stores an empty string.
        http::read(socket, buffer, request, error);
        if (error) return;
        {
            std::lock_guard lock(mutex_);
            origins_.push_back(std::string(request[http::field::origin]));
        }
        // Both a refusal and a plain HTTP request get a 403, which the client sees as a failed
        // connection.
        if (refuse || !websocket::is_upgrade(request)) {
            http::response<http::string_body> response(http::status::forbidden, request.version());
            response.body() = "no";
            response.prepare_payload();
            http::write(socket, response, error);
            return;
        }
        websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept(request, error);
        if (error) return;
        {
            std::lock_guard lock(mutex_);
            // open_ holds a pointer to this stack-owned socket only while serve() runs; it is
            // removed under the lock before the stream goes, so the destructor shuts down only
            // live sockets.
            open_.push_back(&ws.next_layer());
            ++accepted_;
        }
        ended_.notify_all();
        std::string ending = "dropped";
        for (;;) {
            beast::flat_buffer message;
            ws.read(message, error);
            // closed means the client sent a close frame, whose code is recorded, as in "closed
            // 1000".
            if (error == websocket::error::closed) {
                ending = "closed " + std::to_string(ws.reason().code);
                break;
            }
            // Any other read error, such as a reset or the destructor's shutdown, leaves the
            // ending as "dropped".
            if (error) break;
            std::string text = beast::buffers_to_string(message.data());
            if (text == "drop-me") {
                // Gone without a close frame, under whatever the client is still sending.
                ws.next_layer().shutdown(tcp::socket::shutdown_both, error);
                ws.next_layer().close(error);
                ending = "dropped on request";
                break;
            }
            if (text == "close-me") {
                // Sends a close frame with code 4000 and reason "bye", which the page's close
                // event must report.
                ws.close(websocket::close_reason(static_cast<websocket::close_code>(4000), "bye"), error);
                ending = "server closed";
                break;
            }
            // Echoes each message back as a text frame.
            ws.text(true);
            ws.write(asio::buffer(text), error);
            if (error) break;
        }
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), &ws.next_layer()), open_.end());
        endings_.push_back(ending);
        ended_.notify_all();
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    std::vector<std::thread> connections_;
    std::vector<tcp::socket*> open_;
    std::vector<std::string> origins_;
    std::vector<std::string> endings_;
    size_t accepted_ = 0;
};

// Records every event of `socket` into `seen`, with the ready state and
// whether it ran on the main thread.
constexpr const char* kRecorder = R"JS(
  var seen = [];
  function record(socket) {
    function note(text) { seen.push(text + ' ' + socket.readyState + (onMainThread() ? '' : ' off-main')); }
    socket.onopen = function () { note('open'); };
    socket.onmessage = function (event) { note('message ' + event.data); };
    socket.addEventListener('message', function (event) { note('listener ' + event.data); });
    socket.onerror = function () { note('error'); };
    socket.onclose = function (event) { note('close ' + event.code + ' ' + event.reason + ' ' + event.wasClean); };
    return socket;
  }
)JS";

// Each test gets its own EchoServer, and the page it loads runs kRecorder.
class WebSocketTest : public PageFixture {
protected:
    void loadFilePage() {
        home->write("site/page.html", std::string("<script>") + kRecorder + "</script>");
        load(URL::fileURLWithPath((home->path() / "site/page.html").string()));
    }
    std::string seen() { return eval("seen.join(', ')"); }
    // The close event is the last of a socket (the ready state is CLOSED already at an error).
    bool waitForClose() { return waitFor("seen.some(function (s) { return s.indexOf('close') === 0; })"); }

    EchoServer server;
};

TEST_F(WebSocketTest, ASocketOpensEchoesAndClosesWithItsEventsOnTheMainRunLoop) {
    loadFilePage();
    // The page's own onopen replaces the recorder's note but pushes the same "open <state>" form;
    // the listener closes with 1000 after the second echo.
    eval("var ws = record(new WebSocket('" + server.url("/any/path?q=1") + "'));"
         "var first = ws.readyState; var early;"
         "try { ws.send('too early'); } catch (e) { early = e.name; }"
         "ws.onopen = function () { seen.push('open ' + ws.readyState); ws.send('hello'); ws.send('again'); };"
         "var count = 0; ws.addEventListener('message', function () { if (++count === 2) ws.close(1000, 'done'); });");
    // 0 is CONNECTING: the socket is still connecting when the constructor returns.
    EXPECT_EQ(eval("first"), "0");
    EXPECT_EQ(eval("early"), "InvalidStateError");
    EXPECT_EQ(eval("ws.url"), server.url("/any/path?q=1"));
    ASSERT_TRUE(waitForClose());

    // The close event reports the server's close frame, which repeats the code without a reason.
    EXPECT_EQ(seen(), "open 1, message hello 1, listener hello 1, message again 1, listener again 1, "
                      "close 1000  true 3");
    EXPECT_TRUE(server.waitForEndings(1));
    // The server received the page's own close frame with 1000.
    EXPECT_THAT(server.endings(), ::testing::ElementsAre("closed 1000"));
}

TEST_F(WebSocketTest, TheServerClosingIsACleanCloseWithItsCodeAndReason) {
    loadFilePage();
    eval("var ws = record(new WebSocket('" + server.url() + "')); ws.onopen = function () { ws.send('close-me'); };");
    ASSERT_TRUE(waitForClose());
    // Only the close is noted because onopen was replaced; code 4000 and reason "bye" come from
    // the server's frame.
    EXPECT_EQ(seen(), "close 4000 bye true 3");
    // A send after the close is dropped quietly, as in a browser.
    EXPECT_EQ(eval("(function () { ws.send('late'); return 'ok'; })()"), "ok");
}

TEST_F(WebSocketTest, AConnectionThatBreaksWhileThePageIsSendingEndsOnceAndLosesNoOtherSocket) {
    loadFilePage();
    // The server drops the connection while many messages are still on their way out.
    eval("var filler = new Array(1025).join('y');"
         "var ws = record(new WebSocket('" + server.url() + "'));"
         "ws.onopen = function () { ws.send('drop-me'); for (var i = 0; i < 2000; ++i) ws.send(filler); };");
    ASSERT_TRUE(waitForClose());
    // One error and one close, with 1006 and wasClean false, since no close frame came.
    EXPECT_EQ(seen(), "error 3, close 1006  false 3");
    ASSERT_TRUE(server.waitForEndings(1));
    EXPECT_THAT(server.endings(), ::testing::ElementsAre("dropped on request"));

    // Another socket still works, and by its answer the client has dealt with every failed send.
    eval("var next = new WebSocket('" + server.url() + "');"
         "next.onopen = function () { next.send('after'); };"
         "next.onmessage = function (event) { seen.push('next ' + event.data); next.close(); };");
    ASSERT_TRUE(waitFor("seen.indexOf('next after') >= 0"));
    // Three entries, the old socket's error and close plus "next after", prove the failed sends
    // added no further events.
    EXPECT_EQ(eval("seen.length"), "3");
}

TEST_F(WebSocketTest, TheDocumentsOriginGoesInTheOriginHeader) {
    TestHTTPServer pages;
    // The HTTP page holds the same recorder as the file page, so both cases run the same script.
    pages.route("/page.html", TestHTTPServer::Response::text(std::string("<script>") + kRecorder + "</script>", "text/html"));
    struct Case {
        URL page;
        std::string origin;
    };
    home->write("site/page.html", std::string("<script>") + kRecorder + "</script>");
    const Case cases[] = {
        {URL::fileURLWithPath((home->path() / "site/page.html").string()), "file://"},
        {*URL::URLWithString(pages.url("/page.html")), pages.baseURL()},
    };
    for (const auto& c : cases) {
        load(c.page);
        eval("var ws = record(new WebSocket('" + server.url() + "'));");
        ASSERT_TRUE(waitFor("ws.readyState === 1")) << c.page;
        // back() is the Origin of the connection just made, and it must equal what originOf()
        // computes for the page.
        EXPECT_EQ(server.origins().back(), c.origin);
        EXPECT_EQ(WebSocketBinding::originOf(c.page), c.origin);
    }
    // A page with no usable origin sends "null".
    EXPECT_EQ(WebSocketBinding::originOf(*URL::URLWithString("about:blank")), "null");
}

TEST_F(WebSocketTest, AFailedConnectionIsAnErrorThenAnAbnormalClose) {
    loadFilePage();
    server.refuse = true;
    asio::io_context io;
    // Binding and closing an acceptor yields a port that nothing listens on.
    tcp::acceptor unused(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::string closedPort = "ws://127.0.0.1:" + std::to_string(unused.local_endpoint().port()) + "/";
    unused.close();

    // Three ways to fail: a 403 from the refusing server, a refused TCP connection and wss on port
    // 1; each ends in error, then close 1006.
    for (const std::string& url : {server.url(), closedPort, std::string("wss://127.0.0.1:1/")}) {
        eval("seen = []; var ws = record(new WebSocket('" + url + "'));");
        ASSERT_TRUE(waitForClose()) << url;
        EXPECT_EQ(seen(), "error 3, close 1006  false 3") << url;
    }
}

TEST_F(WebSocketTest, ClosingWhileConnectingFailsTheConnection) {
    loadFilePage();
    // close() while connecting moves straight to 2 (CLOSING) and then fails the connection.
    eval("var ws = record(new WebSocket('" + server.url() + "')); ws.close(); var closing = ws.readyState;");
    EXPECT_EQ(eval("closing"), "2");
    ASSERT_TRUE(waitForClose());
    EXPECT_EQ(seen(), "error 3, close 1006  false 3");
}

// The handshake finishes on the socket's own thread while the page, which has
// not turned the run loop, still sees CONNECTING: its close() fails the
// connection all the same, and the open on its way is never heard.
TEST_F(WebSocketTest, ClosingBeforeThePageSawTheOpenFailsTheConnectionEvenAfterTheHandshake) {
    loadFilePage();
    eval("var ws = record(new WebSocket('" + server.url() + "'));");
    // Waits in real time for the server's accept without turning the page's run loop, so the page
    // has not yet seen the open.
    ASSERT_TRUE(server.waitForAccepts(1));
    eval("ws.close(); var closing = ws.readyState;");
    EXPECT_EQ(eval("closing"), "2");
    ASSERT_TRUE(waitForClose());
    EXPECT_EQ(seen(), "error 3, close 1006  false 3");
    // No close frame: the server sees the connection dropped.
    ASSERT_TRUE(server.waitForEndings(1));
    // The server saw no close frame, so its ending stays "dropped".
    EXPECT_THAT(server.endings(), ::testing::ElementsAre("dropped"));
}

TEST_F(WebSocketTest, BadArgumentsThrowAsInABrowser) {
    loadFilePage();
    struct Case {
        const char* script;
        const char* error;
    };
    // ftp and a fragment are rejected, calling without new is a TypeError, 1001 is not a code a
    // page may close with, and a reason of 124 'x's is over the 123-byte limit.
    const Case cases[] = {
        {"new WebSocket('ftp://127.0.0.1/')", "SyntaxError"},
        {"new WebSocket('ws://127.0.0.1/#part')", "SyntaxError"},
        {"WebSocket('ws://127.0.0.1/')", "TypeError"},
        {"new WebSocket('ws://127.0.0.1:1/').close(1001)", "InvalidAccessError"},
        {"new WebSocket('ws://127.0.0.1:1/').close(1000, new Array(125).join('x'))", "SyntaxError"},
    };
    for (const auto& c : cases) {
        // Runs each case in a function that returns the caught error's name, or 'no error' if
        // nothing was thrown.
        EXPECT_EQ(eval(std::string("(function () { try { ") + c.script + "; return 'no error'; } catch (e) { return e.name; } })()"),
                  c.error)
            << c.script;
    }
    EXPECT_EQ(eval("[WebSocket.CONNECTING, WebSocket.OPEN, WebSocket.CLOSING, WebSocket.CLOSED].join()"), "0,1,2,3");
    // An http URL names the same place over ws, as browsers take it.
    EXPECT_EQ(eval("new WebSocket('http://127.0.0.1:1/x').url"), "ws://127.0.0.1:1/x");
    // Lets the events of the sockets made above run before the test ends.
    runUntilIdle();
}

TEST_F(WebSocketTest, APageHasABoundedNumberOfSocketsOpenAndFurtherOnesFailAsInABrowser) {
    loadFilePage();
    // The socket threads' own descriptors are made by the first socket.
    eval("var first = record(new WebSocket('" + server.url() + "')); first.onopen = function () { first.close(); };");
    ASSERT_TRUE(waitForClose());
    ASSERT_TRUE(server.waitForEndings(1));
    // The baseline is taken after the first socket has closed, so descriptors that stay open after
    // a socket closes are counted in it.
    size_t descriptors = ProcessResources::openDescriptorCount();

    // Eight more sockets than the limit allows.
    const size_t asked = WebSocketBinding::kMaxOpenSockets + 8;
    eval("var opened = 0, failed = 0, closes = [], sockets = [];"
         "for (var i = 0; i < " + std::to_string(asked) + "; i++) { var ws = new WebSocket('" + server.url() + "');"
         "  ws.onopen = function () { opened++; }; ws.onerror = function () { failed++; };"
         "  ws.onclose = function (event) { closes.push(event.code); }; sockets.push(ws); }");
    ASSERT_TRUE(waitFor("opened + failed === " + std::to_string(asked)));
    EXPECT_EQ(eval("opened"), std::to_string(WebSocketBinding::kMaxOpenSockets));
    // Exactly eight, the ones past the limit, fail, each with close code 1006.
    EXPECT_EQ(eval("failed + ' ' + closes.join()"), "8 1006,1006,1006,1006,1006,1006,1006,1006");
    // The log line about the limit appears once, not once per failed socket.
    EXPECT_EQ(log->count("WebSockets open; further ones fail"), 1u);

    // Once some have closed, the page opens new ones again.
    eval("sockets.slice(0, 4).forEach(function (ws) { ws.close(); });");
    // Four closes from the page join the eight failures: 12.
    ASSERT_TRUE(waitFor("closes.length === 12"));
    eval("var again = new WebSocket('" + server.url() + "'); again.onopen = function () { opened++; };");
    ASSERT_TRUE(waitFor("opened === " + std::to_string(WebSocketBinding::kMaxOpenSockets + 1)));

    // The page goes: every descriptor comes back.
    load(webFixtureURL("second.html"));
    // The first socket, every open one and `again` all end on the server once the page is
    // replaced.
    ASSERT_TRUE(server.waitForEndings(1 + WebSocketBinding::kMaxOpenSockets + 1));
    // Turns the run loop until the count is back at or below the baseline, printing both counts if
    // it never gets there.
    EXPECT_TRUE(loop().runUntil([&] { return ProcessResources::openDescriptorCount() <= descriptors; }))
        << ProcessResources::openDescriptorCount() << " open, " << descriptors << " before";
}

TEST_F(WebSocketTest, ASocketOfADocumentThatGoesIsClosedAndNeverCallsBack) {
    loadFilePage();
    eval("var ws = new WebSocket('" + server.url() + "');"
         "ws.onopen = function () { console.log('old page open'); };"
         "ws.onclose = function () { console.log('old page closed'); };");
    // Waits until the old page has logged its open, so the socket is OPEN when the page goes.
    ASSERT_TRUE(loop().runUntil([&] { return log->contains("old page open"); }));

    home->write("site/next.html", "<title>Next</title>");
    load(URL::fileURLWithPath((home->path() / "site/next.html").string()));
    ASSERT_TRUE(server.waitForEndings(1));
    // Leaving the page closes the socket with 1001.
    EXPECT_THAT(server.endings(), ::testing::ElementsAre("closed 1001"));
    runUntilIdle();
    // The old page's onclose never runs, even after the run loop has gone idle.
    EXPECT_FALSE(log->contains("old page closed"));
}

}  // namespace
}  // namespace kestrane::test

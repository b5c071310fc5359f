/*
 * Tests the loopback WebSocket server: which upgrade requests it accepts by Origin, how client
 * messages reach the main run loop, how sends from any thread reach clients, and how limits,
 * closes and stops behave. The fixture starts an HTTPServer on port 0 so the system picks a free
 * port. It records each received text with its connection id and whether it arrived on the main
 * thread, and keeps each socket by id so tests can answer through it. Tests drive clients from a
 * WebSocketClientPool and usually run the main loop with runUntil until a condition holds. Some
 * poll without the loop to see what the server's thread does alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using State = WebSocketTestClient::State;

// A server on a free loopback port whose messages and closes are recorded
// (on the main run loop, where they are delivered) instead of dispatched.
class WebSocketServerTest : public RuntimeTest {
protected:
    // One delivered text. onMainThread records the thread the handler ran on, which the ordering
    // test checks for every message.
    struct Received {
        uint64_t connectionId;
        std::string text;
        bool onMainThread;
    };

    // The current application, with the single host app.example.com, is what the origin tests
    // accept. Port 0 lets the system choose a free port, read back through port().
    void SetUp() override {
        RuntimeTest::SetUp();
        bundle.install();
        auto application = parseJSONObject(R"({"path": "apps/mine", "hosts": [{"host": "app.example.com"}]})");
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
        server = startServer(0);
    }
    // Clients are stopped first, then the server, then the base fixture. A test that replaced
    // server with a new one has this stop the new one.
    void TearDown() override {
        pool.stop();
        server->stop();
        RuntimeTest::TearDown();
    }

    // Builds a loopback server with recording handlers: the message handler stores the text and
    // keeps the socket by connection id, and the close handler stores the id. A failed start is
    // reported through EXPECT_TRUE with its error text, but the server is still returned.
    std::shared_ptr<HTTPServer> startServer(int port) {
        auto s = std::make_shared<HTTPServer>();
        s->setInterface("127.0.0.1");
        s->setPort(port);
        s->setHandlers(
            [this](const std::string& text, const std::shared_ptr<MyWebSocket>& socket) {
                // isMainThread is read inside the handler, so it records the thread the server
                // delivered on, not the test's thread.
                received.push_back({socket->connectionId(), text, RunLoop::main().isMainThread()});
                // Kept by id so socketOf can hand back the socket behind the newest received
                // message.
                sockets[socket->connectionId()] = socket;
            },
            [this](uint64_t id) { closed.push_back(id); });
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        return s;
    }

    // Narrowed to 16 bits for the pool. After a stop listeningPort reads 0, as the stop tests
    // check.
    uint16_t port() const { return static_cast<uint16_t>(server->listeningPort()); }

    // Opens a client with the given Origin header (nullopt sends none) and path, then runs the
    // main loop until it has settled. The state reached may be open, refused or failed, so callers
    // check it.
    std::shared_ptr<WebSocketTestClient> openClient(std::optional<std::string> origin = "http://localhost",
                                                    std::string path = "/") {
        auto client = pool.open(port(), std::move(origin), std::move(path));
        loop().runUntil([&] { return client->isSettled(); });
        return client;
    }

    // The socket of the client's connection, learnt from a first message.
    std::shared_ptr<MyWebSocket> socketOf(WebSocketTestClient& client) {
        // Counts what was received, sends "hello" and runs the loop until one more message
        // arrives; the newest entry's id then picks the socket. If nothing arrives the result is
        // null, which callers assert against. No other client may send meanwhile, or the newest
        // message could be theirs.
        size_t before = received.size();
        client.sendText("hello");
        loop().runUntil([&] { return received.size() > before; });
        return received.size() > before ? sockets[received.back().connectionId] : nullptr;
    }

    BundleFixture bundle;
    // Replaced by startServer in the rebind test.
    std::shared_ptr<HTTPServer> server;
    // Appended by the message handler in delivery order.
    std::vector<Received> received;
    std::map<uint64_t, std::shared_ptr<MyWebSocket>> sockets;
    // Connection ids in the order their closes were reported.
    std::vector<uint64_t> closed;
    // Declared last, so it is destroyed first, after TearDown has already stopped it.
    WebSocketClientPool pool;
};

TEST_F(WebSocketServerTest, UpgradesOnlyFromTheApplicationsOwnOrigins) {
    // The application at hand has the host app.example.com and was started from a development server.
    ApplicationManager::instance()->setDevelopmentServerOrigin("http://192.168.1.20:8080");
    // Each case gives an Origin header and whether the upgrade must succeed. Accepted cases must
    // leave no "refused" log line. Refused cases must get status 403 and a log line quoting the
    // origin, or saying there was none.
    struct Case {
        std::optional<std::string> origin;
        bool accepted;
    } cases[] = {
        // The runtime's own pages, the application's hosts and its development server.
        {"http://localhost", true},
        {"http://localhost:80", true},
        {"http://app.example.com", true},
        {"https://app.example.com", true},
        {"https://app.example.com:443", true},
        {"http://192.168.1.20:8080", true},
        {"file://", true},
        // Any local web server, another port or scheme of an own host or of the development server.
        {"http://localhost:8100", false},
        {"https://localhost", false},
        {"http://127.0.0.1", false},
        {"http://app.example.com:3000", false},
        {"http://192.168.1.20", false},
        {"http://192.168.1.20:8081", false},
        {"https://192.168.1.20:8080", false},
        // Anything else.
        {"null", false},
        {"http://evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://sub.app.example.com", false},
        {"http://user@localhost", false},
        {"file:///", false},
        {"file:///etc/passwd", false},
        {"http://localhost/page.html", false},
        {"ws://localhost", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin.value_or("(no origin)"));
        // Cleared per case so each log check sees only that case's lines.
        log->clear();
        auto client = openClient(c.origin);
        if (c.accepted) {
            EXPECT_EQ(client->state(), State::Open);
            EXPECT_FALSE(log->contains("refused"));
        } else {
            EXPECT_EQ(client->state(), State::Refused);
            EXPECT_EQ(client->refusedStatus(), 403);
            EXPECT_TRUE(log->contains(c.origin ? "WebSocket upgrade refused for origin \"" + *c.origin + "\""
                                               : std::string("WebSocket upgrade refused: no origin")));
        }
    }
    // The development server's pages only while the current application was started from it.
    ApplicationManager::instance()->setDevelopmentServerOrigin(std::nullopt);
    // An origin accepted above is refused once the development server origin is cleared, so the
    // setting is read at each upgrade.
    EXPECT_EQ(openClient("http://192.168.1.20:8080")->state(), State::Refused);
}

TEST_F(WebSocketServerTest, OriginsCompareHostsAsBrowsersWriteThem) {
    // A host configured with capitals, a development server at an IPv6 address.
    auto application = parseJSONObject(R"({"path": "apps/mine", "hosts": [{"host": "App.Mixed"}]})");
    ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
    EXPECT_EQ(ApplicationOrigin::normalizedOrigin("http://[::1]:8080"), "http://[::1]:8080");
    EXPECT_EQ(ApplicationOrigin::normalizedOrigin("http://[::1]"), "http://[::1]:80");
    EXPECT_EQ(ApplicationOrigin::normalizedOrigin("HTTP://App.Mixed"), "http://app.mixed:80");
    EXPECT_EQ(ApplicationOrigin::normalizedOrigin("http://local%68ost"), std::nullopt);
    ApplicationManager::instance()->setDevelopmentServerOrigin(ApplicationOrigin::normalizedOrigin("http://[::1]:8080"));
    struct Case {
        std::string origin;
        bool accepted;
    } cases[] = {
        // What a browser sends: hosts in lower case, IPv6 addresses in brackets.
        {"http://app.mixed", true},
        {"https://app.mixed", true},
        {"http://App.Mixed", true},
        {"http://[::1]:8080", true},
        {"http://[::1]:8081", false},
        // No browser escapes a host: such a text is no origin, whatever it decodes to.
        {"http://local%68ost", false},
        {"http://app.mi%78ed", false},
        {"http://%5B::1%5D:8080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        auto client = openClient(c.origin);
        EXPECT_EQ(client->state(), c.accepted ? State::Open : State::Refused);
    }
}

TEST_F(WebSocketServerTest, ControlCharactersOfARefusedOriginAreEscapedInTheLog) {
    std::string answer = exchangeRawHTTP(port(),
                                         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\nOrigin: http://evil\tx\xc2\x9b[2J\r\n\r\n");
    // rfind at position 0 only matches at the start, so this checks that the answer begins with
    // the 403 status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
    EXPECT_TRUE(log->contains("WebSocket upgrade refused for origin \"http://evil\\tx\\u009b[2J\""));
}

// Plain requests that are not upgrades get 400: one without an Origin, one with an Origin, and a
// POST with a body. None reaches the message handler or stays counted as a connection.
TEST_F(WebSocketServerTest, AnyOtherRequestGets400) {
    for (std::string request : {
             std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
             std::string("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://localhost\r\n\r\n"),
             std::string("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nping"),
         }) {
        SCOPED_TRACE(request);
        std::string answer = exchangeRawHTTP(port(), request);
        // Same start-of-answer check as above, for status 400.
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(WebSocketServerTest, ListensOnTheLoopbackAddressOnly) {
    auto refused = pool.open(port(), "http://localhost", "/", "127.0.0.2");
    loop().runUntil([&] { return refused->isSettled(); });
    EXPECT_EQ(refused->state(), State::Failed);
    EXPECT_EQ(openClient()->state(), State::Open);
}

TEST_F(WebSocketServerTest, AnyPathIsAcceptedAndWorksTheSame) {
    // Paths are the root, a plain name, and one of 221 characters with a query (13 + 200 + 8).
    // Each must open and deliver the hello sent by socketOf.
    for (std::string path : {std::string("/"), std::string("/socket"), "/a/long/path/" + std::string(200, 'x') + "?query=1"}) {
        SCOPED_TRACE(path);
        auto client = openClient("http://localhost", path);
        ASSERT_EQ(client->state(), State::Open);
        ASSERT_TRUE(socketOf(*client));
        EXPECT_EQ(received.back().text, "hello");
    }
}

// Two clients interleave 100 texts each. The server may mix connections, but within one connection
// the order must hold, and every delivery must be on the main thread.
TEST_F(WebSocketServerTest, MessagesReachTheMainThreadInOrderPerConnection) {
    auto first = openClient();
    auto second = openClient();
    ASSERT_TRUE(first->isOpen() && second->isOpen());
    for (int i = 0; i < 100; ++i) {
        first->sendText("a" + std::to_string(i));
        second->sendText("b" + std::to_string(i));
    }
    ASSERT_TRUE(loop().runUntil([&] { return received.size() == 200; }));
    std::map<uint64_t, std::vector<std::string>> byConnection;
    for (const auto& r : received) {
        EXPECT_TRUE(r.onMainThread);
        byConnection[r.connectionId].push_back(r.text);
    }
    ASSERT_EQ(byConnection.size(), 2u);
    for (const auto& [id, texts] : byConnection) {
        // The prefix is read from the first text, 'a' or 'b', so the check does not depend on
        // which id belongs to which client. For example, texts[5] must be "a5" or "b5".
        char prefix = texts.front()[0];
        for (int i = 0; i < 100; ++i) EXPECT_EQ(texts[i], prefix + std::to_string(i));
    }
}

// Eight threads send 200 messages each through one server-side socket. The client must get all
// 1600 complete, with each thread's own messages in the order that thread sent them.
TEST_F(WebSocketServerTest, SendsFromManyThreadsArriveWholeAndInOrderPerThread) {
    auto client = openClient();
    auto socket = socketOf(*client);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->isOpen());
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([socket, t] {
            for (int i = 0; i < kEach; ++i) {
                // Some large messages, so that writes take more than one system call;
                // all of them together stay under the write queue's cap, however
                // late the server's thread starts writing.
                size_t padding = (i % 50 == 0) ? 200000 : static_cast<size_t>(i);
                // The layout is thread:index:padding; thread 2 at index 3 sends "2:3:ccc".
                socket->sendMessage(std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(padding, 'a' + t));
            }
        });
    }
    // Every send is made before the main loop runs again, so the queue has to hold them until the
    // loop below reads them.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(loop().runUntil([&] { return client->messageCount() == kThreads * kEach; }));
    // next[t] is the index expected next from thread t.
    std::vector<int> next(kThreads, 0);
    for (const auto& message : client->messages()) {
        // stoi stops at the first colon, so it yields the thread number.
        int t = std::stoi(message);
        size_t firstColon = message.find(':'), secondColon = message.find(':', firstColon + 1);
        // Read from after the first colon, stoi stops at the second colon and yields the index.
        int i = std::stoi(message.substr(firstColon + 1));
        ASSERT_EQ(i, next[t]++) << "thread " << t;
        // The padding is rebuilt by the sender's rule: indices 0, 50, 100 and 150 carry 200000
        // bytes, and any other index carries as many bytes as its value.
        size_t padding = (i % 50 == 0) ? 200000 : static_cast<size_t>(i);
        ASSERT_EQ(message.substr(secondColon + 1), std::string(padding, 'a' + t));
    }
}

// After the client closes, the close handler fires once with that socket's id and the socket
// reports not open. A later send is dropped without reaching the client, and the server stops
// counting the connection.
TEST_F(WebSocketServerTest, AClosedConnectionIsReportedAndSendsToItAreDropped) {
    auto client = openClient();
    auto socket = socketOf(*client);
    ASSERT_TRUE(socket);
    client->close();
    ASSERT_TRUE(loop().runUntil([&] { return !closed.empty() && client->isClosed(); }));
    EXPECT_EQ(closed, std::vector<uint64_t>{socket->connectionId()});
    EXPECT_FALSE(socket->isOpen());
    socket->sendMessage("too late");
    EXPECT_EQ(client->messageCount(), 0u);
    EXPECT_EQ(client->state(), State::Closed);
    EXPECT_TRUE(loop().runUntil([&] { return server->connectionCount() == 0; }));
}

// Twenty texts are followed by a close. By the time the close is reported all twenty have been
// delivered, so a close is not handed to the main loop ahead of pending messages.
TEST_F(WebSocketServerTest, TheCloseComesAfterTheConnectionsLastMessage) {
    auto client = openClient();
    for (int i = 0; i < 20; ++i) client->sendText(std::to_string(i));
    client->close();
    ASSERT_TRUE(loop().runUntil([&] { return !closed.empty(); }));
    EXPECT_EQ(received.size(), 20u);
}

// A binary frame ends the connection with close code 1003 and delivers nothing to the message
// handler.
TEST_F(WebSocketServerTest, BinaryMessagesAreRefused) {
    auto client = openClient();
    client->sendBinary(std::string("\x00\x01\x02", 3));
    ASSERT_TRUE(loop().runUntil([&] { return client->isClosed() && !closed.empty(); }));
    EXPECT_EQ(client->closeCode(), 1003);
    EXPECT_TRUE(received.empty());
}

// A 1 MiB text is still delivered whole. One byte past kMaxMessageSize closes the connection with
// 1009, and that message never arrives, so received stays at one.
TEST_F(WebSocketServerTest, AMessageOverTheLimitClosesTheConnection) {
    auto client = openClient();
    std::string large(1024 * 1024, 'x');
    client->sendText(large);
    ASSERT_TRUE(loop().runUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].text, large);

    client->sendText(std::string(HTTPServer::kMaxMessageSize + 1, 'y'));
    ASSERT_TRUE(loop().runUntil([&] { return client->isClosed() && !closed.empty(); }));
    EXPECT_EQ(client->closeCode(), 1009);
    EXPECT_EQ(received.size(), 1u);
}

// Real time, bounded, without running the main run loop: for what the server's thread does while
// the main thread is busy.
template <typename Done>
bool waitWithoutTheRunLoop(Done done) {
    // Spins with yield for up to 20 seconds and returns false on timeout so callers can assert.
    // Nothing is delivered to received while it waits, because the main loop does not run.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// One client floods 200 texts of 64 KiB while the main loop is not run, so the server's
// undelivered bytes grow until that connection is paused. A second client shows that other
// connections are still read.
TEST_F(WebSocketServerTest, AConnectionIsNotReadWhileTheMainRunLoopHasNotTakenItsMessages) {
    auto flooder = openClient();
    auto other = openClient();
    ASSERT_TRUE(flooder->isOpen() && other->isOpen());
    constexpr size_t kSize = 64 * 1024;
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) flooder->sendText(std::to_string(i) + ":" + std::string(kSize, 'f'));
    // The main run loop is busy meanwhile (this thread does not run it): once the connection's
    // messages pass the cap it is not read, and its peer waits.
    ASSERT_TRUE(waitWithoutTheRunLoop([&] { return server->pausedConnectionCount() == 1; }));
    // The allowance is the cap, plus one more message of kSize taken in before reading stops, plus
    // two messages' overhead, plus 64 bytes.
    const size_t bound = HTTPServer::kMaxUndeliveredBytes + kSize + 2 * HTTPServer::kMessageOverhead + 64;
    EXPECT_LE(server->undeliveredBytes(), bound);
    // Another connection is still read.
    size_t before = server->undeliveredBytes();
    other->sendText("other");
    ASSERT_TRUE(waitWithoutTheRunLoop([&] { return server->undeliveredBytes() > before; }));
    EXPECT_TRUE(received.empty());

    // Once the main run loop takes them, reading goes on: everything arrives, in order.
    ASSERT_TRUE(loop().runUntil([&] { return received.size() == kCount + 1; }));
    int next = 0;
    for (const auto& r : received) {
        if (r.text == "other") continue;
        ASSERT_EQ(r.text.substr(0, r.text.find(':')), std::to_string(next++));
        // The expected size is the prefix plus kSize; "7:" followed by 65536 bytes gives 65538.
        ASSERT_EQ(r.text.size(), r.text.find(':') + 1 + kSize);
    }
    EXPECT_EQ(next, kCount);
    // The high-water mark may pass the bound by one more small message: the 5-byte "other" text
    // plus its overhead.
    EXPECT_LE(server->undeliveredBytesHighWater(), bound + 5 + HTTPServer::kMessageOverhead);
    EXPECT_EQ(server->undeliveredBytes(), 0u);
    EXPECT_EQ(server->pausedConnectionCount(), 0u);
}

// The client stops reading while the server side keeps sending 256 KiB answers. Once the socket
// buffers and then the write queue past kMaxQueuedBytes are full, the socket closes itself with
// 1008 and logs the reason.
TEST_F(WebSocketServerTest, AConnectionThatDoesNotReadItsAnswersIsClosedWith1008) {
    auto client = openClient();
    auto socket = socketOf(*client);
    ASSERT_TRUE(socket);
    client->pauseReading();
    // What the sockets take, then the queue up to its cap; past it the connection goes.
    const std::string answer(256 * 1024, 'a');
    size_t sent = 0;
    // Sending stops when the socket closes, or after 20 times the cap, so a socket that never
    // closes cannot keep the loop going forever.
    while (socket->isOpen() && sent < 20 * HTTPServer::kMaxQueuedBytes) {
        socket->sendMessage(answer);
        sent += answer.size();
    }
    EXPECT_FALSE(socket->isOpen());
    EXPECT_TRUE(log->contains(str("WebSocket connection ", socket->connectionId(), " closed (1008): ")));
    EXPECT_TRUE(log->contains(str("more than ", HTTPServer::kMaxQueuedBytes)));
    // A send after the close must have no effect; the message check below sees only whole answers.
    socket->sendMessage("dropped");

    // A peer that reads again gets what was under way, then the close.
    client->resumeReading();
    ASSERT_TRUE(loop().runUntil([&] { return client->isClosed() && !closed.empty(); }));
    EXPECT_EQ(client->closeCode(), 1008);
    EXPECT_EQ(closed, std::vector<uint64_t>{socket->connectionId()});
    // Every message that arrives is a whole answer, and less than was sent arrives, so what was
    // queued past the close was dropped.
    for (const auto& message : client->messages()) EXPECT_EQ(message, answer);
    EXPECT_LT(client->messageCount() * answer.size(), sent);
    EXPECT_TRUE(loop().runUntil([&] { return server->connectionCount() == 0; }));
}

// Stopping must also close a connection that is paused for not being read. The close handler fires
// once, and the paused count drops to zero.
TEST_F(WebSocketServerTest, StoppingClosesAConnectionThatIsNotRead) {
    auto client = openClient();
    for (int i = 0; i < 40; ++i) client->sendText(std::string(64 * 1024, 'x'));
    ASSERT_TRUE(waitWithoutTheRunLoop([&] { return server->pausedConnectionCount() == 1; }));
    server->stop();
    ASSERT_TRUE(loop().runUntil([&] { return client->isClosed() && closed.size() == 1; }));
    EXPECT_EQ(server->pausedConnectionCount(), 0u);
}

// After stop, isRunning and listeningPort change at once. The closes of both connections are
// reported through the main loop.
TEST_F(WebSocketServerTest, StoppingClosesEveryConnectionAndTheListener) {
    auto first = openClient();
    auto second = openClient();
    auto socket = socketOf(*first);
    ASSERT_TRUE(socket);
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->listeningPort(), 0);
    ASSERT_TRUE(loop().runUntil([&] { return closed.size() == 2 && first->isClosed() && second->isClosed(); }));
    EXPECT_FALSE(socket->isOpen());
}

// A new server binds the same port right after a stop. Connection ids keep increasing across
// servers, so a new connection never takes an old socket's id.
TEST_F(WebSocketServerTest, APortIsBoundAgainRightAfterAStopAndIdsAreNeverReused) {
    auto client = openClient();
    auto oldSocket = socketOf(*client);
    ASSERT_TRUE(oldSocket);
    int samePort = server->listeningPort();
    server->stop();
    ASSERT_TRUE(loop().runUntil([&] { return client->isClosed(); }));

    // The old server is already stopped; TearDown stops this new one.
    server = startServer(samePort);
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ(server->listeningPort(), samePort);
    auto again = openClient();
    auto newSocket = socketOf(*again);
    ASSERT_TRUE(newSocket);
    EXPECT_GT(newSocket->connectionId(), oldSocket->connectionId());
}

// The same server object starts again after a stop, and a send made on the main thread must reach
// the client through the new server thread.
TEST_F(WebSocketServerTest, AStoppedServerStartsAgain) {
    server->stop();
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    auto client = openClient();
    auto socket = socketOf(*client);
    ASSERT_TRUE(socket);
    EXPECT_EQ(received.back().text, "hello");
    // Answers from the main thread reach the server's new thread.
    socket->sendMessage("answer");
    ASSERT_TRUE(loop().runUntil([&] { return client->messageCount() == 1; }));
    EXPECT_EQ(client->messages().front(), "answer");
}

TEST_F(WebSocketServerTest, AStopWhileOtherThreadsSendEndsAndDropsWhatComesAfter) {
    auto first = openClient();
    auto second = openClient();
    std::vector<std::shared_ptr<MyWebSocket>> sockets{socketOf(*first), socketOf(*second)};
    ASSERT_TRUE(sockets[0] && sockets[1]);
    std::atomic<bool> stopped{false};
    std::atomic<int> sentAfterStop{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        // Each thread alternates sockets by (t + i) % 2. It stops after 200000 sends, or once 100
        // sends in total have been made after the stop was seen, so sends both race with the stop
        // and follow it.
        senders.emplace_back([&, t] {
            for (int i = 0; i < 200000 && sentAfterStop.load() < 100; ++i) {
                // Read before the send, so a send counted as "after" began only once the flag was
                // already set.
                bool after = stopped.load();
                sockets[(t + i) % 2]->sendMessage("m" + std::to_string(i));
                if (after) sentAfterStop.fetch_add(1);
            }
        });
    }
    // Both connections are carrying traffic when the stop comes.
    ASSERT_TRUE(waitWithoutTheRunLoop([&] { return first->messageCount() > 0 && second->messageCount() > 0; }));
    server->stop();
    // Set only after stop returns, so every send counted in sentAfterStop follows the stop.
    stopped.store(true);
    for (auto& sender : senders) sender.join();
    // With stop returned and the senders joined, both sockets report closed.
    EXPECT_FALSE(sockets[0]->isOpen());
    EXPECT_FALSE(sockets[1]->isOpen());
    ASSERT_TRUE(loop().runUntil([&] { return first->isClosed() && second->isClosed() && closed.size() == 2; }));
}

// A second server on the fixture's port fails to start, stays not running with port 0, and its
// error carries the system's reason for the failed bind.
TEST_F(WebSocketServerTest, ASecondServerOnABusyPortFailsWithTheReason) {
    HTTPServer second;
    second.setInterface("127.0.0.1");
    second.setPort(port());
    std::string error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.listeningPort(), 0);
    EXPECT_NE(error.find("Address already in use"), std::string::npos) << error;
}

TEST_F(WebSocketServerTest, PastItsLimitTheServerClosesNewConnectionsAtOnceAndGivesTheirDescriptorsBack) {
    // The pool's and the server's own descriptors are made by a first connection.
    openClient()->close();
    ASSERT_TRUE(loop().runUntil([&] { return server->connectionCount() == 0; }));
    // The baseline that the final descriptor check has to return to.
    size_t descriptors = ProcessResources::openDescriptorCount();

    // With a limit of 4, seven clients connect: four open, three are refused at once and counted,
    // and the descriptors the refused ones used are given back.
    server->setConnectionLimit(4);
    std::vector<std::shared_ptr<WebSocketTestClient>> clients;
    // All seven are opened before any of them is waited on.
    for (int i = 0; i < 7; ++i) clients.push_back(pool.open(port(), "http://localhost"));
    ASSERT_TRUE(loop().runUntil([&] { return allSettled(clients); }));
    size_t open = 0;
    for (auto& client : clients) open += client->isOpen() ? 1 : 0;
    EXPECT_EQ(open, 4u);
    EXPECT_EQ(server->refusedConnectionCount(), 3u);
    EXPECT_TRUE(log->contains(" refused ")) << "no log line";
    EXPECT_TRUE(log->contains("4 are open, the most it takes"));
    // Those let in work as ever.
    for (auto& client : clients) {
        if (client->isOpen()) {
            EXPECT_TRUE(socketOf(*client));
        }
    }

    // Closed, they make room again.
    for (auto& client : clients) client->close();
    ASSERT_TRUE(loop().runUntil([&] { return server->connectionCount() == 0; }));
    auto again = openClient();
    EXPECT_TRUE(again->isOpen());
    again->close();
    ASSERT_TRUE(loop().runUntil([&] { return server->connectionCount() == 0; }));
    // Clients are released and the pool stopped before counting, so what stays open beyond the
    // baseline is the server's. The loop runs until the count falls back or runUntil gives up.
    clients.clear();
    pool.stop();
    EXPECT_TRUE(loop().runUntil([&] { return ProcessResources::openDescriptorCount() <= descriptors; }))
        << ProcessResources::openDescriptorCount() << " open, " << descriptors << " before";
}

TEST_F(WebSocketServerTest, ItsDefaultLimitLeavesMostDescriptorsToFilesAndPages) {
    // The default limit is at most a quarter of the process descriptor limit plus 16, and at most
    // kDefaultConnectionLimit. With a descriptor limit of 1024, for example, it can be at most
    // 272.
    size_t limit = HTTPServer::defaultConnectionLimit();
    EXPECT_EQ(server->connectionLimit(), limit);
    EXPECT_LE(limit, ProcessResources::descriptorLimit() / 4 + 16);
    EXPECT_LE(limit, HTTPServer::kDefaultConnectionLimit);
}

}  // namespace
}  // namespace kestrane::test

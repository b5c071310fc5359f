/*
 * Load tests of the WebSocket service that carries page calls to the runtime. The suite raises the
 * open-file limit once; each test installs a bundle with a randomized port, starts the service and
 * reads the port it listens on. Tests open many clients from a pool, bind connections to page
 * contexts with mapWebSocketConnectionToContext (keyed "screen/layer/view"), send pings and drive
 * the main run loop with loop().runUntil until the expected counts arrive. They then check each
 * answer's callback name and order, which socket an answer reaches, the number of bindings, and
 * the server's count of bytes still waiting for the main run loop.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/api/WebSocketService.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class WebSocketLoadTest : public RuntimeTest {
protected:
    // Runs once for the suite, before any connection opens.
    static void SetUpTestSuite() {
        // Two descriptors a connection (ours and the server's) for hundreds of them.
        rlimit limit{};
        // Only raises a soft limit below 4096, and never past the hard limit: with a hard limit of
        // 2048 the soft limit becomes 2048; a failing setrlimit is ignored.
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
            limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    void SetUp() override {
        RuntimeTest::SetUp();
        Dictionary info = BundleFixture::defaultInfo();
        // A randomized port, so the test reads the chosen port back below.
        info["NVWebsocketPortRandomized"] = true;
        bundle.info(info);
        bundle.install();
        WebSocketService::instance()->runService();
        ASSERT_TRUE(WebSocketService::instance()->serviceRunning());
        // Turns the port text into a number; std::stoi throws on text that is not a number.
        port = static_cast<uint16_t>(std::stoi(WebSocketService::instance()->listeningPortString()));
    }

    // Returns "(not JSON)" or "(none)" in place of a callback, so a failed comparison shows which
    // way the answer was wrong.
    static std::string callbackOf(const std::string& answer) {
        auto parsed = parseJSONObject(answer);
        return parsed ? stringAtKeyPath(*parsed, "callback").value_or("(none)") : "(not JSON)";
    }

    void TearDown() override {
        // Closes the pool's clients before the runtime is torn down.
        pool.stop();
        RuntimeTest::TearDown();
    }

    BundleFixture bundle;
    uint16_t port = 0;
    WebSocketClientPool pool;
};

TEST_F(WebSocketLoadTest, ManyConnectionsGetEveryAnswerOnTheirOwnConnectionInOrder) {
    // 500 connections with 200 pings each, 100,000 answers in all.
    constexpr int kConnections = 500, kMessages = 200;
    std::vector<std::shared_ptr<WebSocketTestClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(pool.open(port, "http://localhost"));
    // Waits until every client has either opened or failed; the loop below then checks each one
    // opened.
    ASSERT_TRUE(loop().runUntil(
        [&] {
            for (auto& client : clients)
                if (!client->isSettled()) return false;
            return true;
        },
        std::chrono::seconds(60)));
    for (int c = 0; c < kConnections; ++c) {
        ASSERT_TRUE(clients[c]->isOpen()) << c;
        // Each connection binds a page context of its own; its answers go to it.
        clients[c]->sendText(str(R"({"method": "mapWebSocketConnectionToContext", "parameters": {"screen": )", c,
                                 R"(, "layer": 0, "view": 0}})"));
    }
    // Sends round by round across all connections, so the sends of different connections
    // interleave while each connection's own order stays i = 0, 1, 2 and so on.
    for (int i = 0; i < kMessages; ++i) {
        for (int c = 0; c < kConnections; ++c) {
            clients[c]->sendText(str(R"({"method": "ping", "parameters": {"screen": )", c,
                                     R"(, "layer": 0, "view": 0}, "callbacks": {"success": "c)", c, "_", i, R"("}})"));
        }
    }
    // 100,000 answers: the bound is for a hang, not for speed on a loaded machine.
    ASSERT_TRUE(loop().runUntil(
        [&] {
            for (auto& client : clients)
                if (client->messageCount() < kMessages) return false;
            return true;
        },
        std::chrono::seconds(180)));
    for (int c = 0; c < kConnections; ++c) {
        auto answers = clients[c]->messages();
        ASSERT_EQ(answers.size(), static_cast<size_t>(kMessages)) << c;
        for (int i = 0; i < kMessages; ++i) {
            // Answer i on connection c must carry callback "c<c>_<i>", for example "c3_7" for
            // connection 3's eighth ping, which checks both the socket and the order.
            ASSERT_EQ(callbackOf(answers[i]), str("c", c, "_", i)) << c;
            auto parsed = parseJSONObject(answers[i]);
            ASSERT_EQ(stringAtKeyPath(*parsed, "parameters.message"), "pong");
        }
    }
    // The test expects two bindings per connection, 1000 for 500.
    EXPECT_EQ(NVNativeAPI::instance()->bindingCount(), 2u * kConnections);

    for (auto& client : clients) client->close();
    // Waits for every client to close and for the server to report no connections left.
    ASSERT_TRUE(loop().runUntil([&] {
        for (auto& client : clients)
            if (!client->isClosed()) return false;
        return WebSocketService::instance()->httpServer()->connectionCount() == 0;
    }));
    // The closes reach the dispatcher on the main run loop after the last answers.
    ASSERT_TRUE(loop().runUntil([&] { return NVNativeAPI::instance()->bindingCount() == 0; }));
    // Each context key c/0/0 is unbound again.
    for (int c = 0; c < kConnections; ++c)
        EXPECT_FALSE(NVNativeAPI::instance()->connectionBoundToContext(str(c, "/0/0")));
}

TEST_F(WebSocketLoadTest, OneClientFloodingDoesNotStopTheOthersAnswersNorGrowTheServer) {
    constexpr int kOthers = 50, kPings = 20, kFloodMessages = 200;
    // 128 KiB of padding a call, about 25 MB over the 200 noop calls.
    constexpr size_t kFloodSize = 128 * 1024;
    auto flooder = pool.open(port, "http://localhost");
    std::vector<std::shared_ptr<WebSocketTestClient>> others;
    for (int c = 0; c < kOthers; ++c) others.push_back(pool.open(port, "file://"));
    ASSERT_TRUE(loop().runUntil([&] {
        if (!flooder->isSettled()) return false;
        for (auto& client : others)
            if (!client->isSettled()) return false;
        return true;
    }));
    ASSERT_TRUE(flooder->isOpen());
    // Calls that are never answered, each as large as a page may care to send.
    const std::string noop = str(R"({"method": "noop", "parameters": {"padding": ")", std::string(kFloodSize, 'p'), R"("}})");
    for (int i = 0; i < kFloodMessages; ++i) flooder->sendText(noop);
    for (int i = 0; i < kPings; ++i) {
        for (int c = 0; c < kOthers; ++c)
            others[c]->sendText(str(R"({"method": "ping", "callbacks": {"success": "o)", c, "_", i, R"("}})"));
    }
    flooder->sendText(R"({"method": "ping", "callbacks": {"success": "flooder"}})");

    ASSERT_TRUE(loop().runUntil(
        [&] {
            for (auto& client : others)
                if (client->messageCount() < kPings) return false;
            // The noop calls get no answer, so the flooder's only answer is its final ping.
            return flooder->messageCount() == 1;
        },
        std::chrono::seconds(120)));
    for (int c = 0; c < kOthers; ++c) {
        auto answers = others[c]->messages();
        ASSERT_EQ(answers.size(), static_cast<size_t>(kPings)) << c;
        // Each of the other clients gets all 20 answers in the order it sent them.
        for (int i = 0; i < kPings; ++i) ASSERT_EQ(callbackOf(answers[i]), str("o", c, "_", i)) << c;
    }
    // The flooder's last call came after all of its flood.
    EXPECT_EQ(callbackOf(flooder->messages()[0]), "flooder");
    // What waited for the main run loop never passed one connection's cap and one message of the
    // flood, plus the others' small calls.
    auto server = WebSocketService::instance()->httpServer();
    // The allowance is one connection's cap plus one flood message plus overhead and 64 bytes for
    // each of 1002 small calls.
    EXPECT_LE(server->undeliveredBytesHighWater(),
              HTTPServer::kMaxUndeliveredBytes + noop.size() + (kOthers * kPings + 2) * (HTTPServer::kMessageOverhead + 64));
    // Once the main run loop catches up, nothing remains undelivered.
    EXPECT_TRUE(loop().runUntil([&] { return server->undeliveredBytes() == 0; }));
}

TEST_F(WebSocketLoadTest, AnswersGoToTheSocketLastBoundToTheContext) {
    auto first = pool.open(port, "http://localhost");
    auto second = pool.open(port, "file://");
    ASSERT_TRUE(loop().runUntil([&] { return first->isOpen() && second->isOpen(); }));
    const std::string bindTriple =
        R"({"method": "mapWebSocketConnectionToContext", "parameters": {"screen": 1, "layer": 2, "view": 3}})";
    const std::string ping =
        R"({"method": "ping", "parameters": {"screen": 1, "layer": 2, "view": 3}, "callbacks": {"success": "done"}})";
    auto api = NVNativeAPI::instance();
    first->sendText(bindTriple);
    // Records the connection id bound by the first socket.
    ASSERT_TRUE(loop().runUntil([&] { return api->connectionBoundToContext("1/2/3").has_value(); }));
    uint64_t firstId = *api->connectionBoundToContext("1/2/3");
    second->sendText(bindTriple);
    // The second bind of the same key replaces the first socket's binding.
    ASSERT_TRUE(loop().runUntil([&] { return api->connectionBoundToContext("1/2/3") != firstId; }));
    first->sendText(ping);
    // The first socket sent this ping, but its answer goes to the second socket, which holds the
    // binding.
    ASSERT_TRUE(loop().runUntil([&] { return second->messageCount() == 1; }));
    EXPECT_EQ(callbackOf(second->messages()[0]), "done");
    EXPECT_EQ(first->messageCount(), 0u);

    // Once the bound socket has gone, the sender gets its answers again.
    second->close();
    // Closing the second socket removes the binding for 1/2/3.
    ASSERT_TRUE(loop().runUntil([&] { return !NVNativeAPI::instance()->connectionBoundToContext("1/2/3"); }));
    first->sendText(ping);
    ASSERT_TRUE(loop().runUntil([&] { return first->messageCount() == 1; }));
    EXPECT_EQ(callbackOf(first->messages()[0]), "done");
}

TEST_F(WebSocketLoadTest, AfterBackgroundAndForegroundANewSocketThatBindsGetsTheAnswers) {
    const std::string bind =
        R"({"method": "mapWebSocketConnectionToContext", "parameters": {"screen": 0, "layer": 1, "view": 0}})";
    const std::string ping =
        R"({"method": "ping", "parameters": {"screen": 0, "layer": 1, "view": 0}, "callbacks": {"success": "p"}})";
    auto api = NVNativeAPI::instance();
    auto old = pool.open(port, "http://localhost");
    ASSERT_TRUE(loop().runUntil([&] { return old->isOpen(); }));
    old->sendText(bind);
    ASSERT_TRUE(loop().runUntil([&] { return api->connectionBoundToContext("0/1/0").has_value(); }));

    WebSocketService::instance()->stopService();
    // Stopping the service closes the old socket and drops its binding.
    ASSERT_TRUE(loop().runUntil([&] { return old->isClosed() && !api->connectionBoundToContext("0/1/0"); }));
    EXPECT_EQ(api->bindingCount(), 0u);
    WebSocketService::instance()->runService();
    // The restarted service may listen on another randomized port, so the port is read again.
    auto fresh = pool.open(static_cast<uint16_t>(std::stoi(WebSocketService::instance()->listeningPortString())),
                           "http://localhost");
    ASSERT_TRUE(loop().runUntil([&] { return fresh->isOpen(); }));
    // The bind is sent before the ping on the same socket, and the ping's answer reaches the fresh
    // socket.
    fresh->sendText(bind);
    fresh->sendText(ping);
    ASSERT_TRUE(loop().runUntil([&] { return fresh->messageCount() == 1; }));
    EXPECT_EQ(callbackOf(fresh->messages()[0]), "p");
    // The old socket receives nothing after the restart.
    EXPECT_EQ(old->messageCount(), 0u);
}

}  // namespace
}  // namespace kestrane::test

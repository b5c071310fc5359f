#include <gtest/gtest.h>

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
    void SetUp() override {
        RuntimeTest::SetUp();
        Dictionary info = BundleFixture::defaultInfo();
        info["NVWebsocketPortRandomized"] = true;
        bundle.info(info);
        bundle.install();
        WebSocketService::instance()->runService();
        ASSERT_TRUE(WebSocketService::instance()->serviceRunning());
        port = static_cast<uint16_t>(std::stoi(WebSocketService::instance()->listeningPortString()));
    }

    static std::string callbackOf(const std::string& answer) {
        auto parsed = parseJSONObject(answer);
        return parsed ? stringAtKeyPath(*parsed, "callback").value_or("(none)") : "(not JSON)";
    }

    void TearDown() override {
        pool.stop();
        RuntimeTest::TearDown();
    }

    BundleFixture bundle;
    uint16_t port = 0;
    WebSocketClientPool pool;
};

TEST_F(WebSocketLoadTest, ManyConnectionsGetEveryAnswerOnTheirOwnConnectionInOrder) {
    constexpr int kConnections = 200, kMessages = 50;
    std::vector<std::shared_ptr<WebSocketTestClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(pool.open(port, "http://localhost"));
    ASSERT_TRUE(loop().runUntil([&] {
        for (auto& client : clients)
            if (!client->isSettled()) return false;
        return true;
    }));
    for (int c = 0; c < kConnections; ++c) {
        ASSERT_TRUE(clients[c]->isOpen()) << c;
        // Each connection binds a page context of its own; its answers go to it.
        clients[c]->sendText(str(R"({"method": "mapWebSocketConnectionToContext", "parameters": {"screen": )", c,
                                 R"(, "layer": 0, "view": 0}})"));
    }
    for (int i = 0; i < kMessages; ++i) {
        for (int c = 0; c < kConnections; ++c) {
            clients[c]->sendText(str(R"({"method": "ping", "parameters": {"screen": )", c,
                                     R"(, "layer": 0, "view": 0}, "callbacks": {"success": "c)", c, "_", i, R"("}})"));
        }
    }
    ASSERT_TRUE(loop().runUntil([&] {
        for (auto& client : clients)
            if (client->messageCount() < kMessages) return false;
        return true;
    }));
    for (int c = 0; c < kConnections; ++c) {
        auto answers = clients[c]->messages();
        ASSERT_EQ(answers.size(), static_cast<size_t>(kMessages)) << c;
        for (int i = 0; i < kMessages; ++i) {
            ASSERT_EQ(callbackOf(answers[i]), str("c", c, "_", i)) << c;
            auto parsed = parseJSONObject(answers[i]);
            ASSERT_EQ(stringAtKeyPath(*parsed, "parameters.message"), "pong");
        }
    }
    EXPECT_EQ(NVNativeAPI::instance()->bindingCount(), 2u * kConnections);

    for (auto& client : clients) client->close();
    ASSERT_TRUE(loop().runUntil([&] {
        for (auto& client : clients)
            if (!client->isClosed()) return false;
        return WebSocketService::instance()->httpServer()->connectionCount() == 0;
    }));
    // The closes reach the dispatcher on the main run loop after the last answers.
    ASSERT_TRUE(loop().runUntil([&] { return NVNativeAPI::instance()->bindingCount() == 0; }));
    for (int c = 0; c < kConnections; ++c)
        EXPECT_FALSE(NVNativeAPI::instance()->connectionBoundToContext(str(c, "/0/0")));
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
    ASSERT_TRUE(loop().runUntil([&] { return api->connectionBoundToContext("1/2/3").has_value(); }));
    uint64_t firstId = *api->connectionBoundToContext("1/2/3");
    second->sendText(bindTriple);
    ASSERT_TRUE(loop().runUntil([&] { return api->connectionBoundToContext("1/2/3") != firstId; }));
    first->sendText(ping);
    ASSERT_TRUE(loop().runUntil([&] { return second->messageCount() == 1; }));
    EXPECT_EQ(callbackOf(second->messages()[0]), "done");
    EXPECT_EQ(first->messageCount(), 0u);

    // Once the bound socket has gone, the sender gets its answers again.
    second->close();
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
    ASSERT_TRUE(loop().runUntil([&] { return old->isClosed() && !api->connectionBoundToContext("0/1/0"); }));
    EXPECT_EQ(api->bindingCount(), 0u);
    WebSocketService::instance()->runService();
    auto fresh = pool.open(static_cast<uint16_t>(std::stoi(WebSocketService::instance()->listeningPortString())),
                           "http://localhost");
    ASSERT_TRUE(loop().runUntil([&] { return fresh->isOpen(); }));
    fresh->sendText(bind);
    fresh->sendText(ping);
    ASSERT_TRUE(loop().runUntil([&] { return fresh->messageCount() == 1; }));
    EXPECT_EQ(callbackOf(fresh->messages()[0]), "p");
    EXPECT_EQ(old->messageCount(), 0u);
}

}  // namespace
}  // namespace kestrane::test

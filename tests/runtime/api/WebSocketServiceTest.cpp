#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/api/WebSocketService.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using State = WebSocketTestClient::State;

// Holds a listening socket on 127.0.0.1:`port` for the test's life.
class PortHolder {
public:
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Closed connections of an earlier test may linger on the port.
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
    }
    ~PortHolder() { ::close(fd_); }
    // False when something else has the port.
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

class WebSocketServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NotificationCenter::defaultCenter().addObserver(WebSocketPortNotification, [this](const Notification& n) {
            const std::string* text = n.valueAs<std::string>();
            announced.push_back(text ? *text : "(none)");
        });
    }

    void install(bool randomized) {
        Dictionary info = BundleFixture::defaultInfo();
        if (randomized) info["NVWebsocketPortRandomized"] = true;
        bundle.info(info);
        bundle.install();
    }

    std::shared_ptr<WebSocketTestClient> openClient(const std::string& port) {
        auto client = pool.open(static_cast<uint16_t>(std::stoi(port)), "http://localhost");
        loop().runUntil([&] { return client->isSettled(); });
        return client;
    }

    std::shared_ptr<WebSocketService> service() { return WebSocketService::instance(); }

    void TearDown() override {
        pool.stop();
        RuntimeTest::TearDown();
    }

    BundleFixture bundle;
    std::vector<std::string> announced;
    WebSocketClientPool pool;
};

TEST_F(WebSocketServiceTest, WithoutTheInfoKeyItListensOnTheFixedPort) {
    install(false);
    service()->runService();
    if (!service()->serviceRunning() && log->contains("Address already in use"))
        GTEST_SKIP() << "another process on this machine holds port 31337";
    EXPECT_EQ(log->messages(), (std::vector<std::string>{"Using hardcoded websocket port!",
                                                         "WebSocketService running in port 31337"}));
    EXPECT_EQ(announced, std::vector<std::string>{"31337"});
    EXPECT_EQ(service()->listeningPortString(), "31337");
    EXPECT_EQ(service()->configuredPort(), 31337);
    EXPECT_EQ(openClient("31337")->state(), State::Open);
}

TEST_F(WebSocketServiceTest, WithARandomisedPortTheChosenPortIsAnnounced) {
    install(true);
    service()->runService();
    ASSERT_TRUE(service()->serviceRunning());
    std::string port = service()->listeningPortString();
    EXPECT_NE(port, "0");
    EXPECT_FALSE(log->contains("Using hardcoded websocket port!"));
    EXPECT_EQ(log->messages(), std::vector<std::string>{"WebSocketService running in port " + port});
    EXPECT_EQ(announced, std::vector<std::string>{port});
    EXPECT_EQ(service()->configuredPort(), 0);
    ASSERT_TRUE(service()->httpServer());
    EXPECT_EQ(service()->httpServer()->port(), 0);
    EXPECT_EQ(openClient(port)->state(), State::Open);
}

TEST_F(WebSocketServiceTest, AFailedStartLogsTheErrorAndAnnouncesZero) {
    install(false);
    PortHolder holder(WebSocketService::kHardcodedPort);
    if (!holder.held()) GTEST_SKIP() << "another process on this machine holds port 31337";
    service()->runService();
    EXPECT_FALSE(service()->serviceRunning());
    EXPECT_EQ(service()->listeningPortString(), "0");
    EXPECT_EQ(announced, std::vector<std::string>{"0"});
    ASSERT_TRUE(service()->httpServer());
    EXPECT_FALSE(service()->httpServer()->isRunning());
    auto lines = log->messages();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Using hardcoded websocket port!");
    EXPECT_EQ(lines[1].rfind("ERROR: bind 127.0.0.1:31337: Address already in use", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("USERINFO: {", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("\"port\":31337"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "WebSocketService running in port 0");
}

TEST_F(WebSocketServiceTest, RunningAgainStopsTheRunningServerFirst) {
    install(true);
    service()->runService();
    std::string firstPort = service()->listeningPortString();
    auto client = openClient(firstPort);
    ASSERT_EQ(client->state(), State::Open);

    service()->runService();
    EXPECT_TRUE(service()->serviceRunning());
    EXPECT_EQ(service()->runCount(), 2);
    std::string secondPort = service()->listeningPortString();
    EXPECT_EQ(announced, (std::vector<std::string>{firstPort, secondPort}));
    EXPECT_TRUE(loop().runUntil([&] { return client->isClosed(); }));
    EXPECT_EQ(openClient(firstPort)->state(), State::Failed);
    EXPECT_EQ(openClient(secondPort)->state(), State::Open);
}

TEST_F(WebSocketServiceTest, StoppingClosesTheSocketsAndRefreshingStartsAgain) {
    install(true);
    service()->runService();
    std::string port = service()->listeningPortString();
    auto client = openClient(port);
    ASSERT_EQ(client->state(), State::Open);

    service()->stopService();
    EXPECT_FALSE(service()->serviceRunning());
    EXPECT_FALSE(service()->httpServer());
    EXPECT_EQ(service()->listeningPortString(), "0");
    EXPECT_TRUE(loop().runUntil([&] { return client->isClosed(); }));
    EXPECT_EQ(openClient(port)->state(), State::Failed);
    service()->stopService();  // twice is harmless

    service()->refreshService();
    EXPECT_TRUE(service()->serviceRunning());
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(openClient(service()->listeningPortString())->state(), State::Open);
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests WebSocketService on the fixture from WebSocketServiceTest.h. With a randomised port the
 * service listens on a system-chosen port, logs it and announces it by notification. Running again
 * replaces the server on a new port and closes the old clients, while stopping closes them until a
 * refresh starts the service again.
 */
#include "runtime/api/WebSocketServiceTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using State = WebSocketTestClient::State;

TEST_F(WebSocketServiceTest, WithARandomisedPortTheChosenPortIsAnnounced) {
    // install(true) keeps the randomisation key, so the configured port is 0 and the real one
    // comes from the listening socket.
    install(true);
    service()->runService();
    ASSERT_TRUE(service()->serviceRunning());
    std::string port = service()->listeningPortString();
    EXPECT_NE(port, "0");
    EXPECT_FALSE(log->contains("Using hardcoded websocket port!"));
    // The log must hold exactly this one line, so no fixed-port warning may appear.
    EXPECT_EQ(log->messages(), std::vector<std::string>{"WebSocketService running in port " + port});
    EXPECT_EQ(announced, std::vector<std::string>{port});
    EXPECT_EQ(service()->configuredPort(), 0);
    ASSERT_TRUE(service()->httpServer());
    EXPECT_EQ(service()->httpServer()->port(), 0);
    EXPECT_EQ(openClient(port)->state(), State::Open);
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
    // Each run announces its own port, in order.
    EXPECT_EQ(announced, (std::vector<std::string>{firstPort, secondPort}));
    EXPECT_TRUE(loop().runUntil([&] { return client->isClosed(); }));
    // After the second run, the first port is no longer listened on.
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
    // The refresh makes the second announcement, after the one from the first run.
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(openClient(service()->listeningPortString())->state(), State::Open);
}

}  // namespace
}  // namespace kestrane::test

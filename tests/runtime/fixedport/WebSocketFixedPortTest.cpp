/*
 * Tests the WebSocket service when it takes its fixed port instead of one the system picks. The
 * two fixtures are empty subclasses of the service and URL-protocol fixtures, so each test here
 * gets its setup from them. Each test calls install(false), which the log line "Using hardcoded
 * websocket port!" ties to the fixed port, and then runService. When the test itself holds the
 * port first, through a PortHolder or a raw socket, the start fails. The tests then check what
 * that failure produces: log lines, an announced "0" and a 503 answer to waiting port queries.
 */
#include "platform/foundation/Dictionary.h"
#include "runtime/api/WebSocketServiceTest.h"
#include "runtime/core/WebSocketURLProtocolTest.h"
#include "runtime/ui/NVHybridViewController.h"

// The WebSocket service on its fixed port 31337, which only these tests take
// (every other test bundle asks for a port of the system's choosing), one
// at a time under the fixed-port lock. They skip only when a program outside
// this run holds the port.

namespace kestrane::test {
namespace {

using State = WebSocketTestClient::State;

// Adds nothing to its base and exists only so these tests run under a suite name of their own.
class WebSocketServiceFixedPortTest : public WebSocketServiceTest {};
class WebSocketURLProtocolFixedPortTest : public WebSocketURLProtocolTest {};

TEST_F(WebSocketServiceFixedPortTest, WithoutTheInfoKeyItListensOnTheFixedPort) {
    install(false);
    service()->runService();
    // Skips only when the failure log names the busy address; a start that fails for any other
    // reason goes on and fails the checks below.
    if (!service()->serviceRunning() && log->contains("Address already in use"))
        GTEST_SKIP() << "another process on this machine holds port 31337";
    EXPECT_EQ(log->messages(), (std::vector<std::string>{"Using hardcoded websocket port!",
                                                         "WebSocketService running in port 31337"}));
    // Exactly one announcement per start, carrying the port as text.
    EXPECT_EQ(announced, std::vector<std::string>{"31337"});
    EXPECT_EQ(service()->listeningPortString(), "31337");
    EXPECT_EQ(service()->configuredPort(), 31337);
    // Connecting a client proves the listener really accepts on that port, not just that it
    // reports it.
    EXPECT_EQ(openClient("31337")->state(), State::Open);
}

TEST_F(WebSocketServiceFixedPortTest, AFailedStartLogsTheErrorAndAnnouncesZero) {
    install(false);
    // Taking the port before the start makes the service's bind fail; if the holder cannot take
    // it, a program outside this run has it.
    PortHolder holder(WebSocketService::kHardcodedPort);
    if (!holder.held()) GTEST_SKIP() << "another process on this machine holds port 31337";
    service()->runService();
    EXPECT_FALSE(service()->serviceRunning());
    // A failed start reports "0" both as its listening port and in its single announcement.
    EXPECT_EQ(service()->listeningPortString(), "0");
    EXPECT_EQ(announced, std::vector<std::string>{"0"});
    // The HTTP server object still exists after the failure but is not running.
    ASSERT_TRUE(service()->httpServer());
    EXPECT_FALSE(service()->httpServer()->isRunning());
    auto lines = log->messages();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Using hardcoded websocket port!");
    // rfind(prefix, 0) == 0 checks the line starts with the prefix, since the error text may go on
    // after it.
    EXPECT_EQ(lines[1].rfind("ERROR: bind 127.0.0.1:31337: Address already in use", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("USERINFO: {", 0), 0u) << lines[2];
    // The USERINFO line carries a JSON object that must include the configured port 31337.
    EXPECT_NE(lines[2].find("\"port\":31337"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "WebSocketService running in port 0");
}

TEST_F(WebSocketURLProtocolFixedPortTest, AFailedStartAnswers503) {
    install(false);
    // Holds the port inline rather than through PortHolder; it counts as held only if both bind
    // and listen succeed.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(WebSocketService::kHardcodedPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool held = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    if (!held) {
        ::close(fd);
        GTEST_SKIP() << "another process on this machine holds port 31337";
    }
    // The port query starts before the service runs, so it has to wait.
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
    settleLoadingThread();
    // One observer means the query registered and is waiting for the start.
    ASSERT_EQ(portObservers(), 1u);
    service()->runService();
    ::close(fd);
    ASSERT_FALSE(service()->serviceRunning());
    ASSERT_TRUE(waitFor(*recorder));
    EXPECT_EQ(recorder->status(), 503);
    // The failed port "0" must not be handed back as if it were a usable port.
    EXPECT_NE(recorder->data, "0");
    auto response = recorder->httpResponse();
    ASSERT_TRUE(response);
    // The cross-origin header is sent on the error answer too.
    EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");

    // While the failed server is held, a new query waits for the next start.
    auto later = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    // No events yet: while the failed server is held, the new query stays parked as an observer.
    EXPECT_TRUE(later->events.empty());
    install(true);
    service()->runService();
    ASSERT_TRUE(waitFor(*later));
    // The parked query is answered with whatever port the successful start actually took.
    expectPortAnswer(*later, service()->listeningPortString());
}

TEST_F(WebSocketServiceFixedPortTest, PagesAreToldTheFixedPort) {
    install(false);
    service()->runService();
    EXPECT_EQ(service()->configuredPort(), 31337);
    // The page script embeds the configured port as a JavaScript number.
    EXPECT_EQ(NVHybridViewController::commonConstantsScript(),
              "window.NV_WEBSOCKET_PORT = 31337; window.NV_CLIENT_VERSION = \"1.2.3\";");
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests WebSocketURLProtocol, which answers plain-HTTP requests to the port-query host with the
 * websocket server's listening port. Each test starts with a bundle using a randomized port and
 * the protocol registered, and teardown unregisters it. Queries either go through the runtime's
 * loading thread (load, startLoad, waitFor) or are driven by hand on the test thread through
 * RecordingClient. A query made while the server is stopped registers an observer of
 * WebSocketPortNotification and is answered from the notification a later start posts.
 * portObservers shows whether such an observer was left behind after an answer, a cancel or a
 * stop.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLLoadingThread.h"
#include "platform/net/URLProtocolClient.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/core/WebSocketURLProtocol.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/URLLoadRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::net;

// The only host the protocol takes; any path or query on it is accepted, as the first test shows.
constexpr const char* kPortQueryURL = "http://websocket-port.localhost/";

// What a protocol told its client, for protocols driven by hand.
class RecordingClient : public URLProtocolClient {
public:
    // Each callback appends its name, so a test can compare the whole sequence of calls in order.
    void URLProtocolDidReceiveResponse(URLProtocol&, std::shared_ptr<const URLResponse> r,
                                       URLCacheStoragePolicy policy) override {
        events.push_back("response");
        // The cast leaves the response null when it is not an HTTP response.
        response = std::dynamic_pointer_cast<const HTTPURLResponse>(r);
        storagePolicy = policy;
    }
    void URLProtocolDidLoadData(URLProtocol&, std::string d) override {
        events.push_back("data");
        // Appended to, so a body split over several calls reads as one.
        data += d;
    }
    void URLProtocolDidFinishLoading(URLProtocol&) override { events.push_back("finish"); }
    void URLProtocolDidFailWithError(URLProtocol&, const URLError&) override { events.push_back("fail"); }
    void URLProtocolWasRedirectedToRequest(URLProtocol&, URLRequest, std::shared_ptr<const URLResponse>) override {
        events.push_back("redirect");
    }

    std::vector<std::string> events;
    std::shared_ptr<const HTTPURLResponse> response;
    // Allowed until a response arrives; the observer test checks that the answer sets NotAllowed.
    URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::Allowed;
    std::string data;
};

class WebSocketURLProtocolTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // A randomized port here; the failed-start test reinstalls without it so the service takes
        // kHardcodedPort, which that test holds itself.
        install(true);
        WebSocketURLProtocol::registerToReceiveRequests();
    }
    void TearDown() override {
        // Undoes SetUp's registration before the runtime itself is torn down.
        URLProtocol::unregisterClass(WebSocketURLProtocol::className);
        RuntimeTest::TearDown();
    }

    void install(bool randomized) {
        Dictionary info = BundleFixture::defaultInfo();
        // The key is set only when randomized; otherwise defaultInfo is used as it stands.
        if (randomized) info["NVWebsocketPortRandomized"] = true;
        bundle.info(info);
        bundle.install();
    }

    std::shared_ptr<WebSocketService> service() { return WebSocketService::instance(); }
    // A query still waiting for a server start holds one observer of the port notification.
    size_t portObservers() { return NotificationCenter::defaultCenter().observerCount(WebSocketPortNotification); }

    // Returns once the loading thread has done what was handed to it so far
    // (starting a load, stopping a cancelled one).
    void settleLoadingThread() {
        // The task posted to the loading thread posts back to the main loop; the loading thread
        // runs tasks in order, so once the flag is set every task queued there earlier has run.
        // The shared pointer keeps the flag alive for the posted tasks even if the wait fails.
        auto reached = std::make_shared<std::atomic<bool>>(false);
        URLLoadingThread::instance()->post(
            [reached] { RunLoop::main().post([reached] { reached->store(true); }); });
        ASSERT_TRUE(loop().runUntil([&] { return reached->load(); }));
    }

    // A protocol object driven by hand on the test's thread.
    std::shared_ptr<WebSocketURLProtocol> makeProtocol(std::shared_ptr<RecordingClient> client) {
        // The client given is the recorder, so its events show exactly what the protocol sent.
        return std::make_shared<WebSocketURLProtocol>(URLRequest(*URL::URLWithString(kPortQueryURL)), nullptr,
                                                      std::move(client));
    }

    static void expectPortAnswer(const URLLoadRecorder& recorder, const std::string& port) {
        // Exactly one response, one data and one finish, in that order, so no redirect or failure
        // came in between.
        ASSERT_EQ(recorder.events, (std::vector<std::string>{"response", "data", "finish"}));
        auto response = recorder.httpResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusCode(), 200);
        EXPECT_EQ(response->httpVersion(), "HTTP/1.1");
        // The body is the port as text and nothing else.
        EXPECT_EQ(recorder.data, port);
        EXPECT_EQ(response->valueForHTTPHeaderField("Connection"), "keep-alive");
        // max-age=0 makes the answer stale at once; the running-server test also checks it is
        // never stored in the URL cache.
        EXPECT_EQ(response->valueForHTTPHeaderField("Cache-Control"), "public, max-age=0");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Methods"),
                  "GET, HEAD, OPTIONS, POST, PUT, DELETE");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Headers"), "Content-Type, X-Requested-With");
    }

    BundleFixture bundle;
};

// Only the http scheme with an exact host match is taken; a host with a suffix, or the host name
// inside a path, is not enough.
TEST_F(WebSocketURLProtocolTest, TakesPlainHTTPToThePortQueryHostOnly) {
    struct Case {
        const char* url;
        bool taken;
    } cases[] = {
        {"http://websocket-port.localhost/", true},
        {"http://websocket-port.localhost/anything?x=1", true},
        {"https://websocket-port.localhost/", false},
        {"ws://websocket-port.localhost/", false},
        {"http://localhost/", false},
        {"http://websocket-port.localhost.example.com/", false},
        {"http://example.com/websocket-port.localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebSocketURLProtocol::canInitWithRequest(URLRequest(*URL::URLWithString(c.url))), c.taken);
    }
}

TEST_F(WebSocketURLProtocolTest, WhileTheServerRunsThePortIsAnsweredAtOnce) {
    service()->runService();
    ASSERT_TRUE(service()->serviceRunning());
    // With the server already running, load comes back with the answer and no observer remains.
    auto recorder = load(URLRequest(*URL::URLWithString(kPortQueryURL)));
    expectPortAnswer(*recorder, service()->listeningPortString());
    EXPECT_EQ(portObservers(), 0u);
    // Never kept: the port changes with every start.
    EXPECT_FALSE(URLCache::sharedURLCache()->cachedResponseForRequest(URLRequest(*URL::URLWithString(kPortQueryURL))));
}

TEST_F(WebSocketURLProtocolTest, AQueryWhileStoppedIsAnsweredWhenTheServerStartsAgain) {
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)), &connection);
    // startLoad only hands the load to the loading thread, so the observer count means something
    // only after settling.
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    // Running the main loop until idle shows nothing is sent while the server stays stopped.
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

    // The start posts the port notification, which answers the waiting query and removes its
    // observer.
    service()->runService();
    ASSERT_TRUE(waitFor(*recorder));
    expectPortAnswer(*recorder, service()->listeningPortString());
    EXPECT_EQ(portObservers(), 0u);
}

TEST_F(WebSocketURLProtocolTest, AStartRacingTheQueryIsNeverMissed) {
    // The server starts on the main thread while queries start on the loading
    // thread; whichever comes first, every query is answered with the port.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // Stopping first makes each round begin with the server down, so the start races a fresh
        // query.
        service()->stopService();
        auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
        // The start runs on the main thread right after startLoad returns, while the loading
        // thread may or may not have looked at the server yet.
        service()->runService();
        ASSERT_TRUE(waitFor(*recorder));
        ASSERT_EQ(recorder->status(), 200);
        ASSERT_EQ(recorder->data, service()->listeningPortString());
    }
    // No observer is left after all rounds, whichever side won each race.
    EXPECT_EQ(portObservers(), 0u);
}

TEST_F(WebSocketURLProtocolTest, TheObserverIsInPlaceBeforeTheServerIsLookedAt) {
    // Stopped at the look: the answer must come from the notification, which
    // the protocol observes from before the look.
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    // startLoading runs on this thread, so the observer count is read with no loop run in between.
    protocol->startLoading();
    EXPECT_EQ(portObservers(), 1u);
    EXPECT_TRUE(client->events.empty());
    // The events are checked right after runService with no loop run, so the notification reaches
    // the protocol during the start itself.
    service()->runService();
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(client->data, service()->listeningPortString());
    // NotAllowed keeps the port answer out of the URL cache.
    EXPECT_EQ(client->storagePolicy, URLCacheStoragePolicy::NotAllowed);
    EXPECT_EQ(portObservers(), 0u);
}

TEST_F(WebSocketURLProtocolTest, AQueryIsAnsweredAtMostOnce) {
    service()->runService();
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    // With the server running, startLoading answers at once.
    protocol->startLoading();
    // A second start, a direct respondWithWebsocketPort and a posted notification with another
    // port must each leave the three events unchanged.
    service()->runService();
    protocol->respondWithWebsocketPort("4242");
    NotificationCenter::defaultCenter().postValue(WebSocketPortNotification, std::string("4343"));
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "data", "finish"}));
    // The body is not the hand-given port.
    EXPECT_NE(client->data, "4242");
}

TEST_F(WebSocketURLProtocolTest, ACancelledQueryIsNeverAnsweredAndLeavesNoObserver) {
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)), &connection);
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    // Cancelling stops the load on the loading thread, so the observer count is read only after
    // settling again.
    connection->cancel();
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 0u);
    // The start after the cancel posts the notification, and the cancelled query must not react to
    // it.
    service()->runService();
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

    // The same, driven by hand: stopped, then a start.
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    // Stopped, so startLoading has to observe, and stopLoading must then remove that observer.
    service()->stopService();
    protocol->startLoading();
    protocol->stopLoading();
    EXPECT_EQ(portObservers(), 0u);
    service()->runService();
    // Even a direct answer after stopLoading sends nothing to the client.
    protocol->respondWithWebsocketPort("4242");
    EXPECT_TRUE(client->events.empty());
}

TEST_F(WebSocketURLProtocolTest, AFailedStartAnswers503) {
    // Without the randomizing key the service binds kHardcodedPort, which the test takes first so
    // that the start fails.
    install(false);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets the bind succeed over a recently closed socket on the same port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(WebSocketService::kHardcodedPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Held only if both bind and listen succeed on loopback; otherwise another process has the
    // port and the failure cannot be forced.
    bool held = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    if (!held) {
        ::close(fd);
        GTEST_SKIP() << "another process on this machine holds port 31337";
    }
    // The query is made while the server is stopped, so it waits on the notification.
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    // This start fails on the held port, and the waiting query answers 503.
    service()->runService();
    ::close(fd);
    // The port is released before the checks, so it is free again whatever they find.
    ASSERT_FALSE(service()->serviceRunning());
    ASSERT_TRUE(waitFor(*recorder));
    EXPECT_EQ(recorder->status(), 503);
    // The failure body is not a port of zero.
    EXPECT_NE(recorder->data, "0");
    auto response = recorder->httpResponse();
    ASSERT_TRUE(response);
    // The cross-origin header is sent with the failure answer as well.
    EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");

    // While the failed server is held, a new query waits for the next start.
    auto later = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
    // After the failed start the service is still stopped, so the new query observes and waits.
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    EXPECT_TRUE(later->events.empty());
    // Randomized again so the next start stays off the fixed port and succeeds.
    install(true);
    service()->runService();
    ASSERT_TRUE(waitFor(*later));
    expectPortAnswer(*later, service()->listeningPortString());
}

}  // namespace
}  // namespace kestrane::test

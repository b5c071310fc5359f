#include "runtime/core/WebSocketURLProtocolTest.h"

namespace kestrane::test {
namespace {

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
    auto recorder = load(URLRequest(*URL::URLWithString(kPortQueryURL)));
    expectPortAnswer(*recorder, service()->listeningPortString());
    EXPECT_EQ(portObservers(), 0u);
    // Never kept: the port changes with every start.
    EXPECT_FALSE(URLCache::sharedURLCache()->cachedResponseForRequest(URLRequest(*URL::URLWithString(kPortQueryURL))));
}

TEST_F(WebSocketURLProtocolTest, AQueryWhileStoppedIsAnsweredWhenTheServerStartsAgain) {
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)), &connection);
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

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
        service()->stopService();
        auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)));
        service()->runService();
        ASSERT_TRUE(waitFor(*recorder));
        ASSERT_EQ(recorder->status(), 200);
        ASSERT_EQ(recorder->data, service()->listeningPortString());
    }
    EXPECT_EQ(portObservers(), 0u);
}

TEST_F(WebSocketURLProtocolTest, TheObserverIsInPlaceBeforeTheServerIsLookedAt) {
    // Stopped at the look: the answer must come from the notification, which
    // the protocol observes from before the look.
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    protocol->startLoading();
    EXPECT_EQ(portObservers(), 1u);
    EXPECT_TRUE(client->events.empty());
    service()->runService();
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(client->data, service()->listeningPortString());
    EXPECT_EQ(client->storagePolicy, URLCacheStoragePolicy::NotAllowed);
    EXPECT_EQ(portObservers(), 0u);
}

TEST_F(WebSocketURLProtocolTest, AQueryIsAnsweredAtMostOnce) {
    service()->runService();
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    protocol->startLoading();
    service()->runService();
    protocol->respondWithWebsocketPort("4242");
    NotificationCenter::defaultCenter().postValue(WebSocketPortNotification, std::string("4343"));
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_NE(client->data, "4242");
}

TEST_F(WebSocketURLProtocolTest, ACancelledQueryIsNeverAnsweredAndLeavesNoObserver) {
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(URLRequest(*URL::URLWithString(kPortQueryURL)), &connection);
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 1u);
    connection->cancel();
    settleLoadingThread();
    ASSERT_EQ(portObservers(), 0u);
    service()->runService();
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

    // The same, driven by hand: stopped, then a start.
    auto client = std::make_shared<RecordingClient>();
    auto protocol = makeProtocol(client);
    service()->stopService();
    protocol->startLoading();
    protocol->stopLoading();
    EXPECT_EQ(portObservers(), 0u);
    service()->runService();
    protocol->respondWithWebsocketPort("4242");
    EXPECT_TRUE(client->events.empty());
}

}  // namespace
}  // namespace kestrane::test

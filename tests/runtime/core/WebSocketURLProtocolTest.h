/*
 * Declares the fixture for the WebSocketURLProtocol tests: a RecordingClient that logs every
 * callback a hand-driven protocol makes, and a RuntimeTest that installs a bundle and registers
 * the protocol before each test and unregisters it afterwards. Its helpers count port-notification
 * observers, wait until the loading thread has run what was posted to it, build a protocol bound
 * to the port-query URL, and check a successful port answer field by field.
 */
#pragma once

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
#include "runtime/api/WebSocketURLProtocol.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/URLLoadRecorder.h"

namespace kestrane::test {

// The names the fixture's helpers use, and the tests with them.
using namespace platform::foundation;
using namespace platform::net;

// Declared inline, so every file including the header shares one definition of the query URL.
inline constexpr const char* kPortQueryURL = "http://websocket-port.localhost/";

// What a protocol told its client, for protocols driven by hand.
class RecordingClient : public URLProtocolClient {
public:
    void URLProtocolDidReceiveResponse(URLProtocol&, std::shared_ptr<const URLResponse> r,
                                       URLCacheStoragePolicy policy) override {
        events.push_back("response");
        // Null when the response is not an HTTP response.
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
    // Allowed until a response arrives and sets it.
    URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::Allowed;
    std::string data;
};

class WebSocketURLProtocolTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        install(true);
        WebSocketURLProtocol::registerToReceiveRequests();
    }
    void TearDown() override {
        // Undoes SetUp's registration before the runtime itself is torn down.
        URLProtocol::unregisterClass(WebSocketURLProtocol::className);
        RuntimeTest::TearDown();
    }

    // Without the key the service takes the fixed port: only the tests about it do that.
    void install(bool randomized) {
        Dictionary info = BundleFixture::defaultInfo();
        if (!randomized) info.erase("NVWebsocketPortRandomized");
        bundle.info(info);
        bundle.install();
    }

    std::shared_ptr<WebSocketService> service() { return WebSocketService::instance(); }
    // A query still waiting for a server start holds one observer of the port notification.
    size_t portObservers() { return NotificationCenter::defaultCenter().observerCount(WebSocketPortNotification); }

    // Returns once the loading thread has done what was handed to it so far
    // (starting a load, stopping a cancelled one).
    void settleLoadingThread() {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        // The loading thread runs its tasks in order, so once the bounced-back task sets the flag,
        // everything posted before it has run; the shared pointer keeps the flag alive if the wait
        // fails.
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
        // With max-age=0 the answer is stale as soon as it arrives.
        EXPECT_EQ(response->valueForHTTPHeaderField("Cache-Control"), "public, max-age=0");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Methods"),
                  "GET, HEAD, OPTIONS, POST, PUT, DELETE");
        EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Headers"), "Content-Type, X-Requested-With");
    }

    BundleFixture bundle;
};

}  // namespace kestrane::test

/*
 * Tests a URL protocol that takes remote http and https loads, performs them itself, and adds the
 * current application's configured extra_response_headers to the responses it passes on. The
 * fixture registers the protocol before each test and unregisters it after, so the registration
 * lasts for one test only. Each test may set an application through runApplicationWithHeaders,
 * routes paths on the TestHTTPServer, and then loads through startLoad or load, whose recorder
 * keeps the delegate events in order. The cases cover which requests are taken, how headers merge,
 * what passes through, the case with no application, failures, chunked bodies and cancellation.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Dictionary.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLProtocol.h"
#include "runtime/core/NVResponseHeaderURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"
#include "support/URLLoadRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::net;

class NVResponseHeaderURLProtocolTest : public RuntimeTest {
protected:
    // The base runtime is set up first; the bundle and the protocol's registration come after it.
    void SetUp() override {
        RuntimeTest::SetUp();
        bundle.install();
        NVResponseHeaderURLProtocol::registerToReceiveRequests();
    }
    // Unregistering comes before the base teardown, in the reverse order of SetUp.
    void TearDown() override {
        URLProtocol::unregisterClass(NVResponseHeaderURLProtocol::className);
        RuntimeTest::TearDown();
    }

    // The headers text is spliced into the JSON unparsed, so it must be a JSON object itself;
    // {"X-Count": 3} becomes configuration.extra_response_headers = {"X-Count": 3}.
    void runApplicationWithHeaders(const std::string& headersJSON) {
        auto application = parseJSONObject(R"({"path": "apps/mine", "configuration": {"extra_response_headers": )" + headersJSON + "}}");
        ASSERT_TRUE(application);
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
    }

    // The result of URLWithString is dereferenced unchecked, so only strings that parse as URLs
    // may be passed in.
    static URLRequest request(const std::string& url) { return URLRequest(*URL::URLWithString(url)); }

    BundleFixture bundle;
    TestHTTPServer server;
};

TEST_F(NVResponseHeaderURLProtocolTest, TakesRemoteHTTPAndHTTPSOnly) {
    URLRequest marked = request("https://example.com/");
    marked.setValue(std::string_view("anything"), "X-Dolanified");
    URLRequest markedEmpty = request("http://example.com/");
    markedEmpty.setValue(std::string_view(""), "x-dolanified");
    struct Case {
        URLRequest request;
        bool taken;
    } cases[] = {
        {request("http://example.com/a.css"), true},
        {request("https://example.com/"), true},
        {request("http://127.0.0.1:8080/"), true},
        {request("http://localhost/index.html"), false},
        {request("https://localhost:8443/index.html"), false},
        {request("ftp://example.com/file"), false},
        {request("file:///etc/hosts"), false},
        {request("ws://example.com/"), false},
        {marked, false},
        {markedEmpty, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.url().absoluteString());
        EXPECT_EQ(NVResponseHeaderURLProtocol::canInitWithRequest(c.request), c.taken);
    }
    // Even two identical requests do not count as cache-equivalent.
    EXPECT_FALSE(NVResponseHeaderURLProtocol::requestIsCacheEquivalent(request("http://example.com/"),
                                                                       request("http://example.com/")));
}

// Configured values win over the server's: X-Served-By changes from "theirs" to "ours". Headers
// that are not configured, such as X-Other and Content-Type, stay as they were, and the number 3
// arrives as the string "3".
TEST_F(NVResponseHeaderURLProtocolTest, TheServersAnswerGetsTheApplicationsExtraHeaders) {
    runApplicationWithHeaders(R"({"Access-Control-Allow-Origin": "*", "X-Served-By": "ours", "X-Count": 3})");
    server.route("/style.css", TestHTTPServer::Response::text("body { color: red }", "text/css")
                                   .header("X-Served-By", "theirs")
                                   .header("X-Other", "kept"));
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(request(server.url("/style.css?v=2")), &connection);
    ASSERT_TRUE(waitFor(*recorder));
    // The connection names this protocol's class, which shows that the protocol handled the load.
    EXPECT_EQ(connection->protocolClassName(), NVResponseHeaderURLProtocol::className);
    // "response" comes first and "finish" last, so the headers arrive before any data and the load
    // ends only once.
    ASSERT_EQ(recorder->events.front(), "response");
    EXPECT_EQ(recorder->events.back(), "finish");
    auto response = recorder->httpResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->httpVersion(), "HTTP/1.1");
    EXPECT_EQ(response->url().absoluteString(), server.url("/style.css?v=2"));
    EXPECT_EQ(recorder->data, "body { color: red }");
    EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(response->valueForHTTPHeaderField("X-Served-By"), "ours");
    EXPECT_EQ(response->valueForHTTPHeaderField("X-Count"), "3");
    EXPECT_EQ(response->valueForHTTPHeaderField("X-Other"), "kept");
    EXPECT_EQ(response->valueForHTTPHeaderField("Content-Type"), "text/css");

    // Performed once, marked, so that the protocol did not take its own request.
    ASSERT_EQ(server.requestCount(), 1u);
    // The markedEmpty case above shows that an empty value under this name already keeps a request
    // from being taken.
    EXPECT_EQ(server.lastRequest()->header("X-Dolanified"), "");
    EXPECT_EQ(server.lastRequest()->target, "/style.css?v=2");
}

// Statuses other than 200 and POST bodies pass through, and the extra header is added to the 201
// and the 404 alike.
TEST_F(NVResponseHeaderURLProtocolTest, TheServersStatusAndMethodAndBodyPassThrough) {
    runApplicationWithHeaders(R"({"X-Extra": "yes"})");
    server.route("POST", "/submit", [](const TestHTTPServer::Request& r) {
        return TestHTTPServer::Response::withStatus(201, "got " + r.body);
    });
    server.route("/missing", TestHTTPServer::Response::withStatus(404, "nothing here"));
    URLRequest post = request(server.url("/submit"));
    post.setHTTPMethod("POST");
    post.setHTTPBody(std::string("a=1"));
    auto posted = load(post);
    EXPECT_EQ(posted->status(), 201);
    EXPECT_EQ(posted->data, "got a=1");
    EXPECT_EQ(posted->httpResponse()->valueForHTTPHeaderField("X-Extra"), "yes");

    auto missing = load(request(server.url("/missing")));
    EXPECT_EQ(missing->status(), 404);
    EXPECT_EQ(missing->data, "nothing here");
    EXPECT_EQ(missing->httpResponse()->valueForHTTPHeaderField("X-Extra"), "yes");
}

// No application is set here, so the response carries only the server's own headers.
TEST_F(NVResponseHeaderURLProtocolTest, WithoutARunningApplicationNothingIsAdded) {
    server.route("/plain", TestHTTPServer::Response::text("plain").header("X-Served-By", "theirs"));
    auto recorder = load(request(server.url("/plain")));
    EXPECT_EQ(recorder->status(), 200);
    EXPECT_EQ(recorder->data, "plain");
    EXPECT_EQ(recorder->httpResponse()->valueForHTTPHeaderField("X-Served-By"), "theirs");
    EXPECT_FALSE(recorder->httpResponse()->valueForHTTPHeaderField("Access-Control-Allow-Origin"));
}

// Once the server is stopped, the connection cannot be made. The recorder then gets a single
// "fail" event with no response first, and the error code is passed on unchanged.
TEST_F(NVResponseHeaderURLProtocolTest, AFailureIsPassedOnUnchanged) {
    runApplicationWithHeaders(R"({"X-Extra": "yes"})");
    std::string url = server.url("/gone");
    server.stop();
    auto recorder = load(request(url));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::CannotConnectToHost);
}

// Chunks that are sent slowly are joined in order into one body.
TEST_F(NVResponseHeaderURLProtocolTest, AChunkedBodyArrivesWhole) {
    runApplicationWithHeaders(R"({"X-Extra": "yes"})");
    server.route("/slow", TestHTTPServer::Response::slowChunks({"one ", "two ", "three"}));
    auto recorder = load(request(server.url("/slow")));
    EXPECT_EQ(recorder->status(), 200);
    EXPECT_EQ(recorder->data, "one two three");
}

// waitForRequests(1) shows that the protocol's own request reached the server. Cancelling the
// outer connection afterwards delivers no event at all to the recorder.
TEST_F(NVResponseHeaderURLProtocolTest, ACancelledLoadStopsTheRequestMadeAgain) {
    server.route("/stall", TestHTTPServer::Response::stall());
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(request(server.url("/stall")), &connection);
    ASSERT_TRUE(server.waitForRequests(1));
    connection->cancel();
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
}  // namespace kestrane::test

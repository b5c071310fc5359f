#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/URLProtocol.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/api/WebSocketURLProtocol.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/PageTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

// The sample's page library in a page of the running application; the page
// pings the native side while it loads, when only the WebSocket can carry it.
constexpr const char* kPage = R"(<title>Round trip</title>
<script src="lib/kestrane-api.js"></script>
<script>
  var answers = [];
  var usable = 0;
  kestrane.on('jsCoreBridgeUsable', function () { usable += 1; });
  var socketCloses = 0;
  kestrane.on('webSocketClosed', function () { socketCloses += 1; });
  var bridgeWhenSent = typeof __JSCoreBridgeImpl;
  kestrane.ping(function (result) { answers.push('socket ' + result.message); });
</script>)";

class EndToEndTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Any free port: the page learns it from the port query.
        serveOnAnyPort();
        installPageLibrary();
        std::ofstream(appFolder() / "roundtrip.html") << kPage;
    }
    void TearDown() override {
        platform::net::URLProtocol::unregisterClass(WebSocketURLProtocol::className);
        platform::net::URLProtocol::unregisterClass(NVURLProtocol::className);
        PageTest::TearDown();
    }
    bool waitFor(const std::shared_ptr<WebViewController>& page, const std::string& condition) {
        return loop().runUntil([&] { return eval(page, condition) == "true"; });
    }
};

TEST_F(EndToEndTest, APageLearnsThePortOpensAWebSocketAndGetsPongThenTheSameOverTheBridge) {
    ASSERT_TRUE(WebSocketService::instance()->serviceRunning());
    ASSERT_NE(WebSocketService::instance()->listeningPortString(), "31337");
    auto page = openPage("roundtrip.html");

    ASSERT_TRUE(waitFor(page, "answers.length === 1"));
    // Sent before the bridge was there; answered over the socket the page bound to itself.
    EXPECT_EQ(eval(page, "answers[0]"), "socket pong");
    EXPECT_EQ(eval(page, "bridgeWhenSent"), "undefined");
    EXPECT_EQ(NVNativeAPI::instance()->bindingCount(), 2u);
    EXPECT_EQ(eval(page, "usable"), "1");

    // With the server gone, only the bridge can answer.
    WebSocketService::instance()->stopService();
    eval(page, "kestrane.ping(function (result) { answers.push('bridge ' + result.message); });");
    runUntilIdle();
    EXPECT_EQ(eval(page, "answers.join()"), "socket pong,bridge pong");
    EXPECT_FALSE(log->contains("JavaScript exception"));
}

TEST_F(EndToEndTest, ThePageReconnectsWhenTheServerComesBackOnANewPort) {
    auto page = openPage("roundtrip.html");
    ASSERT_TRUE(waitFor(page, "answers.length === 1"));

    // Background and foreground: the socket closes, the server may get another port.
    WebSocketService::instance()->stopService();
    ASSERT_TRUE(loop().runUntil([&] { return NVNativeAPI::instance()->bindingCount() == 0; }));
    // A message sent before the page has heard of the close would go down the dead socket.
    ASSERT_TRUE(waitFor(page, "socketCloses === 1"));
    WebSocketService::instance()->runService();
    // The page's bridge is gone too, so the library has only the socket.
    eval(page, "delete window.__JSCoreBridgeImpl;"
               "kestrane.ping(function (result) { answers.push('again ' + result.message); });");
    ASSERT_TRUE(waitFor(page, "answers.length === 2"));
    EXPECT_EQ(eval(page, "answers[1]"), "again pong");
    EXPECT_EQ(NVNativeAPI::instance()->bindingCount(), 2u);
}

TEST_F(EndToEndTest, ThePageLibraryEndsEachCallOnceAndKeepsItsRecurringCallbacks) {
    auto page = openPage("roundtrip.html");
    ASSERT_TRUE(waitFor(page, "answers.length === 1"));
    // Many calls outstanding at once, each answered by name.
    eval(page, "var pongs = 0; for (var i = 0; i < 2000; i++) kestrane.ping(function () { pongs++; });");
    ASSERT_TRUE(waitFor(page, "pongs === 2000"));
    // A success ends its call: a later failure of it reaches nothing; its recurring callback stays.
    eval(page, "var seen = [];"
               "kestrane.call('noSuchMethod', {}, {success: function () { seen.push('success'); },"
               " failure: function () { seen.push('failure'); }, recurring: function (p) { seen.push('every ' + p.n); }});"
               "var names = ['kestrane2002_success', 'kestrane2002_failure', 'kestrane2002_recurring'];"
               "var handle = kestrane.nativeBridge.message_handler;"
               "handle({callback: names[2], parameters: {n: 1}}); handle({callback: names[0], parameters: {}});"
               "handle({callback: names[1], parameters: {}}); handle({callback: names[0], parameters: {}});"
               "handle(JSON.stringify({callback: names[2], parameters: {n: 2}}));");
    EXPECT_EQ(eval(page, "seen.join()"), "every 1,success,every 2");
}

TEST_F(EndToEndTest, APageIncludingTheBridgeScriptGetsTheFrameworksPageScript) {
    NVURLProtocol::registerToReceiveRequests();
    std::ofstream(appFolder() / "framework.html")
        << "<title>Framework</title><script src=\"/bridge.js\"></script>"
           "<script>var kind = typeof bridge.exec;</script>";
    auto webView = platform::web::UIWebView::create({0, 0, 320, 480});
    webView->loadRequest(platform::net::URLRequest(*URL::URLWithString("http://localhost/framework.html")));
    ASSERT_TRUE(loop().runUntil([&] { return !webView->isLoading(); }));
    runUntilIdle();

    EXPECT_EQ(webView->documentTitle(), "Framework");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("kind"), "function");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("bridge.version"), "1.0.0");
}

}  // namespace
}  // namespace kestrane::test

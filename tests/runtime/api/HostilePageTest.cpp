#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/ProcessResources.h"
#include "platform/net/URLProtocol.h"
#include "platform/web/PageWatchdog.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/api/WebSocketURLProtocol.h"
#include "runtime/core/FileService.h"
#include "runtime/core/NVURLProtocol.h"
#include "platform/uikit/UIAlertView.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "support/RunawayScripts.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::web::PageWatchdog;
using State = WebSocketTestClient::State;

constexpr uint64_t kMiB = 1024 * 1024;

// A page of the running application that misbehaves, a quiet page beside it
// that counts heartbeats, and a client outside the process that pings the
// native API over the WebSocket server.
class HostilePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        serveOnAnyPort();
        std::ofstream(appFolder() / "quiet.html")
            << "<title>Quiet</title><script>var beats = 0; setInterval(function () { beats++; }, 10);</script>";
        watchdog = PageWatchdog::instance();
    }
    void TearDown() override {
        pool.stop();
        platform::net::URLProtocol::unregisterClass(WebSocketURLProtocol::className);
        PageTest::TearDown();
    }

    uint16_t port() const {
        return static_cast<uint16_t>(WebSocketService::instance()->httpServer()->listeningPort());
    }
    std::shared_ptr<WebSocketTestClient> connect() {
        auto client = pool.open(port(), "http://localhost");
        EXPECT_TRUE(loop().runUntil([&] { return client->isSettled(); }));
        return client;
    }
    // Sends `count` pings; the answers come whenever the main run loop gets to them.
    static void ping(WebSocketTestClient& client, int count) {
        for (int i = 0; i < count; ++i)
            client.sendText(R"({"method": "ping", "callbacks": {"success": "pong)" + std::to_string(i) + R"("}})");
    }
    bool answered(WebSocketTestClient& client, size_t count) {
        return loop().runUntil([&] { return client.messageCount() >= count; });
    }
    void write(const std::string& name, const std::string& html) { std::ofstream(appFolder() / name) << html; }
    int beats(const std::shared_ptr<WebViewController>& quiet) { return std::stoi(eval(quiet, "beats")); }

    std::shared_ptr<PageWatchdog> watchdog;
    WebSocketClientPool pool;
};

TEST_F(HostilePageTest, AScriptThatNeverReturnsHoldsPingsOnlyUntilItIsEnded) {
    watchdog->setLimits({.scriptSeconds = 0.5, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    auto quiet = openPage("quiet.html");
    auto client = connect();
    ping(*client, 10);
    write("spin.html", "<title>Spin</title><script>var before = 1; while (true) {}</script>"
                       "<script>var after = 2;</script>");
    auto spinner = openPage("spin.html");

    ASSERT_TRUE(answered(*client, 10));
    EXPECT_EQ(client->messageCount(), 10u);
    EXPECT_EQ(log->count("A script of " + pageURL("spin.html").absoluteString() + " ran for more than 0.5 s"), 1u);
    // The page stays and goes on; so does the quiet one.
    EXPECT_EQ(eval(spinner, "before + after"), "3");
    int before = beats(quiet);
    advance(Seconds(0.1));
    EXPECT_EQ(beats(quiet), before + 10);

    // Its timers spin as well: each run is ended, and the pings sent meanwhile are answered.
    eval(spinner, "setInterval(function () { for (;;) {} }, 100);");
    ping(*client, 5);
    advance(Seconds(0.2));
    ASSERT_TRUE(answered(*client, 15));
    EXPECT_EQ(watchdog->endedScriptCount(), 3u);
}

// Every way a page's script holds the main thread in one run (chains of
// microtasks, an observer or a dispatch that feeds itself, a loop): the pings
// sent meanwhile are answered once it is ended, its line names it, and the quiet
// page goes on.
TEST_F(HostilePageTest, EveryKindOfRunawayScriptHoldsPingsOnlyUntilItIsEnded) {
    watchdog->setLimits({.scriptSeconds = 0.5, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    auto quiet = openPage("quiet.html");
    auto client = connect();
    size_t sent = 0;
    for (const auto& runaway : kRunawayScripts) {
        SCOPED_TRACE(runaway.name);
        std::string name = std::string(runaway.name) + ".html";
        write(name, "<title>Runaway</title><body><script>" + std::string(runaway.script) + "</script>");
        ping(*client, 5);
        sent += 5;
        auto page = openPage(name);
        ASSERT_TRUE(answered(*client, sent));
        EXPECT_EQ(client->messageCount(), sent);
        EXPECT_EQ(log->count("A script of " + pageURL(name).absoluteString() + " ran for more than 0.5 s and was ended"),
                  1u);
        EXPECT_EQ(eval(page, "document.title"), "Runaway");
        int before = beats(quiet);
        advance(Seconds(0.1));
        EXPECT_EQ(beats(quiet), before + 10);
    }
    EXPECT_EQ(watchdog->endedScriptCount(), std::size(kRunawayScripts));
}

// A page that holds the main thread in slices, one after another, each under the
// limit: ended once past its budget, and the pings and the quiet page go on.
TEST_F(HostilePageTest, APageThatHoldsTheMainThreadInSlicesIsEndedPastItsBudget) {
    watchdog->setLimits({.scriptSeconds = 0.5, .memoryBytes = 1ULL << 40, .checkInterval = 0.02,
                         .budgetSeconds = 1, .budgetWindow = 30});
    auto quiet = openPage("quiet.html");
    auto client = connect();
    size_t sent = 0;
    int index = 0;
    for (const auto& sliced : kSlicedScripts) {
        SCOPED_TRACE(sliced.name);
        std::string name = "sliced" + std::to_string(++index) + ".html";
        write(name, "<title>Sliced</title><script>var slice = 0.4;" + std::string(sliced.script) + "</script>");
        auto page = openPage(name);
        for (int turn = 0; turn < 20 && page->webView()->documentTitle() != "Page ended"; ++turn) {
            ping(*client, 1);
            ++sent;
            advance(Seconds(0.004));
        }
        EXPECT_EQ(page->webView()->documentTitle(), "Page ended");
        EXPECT_EQ(log->count("The page " + pageURL(name).absoluteString() + " was ended: its scripts ran for"), 1u);
        ASSERT_TRUE(answered(*client, sent));
        int before = beats(quiet);
        advance(Seconds(0.1));
        EXPECT_EQ(beats(quiet), before + 10);
    }
    EXPECT_EQ(watchdog->endedPageCount(), 2u);
}

// A page that listens to the application's events runs its listener when another
// page's alert shows, inside that page's script: the watchdog names the listener,
// not the page that called alert.
TEST_F(HostilePageTest, TheWatchdogNamesTheListenerRunningInsideAnotherPagesAlert) {
    watchdog->setLimits({.scriptSeconds = 0.5, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
    platform::uikit::UIAlertView::setModalUser(platform::uikit::UIAlertView::tapPreferredButton);
    // Once its bridge is there, it listens; what it hears never returns.
    write("listener.html", "<title>Listener</title><script>window.kestrane = {"
                           " nativeBridge: {message_handler: function () { for (;;) {} }},"
                           " fireKestraneEvent: function (name) { if (name !== 'jsCoreBridgeUsable') return;"
                           " __JSCoreBridgeImpl.send({method: 'addEventListener', parameters: {event: 'screenAlertDidShow'},"
                           " callbacks: {recurring: 'shown'}}); }};</script>");
    write("caller.html", "<title>Caller</title>");
    auto listener = openPage("listener.html");
    auto caller = openPage("caller.html");
    runUntilIdle();
    eval(caller, "alert('hello')");
    EXPECT_EQ(log->count("A script of " + pageURL("listener.html").absoluteString() + " ran for more than 0.5 s"), 1u);
    EXPECT_FALSE(log->contains("A script of " + pageURL("caller.html").absoluteString()));
}

TEST_F(HostilePageTest, APageThatGrowsWithoutEndIsEndedTheRestGoesOnAndItsMemoryComesBack) {
    auto quiet = openPage("quiet.html");
    uint64_t limit = ProcessResources::privateResidentBytes() + 256 * kMiB;
    watchdog->setLimits({.scriptSeconds = 120, .memoryBytes = limit, .checkInterval = 0.02});
    // It grows from a timer, after its load: the page's bridge holds its context then.
    write("grow.html", "<title>Grow</title><script src='lib/kestrane-api.js'></script><script>"
                       "setTimeout(function () { var kept = [];"
                       " for (var i = 0; ; i++) kept.push(new Array(1 << 16).fill(i)); }, 10);</script>");
    installPageLibrary();
    auto grower = openPage("grow.html");
    ASSERT_TRUE(grower->jsCoreBridge() && grower->jsCoreBridge()->jsContext());
    auto client = connect();
    ping(*client, 10);

    advance(Seconds(0.01));
    ASSERT_TRUE(answered(*client, 10));
    runUntilIdle();
    EXPECT_EQ(watchdog->endedPageCount(), 1u);
    EXPECT_EQ(grower->webView()->documentTitle(), "Page ended");
    EXPECT_EQ(log->count("The page " + pageURL("grow.html").absoluteString() + " was ended"), 1u);
    EXPECT_FALSE(grower->jsCoreBridge()->jsContext());
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // Its memory went back (a sanitizer's shadow of it stays mapped).
    EXPECT_LT(ProcessResources::privateResidentBytes(), limit);
#endif
    int before = beats(quiet);
    advance(Seconds(0.05));
    EXPECT_EQ(beats(quiet), before + 5);
}

TEST_F(HostilePageTest, AFloodOfTimersLeavesTheAPIAndTheOtherPagesAnswering) {
    auto quiet = openPage("quiet.html");
    write("flood.html", "<title>Flood</title><script>"
                        "function f() { setTimeout(f, 0); setTimeout(f, 0); } f();</script>");
    auto flood = openPage("flood.html");
    auto client = connect();
    for (int step = 1; step <= 10; ++step) {
        ping(*client, 1);
        advance(Seconds(0.01));
        ASSERT_TRUE(answered(*client, static_cast<size_t>(step)));
    }
    EXPECT_EQ(client->messageCount(), 10u);
    EXPECT_EQ(beats(quiet), 10);
    EXPECT_EQ(log->count(pageURL("flood.html").absoluteString() + " has 10000 timers waiting"), 1u);
    EXPECT_EQ(eval(flood, "document.title"), "Flood");
}

TEST_F(HostilePageTest, ConnectionsPastTheServersLimitAreRefusedAndFilesAndPagesStillWork) {
    serveOnAnyPort(Dictionary{{WebSocketService::kConnectionLimitKey, 6}});
    auto server = WebSocketService::instance()->httpServer();
    ASSERT_EQ(server->connectionLimit(), 6u);

    std::vector<std::shared_ptr<WebSocketTestClient>> idle;
    for (int i = 0; i < 10; ++i) idle.push_back(pool.open(port(), "http://localhost"));
    ASSERT_TRUE(loop().runUntil([&] { return allSettled(idle); }));
    EXPECT_EQ(server->connectionCount(), 6u);
    EXPECT_EQ(server->refusedConnectionCount(), 4u);
    EXPECT_TRUE(log->contains("6 are open, the most it takes"));

    // The documents folder and new pages do not depend on the sockets.
    bool wrote = false;
    FileService::instance()->writeString("kept", "notes/kept.txt", [&](const Dictionary&) { wrote = true; }, {});
    EXPECT_TRUE(wrote);
    auto page = openPage("quiet.html");
    EXPECT_EQ(page->webView()->documentTitle(), "Quiet");
    // An open connection is answered.
    std::shared_ptr<WebSocketTestClient> open;
    for (auto& client : idle)
        if (client->isOpen()) open = client;
    ASSERT_TRUE(open);
    ping(*open, 1);
    EXPECT_TRUE(answered(*open, 1));
}

TEST_F(HostilePageTest, OnePageContextTakesABoundedNumberOfConnections) {
    auto page = openPage("quiet.html");
    std::string bind = R"({"method": "mapWebSocketConnectionToContext", "parameters": {"udid": ")" +
                       page->uniqueIdentifier() + R"("}})";
    std::vector<std::shared_ptr<WebSocketTestClient>> clients;
    for (size_t i = 0; i < NVNativeAPI::kMaxConnectionsPerContext + 2; ++i) {
        auto client = connect();
        client->sendText(bind);
        // Messages are taken in order: once the ping is answered, the binding was made.
        ping(*client, 1);
        ASSERT_TRUE(loop().runUntil([&] { return client->messageCount() == 1 || client->isClosed(); }));
        clients.push_back(client);
    }
    size_t closed = 0;
    for (auto& client : clients) closed += client->isClosed() ? 1 : 0;
    EXPECT_EQ(closed, 2u);
    EXPECT_EQ(clients.back()->closeCode(), std::optional<int>(1008));
    EXPECT_EQ(log->count("connections are bound to the page context"), 2u);
    // The bound ones stay: an answer to any of them goes to the one the page context took last.
    auto& last = *clients[NVNativeAPI::kMaxConnectionsPerContext - 1];
    ping(*clients.front(), 1);
    EXPECT_TRUE(answered(last, 2));
    EXPECT_EQ(clients.front()->messageCount(), 1u);
}

}  // namespace
}  // namespace kestrane::test

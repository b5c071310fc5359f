#include <gmock/gmock.h>

#include <string>

#include "platform/foundation/ProcessResources.h"
#include "platform/js/JSContext.h"
#include "platform/web/PageTimers.h"
#include "platform/web/PageWatchdog.h"
#include "platform/web/UIWebView.h"
#include "PageFixture.h"
#include "support/RunawayScripts.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::web;

constexpr uint64_t kMiB = 1024 * 1024;

// What a view showing a hostile page is told; it keeps no context of the page.
struct EndRecorder : UIWebViewDelegate {
    void webViewDidFinishLoad(UIWebView&) override { ++finishes; }
    void webViewDidFailLoadWithError(UIWebView&, const platform::net::URLError& error) override {
        ++failures;
        failure = error.localizedDescription();
    }
    void webViewDidEndDocument(UIWebView&) override { ++ends; }
    int finishes = 0;
    int failures = 0;
    int ends = 0;
    std::string failure;
};

// Web views whose pages misbehave, beside a quiet one that counts its heartbeats.
class PageLimitsTest : public WebViewFixture {
protected:
    void SetUp() override {
        WebViewFixture::SetUp();
        watchdog = PageWatchdog::instance();
    }

    // A second view whose page counts a heartbeat every 10 ms.
    void startHeartbeat() {
        quiet = UIWebView::create({0, 0, 320, 480});
        quiet->loadHTMLString("<title>Quiet</title><script>var beats = 0;"
                              " setInterval(function () { beats++; }, 10);</script>",
                              URL::URLWithString("http://localhost/quiet.html"));
        ASSERT_TRUE(loop().runUntil([&] { return !quiet->isLoading(); }));
    }
    int beats() { return std::stoi(quiet->stringByEvaluatingJavaScriptFromString("beats")); }

    // Shows `html` at `url` in a view of its own and waits until its load has ended.
    std::shared_ptr<UIWebView> openHostile(const std::string& html, const std::string& url) {
        auto view = UIWebView::create({0, 0, 320, 480});
        view->setDelegate(ends);
        view->loadHTMLString(html, URL::URLWithString(url));
        EXPECT_TRUE(loop().runUntil([&] { return !view->isLoading(); })) << "the hostile page's load never ended";
        runUntilIdle();
        return view;
    }

    std::shared_ptr<PageWatchdog> watchdog;
    std::shared_ptr<UIWebView> quiet;
    std::shared_ptr<EndRecorder> ends = std::make_shared<EndRecorder>();
};

// --- timers ------------------------------------------------------------------------------

TEST_F(PageLimitsTest, TimersNestedPastDepthFiveWaitFourMilliseconds) {
    loadHTML("<script>var runs = 0; function step() { runs++; if (runs < 20) setTimeout(step, 0); }"
             " setTimeout(step, 0);</script>");
    // Five levels run at once, the sixth's callback too; what it sets waits.
    EXPECT_EQ(eval("runs"), "6");
    advance(Seconds(0.0039));
    EXPECT_EQ(eval("runs"), "6");
    advance(Seconds(0.0001));
    EXPECT_EQ(eval("runs"), "7");
    advance(Seconds(0.004));
    EXPECT_EQ(eval("runs"), "8");
    // A delay of its own above the clamp is kept.
    eval("setTimeout(function () { setTimeout(function () { runs = 100; }, 0); }, 50);");
    advance(Seconds(0.05));
    EXPECT_EQ(eval("runs"), "100");
}

TEST_F(PageLimitsTest, APageHasABoundedNumberOfWaitingTimers) {
    const size_t most = PageTimers::kMaxPending;
    loadHTML("<script>var ids = []; for (var i = 0; i < " + std::to_string(most + 5) +
             "; i++) ids.push(setTimeout(function () { fired++; }, 1000)); var fired = 0;"
             " var refused = ids.filter(function (id) { return id === 0; }).length;</script>",
             URL::URLWithString("http://localhost/many.html"));
    EXPECT_EQ(eval("refused"), "5");
    EXPECT_EQ(log->count("The page http://localhost/many.html has 10000 timers waiting"), 1u);

    advance(Seconds(1));
    EXPECT_EQ(eval("fired"), std::to_string(most));
    EXPECT_EQ(eval("setTimeout(function () {}, 0) > 0"), "true");
}

TEST_F(PageLimitsTest, AFloodOfTimersStaysBoundedAndAnotherPagesTimersKeepTheirTimes) {
    startHeartbeat();
    loadHTML("<script>var fired = 0; function f() { fired++; setTimeout(f, 0); setTimeout(f, 0); } f();</script>",
             URL::URLWithString("http://localhost/flood.html"));
    // Doubling every 4 ms, it meets its bound within 40 ms.
    advance(Seconds(0.04));
    EXPECT_EQ(beats(), 4);
    EXPECT_EQ(log->count("flood.html has 10000 timers waiting"), 1u);
    int fired = std::stoi(eval("fired"));
    advance(Seconds(0.01));
    EXPECT_EQ(beats(), 5);
    // Per 4 ms no more run than were waiting.
    EXPECT_LE(std::stoi(eval("fired")) - fired, static_cast<int>(3 * PageTimers::kMaxPending));
}

TEST_F(PageLimitsTest, APageBehindItsTimersDelaysAnotherPageByOneCallback) {
    loadHTML("<script>for (var i = 0; i < 1000; i++) setTimeout(function () { console.log('flood'); }, 50);</script>");
    startHeartbeat();
    quiet->stringByEvaluatingJavaScriptFromString("setTimeout(function () { console.log('quiet'); }, 50);");
    advance(Seconds(0.05));
    std::vector<std::string> order;
    for (const auto& line : log->lines())
        if (line.message == "console.log: flood" || line.message == "console.log: quiet") order.push_back(line.message);
    ASSERT_EQ(order.size(), 1001u);
    // Set later, due at the same time: after one of the flood's, not after all of them.
    EXPECT_EQ(order[1], "console.log: quiet");
}

// --- scripts that run too long -----------------------------------------------------------

TEST_F(PageLimitsTest, AScriptThatNeverReturnsIsEndedThePageStaysAndOtherPagesGoOn) {
    watchdog->setLimits({.scriptSeconds = 0.3, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    startHeartbeat();
    auto spinner = openHostile("<title>Spinner</title><script>var before = 1; while (true) {}</script>"
                               "<script>var after = 2;</script>",
                               "http://localhost/spin.html");
    EXPECT_EQ(ends->finishes, 1);
    EXPECT_EQ(log->count("A script of http://localhost/spin.html ran for more than 0.3 s and was ended"), 1u);
    EXPECT_EQ(watchdog->endedScriptCount(), 1u);
    // The page stays: its next script ran, and it still answers.
    EXPECT_EQ(spinner->stringByEvaluatingJavaScriptFromString("before + after"), "3");
    EXPECT_EQ(spinner->documentTitle(), "Spinner");

    // Its timer spins too: ended the same way, and the quiet page's timers go on.
    spinner->stringByEvaluatingJavaScriptFromString("setTimeout(function () { for (;;) {} }, 5);");
    int before = beats();
    advance(Seconds(0.1));
    EXPECT_EQ(beats(), before + 10);
    EXPECT_EQ(watchdog->endedScriptCount(), 2u);
    EXPECT_EQ(ends->ends, 0);
}

TEST_F(PageLimitsTest, StoppingTheProcessEndsARunningScriptAtItsNextCheck) {
    watchdog->setLimits({.scriptSeconds = 600, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    // The page asks for the stop itself, as SIGINT's thread would while it runs.
    loadHTML("<title>Before</title>");
    view->javaScriptContext()->exportFunction("askToStop", [](platform::js::JSContext& context, const auto&) {
        PageWatchdog::stopScripts();
        return platform::js::JSValue::undefined(context);
    });
    eval("askToStop(); while (true) {}");
    EXPECT_TRUE(PageWatchdog::scriptsStopped());
    EXPECT_EQ(log->count("Stopping: the script running in about:blank was ended"), 1u);
    EXPECT_EQ(watchdog->endedScriptCount(), 0u);
}

// Loops the watchdog once did not see (chains of microtasks, observers that feed
// themselves, dispatch that recurses): each is ended as a script that spins,
// named after its page, and the page and the others go on.
TEST_F(PageLimitsTest, EveryKindOfRunawayScriptIsEndedAtTheLimit) {
    watchdog->setLimits({.scriptSeconds = 0.3, .memoryBytes = 1ULL << 40, .checkInterval = 0.02});
    startHeartbeat();
    size_t ended = 0;
    for (const auto& runaway : kRunawayScripts) {
        SCOPED_TRACE(runaway.name);
        std::string url = std::string("http://localhost/") + runaway.name + ".html";
        auto page = openHostile(std::string("<title>Runaway</title><body><script>") + runaway.script + "</script>",
                                url);
        EXPECT_EQ(log->count("A script of " + url + " ran for more than 0.3 s and was ended"), 1u);
        EXPECT_EQ(watchdog->endedScriptCount(), ++ended);
        // Its loop is gone with the script; the page stays and answers.
        std::string rounds = page->stringByEvaluatingJavaScriptFromString("n");
        EXPECT_GT(std::stod(rounds), 1);
        int before = beats();
        advance(Seconds(0.1));
        EXPECT_EQ(beats(), before + 10);
        EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("n"), rounds);
        EXPECT_EQ(page->documentTitle(), "Runaway");
    }
    EXPECT_EQ(ends->finishes, static_cast<int>(ended));
    EXPECT_EQ(ends->ends, 0);
}

// A page that keeps the main thread in slices, each under the limit, is ended
// once its scripts have taken more than its budget of the window, as a page past
// the memory limit is.
TEST_F(PageLimitsTest, APageThatKeepsTheMainThreadInSlicesIsEndedPastItsBudget) {
    watchdog->setLimits({.scriptSeconds = 0.3, .memoryBytes = 1ULL << 40, .checkInterval = 0.02,
                         .budgetSeconds = 0.5, .budgetWindow = 30});
    startHeartbeat();
    int ended = 0;
    for (const auto& sliced : kSlicedScripts) {
        SCOPED_TRACE(sliced.name);
        std::string url = std::string("http://localhost/") + (sliced.name[0] == 'b' ? "busy" : "spinning") + ".html";
        auto page = openHostile(std::string("<title>Sliced</title><script>var slice = 0.15;") + sliced.script +
                                    "</script>",
                                url);
        // A few slices, then its end on the next turn.
        for (int turn = 0; turn < 10 && page->documentTitle() != "Page ended"; ++turn) advance(Seconds(0.004));
        EXPECT_EQ(page->documentTitle(), "Page ended");
        EXPECT_THAT(page->documentText(), ::testing::HasSubstr(url));
        EXPECT_EQ(ends->ends, ++ended);
        EXPECT_EQ(log->count("The page " + url + " was ended: its scripts ran for"), 1u);
        EXPECT_TRUE(log->contains("s in the last 30 s, more than its budget of 0.5 s"));
        // The other page goes on.
        int before = beats();
        advance(Seconds(0.1));
        EXPECT_EQ(beats(), before + 10);
    }
    // The spinning one was ended once at the limit before its budget ran out.
    EXPECT_EQ(watchdog->endedScriptCount(), 1u);
    EXPECT_EQ(watchdog->endedPageCount(), 2u);
}

// The budget is over a window: a page as busy, spread over more time, goes on.
TEST_F(PageLimitsTest, ABusyPageWithinItsBudgetIsNeverEnded) {
    watchdog->setLimits({.scriptSeconds = 0.3, .memoryBytes = 1ULL << 40, .checkInterval = 0.02,
                         .budgetSeconds = 0.5, .budgetWindow = 30});
    auto page = openHostile("<title>Busy</title><script>var n = 0; setInterval(function () { n++;"
                            " var end = Date.now() + 100; while (Date.now() < end) {} }, 10000);</script>",
                            "http://localhost/busy.html");
    // 0.1 s every 10 s: 0.3 s in any 30 s, and 1.2 s in all.
    advance(Seconds(120));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("n"), "12");
    EXPECT_EQ(page->documentTitle(), "Busy");
    EXPECT_EQ(watchdog->endedPageCount(), 0u);
    EXPECT_EQ(ends->ends, 0);
}

// A page's code run from inside another page's script (an event of the
// application delivered while the other shows a dialog) is its own: the line
// names it, and its time counts toward its budget, not the other's.
TEST_F(PageLimitsTest, TheWatchdogNamesThePageWhoseScriptRuns) {
    watchdog->setLimits({.scriptSeconds = 0.3, .memoryBytes = 1ULL << 40, .checkInterval = 0.02,
                         .budgetSeconds = 0.5, .budgetWindow = 30});
    auto listener = openHostile("<title>Listener</title><script>function heard() { for (;;) {} }</script>",
                                "http://localhost/listener.html");
    auto caller = openHostile("<title>Caller</title>", "http://localhost/caller.html");
    caller->javaScriptContext()->exportFunction("tellTheOther", [listener](platform::js::JSContext& context, const auto&) {
        listener->stringByEvaluatingJavaScriptFromString("heard()");
        return platform::js::JSValue::undefined(context);
    });
    caller->stringByEvaluatingJavaScriptFromString("var after = 0; tellTheOther(); after = 1;");
    EXPECT_EQ(log->count("A script of http://localhost/listener.html ran for more than 0.3 s and was ended"), 1u);
    EXPECT_FALSE(log->contains("caller.html ran for"));
    // Twice more past its budget: the listener is ended, the caller never.
    caller->stringByEvaluatingJavaScriptFromString("tellTheOther()");
    runUntilIdle();
    EXPECT_EQ(listener->documentTitle(), "Page ended");
    EXPECT_EQ(log->count("The page http://localhost/listener.html was ended"), 1u);
    EXPECT_EQ(caller->documentTitle(), "Caller");
    EXPECT_FALSE(log->contains("The page http://localhost/caller.html was ended"));
}

// A parse the watchdog ends fails its load, which the delegate hears, and the
// document shown before stays.
TEST_F(PageLimitsTest, AParseTheWatchdogEndsFailsItsLoad) {
    watchdog->setLimits({.scriptSeconds = 600, .memoryBytes = 1ULL << 40, .checkInterval = 0.005});
    auto page = openHostile("<title>Before</title>", "http://localhost/before.html");
    ASSERT_EQ(ends->finishes, 1);
    // As on SIGINT: the parse (the engine's code, for the document) is ended at its first check.
    std::string large = "<title>Large</title>";
    for (int i = 0; i < 15000; ++i) large += "<p>x</p>";
    PageWatchdog::stopScripts();
    page->loadHTMLString(large, URL::URLWithString("http://localhost/large.html"));
    ASSERT_TRUE(loop().runUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(ends->failures, 1);
    EXPECT_EQ(ends->finishes, 1);
    EXPECT_THAT(ends->failure, ::testing::HasSubstr("terminated"));
    EXPECT_EQ(log->count("Stopping: the script running in http://localhost/large.html was ended"), 1u);
    EXPECT_EQ(page->documentTitle(), "Before");
}

// --- pages that grow without end ----------------------------------------------------------

TEST_F(PageLimitsTest, APageThatGrowsPastTheMemoryLimitIsEndedAndTheRestGoesOn) {
    struct Case {
        const char* name;
        const char* grow;
    };
    const Case cases[] = {
        {"array", "var kept = []; for (var i = 0; ; i++) kept.push(new Array(1 << 16).fill(i));"},
        {"string", "var text = 'abcdefgh'; for (;;) { text = text + text; text.charCodeAt(text.length - 1); }"},
        {"objects", "var kept = []; for (var i = 0; ; i++) kept.push({index: i, name: 'item ' + i});"},
        // Its next script, run once the first was ended, is ended at its first check.
        {"scripts", "var kept = []; for (;;) kept.push(new Array(1 << 16).fill(1));</script>"
                    "<script>var more = []; for (;;) more.push(new Array(1 << 16).fill(2));"},
    };
    startHeartbeat();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t limit = ProcessResources::privateResidentBytes() + 256 * kMiB;
        watchdog->setLimits({.scriptSeconds = 120, .memoryBytes = limit, .checkInterval = 0.02});
        size_t endedBefore = watchdog->endedPageCount();
        std::string url = std::string("http://localhost/") + c.name + ".html";
        auto hostile = openHostile(std::string("<title>Growing</title><script>") + c.grow + "</script>", url);

        // Ended: an error page in its place, the load it was in failed, one log line.
        EXPECT_EQ(watchdog->endedPageCount(), endedBefore + 1);
        EXPECT_EQ(hostile->documentTitle(), "Page ended");
        EXPECT_THAT(hostile->documentText(), ::testing::HasSubstr(url));
        EXPECT_EQ(log->count("The page " + url + " was ended: it held the process at"), 1u);
        EXPECT_EQ(hostile->request()->url().absoluteString(), url);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // Its memory went back (a sanitizer's shadow of it stays mapped).
        EXPECT_LT(ProcessResources::privateResidentBytes(), limit);
#endif
        // The other page goes on.
        int before = beats();
        advance(Seconds(0.05));
        EXPECT_EQ(beats(), before + 5);
        EXPECT_EQ(quiet->documentTitle(), "Quiet");
    }
    EXPECT_EQ(ends->ends, 4);
    EXPECT_EQ(ends->failures, 4);
    EXPECT_THAT(ends->failure, ::testing::HasSubstr("The page was ended"));
}

}  // namespace
}  // namespace kestrane::test

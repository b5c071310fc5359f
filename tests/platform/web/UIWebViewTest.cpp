/*
 * Google Test cases that drive UIWebView through WebViewFixture and check two things: what its
 * delegate hears, and what the page's scripts see. A WebViewRecorder writes each delegate call as
 * a short string, such as "should <type> <url>", "context", "start", "finish" or "fail <code>
 * <url>", and most tests compare that list in order. Documents come from fixture files, HTML
 * strings, a local TestHTTPServer or the application folder. Page state is read back through eval,
 * which returns the text of a script's result, and through the view's document accessors. Timers,
 * held loads and time-outs are checked by advancing the run-loop clock by hand, not by waiting in
 * real time.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/js/JSContext.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/NVResponseHeaderURLProtocol.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"
#include "PageFixture.h"
#include "WebViewRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::web;
using platform::net::URLError;
using platform::net::URLRequest;
using ::testing::ElementsAre;

using UIWebViewTest = WebViewFixture;

// --- one load -----------------------------------------------------------------------

TEST_F(UIWebViewTest, LoadAsksThenCommitsStartsRunsScriptsInOrderAndFinishes) {
    // The checks right after load assume that it returns only once the load has ended, with
    // "finish" or "fail" already recorded.
    URL url = webFixtureURL("page.html");
    load(url);

    EXPECT_THAT(recorder->events, ElementsAre("should other " + url.absoluteString(), "context", "start", "finish"));
    std::string agentLength = std::to_string(view->userAgent().size());
    // The order string is built by the fixture page's scripts. It fixes the head script first,
    // while the document is loading, then the external script, the body script and the module,
    // with the external script reporting the length of the view's own user agent.
    EXPECT_EQ(eval("order.join(',')"), "inline-head:loading,src:true:" + agentLength + ",inline-body,module");
    EXPECT_EQ(view->documentTitle(), "Fixture Page");
    EXPECT_EQ(view->documentText(), "Hello world second top");
    EXPECT_THAT(view->documentLinks(), ElementsAre("second.html", "#top"));
    EXPECT_EQ(view->documentReadyState(), "complete");
    EXPECT_EQ(view->documentURL(), url);
    ASSERT_TRUE(view->request());
    EXPECT_EQ(view->request()->url(), url);
    EXPECT_FALSE(view->isLoading());
    // The && yields location.href only when it equals document.URL; otherwise eval returns "false"
    // and the comparison with the URL fails.
    EXPECT_EQ(eval("document.URL === location.href && location.href"), url.absoluteString());
    EXPECT_EQ(eval("document.title"), "Fixture Page");
    // The page's global object must be window, self and the script's this alike.
    EXPECT_EQ(eval("window === this && self === window"), "true");
}

TEST_F(UIWebViewTest, DidFinishComesOnALaterTurnThanTheScripts) {
    // A task posted from didStart lands between "start" and "finish", which shows that finish
    // comes on a later run-loop turn than the one that ran the page's scripts.
    recorder->onStart = [this](UIWebView&) {
        loop().post([this] { recorder->events.push_back("next turn"); });
    };
    loadHTML("<script>var ran = true;</script>");
    EXPECT_THAT(recorder->events, ElementsAre("should other about:blank", "context", "start", "next turn", "finish"));
    EXPECT_EQ(eval("ran"), "true");
}

TEST_F(UIWebViewTest, WhatTheDelegateEvaluatesAtStartIsSeenByThePageScripts) {
    recorder->onStart = [](UIWebView& webView) {
        // Evaluated in didStart, before the page's scripts run; markAtStart is read from the page,
        // so this value must reach the context its scripts use.
        webView.stringByEvaluatingJavaScriptFromString("window.NV_MARK = 'set at start';");
    };
    load(webFixtureURL("page.html"));
    EXPECT_EQ(eval("markAtStart"), "set at start");
}

TEST_F(UIWebViewTest, EveryCommittedDocumentGetsANewContext) {
    // Counts this view's context notifications; the blank page's context existed before the
    // observer was added, so only the two committed documents post one each.
    size_t posted = 0;
    NotificationCenter::defaultCenter().addObserver(UIWebView::UIWebViewDidCreateJavaScriptContextNotification,
                                                    view.get(), [&](const Notification&) { ++posted; });
    auto blank = view->javaScriptContext();
    // A variable left in the blank page's context must not survive into the documents loaded
    // later.
    eval("var leftOver = 'old';");
    load(webFixtureURL("page.html"));
    auto first = view->javaScriptContext();
    load(webFixtureURL("second.html"));
    auto second = view->javaScriptContext();

    EXPECT_NE(blank, first);
    EXPECT_NE(first, second);
    EXPECT_THAT(recorder->contexts, ElementsAre(first, second));
    EXPECT_EQ(posted, 2u);
    // leftOver from the blank page and order from page.html are both gone, and only second.html's
    // own variable is defined.
    EXPECT_EQ(eval("typeof leftOver + ',' + typeof order + ',' + second"), "undefined,undefined,true");
}

TEST_F(UIWebViewTest, ARefusedNavigationStopsSilently) {
    // With every request refused, the only event is the should-start question; no failure is
    // reported, no request is kept, and the view stays on about:blank.
    recorder->allow = [](const URLRequest&) { return false; };
    view->loadRequest(URLRequest(webFixtureURL("page.html")));
    runUntilIdle();
    EXPECT_EQ(recorder->events.size(), 1u);
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->request());
    EXPECT_EQ(view->documentURL().absoluteString(), "about:blank");
}

TEST_F(UIWebViewTest, ADocumentThatCannotBeFetchedFailsWithItsURLAndTheShownDocumentStays) {
    load(webFixtureURL("page.html"));
    auto context = view->javaScriptContext();
    URL missing = webFixtureURL("no-such-page.html");
    // The missing fixture fails with FileDoesNotExist and its own URL, while the context, title
    // and request of the page shown before are kept.
    load(missing);

    EXPECT_EQ(recorder->events.back(),
              str("fail ", static_cast<int>(URLError::Code::FileDoesNotExist), " ", missing.absoluteString()));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->failingURL(), missing);
    EXPECT_EQ(view->javaScriptContext(), context);
    EXPECT_EQ(view->documentTitle(), "Fixture Page");
    EXPECT_EQ(view->request()->url(), webFixtureURL("page.html"));
}

TEST_F(UIWebViewTest, ScriptErrorsAndMissingScriptsAreLoggedAndTheLoadGoesOn) {
    // The log must name the undefined function, a SyntaxError and missing.js, yet the scripts that
    // set before, after and last all run and the load still finishes.
    load(webFixtureURL("broken.html"));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(eval("[before, after, last].join(',')"), "1,2,3");
    EXPECT_TRUE(log->contains("callSomethingThatDoesNotExist"));
    EXPECT_TRUE(log->contains("SyntaxError"));
    EXPECT_TRUE(log->contains("missing.js"));
}

TEST_F(UIWebViewTest, ResponsesThatAreNotHTMLShowAsText) {
    TestHTTPServer server;
    // The route's body is script markup; since the response is not HTML, the markup becomes the
    // document's text and the script never runs.
    server.route("/plain", TestHTTPServer::Response::text("<script>var ran = 1;</script>"));
    load(*URL::URLWithString(server.url("/plain")));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentText(), "<script>var ran = 1;</script>");
    EXPECT_EQ(eval("typeof ran"), "undefined");
}

TEST_F(UIWebViewTest, DocumentsAndScriptsAreFetchedWithTheViewsAgent) {
    TestHTTPServer server;
    server.route("/page.html", TestHTTPServer::Response::text("<script src='/app.js'></script>", "text/html"));
    server.route("/app.js", TestHTTPServer::Response::text("var fromServer = 'yes';", "application/javascript"));
    // The registered default and the custom agent differ only in their suffix, so the checks below
    // tell which one was sent.
    UserDefaults::standard().setString("UserAgent", "Registered/1.0");
    view->setCustomUserAgent(std::string("Registered/1.0 (7)"));

    load(*URL::URLWithString(server.url("/page.html")));

    EXPECT_EQ(eval("fromServer + ' ' + navigator.userAgent"), "yes Registered/1.0 (7)");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests, the page and its external script, must carry the custom agent.
    for (const auto& request : requests) EXPECT_EQ(request.header("User-Agent"), "Registered/1.0 (7)");
}

TEST_F(UIWebViewTest, UserAgentIsTheCustomOneElseTheRegisteredDefaultElseTheEngines) {
    // With no registered default and no custom agent, the engine's own agent is used; each later
    // setting takes over from the one before it.
    EXPECT_EQ(view->userAgent(), UIWebView::platformUserAgent());
    UserDefaults::standard().setString("UserAgent", "Registered/2.0");
    EXPECT_EQ(view->userAgent(), "Registered/2.0");
    view->setCustomUserAgent(std::string("Registered/2.0 (3)"));
    EXPECT_EQ(view->userAgent(), "Registered/2.0 (3)");
}

TEST_F(UIWebViewTest, PagesOnLocalhostComeThroughTheApplicationProtocol) {
    // Requests to localhost are served from the current application's folder: with path
    // "Application", index.html and its relative js/app.js are read from Documents/Application in
    // the test home.
    NVURLProtocol::registerToReceiveRequests();
    auto application = parseJSONObject(R"({"path": "Application"})");
    ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
    home->write("Documents/Application/index.html",
                "<title>Local</title><script src='js/app.js'></script><script>var after = typeof local;</script>");
    home->write("Documents/Application/js/app.js", "var local = 'from the application folder';");

    load(*URL::URLWithString("http://localhost/index.html"));

    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentTitle(), "Local");
    // after reads "string" only if the external script ran before the inline script that follows
    // it.
    EXPECT_EQ(eval("local + ' / ' + after"), "from the application folder / string");
}

TEST_F(UIWebViewTest, ARemotePageThatRedirectsToLocalhostShowsTheApplicationsPage) {
    NVURLProtocol::registerToReceiveRequests();
    // Both protocols are registered so that the redirect's localhost target is served from the
    // application folder and not from the test server.
    NVResponseHeaderURLProtocol::registerToReceiveRequests();
    auto application = parseJSONObject(R"({"path": "Application"})");
    ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
    home->write("Documents/Application/start.html", "<title>Local start</title><script>var where = location.href;</script>");
    TestHTTPServer server;
    server.route("/moved", TestHTTPServer::Response::redirect("http://localhost/start.html"));

    load(*URL::URLWithString(server.url("/moved")));

    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentTitle(), "Local start");
    EXPECT_EQ(view->documentURL().absoluteString(), "http://localhost/start.html");
    EXPECT_EQ(eval("where"), "http://localhost/start.html");
    // Only the /moved request reached the test server; the page after the redirect came from the
    // application folder, and its URL is the redirect's target.
    EXPECT_EQ(server.requestCount(), 1u);
}

// --- navigation ------------------------------------------------------------------------

TEST_F(UIWebViewTest, AssigningLocationNavigatesOnTheNextTurnThroughShouldStart) {
    URL redirect = webFixtureURL("redirect.html");
    // The target resolves against redirect.html, whose script assigns location to
    // second.html?from=redirect.
    URL target = *URL::URLWithString("second.html?from=redirect", redirect);
    view->loadRequest(URLRequest(redirect));
    // Waiting for the first finish and then for an idle loop lets any late event be recorded
    // before the list is compared.
    ASSERT_TRUE(loop().runUntil([&] { return recorder->finishes > 0; }));
    runUntilIdle();

    // The page's own navigation interrupted its load, which ends cancelled; only the new one finished.
    EXPECT_THAT(recorder->events, ElementsAre("should other " + redirect.absoluteString(), "context", "start",
                                              "should other " + target.absoluteString(),
                                              "fail -999 " + redirect.absoluteString(), "context", "start",
                                              "finish"));
    EXPECT_EQ(view->documentURL(), target);
    EXPECT_EQ(eval("second"), "true");
}

TEST_F(UIWebViewTest, ARefusedLocationChangeLeavesThePageLoading) {
    URL redirect = webFixtureURL("redirect.html");
    // Only redirect.html itself is allowed, so the location change its script makes is refused and
    // the page goes on to finish its own load.
    recorder->allow = [&](const URLRequest& request) { return request.url() == redirect; };
    load(redirect);
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentURL(), redirect);
    EXPECT_EQ(eval("redirected"), "asked");
}

TEST_F(UIWebViewTest, EveryLocationChangeOfOneTurnIsAskedInItsOrder) {
    // Older pages send calls as refused navigations; none of one turn is lost.
    URL base = *URL::URLWithString("http://example.com/page.html");
    // Only base is allowed, so each of the three location changes below is refused and the
    // document stays.
    recorder->allow = [&](const URLRequest& request) { return request.url() == base; };
    loadHTML("<p>x</p>", base);
    // Clearing drops the load's own events, so only the questions from the location changes
    // remain.
    recorder->events.clear();
    eval("location.href = 'http://calls.invalid/one'; location.href = 'http://calls.invalid/two';"
         "location.assign('three');");
    // No question is asked while the script runs; all three come after the loop turns.
    EXPECT_TRUE(recorder->events.empty());
    runUntilIdle();
    // The third change, the relative 'three', resolves against the document's URL.
    EXPECT_THAT(recorder->events, ElementsAre("should other http://calls.invalid/one",
                                              "should other http://calls.invalid/two",
                                              "should other http://example.com/three"));
    EXPECT_EQ(view->documentURL(), base);
}

TEST_F(UIWebViewTest, TheStatusTextIsWhatThePageLeftInWindowStatus) {
    loadHTML("<p>x</p>");
    EXPECT_EQ(view->statusText(), "");
    // The C++ text holds a backslash-n escape, so the page stores a real newline and statusText
    // returns it as one.
    eval("window.status = 'Focus: shown\\nNote: kept'");
    EXPECT_EQ(view->statusText(), "Focus: shown\nNote: kept");
    // A number in window.status is not text, and statusText is then empty.
    eval("window.status = 42");
    EXPECT_EQ(view->statusText(), "");
    // A new document starts without one.
    eval("window.status = 'old'");
    // window.status is set to 'old' just before the new load, so an empty status here shows it was
    // not carried over.
    loadHTML("<p>y</p>");
    EXPECT_EQ(view->statusText(), "");
}

TEST_F(UIWebViewTest, LocationOffersThePartsOfTheDocumentURL) {
    loadHTML("<p>x</p>", URL::URLWithString("http://example.com:8080/a/b.html?q=1#frag"));
    struct Case {
        std::string expression;
        std::string value;
    } cases[] = {
        {"location.protocol", "http:"},   {"location.host", "example.com:8080"}, {"location.hostname", "example.com"},
        {"location.port", "8080"},        {"location.pathname", "/a/b.html"},    {"location.search", "?q=1"},
        {"location.hash", "#frag"},       {"location.origin", "http://example.com:8080"},
        {"String(location)", "http://example.com:8080/a/b.html?q=1#frag"},
    };
    // The << adds the failing expression to the message of any mismatch.
    for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(UIWebViewTest, NavigationTypesOfClicksFormsReloadsAndHistory) {
    URL page = webFixtureURL("page.html");
    URL second = webFixtureURL("second.html");
    load(page);
    recorder->events.clear();

    // clickLink returns true when the click leads to a navigation; each waitForEnd lets that load
    // end before the next step.
    EXPECT_TRUE(view->clickLink("second.html"));
    waitForEnd(recorder->ended());
    EXPECT_TRUE(view->canGoBack());
    view->goBack();
    waitForEnd(recorder->ended());
    EXPECT_TRUE(view->canGoForward());
    view->goForward();
    waitForEnd(recorder->ended());
    // Reloading the page reached by goForward is asked as a reload; the reload after the POST form
    // below is asked as a resubmit.
    view->reload();
    waitForEnd(recorder->ended());
    URLRequest post(second);
    post.setHTTPMethod("POST");
    EXPECT_TRUE(view->submitForm(post));
    waitForEnd(recorder->ended());
    view->reload();
    waitForEnd(recorder->ended());

    std::vector<std::string> asked;
    for (const auto& event : recorder->events) {
        // rfind with a start position of 0 only matches at the front, so this keeps the events
        // that begin with "should".
        if (event.rfind("should", 0) == 0) asked.push_back(event);
    }
    EXPECT_THAT(asked, ElementsAre("should link " + second.absoluteString(),
                                   "should backforward " + page.absoluteString(),
                                   "should backforward " + second.absoluteString(),
                                   "should reload " + second.absoluteString(),
                                   "should form " + second.absoluteString(),
                                   "should resubmit " + second.absoluteString()));
    // An href that is not a URL leads nowhere, and the click returns false.
    EXPECT_FALSE(view->clickLink("::not a url"));
}

TEST_F(UIWebViewTest, AMoveToAFragmentOfTheShownDocumentMakesNoNewDocument) {
    URL page = webFixtureURL("page.html");
    load(page);
    auto context = view->javaScriptContext();
    recorder->events.clear();

    // A fragment of the shown document is asked about but commits nothing: no "context", "start"
    // or "finish" follow, and the context stays.
    EXPECT_TRUE(view->clickLink("#top"));
    runUntilIdle();

    // The asked URL is the page's URL with the fragment appended.
    EXPECT_THAT(recorder->events, ElementsAre("should link " + page.absoluteString() + "#top"));
    EXPECT_EQ(view->javaScriptContext(), context);
    EXPECT_EQ(eval("location.hash"), "#top");
}

// A page that routes by its fragment as it loads (as single-page
// applications do at start) still finishes its load, with its later scripts.
TEST_F(UIWebViewTest, AFragmentMoveWhileThePageLoadsLetsItsLoadFinish) {
    // The first script sets the hash while the document is still loading; the second script must
    // still run.
    URL page = *URL::URLWithString("http://localhost/app/index.html");
    view->loadHTMLString("<title>Routed</title><script>location.hash = 'start'; var moved = location.hash;</script>"
                         "<script>var later = 'ran';</script>",
                         page);
    // The wait ends on either outcome, so a load that fails makes the checks below fail and does
    // not time out.
    ASSERT_TRUE(loop().runUntil([&] { return recorder->finishes > 0 || recorder->error; }));
    runUntilIdle();
    EXPECT_FALSE(recorder->error);
    // The hash is seen at once by the script that set it, and location.href gains the fragment.
    EXPECT_EQ(eval("moved + ' ' + later + ' ' + location.href"), "#start ran " + page.absoluteString() + "#start");
    EXPECT_EQ(view->documentTitle(), "Routed");
}

// A small page whose text passes every bound while the parser builds far more
// (formatting elements reopened in every paragraph) fails as one over them.
TEST_F(UIWebViewTest, APageWhoseParserBuildsPastTheBoundsFailsToLoad) {
    std::string page = "<title>Shown</title><div>";
    // 42 b elements with distinct classes stay open as formatting elements after </div> closes
    // them.
    for (int i = 0; i < 42; ++i) page += "<b class=c" + std::to_string(i) + ">";
    page += "</div>";
    // Each of the 600 paragraphs reopens all 42 formatting elements before its text, about 600 ×
    // 42 = 25,200 elements, past the 20,000 limit, from only a few kilobytes of markup.
    for (int i = 0; i < 600; ++i) page += "<p>x";
    ASSERT_FALSE(HTMLDocumentBounds::check(page, *URL::URLWithString("http://localhost/")));
    load(webFixtureURL("second.html"));
    recorder->events.clear();
    // Events were cleared after second.html loaded, so the wait below stops on this load's error
    // only.
    view->loadHTMLString(page, *URL::URLWithString("http://localhost/app/blowup.html"));
    ASSERT_TRUE(loop().runUntil([&] { return recorder->error.has_value(); }));
    EXPECT_EQ(recorder->error->code(), URLError::Code::CannotParseResponse);
    // The failure is reported as CannotParseResponse with the element limit in its text, although
    // no bound check on the text alone stopped it.
    EXPECT_EQ(recorder->error->localizedDescription(), "The markup makes more than 20000 elements, the web view's limit.");
    // The page shown before stays.
    EXPECT_EQ(view->documentTitle(), "Second");
}

TEST_F(UIWebViewTest, ANewNavigationInterruptsTheLoadUnderWayWhichEndsCancelled) {
    // Both requests are made in one turn; the second is asked about before the first commits, so
    // the first fails cancelled and never gets a context of its own.
    view->loadRequest(URLRequest(webFixtureURL("page.html")));
    view->loadRequest(URLRequest(webFixtureURL("second.html")));
    ASSERT_TRUE(loop().runUntil([&] { return recorder->finishes > 0; }));
    runUntilIdle();
    EXPECT_THAT(recorder->events,
                ElementsAre("should other " + webFixtureURL("page.html").absoluteString(),
                            "should other " + webFixtureURL("second.html").absoluteString(),
                            "fail -999 " + webFixtureURL("page.html").absoluteString(), "context", "start",
                            "finish"));
    ASSERT_TRUE(recorder->error);
    // recorder->error holds the interrupted load's failure, whose text is "cancelled".
    EXPECT_EQ(recorder->error->code(), URLError::Code::Cancelled);
    EXPECT_EQ(recorder->error->localizedDescription(), "cancelled");
    EXPECT_EQ(view->documentTitle(), "Second");
}

TEST_F(UIWebViewTest, ANavigationThatIsRefusedOrFindsNoLoadInterruptsNothing) {
    load(webFixtureURL("second.html"));
    recorder->events.clear();
    view->loadRequest(URLRequest(webFixtureURL("page.html")));  // nothing under way
    recorder->allow = [](const URLRequest&) { return false; };
    view->loadRequest(URLRequest(webFixtureURL("second.html")));  // refused: the load goes on
    // The page.html request must already have been asked and allowed inside loadRequest, since its
    // load still finishes after allow changes; clearing allow restores the recorder's default
    // answer.
    recorder->allow = nullptr;
    // finishes > 1 counts the earlier second.html load and the page.html load; zero failures shows
    // that the refused request cancelled nothing.
    ASSERT_TRUE(loop().runUntil([&] { return recorder->finishes > 1; }));
    EXPECT_EQ(recorder->failures, 0);
    EXPECT_EQ(view->documentTitle(), "Fixture Page");
}

TEST_F(UIWebViewTest, StopLoadingEndsTheLoadSilently) {
    load(webFixtureURL("second.html"));
    view->loadRequest(URLRequest(webFixtureURL("page.html")));
    // Stopping right after the request leaves its should-start question as the last event.
    view->stopLoading();
    runUntilIdle();
    // The 50 ms real-time wait gives any late delegate call a chance to be recorded before the
    // check.
    loop().runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(recorder->events.back(), "should other " + webFixtureURL("page.html").absoluteString());
    EXPECT_EQ(view->documentTitle(), "Second");
}

TEST_F(UIWebViewTest, RelativeScriptsOfAnHTMLStringResolveAgainstItsBase) {
    // script.js resolves against inline.html's directory and pushes one entry onto the order array
    // made by the inline script.
    loadHTML("<title>Inline</title><script>var order = [];</script><script src='script.js'></script>",
             webFixtureURL("inline.html"));
    EXPECT_EQ(view->documentTitle(), "Inline");
    EXPECT_EQ(eval("order.length"), "1");
    EXPECT_EQ(view->documentURL(), webFixtureURL("inline.html"));
}

TEST_F(UIWebViewTest, AnAboutURLIsAnEmptyDocument) {
    load(webFixtureURL("second.html"));
    // about:blank replaces second.html with an empty document: it has no title and none of
    // second.html's globals.
    load(*URL::URLWithString("about:blank"));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentURL().absoluteString(), "about:blank");
    EXPECT_EQ(view->documentTitle(), "");
    EXPECT_EQ(eval("typeof second"), "undefined");
}

TEST_F(UIWebViewTest, OnlyScriptsABrowserRunsAreRun) {
    loadHTML(R"(<head><script>var ran = ['head'];</script>
        <noscript><script>ran.push('head noscript');</script></noscript></head><body>
        <template><script>ran.push('template');</script></template>
        <noscript><p><script>ran.push('body noscript');</script></p></noscript>
        <script type='text/template'>ran.push('text/template');</script>
        <script type='application/json'>{"ran": "json"}</script>
        <script language='vbscript'>ran.push('vbscript')</script>
        <script type='text/javascript1.2'>ran.push('javascript1.2');</script>
        <script>ran.push('body');</script></body>)");
    EXPECT_EQ(recorder->events.back(), "finish");
    // Scripts inside template or noscript, and those with a non-JavaScript type or language, are
    // skipped; text/javascript1.2 still counts as JavaScript.
    EXPECT_EQ(eval("ran.join(',')"), "head,javascript1.2,body");
}

// A document over one of the bounds fails before anything is committed.
TEST_F(UIWebViewTest, ADocumentOverABoundFailsAndTheShownDocumentStays) {
    // Returns part repeated times, with the full size reserved first.
    auto repeat = [](std::string_view part, size_t times) {
        std::string out;
        out.reserve(part.size() * times);
        for (size_t i = 0; i < times; ++i) out += part;
        return out;
    };
    // Each case breaks one bound. 100,000 nested divs go past 256 levels; kMaximumBytes of filler
    // plus the script tag go past the byte limit; 20,001 br elements go past 20,000 elements. Each
    // description is matched as a substring of the error's text.
    struct Case {
        const char* name;
        std::string html;
        URLError::Code code;
        const char* description;
    } cases[] = {
        {"100,000 nested elements", repeat("<div>", 100'000) + "<script>var ran = true;</script>",
         URLError::Code::CannotParseResponse, "nests elements deeper than 256 levels"},
        {"too big", "<script>var ran = true;</script>" + std::string(HTMLDocumentBounds::kMaximumBytes, 'x'),
         URLError::Code::DataLengthExceedsMaximum, "larger than 524288 bytes"},
        {"too many elements", "<script>var ran = true;</script>" + repeat("<br>", 20'001),
         URLError::Code::CannotParseResponse, "more than 20000 elements"},
    };
    TestHTTPServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a small shown document, whose context and title must survive the
        // failed load.
        loadHTML("<title>Shown</title>");
        auto context = view->javaScriptContext();
        URL base = webFixtureURL("big.html");
        recorder->events.clear();
        // The oversized document is given the fixture's big.html as its base.
        loadHTML(c.html, base);

        // Only the question and the failure are reported, with no "context" or "start", so nothing
        // of the oversized document was committed.
        EXPECT_THAT(recorder->events, ElementsAre("should other " + base.absoluteString(),
                                                  str("fail ", static_cast<int>(c.code), " ", base.absoluteString())));
        ASSERT_TRUE(recorder->error);
        EXPECT_THAT(recorder->error->localizedDescription(), ::testing::HasSubstr(c.description));
        EXPECT_EQ(view->javaScriptContext(), context);
        EXPECT_EQ(view->documentTitle(), "Shown");
        // ran stays undefined because the script in the failing document never ran.
        EXPECT_EQ(eval("typeof ran"), "undefined");
        EXPECT_FALSE(view->isLoading());

        // A fetched document is bounded the same way.
        server.route("/big.html", TestHTTPServer::Response::text(c.html, "text/html"));
        URL fetched = *URL::URLWithString(server.url("/big.html"));
        load(fetched);
        EXPECT_EQ(recorder->events.back(), str("fail ", static_cast<int>(c.code), " ", fetched.absoluteString()));
        EXPECT_EQ(view->javaScriptContext(), context);
    }

    // Plain text is shown whatever its size: it is not parsed.
    server.route("/big.txt", TestHTTPServer::Response::text(repeat("<div>", 200'000)));
    load(*URL::URLWithString(server.url("/big.txt")));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentText().size(), 1'000'000u);
}

// --- the DOM --------------------------------------------------------------------------

TEST_F(UIWebViewTest, APageSeesItsTreeAndTheDocumentEventsInOrder) {
    loadHTML(R"(<html><head><title>DOM</title><script>
        var seen = [];
        seen.push('script:' + document.readyState + ':' + (document.getElementById('late') !== null));
        document.addEventListener('readystatechange', function () { seen.push('state:' + document.readyState); });
        document.addEventListener('DOMContentLoaded', function (e) { seen.push('dom:' + e.target.nodeName); });
        window.addEventListener('DOMContentLoaded', function () { seen.push('window-dom'); });
        window.addEventListener('load', function () { seen.push('load:' + document.readyState); });
        window.onload = function () { seen.push('onload'); };
        </script></head><body><ul id='list' class='a b'><li data-user-name='x'>1</li><li>2</li></ul>
        <div id='late'></div></body></html>)");

    // The expected list fixes the order the page hears: readystatechange to interactive,
    // DOMContentLoaded on the document and then on the window, then complete, onload and the load
    // listener.
    EXPECT_EQ(eval("seen.join(',')"),
              "script:loading:true,state:interactive,dom:#document,window-dom,state:complete,onload,load:complete");
    struct Case {
        const char* script;
        const char* answer;
    } cases[] = {
        {"document.querySelectorAll('#list > li').length", "2"},
        {"document.getElementById('list').classList.contains('b')", "true"},
        {"document.querySelector('li').dataset.userName", "x"},
        {"var li = document.createElement('li'); li.textContent = '3';"
         "document.getElementById('list').appendChild(li); document.getElementById('list').textContent", "123"},
        {"document.getElementById('late').innerHTML = '<b>bold</b>'; document.querySelector('#late b').nodeName", "B"},
        {"document.body instanceof HTMLElement && document.body instanceof Node && window instanceof Object", "true"},
        {"var got; document.addEventListener('mine', function (e) { got = e.detail; }, {capture: true});"
         "document.getElementById('late').dispatchEvent(new CustomEvent('mine', {detail: 7})); got", "7"},
        {"document.title = 'Changed'; document.querySelector('title').textContent", "Changed"},
    };
    // All cases run in the same page, so the li appended by one case counts in later text, and the
    // title change shows in documentTitle below.
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.answer) << c.script;
    EXPECT_EQ(view->documentTitle(), "Changed");
    // documentText joins the three list items and the inserted bold text with single spaces.
    EXPECT_EQ(view->documentText(), "1 2 3 bold");
    EXPECT_EQ(view->documentReadyState(), "complete");
}

TEST_F(UIWebViewTest, AListenerThatThrowsIsLoggedAndTheNextOneRuns) {
    loadHTML(R"(<body><script>
        var ran = [];
        document.addEventListener('DOMContentLoaded', function () { throw new Error('first listener broke'); });
        document.addEventListener('DOMContentLoaded', function () { ran.push('second'); });
        document.body.onclick = function () { throw new TypeError('handler broke'); };
        document.body.addEventListener('click', function () { ran.push('click'); });
        </script></body>)");
    // The thrown DOMContentLoaded listener does not stop the second one, and the throwing onclick
    // handler does not stop the click listener; both errors reach the log.
    EXPECT_EQ(eval("document.body.click(); ran.join(',')"), "second,click");
    EXPECT_TRUE(log->contains("first listener broke"));
    EXPECT_TRUE(log->contains("handler broke"));
    EXPECT_EQ(recorder->events.back(), "finish");
}

TEST_F(UIWebViewTest, ALinkClickRunsTheClickListenersAndItsDefaultActionNavigates) {
    URL page = webFixtureURL("page.html");
    loadHTML(R"(<body><a id='go' href='second.html'>go</a><a id='stay' href='second.html?stay'>stay</a>
        <a href='third.html'><span id='inner'>inner</span></a><script>
        var clicks = [];
        document.getElementById('go').addEventListener('click', function (e) { clicks.push('go:' + e.type); });
        document.addEventListener('click', function (e) { clicks.push('bubbled:' + e.target.id); });
        document.getElementById('stay').addEventListener('click', function (e) { e.preventDefault(); });
        </script></body>)", page);
    URL second = webFixtureURL("second.html");
    recorder->events.clear();

    // The listener on 'stay' prevents the default, so nothing is asked, while the document's
    // listener still hears the bubbled click.
    EXPECT_FALSE(view->clickLink("second.html?stay"));  // cancelled by its listener
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(eval("clicks.join(',')"), "bubbled:stay");

    EXPECT_TRUE(view->clickLink("second.html"));
    // The link's own listener runs before the document's as the click bubbles up, and only then is
    // the navigation asked about.
    EXPECT_EQ(eval("clicks.join(',')"), "bubbled:stay,go:click,bubbled:go");
    EXPECT_THAT(recorder->events, ElementsAre("should link " + second.absoluteString()));
    waitForEnd(recorder->ended());
    EXPECT_EQ(view->documentURL(), second);

    // A "javascript:" link runs its script instead of navigating.
    loadHTML("<a href='javascript:window.ran%20=%20true;void(0)'>run</a>", page);
    recorder->events.clear();
    // The href runs as script, with %20 read as spaces; clickLink returns false and no navigation
    // is asked.
    EXPECT_FALSE(view->clickLink("javascript:window.ran%20=%20true;void(0)"));
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(eval("ran"), "true");

    // A click the page makes follows the link on the next turn, also from inside it.
    loadHTML("<a href='third.html'><span id='inner'>inner</span></a>", page);
    recorder->events.clear();
    // The page clicks a span inside the link; the link's navigation is not asked in this turn,
    // only after the loop runs.
    eval("document.getElementById('inner').click()");
    EXPECT_TRUE(recorder->events.empty());
    runUntilIdle();
    ASSERT_FALSE(recorder->events.empty());
    EXPECT_EQ(recorder->events.front(), "should link " + webFixtureURL("third.html").absoluteString());
}

TEST_F(UIWebViewTest, AUserTypesIntoAFieldAndTapsAButtonAsThePageHearsThem) {
    URL page = webFixtureURL("page.html");
    loadHTML(R"(<body><input id='link' value='old'><textarea id='note'></textarea>
        <input id='locked' readonly value='kept'><input id='off' disabled value='kept'>
        <button id='go' type='button'>Go</button><button id='dead' type='button' disabled>Dead</button>
        <p id='out'></p><a id='away' href='second.html'>away</a><script>
        var heard = [];
        ['input', 'change'].forEach(function (type) {
          document.addEventListener(type, function (e) {
            heard.push(type + ':' + e.target.id + '=' + e.target.value + (e.isTrusted ? ':trusted' : ''));
          });
        });
        document.getElementById('go').addEventListener('click', function (e) {
          heard.push('click:' + (e instanceof MouseEvent) + ':' + e.isTrusted);
          document.getElementById('out').textContent = 'pressed with ' + document.getElementById('link').value;
        });
        document.getElementById('dead').addEventListener('click', function () { heard.push('dead'); });
        </script></body>)", page);

    // Each typed value fires input and then change, both trusted; the tap fires a trusted
    // MouseEvent click whose handler reads the typed value.
    EXPECT_TRUE(view->typeIntoElement("link", "http://127.0.0.1:8080"));
    EXPECT_TRUE(view->typeIntoElement("note", "two\nlines"));
    EXPECT_TRUE(view->tapElement("go"));
    EXPECT_EQ(eval("heard.join(',')"),
              "input:link=http://127.0.0.1:8080:trusted,change:link=http://127.0.0.1:8080:trusted,"
              "input:note=two\nlines:trusted,change:note=two\nlines:trusted,click:true:true");
    EXPECT_NE(view->documentText().find("pressed with http://127.0.0.1:8080"), std::string::npos);

    // Nothing to type into or tap: no such element, not a field, a field a user cannot change,
    // a disabled button.
    EXPECT_FALSE(view->typeIntoElement("missing", "x"));
    EXPECT_FALSE(view->typeIntoElement("out", "x"));
    EXPECT_FALSE(view->typeIntoElement("locked", "x"));
    EXPECT_FALSE(view->typeIntoElement("off", "x"));
    EXPECT_FALSE(view->tapElement("missing"));
    EXPECT_FALSE(view->tapElement("dead"));
    EXPECT_EQ(eval("[document.getElementById('locked').value, document.getElementById('off').value].join()"),
              "kept,kept");
    // Still five entries: none of the refused attempts fired an event, and the readonly and
    // disabled fields keep their values.
    EXPECT_EQ(eval("heard.length"), "5");

    // A tapped link is followed on a later turn, through should-start.
    recorder->events.clear();
    EXPECT_TRUE(view->tapElement("away"));
    runUntilIdle();
    ASSERT_FALSE(recorder->events.empty());
    EXPECT_EQ(recorder->events.front(), "should link " + webFixtureURL("second.html").absoluteString());
}

TEST_F(UIWebViewTest, AFormSubmitsItsFieldsThroughShouldStart) {
    URL page = webFixtureURL("page.html");
    loadHTML(R"(<form id='get' action='search.html'><input name='q' value='two words'>
        <input type='checkbox' name='on' checked><input type='checkbox' name='off'>
        <select name='pick'><option>a</option><option selected>b&amp;c</option></select>
        <textarea name='note'>line</textarea><input name='gone' disabled value='x'>
        <button id='send' name='via' value='button'>Send</button></form>
        <form id='post' method='post' action='save.html'><input name='k' value='v'><input type='submit' id='save'></form>
        <form id='held' action='never.html'><button id='hold'>hold</button></form>
        <script>document.getElementById('held').addEventListener('submit', function (e) { e.preventDefault(); });</script>)",
             page);
    std::vector<URLRequest> asked;
    // Recording each request and then refusing it keeps the page, so every submission is captured
    // without navigating.
    recorder->allow = [&](const URLRequest& request) {
        asked.push_back(request);
        return false;
    };
    recorder->events.clear();

    // The held form's submit listener prevents the default, so only the first two clicks reach
    // should-start.
    eval("document.getElementById('send').click(); document.getElementById('save').click();"
         "document.getElementById('hold').click();");
    runUntilIdle();
    ASSERT_EQ(asked.size(), 2u);
    // q's space becomes +, the checked box with no value sends on=on, the selected option's &
    // becomes %26, and the pressed button adds via=button; the unchecked box and the disabled
    // field are left out.
    EXPECT_EQ(asked[0].url().absoluteString(),
              webFixtureURL("search.html").absoluteString() + "?q=two+words&on=on&pick=b%26c&note=line&via=button");
    EXPECT_EQ(asked[0].httpMethod(), "GET");
    EXPECT_EQ(asked[1].url(), webFixtureURL("save.html"));
    EXPECT_EQ(asked[1].httpMethod(), "POST");
    // The POST form's fields go into the body, url-encoded, with the matching Content-Type header.
    EXPECT_EQ(asked[1].httpBody().value_or(""), "k=v");
    EXPECT_EQ(asked[1].valueForHTTPHeaderField("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_THAT(recorder->events, ElementsAre("should form " + asked[0].url().absoluteString(),
                                              "should form " + asked[1].url().absoluteString()));
}

TEST_F(UIWebViewTest, ScriptsThePageInsertsRunAsInABrowser) {
    loadHTML(R"HTML(<body><script>
        var ran = [], order = [];
        var script = document.createElement('script');
        script.src = 'script.js';
        script.onload = function () { ran.push('loaded:' + order.length); };
        document.head.appendChild(script);
        var missing = document.createElement('script');
        missing.src = 'missing.js';
        missing.addEventListener('error', function () { ran.push('missing'); });
        document.body.appendChild(missing);
        var inline = document.createElement('script');
        inline.text = "ran.push('inline:' + (document.currentScript === inline))";
        document.body.appendChild(inline);
        document.body.insertAdjacentHTML('beforeend', "<script>ran.push('parsed')<\/script>");
        ran.push('after');
        </script></body>)HTML",
             webFixtureURL("page.html"));
    // The loaded and error callbacks come after the script has ended, so the test waits until four
    // entries exist.
    EXPECT_TRUE(waitFor("ran.length === 4"));
    // The inserted inline script runs at once, with currentScript set to it, before the code after
    // appendChild.
    EXPECT_EQ(eval("ran.slice(0, 2).join(',')"), "inline:true,after");
    // The loaded and missing entries may arrive in either order, so they are sorted. loaded:1
    // shows script.js pushed its entry before onload. The script inserted through
    // insertAdjacentHTML never adds 'parsed'.
    EXPECT_EQ(eval("ran.slice(2).sort().join(',')"), "loaded:1,missing");
}

TEST_F(UIWebViewTest, ADocumentThatStoppedTheOlderParserLoads) {
    // The HTML parser used before stopped the whole process on an assertion of its own here.
    loadHTML("<table><math><select><mi><template></template><tbody><script>var ran = true;</script>");
    EXPECT_EQ(recorder->events.back(), "finish");
    // The script ran, and both the table and the math element made it into the tree.
    EXPECT_EQ(eval("ran && document.querySelectorAll('table, math').length"), "2");
}

TEST_F(UIWebViewTest, WebViewsShareOneMachineAndNoPageChangesAnothersDOM) {
    // The second view has no delegate here, so the wait below watches its state directly.
    auto other = UIWebView::create({0, 0, 320, 480});
    loadHTML("<body><script>Element.prototype.injected = function () { return 'from the first page'; };"
             "document.body.addEventListener = function () { return 'own'; };</script></body>");
    other->loadHTMLString("<body></body>", std::nullopt);
    ASSERT_TRUE(loop().runUntil([&] { return other->documentReadyState() == "complete" && !other->isLoading(); }));
    // The two views' contexts share one virtual machine but are distinct contexts.
    EXPECT_EQ(view->javaScriptContext()->virtualMachine(), other->javaScriptContext()->virtualMachine());
    EXPECT_NE(view->javaScriptContext(), other->javaScriptContext());
    // A method added to Element.prototype by the first page does not appear in the second page.
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("typeof document.body.injected"), "undefined");
    EXPECT_EQ(eval("typeof document.body.injected"), "function");
    // What a page puts on its own objects stays its own.
    EXPECT_EQ(eval("document.body.addEventListener()"), "own");
    // In the second page the call does not reach the first page's replacement, which returns
    // 'own'.
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("typeof document.body.addEventListener()"), "undefined");
}

// Counts the objects still alive that were handed to pages; each one's finalizer runs when the
// collector frees it, so a document kept by anything shows as a probe that never goes.
namespace {
// Number of probes made and not yet finalized; the test below resets it before use.
int liveProbes = 0;
JSObjectRef makeProbe(JSContextRef ctx) {
    // The class is made once, on the first call, and reused; its finalize hook lowers the count
    // when the collector frees a probe.
    static JSClassRef probeClass = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Probe";
        definition.finalize = [](JSObjectRef) { --liveProbes; };
        return JSClassCreate(&definition);
    }();
    ++liveProbes;
    // No private data is attached; only the class's finalizer matters.
    return JSObjectMake(ctx, probeClass, nullptr);
}
}  // namespace

TEST_F(UIWebViewTest, ADocumentsTreeGoesWithItSoThousandsOfPagesKeepMemoryFlat) {
    std::string page = "<title>Page</title><body>";
    // Fifty rows, each with a click listener that closes over the whole row list, plus an interval
    // timer and a large string, would all keep the document alive if anything held them past the
    // next load.
    for (int i = 0; i < 50; ++i) page += "<div class='row'><a href='x.html'>link</a> <span>text</span></div>";
    page += "<script>var rows = document.querySelectorAll('.row'); for (var i = 0; i < rows.length; i++)"
            " rows[i].addEventListener('click', function () { return rows; });"
            "setInterval(function () {}, 1000); window.big = new Array(2000).join('x');</script></body>";
    liveProbes = 0;
    for (int i = 1; i <= 1000; ++i) {
        loadHTML(page);
        recorder->contexts.clear();  // the recorder keeps each one it is told of
        // One probe hangs from the page's global object, one from an element of its tree.
        JSGlobalContextRef ctx = view->javaScriptContext()->raw();
        // Both probes are set on the global object through the C API first.
        for (const char* name : {"probe", "elementProbe"}) {
            JSStringRef key = JSStringCreateWithUTF8CString(name);
            JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, makeProbe(ctx), kJSPropertyAttributeNone,
                                nullptr);
            JSStringRelease(key);
        }
        // The script moves elementProbe onto the eighth row and deletes the global name, so that
        // probe lives only through the element.
        eval("rows[7].probe = elementProbe; delete window.elementProbe; 'ok'");
    }
    // One collection after the loop; of the 2,000 probes made, only those of the open page should
    // remain.
    DOMLibrary::shared()->collectGarbage();
    // The open page keeps its two; a conservative scan of the stack may keep a few more.
    EXPECT_LE(liveProbes, 10) << "probes of 1,000 documents, 999 of them gone";
    EXPECT_GE(liveProbes, 2);
    EXPECT_EQ(view->documentTitle(), "Page");
    // The open page's element still holds its probe.
    EXPECT_EQ(eval("typeof rows[7].probe"), "object");
}

TEST_F(UIWebViewTest, AjQueryPageRunsAndItsClickHandlerChangesWhatItShows) {
    // KESTRANE_JQUERY names the jQuery source file; the ASSERT stops with that path when the file
    // cannot be opened.
    std::ifstream file(KESTRANE_JQUERY);
    ASSERT_TRUE(file) << KESTRANE_JQUERY;
    std::string jquery((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fixture page is read from its URL's path and served, along with jQuery, from the test
    // server.
    std::ifstream fixture(webFixtureURL("jquery.html").path());
    std::string page((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    TestHTTPServer server;
    server.route("/jquery.js", TestHTTPServer::Response::text(jquery, "application/javascript"));
    server.route("/page.html", TestHTTPServer::Response::text(page, "text/html"));
    load(*URL::URLWithString(server.url("/page.html")));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(view->documentText(), "Ready with 2 items one two More");

    recorder->events.clear();
    // The page's click handler prevents the link's default, so clickLink returns false and nothing
    // is asked, while each click adds one item.
    EXPECT_FALSE(view->clickLink("#more"));  // its handler keeps the page
    EXPECT_FALSE(view->clickLink("#more"));
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(view->documentText(), "Clicked 2 one two added 1 added 2 More");
    // Two added items, and the loaded library reports major version 3.
    EXPECT_EQ(eval("$('li.added').length + ' ' + jQuery.fn.jquery.split('.')[0]"), "2 3");
    EXPECT_EQ(view->documentTitle(), "jQuery page");
}

// --- the shim ----------------------------------------------------------------------------

TEST_F(UIWebViewTest, TimersRunOnTheRunLoopClockAndCanBeCleared) {
    loadHTML(R"JS(<script>
        var fired = [];
        setTimeout(function (a, b) { fired.push('once:' + a + b); }, 1000, 'x', 'y');
        var cancelled = setTimeout(function () { fired.push('cancelled'); }, 500);
        clearTimeout(cancelled);
        var ticks = 0;
        var interval = setInterval(function () { if (++ticks === 3) clearInterval(interval); }, 100);
        setTimeout("fired.push('text')", 0);
    </script>)JS");

    // Once loadHTML returns, only the string timer with delay 0 has fired.
    EXPECT_EQ(eval("fired.join(',')"), "text");
    // At 999 ms the interval has fired at 100, 200 and 300 ms and cleared itself on the third
    // tick; the 1,000 ms timer has not fired, and the cleared 500 ms one never will.
    advance(Seconds(0.999));
    EXPECT_EQ(eval("fired.join(',') + ' ' + ticks"), "text 3");
    // One more millisecond reaches 1,000 ms and fires the timer, with x and y passed to it as its
    // extra arguments.
    advance(Seconds(0.001));
    EXPECT_EQ(eval("fired.join(',')"), "text,once:xy");
    // Ten more seconds fire nothing more: the interval stays cleared.
    advance(Seconds(10));
    EXPECT_EQ(eval("fired.join(',') + ' ' + ticks"), "text,once:xy 3");
}

TEST_F(UIWebViewTest, ADocumentThatIsReplacedLosesItsTimers) {
    // The timer is due 1 s later; second.html replaces the document first, and then 5 s of clock
    // fire nothing.
    loadHTML("<script>setTimeout(function () { console.log('old timer'); }, 1000);</script>");
    load(webFixtureURL("second.html"));
    advance(Seconds(5));
    EXPECT_FALSE(log->contains("old timer"));
}

TEST_F(UIWebViewTest, ConsoleWritesToTheLogAtItsLevel) {
    loadHTML(R"JS(<script>
        console.log('plain', 1, {a: [1, 2]}, null);
        console.warn('careful');
        console.error('broken');
    </script>)JS");
    auto lines = log->lines();
    // Returns the level of the first log line whose message matches exactly, or none.
    auto levelOf = [&](const std::string& message) -> std::optional<LogLevel> {
        for (const auto& line : lines) {
            if (line.message == message) return line.level;
        }
        return std::nullopt;
    };
    // Arguments are joined by spaces, objects are written as JSON, and each line starts with
    // "console.<method>: ".
    EXPECT_EQ(levelOf("console.log: plain 1 {\"a\":[1,2]} null"), LogLevel::Info);
    EXPECT_EQ(levelOf("console.warn: careful"), LogLevel::Warning);
    EXPECT_EQ(levelOf("console.error: broken"), LogLevel::Error);
}

TEST_F(UIWebViewTest, DocumentTitleIsWhatThePageLastSet) {
    // The title set by the script replaces the one from the markup.
    loadHTML("<title>First</title><script>document.title = 'Changed';</script>");
    EXPECT_EQ(view->documentTitle(), "Changed");
}

TEST_F(UIWebViewTest, SynchronousEvaluationAnswersTextOfPlainValuesOnly) {
    struct Case {
        std::string script;
        std::string text;
    } cases[] = {
        {"1 + 1", "2"},         {"'text'", "text"}, {"true", "true"},   {"1.5", "1.5"},
        {"({a: 1})", ""},       {"undefined", ""},  {"null", ""},        {"throw new Error('boom')", ""},
    };
    // Objects, undefined, null and thrown errors all give empty text; the thrown error is logged.
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.text) << c.script;
    EXPECT_TRUE(log->contains("boom"));
}

// --- view and test hooks -------------------------------------------------------------------

TEST_F(UIWebViewTest, TheScrollViewIsADirectSubviewWithTheContentAndBounceShadows) {
    auto scroll = view->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->superview(), view);
    // The scroll view fills the web view's bounds.
    EXPECT_EQ(scroll->frame(), view->bounds());
    size_t shadows = 0;
    std::shared_ptr<platform::uikit::UITapGestureRecognizer> doubleTap;
    // Image-view subviews are counted as shadows; any tap recognizer on a subview is kept, and the
    // last one found wins.
    for (const auto& subview : scroll->subviews()) {
        if (std::dynamic_pointer_cast<platform::uikit::UIImageView>(subview)) ++shadows;
        for (const auto& recognizer : subview->gestureRecognizers()) {
            if (auto tap = std::dynamic_pointer_cast<platform::uikit::UITapGestureRecognizer>(recognizer)) {
                doubleTap = tap;
            }
        }
    }
    EXPECT_EQ(shadows, 4u);
    ASSERT_TRUE(doubleTap);
    EXPECT_EQ(doubleTap->numberOfTapsRequired(), 2);
    EXPECT_TRUE(view->scalesPageToFit());
}

TEST_F(UIWebViewTest, AHeldLoadWaitsForTheTestToFinishIt) {
    // With loads held, the load stops after "start" with the document already complete, and stays
    // loading until the test finishes it.
    view->setHoldsLoads(true);
    view->loadRequest(URLRequest(webFixtureURL("second.html")));
    ASSERT_TRUE(loop().runUntil([&] { return view->isLoadHeld(); }));
    runUntilIdle();
    EXPECT_EQ(recorder->events.back(), "start");
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(view->documentReadyState(), "complete");

    // The first call finishes the held load; the second finds none and returns false.
    EXPECT_TRUE(view->finishHeldLoad());
    EXPECT_FALSE(view->finishHeldLoad());
    runUntilIdle();
    EXPECT_EQ(recorder->events.back(), "finish");
}

TEST_F(UIWebViewTest, AHeldLoadCanBeMadeToFail) {
    // The default applies to views created after it, so a new view is made here and given the
    // recorder as its delegate.
    UIWebView::setHoldsLoadsByDefault(true);
    auto held = UIWebView::create({0, 0, 10, 10});
    held->setDelegate(recorder);
    URL url = webFixtureURL("second.html");
    held->loadRequest(URLRequest(url));
    ASSERT_TRUE(loop().runUntil([&] { return held->isLoadHeld(); }));

    EXPECT_TRUE(held->failHeldLoad());
    // failHeldLoad reports an Unknown failure at once, before any loop turn, and leaves no held
    // load for a second call.
    EXPECT_EQ(recorder->events.back(), str("fail ", static_cast<int>(URLError::Code::Unknown), " ", url));
    EXPECT_FALSE(held->isLoading());
    EXPECT_FALSE(held->failHeldLoad());
}

TEST_F(UIWebViewTest, ALoadThatOutlivesTheLoadTimeOutFailsOnTheRunLoopClock) {
    // The held load never ends by itself, so only the 5 s time-out ends it, on the run-loop clock
    // advanced by hand.
    view->setHoldsLoads(true);
    view->setLoadTimeout(5);
    URL url = webFixtureURL("second.html");
    view->loadRequest(URLRequest(url));
    ASSERT_TRUE(loop().runUntil([&] { return view->isLoadHeld(); }));
    advance(Seconds(4.9));
    EXPECT_TRUE(view->isLoading());
    advance(Seconds(0.1));
    EXPECT_EQ(recorder->events.back(), str("fail ", static_cast<int>(URLError::Code::TimedOut), " ", url));
    EXPECT_FALSE(view->isLoading());
}

TEST_F(UIWebViewTest, TheDelegateIsHeldWeakly) {
    // Dropping the test's only reference expires the recorder, so the view held it weakly and now
    // has no delegate; the new recorder is not attached, yet the load still ends.
    std::weak_ptr<WebViewRecorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(view->delegate());
    recorder = std::make_shared<WebViewRecorder>();
    view->loadRequest(URLRequest(webFixtureURL("second.html")));
    ASSERT_TRUE(loop().runUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->documentTitle(), "Second");
}

TEST_F(UIWebViewTest, AViewThatGoesAwayDuringALoadReportsNothing) {
    // The view is released during its load; only the should-start question was recorded, and
    // nothing more arrives during the wait or after it.
    view->loadRequest(URLRequest(webFixtureURL("page.html")));
    view.reset();
    loop().runUntil([] { return false; }, std::chrono::milliseconds(50));
    runUntilIdle();
    EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(UIWebViewTest, TheStatusIsDrawnAsFarAsItFits) {
    loadHTML("<title>Lines</title><p>x</p>");
    const std::string ellipsis = "\xe2\x80\xa6";
    // kStatusLineLimit bounds the bytes kept from one line; a longer line is cut and ends with the
    // ellipsis.
    const size_t limit = UIWebView::kStatusLineLimit;
    // most is the greatest number of lines asked for. "\r\n" is one break and an empty line is
    // kept; most caps the count, and a most of 0 gives no lines.
    struct Case {
        std::string script;
        size_t most;
        std::vector<std::string> lines;
    } cases[] = {
        {"window.status = 'a\\nb\\r\\n\\nc'", 10, {"a", "b", "", "c"}},
        {"window.status = 'a\\nb\\nc'", 2, {"a", "b"}},
        {"window.status = 'a'", 0, {}},
        // One line of a megabyte: cut, not measured whole.
        {"window.status = 'x'.repeat(1 << 20)", 3, {std::string(limit, 'x') + ellipsis}},
        // A cut never splits a character (é is two bytes).
        {"window.status = 'y' + '\\u00e9'.repeat(200)", 1, {"y" + [] {
             // Builds 99 two-byte é, 198 bytes; with the leading y, the kept text is 199 bytes and
             // ends on a whole character.
             std::string s;
             for (int i = 0; i < 99; ++i) s += "\xc3\xa9";
             return s;
         }() + ellipsis}},
        // Half a million lines: only the first few are taken.
        {"window.status = 'line\\n'.repeat(500000)", 3, {"line", "line", "line"}},
    };
    // Each case replaces window.status, so no case affects the next.
    for (const auto& c : cases) {
        eval(c.script);
        EXPECT_EQ(view->statusLines(c.most), c.lines) << c.script;
    }

    // Drawn with control characters and a huge status, the panel still shows its lines below the title.
    eval("window.status = 'Note:\\u0007\\ttab\\u0000end\\n' + 'z'.repeat(1 << 20) + '\\n'.repeat(100000)");
    // The view is given a 320 × 400 frame and drawn at scale 1 into an image of the same size.
    view->setFrame(platform::uikit::CGRect(0, 0, 320, 400));
    auto context = platform::uikit::UIGraphicsImageContext::create(platform::uikit::CGSize(320, 400), 1);
    ASSERT_TRUE(context);
    context->renderView(*view);
    int darkBelow = 0;
    // Rows 250 to 299 lie below the title; a pixel counts as dark when it is visible and its three
    // channels sum to under 200.
    for (int y = 250; y < 300; ++y)
        for (int x = 0; x < 320; ++x) {
            auto p = context->pixelAt(x, y);
            darkBelow += p.alpha > 0 && p.red + p.green + p.blue < 200 ? 1 : 0;
        }
    // At least one dark pixel there shows that status lines were drawn despite the control
    // characters and the huge status.
    EXPECT_GT(darkBelow, 0);
}

}  // namespace
}  // namespace kestrane::test

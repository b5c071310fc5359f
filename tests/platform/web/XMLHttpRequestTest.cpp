/*
 * Drives a page's XMLHttpRequest against a local test HTTP server, a held server and files in the
 * test home, and checks what the page's script sees. Each test loads a page that carries the
 * recorder script and runs script in it through eval. It waits with waitFor until readyState is 4,
 * then calls runUntilIdle so queued events land. Finally it compares the joined `seen` log with
 * the expected order of events. The server's lastRequest shows what went out on the wire. Tests
 * that need a request still open use `slow`, which answers once releaseSlow is called.
 */
#include <gmock/gmock.h>

#include "platform/foundation/URL.h"
#include "support/TestHTTPServer.h"
#include "HeldServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using Response = TestHTTPServer::Response;

// What the page's XMLHttpRequest saw, written into `seen` as the events came.
constexpr const char* kRequestRecorder = R"JS(
  var seen = [];
  function record(xhr) {
    xhr.onreadystatechange = function () { seen.push('state ' + xhr.readyState + (onMainThread() ? '' : ' off-main')); };
    xhr.onload = function () { seen.push('load ' + xhr.status + ' ' + xhr.statusText); };
    xhr.addEventListener('load', function () { seen.push('listener load'); });
    xhr.onerror = function () { seen.push('error ' + xhr.status + ' ' + xhr.readyState); };
    xhr.onabort = function () { seen.push('abort'); };
    xhr.addEventListener('loadend', function () { seen.push('loadend'); });
    return xhr;
  }
)JS";

// Fixture with one routed server and one held server per test. Call loadServerPage before any eval
// that uses record(), because the recorder exists only in a page that carries it.
class XMLHttpRequestTest : public PageFixture {
protected:
    // A page at the server's "/dir/page.html", with the recorder.
    void loadServerPage() {
        // The recorder is inlined into the page's own script, so `seen` and `record` live in that
        // page's global scope. A page loaded later without the recorder has neither.
        server.route("/dir/page.html", Response::text(std::string("<script>") + kRequestRecorder + "</script>", "text/html"));
        load(*URL::URLWithString(server.url("/dir/page.html")));
    }
    // Joins the log with ', '. An empty log reads as the empty text, and each expected string
    // below is the events in the order they came.
    std::string seen() { return eval("seen.join(', ')"); }

    // Releases the held server before the page fixture tears down. A test that never called
    // releaseSlow therefore leaves no answer held back at teardown.
    void TearDown() override {
        slow.release();
        PageFixture::TearDown();
    }
    void releaseSlow() { slow.release(); }

    // Serves the pages and data routed by each test. Its URLs are the origin of the page that
    // loadServerPage opens.
    TestHTTPServer server;
    // Used by tests that need a request still open. releaseSlow lets it answer.
    HeldServer slow;
};

TEST_F(XMLHttpRequestTest, AGetLoadsARelativeURLThroughTheURLLoadingSystemAndReportsOnTheMainRunLoop) {
    // The two header calls differ only in the case of the name. They are expected to come back
    // joined as 'one, two' under any case of the name. The relative 'data.txt?x=1' resolves
    // against the page's folder '/dir/'.
    server.route("/dir/data.txt", Response::text("hello page").header("X-Extra", "one").header("x-extra", "two"));
    loadServerPage();

    // The page also sets Origin, but the check below expects it never to reach the server.
    eval("var xhr = record(new XMLHttpRequest()); xhr.open('GET', 'data.txt?x=1');"
         "xhr.setRequestHeader('X-Asked', 'yes'); xhr.setRequestHeader('Origin', 'http://evil.example');"
         "xhr.send(); var sentState = xhr.readyState;");
    // Nothing arrives while the page's script runs.
    EXPECT_EQ(seen(), "state 1");
    // readyState is 1 (OPENED) right after send(). The request is asynchronous, so states 2 to 4
    // come only from the run loop.
    EXPECT_EQ(eval("sentState"), "1");
    ASSERT_TRUE(waitFor("xhr.readyState === 4"));
    // runUntilIdle lets any events still queued after the change to state 4 land before the log is
    // compared.
    runUntilIdle();

    // onload runs before the added 'load' listener because record() registers it first. loadend
    // comes last.
    EXPECT_EQ(seen(), "state 1, state 2, state 3, state 4, load 200 OK, listener load, loadend");
    EXPECT_EQ(eval("xhr.responseText"), "hello page");
    EXPECT_EQ(eval("xhr.response"), "hello page");
    EXPECT_EQ(eval("xhr.getResponseHeader('content-type')"), "text/plain; charset=utf-8");
    EXPECT_EQ(eval("xhr.getResponseHeader('X-EXTRA')"), "one, two");
    EXPECT_EQ(eval("xhr.getResponseHeader('missing') === null"), "true");
    EXPECT_THAT(eval("xhr.getAllResponseHeaders()"), ::testing::HasSubstr("x-extra: one, two\r\n"));
    // responseURL keeps the query string of the request.
    EXPECT_EQ(eval("xhr.responseURL"), server.url("/dir/data.txt?x=1"));

    auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/dir/data.txt?x=1");
    EXPECT_EQ(request->header("X-Asked"), "yes");
    // The page cannot forge the browser's own headers; the agent is the view's.
    EXPECT_EQ(request->header("Origin"), std::nullopt);
    // User-Agent is expected to equal what the view reports, whatever the page's script sets.
    EXPECT_EQ(request->header("User-Agent"), view->userAgent());
}

TEST_F(XMLHttpRequestTest, APostSendsItsBodyAndAnErrorStatusIsStillALoad) {
    // The handler echoes the body after 'got ', so responseText shows the JSON body arrived
    // intact. A 404 is still a load: onload runs with the status, and onerror is kept for requests
    // that get no answer at all.
    server.route("POST", "/dir/echo", [](const TestHTTPServer::Request& request) {
        return Response::withStatus(404, "got " + request.body);
    });
    loadServerPage();

    // The method 'post' in lower case is expected to reach the server as 'POST'.
    eval("var xhr = record(new XMLHttpRequest()); xhr.open('post', '/dir/echo');"
         "xhr.setRequestHeader('Content-Type', 'application/json'); xhr.send(JSON.stringify({a: 1}));");
    ASSERT_TRUE(waitFor("xhr.readyState === 4"));

    EXPECT_THAT(seen(), ::testing::HasSubstr("load 404 Not Found"));
    EXPECT_EQ(eval("xhr.responseText"), "got {\"a\":1}");
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->method, "POST");
    EXPECT_EQ(server.lastRequest()->header("Content-Type"), "application/json");
}

TEST_F(XMLHttpRequestTest, AFilePageReadsItsNeighboursAndAMissingFileIsAnError) {
    home->write("site/page.html", std::string("<script>") + kRequestRecorder + "</script>");
    home->write("site/data/info.json", "{\"answer\": 42}");
    load(URL::fileURLWithPath((home->path() / "site/page.html").string()));

    // A page loaded from a file URL resolves relative requests against its own folder, so
    // 'data/info.json' is site/data/info.json. responseType 'json' makes response a parsed object.
    eval("var found = record(new XMLHttpRequest()); found.responseType = 'json';"
         "found.open('GET', 'data/info.json'); found.send();");
    ASSERT_TRUE(waitFor("found.readyState === 4"));
    EXPECT_EQ(eval("found.status"), "200");
    EXPECT_EQ(eval("found.response.answer"), "42");
    // 14 is the byte length of the JSON text written above.
    EXPECT_EQ(eval("found.getResponseHeader('Content-Length')"), "14");

    // seen is reset so the log holds only the missing file's events.
    eval("seen = []; var missing = record(new XMLHttpRequest()); missing.open('GET', 'data/none.json'); missing.send();");
    ASSERT_TRUE(waitFor("missing.readyState === 4"));
    runUntilIdle();
    // A missing file skips states 2 and 3. The request goes straight to DONE with status 0, then
    // error and loadend follow, and there is no load.
    EXPECT_EQ(seen(), "state 1, state 4, error 0 4, loadend");
    EXPECT_EQ(eval("missing.responseText"), "");
}

TEST_F(XMLHttpRequestTest, AWebPageCannotReadFiles) {
    home->write("secret.txt", "private");
    loadServerPage();
    std::string file = URL::fileURLWithPath((home->path() / "secret.txt").string()).absoluteString();

    // A page served over HTTP asks for a file URL. It gets the same sequence as a network failure,
    // and the log line names the refusal.
    eval("var xhr = record(new XMLHttpRequest()); xhr.open('GET', '" + file + "'); xhr.send();");
    ASSERT_TRUE(waitFor("xhr.readyState === 4"));
    runUntilIdle();
    EXPECT_EQ(seen(), "state 1, state 4, error 0 4, loadend");
    EXPECT_EQ(eval("xhr.responseText"), "");
    EXPECT_TRUE(log->contains("only file pages may load files"));
}

TEST_F(XMLHttpRequestTest, AnUnreachableServerIsAnErrorEvent) {
    loadServerPage();
    // Taking this server's URL and then stopping it gives an address nothing answers on.
    TestHTTPServer gone;
    std::string url = gone.url("/x");
    gone.stop();

    eval("var xhr = record(new XMLHttpRequest()); xhr.open('GET', '" + url + "'); xhr.send();");
    ASSERT_TRUE(waitFor("xhr.readyState === 4"));
    runUntilIdle();
    EXPECT_EQ(seen(), "state 1, state 4, error 0 4, loadend");
}

TEST_F(XMLHttpRequestTest, MisuseThrowsAsInABrowser) {
    loadServerPage();
    struct Case {
        const char* script;
        const char* error;
    };
    // Cases: async false is refused as InvalidAccessError; send or setRequestHeader before open is
    // out of order; a CR LF in a header value or a blank in a method is a SyntaxError; TRACE is a
    // SecurityError; a second send is out of order.
    const Case cases[] = {
        {"new XMLHttpRequest().open('GET', 'x', false)", "InvalidAccessError"},
        {"new XMLHttpRequest().send()", "InvalidStateError"},
        {"new XMLHttpRequest().setRequestHeader('A', 'b')", "InvalidStateError"},
        {"var r = new XMLHttpRequest(); r.open('GET', 'x'); r.setRequestHeader('A', 'b\\r\\nC: d')", "SyntaxError"},
        {"new XMLHttpRequest().open('GE T', 'x')", "SyntaxError"},
        {"new XMLHttpRequest().open('TRACE', 'x')", "SecurityError"},
        {"var r = new XMLHttpRequest(); r.open('GET', 'x'); r.send(); r.send()", "InvalidStateError"},
    };
    for (const auto& c : cases) {
        // Each script runs in a try block that returns the thrown exception's name, or 'no error'
        // when nothing throws. A case that stops throwing therefore fails showing that text.
        EXPECT_EQ(eval(std::string("(function () { try { ") + c.script + "; return 'no error'; } catch (e) { return e.name; } })()"),
                  c.error)
            << c.script;
    }
    // The state constants are on both the constructor and its instances.
    EXPECT_EQ(eval("XMLHttpRequest.DONE + ' ' + new XMLHttpRequest().UNSENT"), "4 0");
}

TEST_F(XMLHttpRequestTest, AnAbortedRequestReportsAbortAndNothingLater) {
    loadServerPage();
    // send and abort run in one script, so the abort comes before any answer. The log then shows
    // state 4, abort and loadend, and readyState falls back to 0 (UNSENT).
    eval("var xhr = record(new XMLHttpRequest()); xhr.open('GET', '" + slow.url("/slow") + "'); xhr.send(); xhr.abort();");
    EXPECT_EQ(seen(), "state 1, state 4, abort, loadend");
    EXPECT_EQ(eval("xhr.readyState"), "0");
    releaseSlow();
    // The slow server answers in order: this one ends after the aborted one was answered.
    eval("var next = new XMLHttpRequest(); next.open('GET', '" + slow.url("/fast") + "'); next.send();");
    // `next` is not recorded, so it adds nothing to the log. Waiting for it to finish means the
    // aborted request's answer has been handled, and the unchanged log shows none of its handlers
    // ran.
    ASSERT_TRUE(waitFor("next.readyState === 4"));
    runUntilIdle();
    EXPECT_EQ(seen(), "state 1, state 4, abort, loadend");
}

TEST_F(XMLHttpRequestTest, ARequestOfADocumentThatWentNeverCallsBackIntoIt) {
    loadServerPage();
    eval("var xhr = new XMLHttpRequest(); xhr.open('GET', '" + slow.url("/slow") + "');"
         "xhr.onreadystatechange = function () { if (xhr.readyState === 4) console.log('old page answered'); };"
         "xhr.send();");
    // The request must be open at the server before the page is replaced, so its answer can only
    // arrive after the navigation.
    ASSERT_TRUE(slow.waitForRequests(1));

    server.route("/dir/next.html", Response::text("<script>var ready = true;</script>", "text/html"));
    // Loading a new document leaves the old request open. releaseSlow then lets its answer come
    // back while that page is gone.
    load(*URL::URLWithString(server.url("/dir/next.html")));
    releaseSlow();
    eval("var next = new XMLHttpRequest(); next.open('GET', '" + slow.url("/fast") + "'); next.send();");
    // As in the abort test, the later request ending shows the earlier answer has been handled. No
    // console line then means the old handler never ran.
    ASSERT_TRUE(waitFor("next.readyState === 4"));
    runUntilIdle();
    EXPECT_FALSE(log->contains("old page answered"));
}

}  // namespace
}  // namespace kestrane::test

/*
 * Drives fetch, XMLHttpRequest and the page's byte, text and form APIs from a loaded page against
 * a local test HTTP server, and compares each script's settled outcome with the text a browser
 * would give. A test routes paths on `server`, loads a page that defines the kOutcome helpers,
 * then calls run, which evals the script inside settle and waits until `outcome` is set. A second
 * server, `slow`, is used to keep a request open until it is released, for the abort cases and for
 * a page that goes away mid-request. The server's last request shows what the page actually sent.
 */
#include <gmock/gmock.h>

#include "platform/foundation/URL.h"
#include "platform/web/XMLHttpRequest.h"
#include "support/TestHTTPServer.h"
#include "HeldServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using Response = TestHTTPServer::Response;

// Runs a page's script that answers a value or a promise; the outcome is
// written into `outcome` as text ("threw Name: message" for an error).
constexpr const char* kOutcome = R"JS(
  var outcome = null;
  function show(value) {
    if (value instanceof ArrayBuffer) value = Array.from(new Uint8Array(value));
    return typeof value === 'string' ? value : JSON.stringify(value);
  }
  function settle(run) {
    outcome = null;
    Promise.resolve().then(run).then(function (value) { outcome = show(value); },
                                     function (error) { outcome = 'threw ' + error.name + ': ' + error.message; });
  }
)JS";

// Every byte value, behind a PNG's signature: text decoding anywhere on the way would change it.
std::string binaryBytes() {
    // Eight signature bytes followed by the 256 byte values, 264 bytes in all, in the order the
    // page's checks expect.
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

class FetchTest : public PageFixture {
protected:
    // Releases slow before the page fixture tears down, so no request to it is still held when the
    // fixture finishes.
    void TearDown() override {
        slow.release();
        PageFixture::TearDown();
    }
    void releaseSlow() { slow.release(); }
    // The form gives FormData a text input, a file input with no file, an unchecked checkbox, a
    // select whose second option is selected and a named button, which the FormData cases read
    // back.
    void loadServerPage() {
        server.route("/app/page.html",
                     Response::text(std::string("<form id=f><input name=a value=1><input type=file name=up>"
                                                "<input type=checkbox name=off><select name=s><option>x<option selected>y"
                                                "</select><button name=b value=v>go</button></form><script>") +
                                        kOutcome + "</script>",
                                    "text/html"));
        load(*URL::URLWithString(server.url("/app/page.html")));
    }
    // The outcome of `script` (a function body; may return a promise).
    std::string run(const std::string& script) {
        // The script runs as a function body, so a case must return its value or promise; settle
        // resets outcome to null first, so an earlier case's outcome is never read.
        eval("settle(function () {\n" + script + "\n});");
        // When waitFor gives up, this fixed text becomes the outcome, so an unsettled case fails
        // its comparison instead of hanging.
        if (!waitFor("outcome !== null")) return "(never settled)";
        return eval("outcome");
    }

    TestHTTPServer server;
    HeldServer slow;
};

// Pairs a script with its expected outcome text; the response-type test puts a responseType value
// in script instead.
struct FetchCase {
    const char* script;
    const char* expected;
};

TEST_F(FetchTest, AFetchLoadsThroughTheServerAsABrowserShowsIt) {
    // Two header names that differ only in case, which the page must see as one header valued 'a,
    // b'.
    server.route("/app/data.json", Response::text("{\"name\":\"Ada\"}", "application/json").header("X-Two", "a").header("x-two", "b"));
    server.route("/app/old", Response::redirect("/app/data.json"));
    // The second argument comes back as the body t, while statusText is expected as Not Found.
    server.route("/app/missing", Response::withStatus(404, "no"));
    // Echoes the method, the Content-Type (or '-') and the body, so a case can see what fetch
    // derived from its init.
    server.route("POST", "/app/echo", [](const TestHTTPServer::Request& request) {
        return Response::text(request.method + " " + request.header("Content-Type").value_or("-") + " " + request.body);
    });
    loadServerPage();
    std::string base = server.url("/app/");
    // All cases run in order on one page. Blob size 14 is the length of the JSON body; a lowercase
    // 'post' comes back as POST; a string body gets text/plain;charset=UTF-8; and an object whose
    // toStringTag is URLSearchParams is sent as urlencoded form data through its toString.
    const FetchCase cases[] = {
        {"return fetch('data.json').then(function (r) { return r.json().then(function (j) {"
         " return [r.status, r.ok, r.statusText, r.type, r.url.replace(/^.*\\/app\\//, ''), r.redirected, r.bodyUsed, j.name]; }); });",
         R"([200,true,"OK","basic","data.json",false,true,"Ada"])"},
        {"return fetch('data.json').then(function (r) { return [r.headers.get('x-two'), r.headers.get('Content-Type'),"
         " r.headers.has('nope'), Array.from(r.headers.keys()).indexOf('x-two') >= 0]; });",
         R"(["a, b","application/json",false,true])"},
        {"return fetch('old').then(function (r) { return [r.status, r.redirected, r.url.replace(/^.*\\/app\\//, '')]; });",
         R"([200,true,"data.json"])"},
        {"return fetch('missing').then(function (r) { return r.text().then(function (t) { return [r.status, r.ok, r.statusText, t]; }); });",
         R"([404,false,"Not Found","no"])"},
        {"return fetch('echo', {method: 'post', body: JSON.stringify({a: 1}), headers: {'Content-Type': 'application/json'}})"
         ".then(function (r) { return r.text(); });",
         R"(POST application/json {"a":1})"},
        {"return fetch(new Request('echo', {method: 'POST', body: 'plain'})).then(function (r) { return r.text(); });",
         "POST text/plain;charset=UTF-8 plain"},
        {"var params = {toString: function () { return 'a=1&b=two'; }}; params[Symbol.toStringTag] = 'URLSearchParams';"
         "return fetch('echo', {method: 'POST', body: params}).then(function (r) { return r.text(); });",
         "POST application/x-www-form-urlencoded;charset=UTF-8 a=1&b=two"},
        {"return fetch('echo', {method: 'POST', body: new Blob(['<b>'], {type: 'text/html'})}).then(function (r) { return r.text(); });",
         "POST text/html <b>"},
        {"return fetch('data.json').then(function (r) { return r.text().then(function () { return r.text(); }); });",
         "threw TypeError: Failed to execute 'text' on 'Response': body stream already read"},
        {"return fetch('data.json').then(function (r) { var c = r.clone(); return Promise.all([r.json(), c.text()]); })"
         ".then(function (both) { return [both[0].name, both[1]]; });",
         R"(["Ada","{\"name\":\"Ada\"}"])"},
        {"return fetch('data.json').then(function (r) { return r.blob(); }).then(function (b) { return [b.size, b.type]; });",
         R"([14,"application/json"])"},
        {"return fetch('data.json', {method: 'GET', body: 'x'});",
         "threw TypeError: Failed to construct 'Request': Request with GET/HEAD method cannot have body."},
        {"return fetch('http://[bad');", "threw TypeError: Failed to construct 'Request': Failed to parse URL from http://[bad"},
        {"return fetch('data.json').then(function (r) { r.headers.set('a', 'b'); });",
         "threw TypeError: Failed to execute 'set' on 'Headers': Headers are immutable"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;

    // The document's user agent, and its own headers, went with the requests.
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->header("User-Agent"), view->userAgent());
    EXPECT_EQ(server.lastRequest()->header("Accept"), "*/*");
    (void)base;
}

TEST_F(FetchTest, BinaryBodiesCrossUnchangedBothWays) {
    std::string bytes = binaryBytes();
    // The raw bytes are served with only the content type marking them as an image.
    server.route("/app/image.png", Response::text(bytes, "image/png"));
    server.route("POST", "/app/upload", [](const TestHTTPServer::Request& request) {
        return Response::text(request.header("Content-Type").value_or("-") + "|" + request.body, "application/octet-stream");
    });
    loadServerPage();
    // What the page reads: the signature, then 0..255.
    std::string expected = "[137,80,78,71,13,10,26,10";
    for (int i = 0; i < 256; ++i) expected += "," + std::to_string(i);
    expected += "]";

    // The same bytes are read three ways: through fetch, through XHR as arraybuffer and through
    // XHR as blob converted back to an ArrayBuffer.
    EXPECT_EQ(run("return fetch('image.png').then(function (r) { return r.arrayBuffer(); });"), expected);
    EXPECT_EQ(run("return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.responseType = 'arraybuffer';"
                  " x.open('GET', 'image.png'); x.onload = function () { resolve(x.response); }; x.send(); });"),
              expected);
    EXPECT_EQ(run("return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.responseType = 'blob';"
                  " x.open('GET', 'image.png'); x.onload = function () { resolve(x.response.arrayBuffer()); }; x.send(); });"),
              expected);

    // Uploads: the bytes the page holds are the bytes the server reads.
    eval("var all = new Uint8Array(264); all.set([137,80,78,71,13,10,26,10]); for (var i = 0; i < 256; i++) all[8 + i] = i;");
    // A Uint8Array body must reach the server byte for byte.
    EXPECT_EQ(run("return fetch('upload', {method: 'POST', body: all}).then(function (r) { return r.ok; });"), "true");
    EXPECT_EQ(server.lastRequest()->body, bytes);
    EXPECT_EQ(run("return fetch('upload', {method: 'POST', body: new Blob([all.buffer], {type: 'image/png'})})"
                  ".then(function (r) { return r.ok; });"),
              "true");
    EXPECT_EQ(server.lastRequest()->body, bytes);
    // The Blob's type becomes the request's Content-Type.
    EXPECT_EQ(server.lastRequest()->header("Content-Type"), "image/png");
    // A DataView starting at offset 8 sends only the 256 values after the signature.
    EXPECT_EQ(run("return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.open('POST', 'upload');"
                  " x.onload = function () { resolve(x.status); }; x.send(new DataView(all.buffer, 8)); });"),
              "200");
    EXPECT_EQ(server.lastRequest()->body, bytes.substr(8));

    // A form with a file, as multipart.
    EXPECT_EQ(run("var form = new FormData(); form.append('note', 'hi\\nthere');"
                  "form.append('picture', new Blob([all], {type: 'image/png'}), 'p.png');"
                  "return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.open('POST', 'upload');"
                  " x.onload = function () { resolve(x.status); }; x.send(form); });"),
              "200");
    auto upload = server.lastRequest();
    ASSERT_TRUE(upload);
    std::string type = upload->header("Content-Type").value_or("");
    ASSERT_THAT(type, ::testing::StartsWith("multipart/form-data; boundary="));
    // The boundary is everything after the header's only '=', the one in 'boundary='.
    std::string boundary = type.substr(type.find('=') + 1);
    // Each part opens with --boundary and CRLF, then its headers, a blank line and the value; the
    // body ends with a --boundary-- line.
    EXPECT_EQ(upload->body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\nthere\r\n--" +
                                boundary + "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"p.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n");
}

TEST_F(FetchTest, XMLHttpRequestGivesEachResponseTypeAsABrowserDoes) {
    // The é is the two UTF-8 bytes 195 and 169, which the arraybuffer case shows.
    server.route("/app/data.json", Response::text("{\"n\":\"\xC3\xA9\"}", "application/json"));
    loadServerPage();
    // Here script is the responseType to set; json is parsed and then shown through
    // JSON.stringify, so it reads the same as the text cases.
    const FetchCase cases[] = {
        {"json", R"({"n":"é"})"},
        {"text", R"({"n":"é"})"},
        {"", R"({"n":"é"})"},
        {"arraybuffer", "[123,34,110,34,58,34,195,169,34,125]"},
        {"document", R"({"n":"é"})"},  // not supported: stays text, as an unknown type is ignored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(std::string("return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.responseType = '") +
                      c.script + "'; x.open('GET', 'data.json'); x.onload = function () { resolve(x.response); }; x.send(); });"),
                  c.expected)
            << c.script;
    }
    // Reading responseText with responseType json must throw InvalidStateError; the handler
    // resolves only in its catch, so a read that does not throw leaves the run unsettled.
    EXPECT_EQ(run("return new Promise(function (resolve) { var x = new XMLHttpRequest(); x.responseType = 'json';"
                  " x.open('GET', 'data.json'); x.onload = function () { try { x.responseText; } catch (e) { resolve(e.name); } };"
                  " x.send(); });"),
              "InvalidStateError");
}

TEST_F(FetchTest, FailuresRejectAsAPhonesWebViewDoes) {
    // One byte over the bound, so the fetch must fail and the log must say the body passed the
    // bound.
    std::string bigBody(platform::web::XMLHttpRequestBinding::kMaximumBodyBytes + 1, 'x');
    server.route("/app/big", Response::text(bigBody));
    loadServerPage();
    TestHTTPServer gone;
    // The URL is taken before the server stops, which gives an address nothing answers.
    std::string unreachable = gone.url("/x");
    gone.stop();
    home->write("secret.txt", "private");
    // A file URL requested from an http page, which the log must refuse with 'only file pages may
    // load files'.
    std::string file = URL::fileURLWithPath((home->path() / "secret.txt").string()).absoluteString();

    // An expected text ending in * is compared as a prefix only. The SLOW cases abort before the
    // fetch starts, after it starts, and with a reason of the page's own, which must become the
    // rejection itself.
    const FetchCase cases[] = {
        {"return fetch('UNREACHABLE');", "threw TypeError: Load failed"},
        {"return fetch('FILE');", "threw TypeError: Load failed"},
        {"return fetch('big').then(function (r) { return 'answered'; });", "threw TypeError: Load failed"},
        {"var c = new AbortController(); c.abort(); return fetch('SLOW', {signal: c.signal});", "threw AbortError: *"},
        {"var c = new AbortController(); var p = fetch('SLOW', {signal: c.signal}); c.abort(); return p;", "threw AbortError: *"},
        {"var c = new AbortController(); var p = fetch('SLOW', {signal: c.signal}); c.abort(new RangeError('mine')); return p;",
         "threw RangeError: mine"},
    };
    for (const auto& c : cases) {
        std::string script = c.script;
        // Replaces only the first occurrence; each placeholder appears at most once in a script.
        auto replace = [&](const std::string& from, const std::string& to) {
            if (auto at = script.find(from); at != std::string::npos) script.replace(at, from.size(), to);
        };
        replace("UNREACHABLE", unreachable);
        replace("FILE", file);
        replace("SLOW", slow.url("/slow"));
        std::string outcome = run(script);
        if (std::string(c.expected).back() == '*') {
            EXPECT_THAT(outcome, ::testing::StartsWith(std::string(c.expected).substr(0, strlen(c.expected) - 1))) << c.script;
        } else {
            EXPECT_EQ(outcome, c.expected) << c.script;
        }
    }
    // Rejections that look alike in the page must each leave their own reason in the log.
    EXPECT_TRUE(log->contains("only file pages may load files"));
    EXPECT_TRUE(log->contains("passed the body bound"));
}

TEST_F(FetchTest, AFilePageFetchesItsNeighbours) {
    // The page and its data sit under site/, so data/info.json resolves next to the page.
    home->write("site/page.html", std::string("<script>") + kOutcome + "</script>");
    home->write("site/data/info.json", "{\"answer\": 42}");
    load(URL::fileURLWithPath((home->path() / "site/page.html").string()));

    // A file response gets status 200, ok true and a content-length of 14, the byte length of the
    // JSON text.
    EXPECT_EQ(run("return fetch('data/info.json').then(function (r) { return r.json().then(function (j) {"
                  " return [r.status, r.ok, r.headers.get('content-length'), j.answer]; }); });"),
              R"([200,true,"14",42])");
    // A missing neighbouring file rejects the same way as an unreachable server.
    EXPECT_EQ(run("return fetch('data/none.json');"), "threw TypeError: Load failed");
}

TEST_F(FetchTest, AFetchOfADocumentThatWentNeverCallsBackIntoIt) {
    loadServerPage();
    // Starts a request to slow from the first page; slow keeps it open.
    eval("fetch('" + slow.url("/slow") + "').then(function () { console.log('old page answered'); },"
         " function () { console.log('old page failed'); });");
    // Waits until slow has the request, so the navigation below happens while it is still open.
    ASSERT_TRUE(slow.waitForRequests(1));
    server.route("/app/next.html", Response::text(std::string("<script>") + kOutcome + "</script>", "text/html"));
    load(*URL::URLWithString(server.url("/app/next.html")));
    // Released only after the new page has loaded, so any answer arrives for a document that is
    // gone.
    releaseSlow();
    // A new request to slow from the new page completes, which shows both slow and the new page
    // still work.
    EXPECT_EQ(run("return fetch('" + slow.url("/fast") + "').then(function (r) { return r.text(); });"), "fast");
    // Lets any late callbacks run before the log is checked.
    runUntilIdle();
    EXPECT_FALSE(log->contains("old page answered"));
    EXPECT_FALSE(log->contains("old page failed"));
}

// In the Blob and FileReader groups, 'ab', one byte and a one-character Blob give size 4, and the
// type is lowercased. slice(-5, 100) counts back from the end and clamps to the size. readyState
// is 1 right after readAsText and 2 by onload, which fires before the load listeners added after
// it. abort leaves readyState 2 with a null result, and a second read while busy throws.
TEST_F(FetchTest, BytesTextAndFormsAsPagesUseThem) {
    loadServerPage();
    // In FormData, set replaces the first entry of a name and drops the rest. A form yields a, the
    // empty file input and s, and leaves out the unchecked checkbox and the button unless it is
    // the submitter. TextEncoder turns a lone surrogate into 239, 191, 189. encodeInto with 4
    // bytes stops before the 3-byte euro sign, giving read 2 and written 3. TextDecoder drops a
    // BOM unless ignoreBOM is set, replaces each bad sequence, and in stream mode holds the
    // partial E2 82 until AC completes it.
    const FetchCase cases[] = {
        // Blob and File
        {"var b = new Blob(['ab', new Uint8Array([99]), new Blob(['d'])], {type: 'Text/Plain'});"
         "return [b.size, b.type, Object.prototype.toString.call(b)];",
         R"([4,"text/plain","[object Blob]"])"},
        {"return new Blob(['hello world']).slice(-5, 100).text();", "world"},
        {"var f = new File(['x'], 'a.txt', {type: 'text/plain', lastModified: 5});"
         "return [f.name, f.size, f.lastModified, f instanceof Blob, String(f)];",
         R"(["a.txt",1,5,true,"[object File]"])"},
        {"return new Blob(['\\u00e9']).arrayBuffer();", "[195,169]"},
        {"return Blob('x');", "threw TypeError: Failed to construct 'Blob': Please use the 'new' operator, this DOM object "
                              "constructor cannot be called as a function."},
        // FileReader
        {"return new Promise(function (resolve) { var r = new FileReader(), seen = [];"
         " r.onload = function () { seen.push('onload ' + r.readyState); };"
         " ['loadstart', 'progress', 'load', 'loadend'].forEach(function (t) { r.addEventListener(t, function () { seen.push(t); }); });"
         " r.addEventListener('loadend', function () { resolve(seen.concat([r.result])); });"
         " r.readAsText(new Blob(['h\\u00e9'])); seen.push('state ' + r.readyState); });",
         R"(["state 1","loadstart","progress","onload 2","load","loadend","hé"])"},
        {"return new Promise(function (resolve) { var r = new FileReader(); r.onload = function () { resolve(r.result); };"
         " r.readAsDataURL(new Blob(['hi!'], {type: 'text/plain'})); });",
         "data:text/plain;base64,aGkh"},
        {"return new Promise(function (resolve) { var r = new FileReader(); r.onload = function () { resolve(r.result); };"
         " r.readAsArrayBuffer(new Blob([new Uint8Array([0, 255])])); });",
         "[0,255]"},
        {"var r = new FileReader(); r.onload = function () { console.log('aborted reader loaded'); };"
         "r.readAsText(new Blob(['x'])); r.abort(); return [r.readyState, r.result];",
         "[2,null]"},
        {"var r = new FileReader(); r.readAsText(new Blob(['x'])); r.readAsText(new Blob(['y']));",
         "threw InvalidStateError: Failed to execute 'readAsText' on 'FileReader': The object is already busy reading Blobs."},
        // FormData
        {"var d = new FormData(); d.append('a', '1'); d.append('a', '2'); d.append('f', new Blob(['z']), 'z.txt');"
         "d.set('b', 3); var f = d.get('f');"
         "return [d.getAll('a'), d.get('b'), d.has('a'), f.name, f instanceof File, Array.from(d.keys())];",
         R"([["1","2"],"3",true,"z.txt",true,["a","a","f","b"]])"},
        {"var d = new FormData(); d.append('a', '1'); d.append('b', '2'); d.append('a', '3'); d.set('a', 'x'); d.delete('b');"
         "return Array.from(d.entries());",
         R"([["a","x"]])"},
        {"var d = new FormData(document.getElementById('f')); var up = d.get('up');"
         "return [Array.from(d.keys()), d.get('s'), up.name, up.size, up.type];",
         R"([["a","up","s"],"y","",0,"application/octet-stream"])"},
        {"var form = document.getElementById('f');"
         "return Array.from(new FormData(form, form.querySelector('button')).keys());",
         R"(["a","up","s","b"])"},
        {"return new FormData(document.body);",
         "threw TypeError: Failed to construct 'FormData': parameter 1 is not of type 'HTMLFormElement'."},
        // TextEncoder and TextDecoder
        {"return Array.from(new TextEncoder().encode('a\\u00e9\\ud83d\\ude00\\ud800'));",
         "[97,195,169,240,159,152,128,239,191,189]"},
        {"var out = new Uint8Array(4); var r = new TextEncoder().encodeInto('a\\u00e9\\u20ac', out);"
         "return [r.read, r.written, Array.from(out)];",
         "[2,3,[97,195,169,0]]"},
        {"return new TextDecoder().decode(new Uint8Array([0xEF, 0xBB, 0xBF, 104, 0xE2, 0x82, 105, 0xFF]));",
         "h\xEF\xBF\xBDi\xEF\xBF\xBD"},
        {"return new TextDecoder('utf-8', {ignoreBOM: true}).decode(new Uint8Array([0xEF, 0xBB, 0xBF, 104])).length;", "2"},
        {"return new TextDecoder('utf8', {fatal: true}).decode(new Uint8Array([0xC3]));",
         "threw TypeError: Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid."},
        {"var d = new TextDecoder(); return d.decode(new Uint8Array([0xE2, 0x82]), {stream: true}) + '|' +"
         " d.decode(new Uint8Array([0xAC]));",
         "|\xE2\x82\xAC"},
        {"return new TextDecoder('latin2');",
         "threw RangeError: Failed to construct 'TextDecoder': The encoding label provided ('latin2') is invalid."},
        {"var d = new TextDecoder(' UTF-8 '); return [d.encoding, d.fatal, d.ignoreBOM];", R"(["utf-8",false,false])"},
        // atob and btoa
        {"return [btoa('hi!'), btoa(''), atob('aGkh'), atob(' aG k= '), atob('aGk'), btoa(String.fromCharCode(255))];",
         R"(["aGkh","","hi!","hi","hi","/w=="])"},
        {"return btoa('\\u0100');",
         "threw InvalidCharacterError: Failed to execute 'btoa' on 'Window': The string to be encoded contains characters "
         "outside of the Latin1 range."},
        {"return atob('a');",
         "threw InvalidCharacterError: Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded."},
        {"return atob('ab*c');",
         "threw InvalidCharacterError: Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded."},
        // Headers, Request, Response without the network
        {"var h = new Headers([['B', '2'], ['a', ' 1 ']]); h.append('b', '3');"
         "return [Array.from(h), h.get('B')];",
         R"([[["a","1"],["b","2, 3"]],"2, 3"])"},
        {"return new Headers({'bad name': 'x'});", "threw TypeError: Failed to execute 'append' on 'Headers': Invalid name"},
        {"var r = new Request('x?y', {method: 'post', body: 'b', headers: {'Cookie': 'c', 'X-A': '1'}});"
         "return [r.method, r.url.replace(/^.*\\/app\\//, ''), r.headers.get('cookie'), r.headers.get('x-a'),"
         " r.headers.get('content-type'), r.signal.aborted];",
         R"(["POST","x?y",null,"1","text/plain;charset=UTF-8",false])"},
        {"var r = new Response('{\"a\":1}', {status: 201, statusText: 'Made', headers: {'X': 'y'}});"
         "return r.json().then(function (j) { return [r.status, r.ok, r.statusText, r.headers.get('x'), r.type, j.a]; });",
         R"([201,true,"Made","y","default",1])"},
        {"var e = Response.error(); var j = Response.json({a: 1}); var r = Response.redirect('/to', 301);"
         "return [e.type, e.status, j.headers.get('content-type'), r.status, r.headers.get('location').replace(/^.*\\//, '')];",
         R"(["error",0,"application/json",301,"to"])"},
        {"return new Response('x', {status: 99});",
         "threw RangeError: Failed to construct 'Response': The status provided (99) is outside the range [200, 599]."},
        {"return new Response('a=1&b=x+y%21', {headers: {'content-type': 'application/x-www-form-urlencoded'}}).formData()"
         ".then(function (d) { return [d.get('a'), d.get('b')]; });",
         R"(["1","x y!"])"},
    };
    // In the last groups, atob skips spaces and accepts missing padding but refuses one leftover
    // character or '*'. Headers lists names lowercased and sorted, trims values and joins appends
    // with ', '. Request drops the Cookie header. Response.error has status 0, a status below 200
    // is a RangeError, and formData decodes + as a space along with percent escapes.
    for (const auto& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
    // Gives the aborted FileReader time to fire; its onload must never log.
    runUntilIdle();
    EXPECT_FALSE(log->contains("aborted reader loaded"));
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests the page's script-facing document APIs: URL and URLSearchParams, structuredClone, history
 * state, the selection, DOMParser with XMLSerializer, and image loading with header-based sizing.
 * PageDocumentsTest serves one HTML page from a local TestHTTPServer and loads it into the
 * fixture's web view. Each test then runs script strings through eval and compares the returned
 * strings. Within a case table, later scripts reuse variables that earlier ones declared on the
 * page (such as `s`, `b`, `parsed` and `xml`), so the cases must run in their listed order. The
 * last test calls PageImages::sizeOf directly on byte strings, with no page.
 */
#include <gmock/gmock.h>

#include "platform/foundation/URL.h"
#include "platform/web/PageImages.h"
#include "support/TestHTTPServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::web::PageImages;
using Response = TestHTTPServer::Response;

class PageDocumentsTest : public PageFixture {
protected:
    // The default body gives paragraph p three child nodes (text, the b element, text), which the
    // selection cases depend on. It also adds an empty div.
    void loadPage(const std::string& body = "<p id='p'>one <b>two</b> three</p><div id='d'></div>") {
        // The body is wrapped in a full doctyped HTML document and served under /dir/, so relative
        // URLs such as 'photo.png' resolve inside /dir/.
        server.route("/dir/page.html", Response::text("<!DOCTYPE html><html><body>" + body + "</body></html>",
                                                      "text/html"));
        // load returns only once the view reports the load ended, so scripts run against a
        // finished document.
        load(*URL::URLWithString(server.url("/dir/page.html")));
    }
    // The server also counts and records requests, which later checks use to see which fetches
    // really reached the network.
    TestHTTPServer server;
};

TEST_F(PageDocumentsTest, URLParsesResolvesAndEditsAsTheWHATWGStandardSays) {
    loadPage();
    struct Case {
        const char* script;
        const char* expected;
    };
    // Worked examples: '../b/c' against /a/d/ climbs to /a/ and gives /a/b/c. Port 443 is the
    // https default, so it is dropped and u.port is '', leaving a trailing space in the joined
    // string. A pathname set to 'q r' is percent-encoded, while searchParams encodes the space as
    // '+'.
    const Case cases[] = {
        {"var u = new URL('../b/c?x=1&y=two#h', 'http://example.test/a/d/'); [u.href, u.pathname, u.search, u.hash].join(' ')",
         "http://example.test/a/b/c?x=1&y=two#h /a/b/c ?x=1&y=two #h"},
        {"var u = new URL('HTTPS://User:Pw@EXAMPLE.test:443/./a/../b?q=1 2'); [u.href, u.origin, u.username, u.port].join(' ')",
         "https://User:Pw@example.test/b?q=1%202 https://example.test User "},
        {"var u = new URL('http://[::1]:8080/'); [u.host, u.hostname, u.port].join(' ')", "[::1]:8080 [::1] 8080"},
        {"new URL('http://тест/').host", "xn--e1aybc"},
        {"var u = new URL('http://a.test/p?x=1'); u.searchParams.append('y', 'a b&c'); u.hash = 'f'; u.pathname = 'q r'; u.href",
         "http://a.test/q%20r?x=1&y=a+b%26c#f"},
        {"var u = new URL('http://a.test/?b=2&a=1'); u.search = '?z=9'; u.searchParams.get('z') + ' ' + u.searchParams.has('b')",
         "9 false"},
        {"try { new URL('no scheme'); 'parsed' } catch (e) { e.name }", "TypeError"},
        {"[URL.canParse('x:/y'), URL.canParse('/y'), URL.canParse('/y', 'http://a.test'), JSON.stringify(new URL('http://a.test/x')),"
         " String(new URL('file:///tmp/a b'))].join(' ')",
         "true false true \"http://a.test/x\" file:///tmp/a%20b"},
        {"var p = new URLSearchParams('?a=1&b=2&a=3'); p.delete('b'); p.set('c', 'é'); p.sort(); p.toString() + ' ' + p.getAll('a')",
         "a=1&a=3&c=%C3%A9 1,3"},
        {"var p = new URLSearchParams({x: '1', y: '2'}); var q = new URLSearchParams([['k', 'v'], ['k', 'w']]);"
         "[...p].join(';') + ' ' + [...q.keys()] + ' ' + q.size",
         "x,1;y,2 k,k 2"},
        {"Object.prototype.toString.call(new URLSearchParams()) + ' ' + Object.prototype.toString.call(new URL('http://a.test'))",
         "[object URLSearchParams] [object URL]"},
        // The library defines nothing but the two names on the window.
        {"typeof URL + ' ' + /native code/.test(fetch) + ' ' + ('__core-js_shared__' in window)", "function true false"},
    };
    // Streaming c.script into the failure message names the failing case.
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(PageDocumentsTest, StructuredCloneCopiesWhatTheAlgorithmCopiesAndRefusesTheRest) {
    loadPage();
    // The source holds a cycle (self), a view sharing a buffer at offset 2, a Number wrapper, a
    // BigInt and a sparse array with a hole. The cases below check how each of these survives the
    // clone.
    eval("var source = {d: new Date(5), r: /a+/gi, m: new Map([[1, {x: 1}]]), s: new Set(['a']),"
         " buffer: new Uint16Array([1, 2, 3]).buffer, e: new RangeError('far'), n: new Number(4), big: 10n, list: [1, , 3]};"
         "source.self = source; source.view = new Uint8Array(source.buffer, 2, 2);"
         "var copy = structuredClone(source);");
    struct Case {
        const char* script;
        const char* expected;
    };
    // The hole survives the clone: `1 in copy.list` is false while the length stays 3. The Number
    // wrapper stays an object, yet still adds, so copy.n + 1 is 5.
    const Case cases[] = {
        {"copy !== source && copy.self === copy", "true"},
        {"copy.d instanceof Date && copy.d.getTime() === 5 && copy.d !== source.d", "true"},
        {"copy.r.source + copy.r.flags + (copy.r instanceof RegExp)", "a+gitrue"},
        {"copy.m.get(1).x + ' ' + (copy.m.get(1) !== source.m.get(1)) + ' ' + copy.s.has('a')", "1 true true"},
        {"Array.from(new Uint16Array(copy.buffer)).join() + ' ' + (copy.buffer !== source.buffer)", "1,2,3 true"},
        // A view keeps its place in the cloned buffer: the same buffer as the copy's.
        {"(copy.view.buffer === copy.buffer) + ' ' + copy.view.byteOffset + ' ' + copy.view.length", "true 2 2"},
        {"copy.e instanceof RangeError && copy.e.message === 'far'", "true"},
        {"typeof copy.n + ' ' + (copy.n + 1) + ' ' + typeof copy.big + ' ' + (1 in copy.list) + ' ' + copy.list.length",
         "object 5 bigint false 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
    // A function, a symbol, a DOM node and a WeakMap are all uncloneable values.
    const char* refused[] = {"structuredClone({f: function () {}})", "structuredClone(Symbol('x'))",
                             "structuredClone({node: document.body})", "structuredClone(new WeakMap())"};
    for (const char* script : refused) {
        // Each refusal must be a DOMException named DataCloneError, not a plain Error.
        EXPECT_EQ(eval(std::string("try { ") + script + "; 'cloned' } catch (e) { e.name + ' ' + (e instanceof DOMException) }"),
                  "DataCloneError true")
            << script;
    }
}

TEST_F(PageDocumentsTest, HistoryStatesAreClonedAndAFunctionInOneIsRefused) {
    loadPage();
    // pushState stores a clone, so history.state is a different object but keeps the Date type and
    // the list contents.
    EXPECT_EQ(eval("var state = {when: new Date(7), list: [1]}; history.pushState(state, '', '?x');"
                   "[history.state !== state, history.state.when instanceof Date, history.state.list[0]].join()"),
              "true,true,1");
    // The push fails because the state holds a function.
    EXPECT_EQ(eval("try { history.pushState({f: function () {}}, ''); 'pushed' } catch (e) { e.name }"), "DataCloneError");
    // The failed push left the earlier state and the '?x' URL in place.
    EXPECT_EQ(eval("history.state.list[0] + location.search"), "1?x");
}

TEST_F(PageDocumentsTest, TheSelectionHoldsOneRangeOfTheDocument) {
    loadPage();
    struct Case {
        const char* script;
        const char* expected;
    };
    // The cases share `s`, `b` and `t`. selectAllChildren on p gives focusOffset 3, p's child
    // count. setBaseAndExtent(t, 3, t, 1) puts the anchor after the focus, so the direction is
    // backward and the text is characters 1 to 3 of 'one ', that is 'ne'. Deleting the contents of
    // b removes 'two' and leaves 'one  three' with two spaces. A parsed document has no selection,
    // hence null.
    const Case cases[] = {
        {"var s = getSelection(); [s === document.getSelection(), s.rangeCount, s.type, s.isCollapsed, String(s)].join()",
         "true,0,None,true,"},
        {"s.selectAllChildren(document.getElementById('p')); [s.rangeCount, s.type, s.toString(), s.anchorNode.id, s.focusOffset].join()",
         "1,Range,one two three,p,3"},
        {"var b = document.querySelector('b'); [s.containsNode(b), s.containsNode(document.body), s.containsNode(document.body, true)].join()",
         "true,false,true"},
        {"s.collapse(b.firstChild, 1); [s.type, s.anchorOffset, s.getRangeAt(0).collapsed].join()", "Caret,1,true"},
        {"var t = document.getElementById('p').firstChild; s.setBaseAndExtent(t, 3, t, 1); [s.toString(), s.anchorOffset, s.focusOffset, s.direction].join()",
         "ne,3,1,backward"},
        {"s.removeAllRanges(); var r = document.createRange(); r.selectNodeContents(b); s.addRange(r);"
         "[s.getRangeAt(0) === r, s.toString()].join()",
         "true,two"},
        {"s.deleteFromDocument(); document.getElementById('p').textContent", "one  three"},
        {"s.removeAllRanges(); try { s.getRangeAt(0) } catch (e) { e.name }", "IndexSizeError"},
        {"new DOMParser().parseFromString('<p>x</p>', 'text/html').getSelection() === null", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(PageDocumentsTest, DOMParserMakesInertDocumentsOfThePagesRealm) {
    loadPage();
    struct Case {
        const char* script;
        const char* expected;
    };
    // The parsed document's script and image onerror must never run. Adopting that script into the
    // live page must not run it either, so window.ran stays undefined throughout.
    const Case cases[] = {
        {"var parsed = new DOMParser().parseFromString('<title>T</title><p class=x>a<script>window.ran = 1</script>"
         "<img src=\"x.png\" onerror=\"window.ran = 2\">', 'text/html');"
         "[parsed.title, parsed.querySelector('p').className, parsed instanceof Document, parsed !== document,"
         " parsed.body.firstChild.ownerDocument === parsed].join()",
         "T,x,true,true,true"},
        {"document.body.appendChild(document.adoptNode(parsed.querySelector('script'))); typeof window.ran", "undefined"},
        {"var xml = new DOMParser().parseFromString('<?xml version=\"1.0\"?><!DOCTYPE r><r xmlns=\"urn:a\" xmlns:b=\"urn:b\">"
         "<b:i k=\"1\" b:k=\"2\">t&amp;<![CDATA[<c>]]></b:i><!--n--><?pi d?></r>', 'application/xml');"
         "var i = xml.documentElement.firstChild;"
         "[xml.documentElement.namespaceURI, i.namespaceURI, i.localName, i.prefix, i.getAttributeNS('urn:b', 'k'),"
         " i.textContent, xml.doctype.name, xml.getElementsByTagName('parsererror').length].join()",
         "urn:a,urn:b,i,b,2,t&<c>,r,0"},
        {"var bad = new DOMParser().parseFromString('<a><b></a>', 'text/xml'); var error = bad.querySelector('parsererror');"
         "error.namespaceURI + ' ' + /error on line 1 at column \\d+: Opening and ending tag mismatch/.test(error.textContent)",
         "http://www.w3.org/1999/xhtml true"},
        {"var svg = new DOMParser().parseFromString('<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\"><rect/></svg>',"
         " 'image/svg+xml'); svg.documentElement.namespaceURI + ' ' + svg.documentElement.firstChild.localName",
         "http://www.w3.org/2000/svg rect"},
        // External entities are never read.
        {"var ext = new DOMParser().parseFromString('<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">"
         "<!ENTITY i \"inner\">]><r>&i;[&e;]</r>', 'text/xml'); ext.documentElement.textContent",
         "inner[]"},
        {"try { new DOMParser().parseFromString('x', 'text/plain') } catch (e) { e.name }", "TypeError"},
        {"new XMLSerializer().serializeToString(xml)",
         "<!DOCTYPE r><r xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:i k=\"1\" b:k=\"2\">t&amp;<![CDATA[<c>]]></b:i><!--n--><?pi d?></r>"},
        {"var div = document.createElement('div'); div.innerHTML = '<br><span title=\"a&quot;<\">x</span>';"
         "new XMLSerializer().serializeToString(div)",
         "<div xmlns=\"http://www.w3.org/1999/xhtml\"><br /><span title=\"a&quot;&lt;\">x</span></div>"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
    // Runs the loop until idle so any late script run or image error event would have fired before
    // the check below.
    runUntilIdle();
    EXPECT_EQ(eval("typeof window.ran"), "undefined");
    // The single request is the page itself, so the parsed document's x.png was never fetched.
    EXPECT_EQ(server.requestCount(), 1u) << "an image of a parsed document was loaded";
}

TEST_F(PageDocumentsTest, DOMParserMarkupPastABoundThrowsTheBoundsError) {
    loadPage();
    // new Array(300).join gives 299 opening tags, which is deeper than the 256-level bound.
    EXPECT_THAT(eval("try { new DOMParser().parseFromString(new Array(300).join('<div>'), 'text/html'); 'parsed' }"
                     " catch (e) { e.message }"),
                ::testing::HasSubstr("deeper than 256 levels"));
    // new Array(20002).join('<a/>') yields 20001 elements inside <r>, over the 20000-node bound.
    EXPECT_THAT(eval("try { new DOMParser().parseFromString('<r>' + new Array(20002).join('<a/>') + '</r>', 'text/xml'); 'parsed' }"
                     " catch (e) { e.message }"),
                ::testing::HasSubstr("more than 20000 nodes"));
    // Nesting past libxml2's own limit (256) is not well-formed to it: a parser error, as browsers give.
    EXPECT_EQ(eval("new DOMParser().parseFromString(new Array(300).join('<a>') + new Array(300).join('</a>'), 'text/xml')"
                   ".documentElement.localName"),
              "parsererror");
}

TEST_F(PageDocumentsTest, ImagesLoadThroughTheURLLoadingAndTellTheirSizeFromTheHeader) {
    // A 3x2 GIF header and a PNG of 40x30.
    std::string gif = std::string("GIF89a\x03\x00\x02\x00", 10) + std::string(20, '\0');
    std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x28\0\0\0\x1e", 24) + std::string(16, '\0');
    // All three images are served from /dir/ so the page's relative src values reach them.
    // broken.png claims image/png but its bytes have no image header.
    server.route("/dir/pixel.gif", Response::text(gif, "image/gif"));
    server.route("/dir/photo.png", Response::text(png, "image/png"));
    server.route("/dir/broken.png", Response::text("not an image", "image/png"));
    // The page's own img loads during the page load. Waiting until its naturalWidth is 40 shows
    // the size came from the PNG header.
    loadPage("<img id='early' src='photo.png' onload='window.early = this.naturalWidth'>");
    ASSERT_TRUE(waitFor("window.early === 40"));

    // Starts five loads at once: a GIF beacon whose query carries the referrer and width, an
    // undecodable PNG, a path with no route, a data URL, and a decode() promise on the beacon.
    // Each callback appends to `seen`.
    eval("var seen = []; var beacon = new Image(); beacon.onload = function () {"
         " seen.push('load ' + beacon.naturalWidth + 'x' + beacon.naturalHeight + ' ' + beacon.complete); };"
         "beacon.src = 'pixel.gif?ref=' + encodeURIComponent(document.referrer) + '&w=' + innerWidth;"
         "seen.push('sent ' + beacon.complete);"
         "var bad = document.createElement('img'); bad.onerror = function () { seen.push('error ' + bad.naturalWidth); };"
         "bad.setAttribute('src', 'broken.png');"
         "var missing = new Image(); missing.addEventListener('error', function () { seen.push('missing'); }); missing.src = 'none.png';"
         "var inline = new Image(); inline.onload = function () { seen.push('data ' + inline.naturalWidth); };"
         "inline.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';"
         "var decoded = beacon.decode().then(function () { seen.push('decoded'); });");
    // Loads finish asynchronously: right after src is set, only the synchronous entry is present
    // and complete is false.
    EXPECT_EQ(eval("seen.join()"), "sent false");
    // Six entries means 'sent' plus one from each of the five loads.
    ASSERT_TRUE(waitFor("seen.length === 6"));
    // The callbacks may arrive in any order, so each entry is matched as a substring. The test
    // expects the data image to report a natural width of 1.
    EXPECT_THAT(eval("seen.join()"), ::testing::AllOf(::testing::HasSubstr("load 3x2 true"), ::testing::HasSubstr("error 0"),
                                                      ::testing::HasSubstr("missing"), ::testing::HasSubstr("data 1"),
                                                      ::testing::HasSubstr("decoded")));
    auto requests = server.requests();
    // rfind with position 0 tests for a prefix, so the beacon request matches whatever its query
    // string holds.
    auto beacon = std::find_if(requests.begin(), requests.end(),
                               [](const auto& request) { return request.target.rfind("/dir/pixel.gif", 0) == 0; });
    ASSERT_NE(beacon, requests.end());
    // The image request must carry the page URL as Referer and the view's own user agent, like any
    // other request from the page.
    EXPECT_EQ(beacon->header("Referer"), server.url("/dir/page.html"));
    EXPECT_EQ(beacon->header("User-Agent"), view->userAgent());
}

TEST_F(PageDocumentsTest, ImageLoadsPendingAtOnceAreBounded) {
    // The stall route never answers, so each of these loads stays pending.
    server.route("/stall.png", Response::stall());
    loadPage();
    // Starts three more loads than kMostPending allows.
    eval("var errors = 0; for (var i = 0; i < " + std::to_string(PageImages::kMostPending + 3) +
         "; i++) { var image = new Image(); image.onerror = function () { errors++; }; image.src = '/stall.png?' + i; }");
    // The test expects exactly the three loads beyond the bound to fail with an error event.
    ASSERT_TRUE(waitFor("errors === 3"));
    // The pending loads are tracked for the one live document.
    EXPECT_EQ(PageImages::documentCount(), 1u);
    // The next page ends the stalled loads of the last.
    loadHTML("<p>next</p>");
    // After the new page loads, no document has pending image loads left.
    EXPECT_EQ(PageImages::documentCount(), 0u);
}

TEST(PageImagesTest, TheSizeComesFromEachFormatsHeader) {
    struct Case {
        std::string bytes;
        std::optional<std::pair<uint32_t, uint32_t>> size;
    };
    // For the SVG, width 80 with a viewBox of 40 by 20 gives a height of 80 × 20 / 40 = 40. An SVG
    // with no size or viewBox falls back to 300 by 150. Text and a PNG signature with no IHDR give
    // no size.
    const Case cases[] = {
        {std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58\x03", 18) + std::string(8, '\0'),
         std::make_pair(600u, 300u)},
        {std::string("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\x63\0\0\x31\0\0", 30), std::make_pair(100u, 50u)},
        {std::string("BM", 2) + std::string(16, '\0') + std::string("\x10\0\0\0\xf8\xff\xff\xff", 8), std::make_pair(16u, 8u)},
        {"<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20' width='80'></svg>",
         std::make_pair(80u, 40u)},
        {"<svg xmlns='http://www.w3.org/2000/svg'></svg>", std::make_pair(300u, 150u)},
        {"plain text", std::nullopt},
        {std::string("\x89PNG\r\n\x1a\n", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        auto size = PageImages::sizeOf(c.bytes);
        // ASSERT stops the case when presence differs, so the dereferences below only run when
        // both sides hold a size.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.bytes;
        if (size) {
            EXPECT_EQ(size->width, c.size->first);
            EXPECT_EQ(size->height, c.size->second);
        }
    }
}

}  // namespace
}  // namespace kestrane::test

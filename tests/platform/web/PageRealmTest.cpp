// Every document is a realm of its own: nothing of the DOM engine's context
// or of another document is reachable from a page, and a page's changes to its
// own interfaces stay its own.
#include <gmock/gmock.h>

#include "platform/web/UIWebView.h"
#include "support/RuntimeTest.h"
#include "PageFixture.h"
#include "WebViewRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::web;

using PageRealmTest = WebViewFixture;

// Walks everything a page reaches from its window (properties, accessors'
// values, prototypes, what DOM calls answer and throw, what listeners and
// filters are given) and answers, as JSON, the paths of functions that are
// not of the page's realm, with the number of objects walked.
constexpr const char* kCrawl = R"JS((function () {
  var ownFunctions = [Function, Object.getPrototypeOf(async function () {}).constructor,
                      Object.getPrototypeOf(function* () {}).constructor,
                      Object.getPrototypeOf(async function* () {}).constructor];
  var seen = new Set(), queue = [], foreign = [], walked = 0;
  function visit(value, path) {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return;
    seen.add(value);
    queue.push([value, path]);
  }
  function tryVisit(path, f) { try { visit(f(), path); } catch (e) { visit(e, path + '!'); } }
  visit(window, 'window');
  // What only calls reach: thrown errors, events, filters, listeners' receivers.
  tryVisit('appendChild(null)', function () { document.body.appendChild(null); });
  tryVisit('querySelector(!!)', function () { document.querySelector('!!'); });
  tryVisit('createElement(1)', function () { document.createElement('1 x'); });
  tryVisit('dispatchEvent(null)', function () { document.body.dispatchEvent(null); });
  tryVisit('new Event()', function () { new Event(); });
  tryVisit('insertBefore', function () { document.body.insertBefore(document.createElement('p'), document); });
  tryVisit('attributes', function () { return document.body.attributes; });
  tryVisit('childNodes', function () { return document.body.childNodes; });
  tryVisit('children', function () { return document.body.children; });
  tryVisit('style', function () { return document.body.style; });
  tryVisit('computed', function () { return getComputedStyle(document.body); });
  tryVisit('dataset', function () { return document.body.dataset; });
  tryVisit('classList', function () { return document.body.classList; });
  tryVisit('rect', function () { return document.body.getBoundingClientRect(); });
  tryVisit('rects', function () { return document.body.getClientRects(); });
  tryVisit('implementation', function () { return document.implementation.createHTMLDocument('x'); });
  tryVisit('template', function () { var t = document.createElement('template'); t.innerHTML = '<b>x</b>'; return t.content; });
  tryVisit('range', function () { var r = document.createRange(); r.selectNodeContents(document.body); return r.cloneContents(); });
  tryVisit('form', function () {
    var f = document.createElement('form'); f.innerHTML = '<input name=a required><select><option>x</select>';
    return [f.elements, f[0].validity, f[1].options, f[1].selectedOptions, f[0].labels];
  });
  tryVisit('walker', function () {
    var got = [];
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ALL,
                                           function (node) { got.push(node, this); return NodeFilter.FILTER_ACCEPT; });
    while (walker.nextNode()) {}
    return [walker, got];
  });
  tryVisit('listener', function () {
    var got = [];
    document.body.addEventListener('x', function (event) { got.push(event, this, event.composedPath()); });
    document.body.addEventListener('x', {handleEvent: function (event) { got.push(event, this); }});
    document.body.dispatchEvent(new CustomEvent('x', {bubbles: true, detail: {}}));
    document.body.setAttribute('onclick', 'window.__handled = [this, event]');
    document.body.click();
    got.push(document.body.onclick, window.__handled);
    return got;
  });
  tryVisit('error event', function () {
    var got = [];
    window.addEventListener('error', function (event) { got.push(event, event.error); event.preventDefault(); });
    document.body.addEventListener('y', function () { throw new Error('listener'); });
    document.body.dispatchEvent(new Event('y'));
    return got;
  });
  while (queue.length && walked < 40000) {
    var item = queue.shift(), value = item[0], path = item[1];
    walked++;
    if (typeof value === 'function' && ownFunctions.indexOf(value.constructor) < 0 && !(value instanceof Function)) {
      foreign.push(path);
      continue;
    }
    visit(Object.getPrototypeOf(value), path + '.__proto__');
    var names;
    try { names = Reflect.ownKeys(value); } catch (e) { continue; }
    for (var i = 0; i < names.length; i++) {
      var name = names[i];
      if (name === 'caller' || name === 'arguments') continue;
      var descriptor;
      try { descriptor = Object.getOwnPropertyDescriptor(value, name); } catch (e) { continue; }
      if (!descriptor) continue;
      var label = path + '.' + String(name);
      visit(descriptor.value, label);
      visit(descriptor.get, label + '<get>');
      visit(descriptor.set, label + '<set>');
    }
    // Accessors answer on the objects that inherit them: read every name there.
    if (typeof value === 'object') {
      for (var proto = Object.getPrototypeOf(value); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
        var inherited = Reflect.ownKeys(proto);
        for (var j = 0; j < inherited.length; j++) {
          var key = inherited[j];
          var d = Object.getOwnPropertyDescriptor(proto, key);
          if (!d || !d.get || /^(outerHTML|innerHTML|innerText|outerText|textContent)$/.test(String(key))) continue;
          try { visit(d.get.call(value), path + '.' + String(key)); } catch (e) { visit(e, path + '.' + String(key) + '!'); }
        }
      }
    }
  }
  return JSON.stringify({foreign: foreign.slice(0, 20), walked: walked});
})())JS";

// The other view is loaded and settled before the page under test, so its storage write below
// lands while this page already listens; the crawl must then report no foreign function paths
// after walking at least one object, and each constructor-chain expression must give back this
// page's own window.
TEST_F(PageRealmTest, AHostilePageReachesNoObjectOfAnotherRealm) {
    // A second view with its own document; it holds the secret this page must not see and makes
    // the storage write whose event this page receives.
    auto other = UIWebView::create({0, 0, 320, 480});
    // Of one origin, so that they share localStorage and its events.
    const auto origin = URL::URLWithString("http://realm.test/");
    // The secret is both a global property and an element id, so a later check can look for either
    // from this page and find neither.
    other->loadHTMLString("<body><p id=secret>another page's text</p><script>window.secret = {token: 'other'};"
                          "</script></body>", origin);
    // runUntil gives false if the condition never holds, and ASSERT stops the test there instead
    // of crawling beside a half-loaded document.
    ASSERT_TRUE(loop().runUntil([&] { return other->documentReadyState() == "complete" && !other->isLoading(); }));
    // The markup gives the crawl's inherited getters real values to read (classes, a data
    // attribute, an inline style, a form control, template content), and the script registers the
    // storage listener before the other view writes.
    loadHTML("<body><div id=a class='x y' data-k=v style='color: red'>text <b>bold</b></div>"
             "<form><input id=i name=n></form><template><i>t</i></template>"
             "<script>localStorage.mine = '1'; sessionStorage.mine = '2';"
             "addEventListener('storage', function (e) { window.storageEvent = e; });</script></body>", origin);
    // The write comes from the other document; storage events fire in the other same-origin
    // documents, not in the writer, so only this page's listener should see it.
    other->stringByEvaluatingJavaScriptFromString("localStorage.theirs = '3'");
    // Lets the loop deliver the storage event before it is checked.
    runUntilIdle();
    // Confirms the event reached this page, so the event object kept on window, built from another
    // document's change, is among what the crawl walks.
    ASSERT_EQ(eval("storageEvent.key"), "theirs");

    // eval hands back the string the script returns: JSON holding the foreign paths, at most 20 of
    // them as sliced, and the walked count.
    std::string crawl = eval(kCrawl);
    // An empty list means every function reached has one of the page's own four function
    // constructors or is an instance of its Function; the whole output is streamed on failure to
    // show the offending paths.
    EXPECT_THAT(crawl, ::testing::HasSubstr("\"foreign\":[]")) << crawl;
    // Guards against a crawl that walked nothing, which would also print an empty foreign list.
    EXPECT_THAT(crawl, ::testing::Not(::testing::HasSubstr("\"walked\":0"))) << crawl;
    // The paths that reached the library's global before.
    for (const char* path : {"document.constructor.constructor('return this')()",
                             "Object.getPrototypeOf(document.body).constructor.constructor('return this')()",
                             "document.body.appendChild.constructor('return this')()",
                             "Object.getOwnPropertyDescriptor(Node.prototype, 'firstChild').get.constructor('return this')()",
                             "document.body.style.constructor.constructor('return this')()",
                             "document.body.childNodes.item.constructor('return this')()",
                             "(function () { try { document.body.appendChild(null); } catch (e) {"
                             " return e.constructor.constructor('return this')(); } })()",
                             "(function () { var got; document.body.addEventListener('z', function (e) {"
                             " got = e.constructor.constructor('return this')(); });"
                             " document.body.dispatchEvent(new Event('z')); return got; })()"}) {
        // Each expression climbs from a DOM object, getter, method, thrown error or event to a
        // Function constructor and calls it with 'return this', which in sloppy mode yields the
        // global of that constructor's realm; === window requires it to be this page's own window,
        // and eval returns the boolean as the string true.
        EXPECT_EQ(eval(std::string("(") + path + ") === window"), "true") << path;
    }
    // From this page the other page's global is undeclared, so typeof gives undefined, and its
    // element is absent, so getElementById gives null, which concatenates as null.
    EXPECT_EQ(eval("typeof secret + ' ' + document.getElementById('secret')"), "undefined null");
    // The other page still answers with its own token and text, so the previous check shows
    // separation rather than data that was never there.
    EXPECT_EQ(other->stringByEvaluatingJavaScriptFromString("secret.token + ' ' + document.getElementById('secret').textContent"),
              "other another page's text");
}

// This page wraps appendChild and addEventListener, adds Element.prototype.injected and replaces
// createHTMLDocument in its inline script; the checks require the wrappers to work here, the other
// document to keep its native methods, and the view's own tap to still follow the link.
TEST_F(PageRealmTest, APagePatchesItsOwnInterfacesAndNoOtherDocumentSeesIt) {
    auto other = UIWebView::create({0, 0, 320, 480});
    // Same markup as the page under test but no base URL, so any prototype shared between the two
    // documents would expose the patched methods here.
    other->loadHTMLString("<body><ul id=list></ul><a id=go href='#next'>go</a></body>", std::nullopt);
    // Waits for the other document to finish before the page under test patches anything.
    ASSERT_TRUE(loop().runUntil([&] { return other->documentReadyState() == "complete" && !other->isLoading(); }));
    // As polyfills and zone-style libraries do: wrap the DOM's own methods.
    loadHTML("<body><ul id=list></ul><a id=go href='#next'>go</a><script>"
             "var added = 0, listened = 0;"
             "var append = Node.prototype.appendChild;"
             "Node.prototype.appendChild = function (child) { added++; return append.call(this, child); };"
             "var listen = EventTarget.prototype.addEventListener;"
             "EventTarget.prototype.addEventListener = function () { listened++; return listen.apply(this, arguments); };"
             "Element.prototype.injected = function () { return 'mine'; };"
             "DOMImplementation.prototype.createHTMLDocument = function () { return 'caught'; };"
             "document.getElementById('list').appendChild(document.createElement('li'));"
             "document.body.addEventListener('click', function () {});"
             "</script></body>");
    // Each wrapper counted exactly the one call the script makes: one li appended to the list and
    // one click listener added on the body.
    EXPECT_EQ(eval("added + ' ' + listened + ' ' + document.body.injected()"), "1 1 mine");
    // eval returns the replacement's string as is, so document.implementation resolves through the
    // patched prototype.
    EXPECT_EQ(eval("document.implementation.createHTMLDocument('x')"), "caught");

    // Evaluates a script in the other view and returns its result as a string.
    auto in = [&](const std::string& script) { return other->stringByEvaluatingJavaScriptFromString(script); };
    // Both undefined: the other document's Element.prototype is a separate object that never
    // received injected.
    EXPECT_EQ(in("typeof document.body.injected + ' ' + typeof Element.prototype.injected"), "undefined undefined");
    // The native appendChild returns the appended node, so its localName is li.
    EXPECT_EQ(in("document.getElementById('list').appendChild(document.createElement('li')).localName"), "li");
    // The native createHTMLDocument sets the new document's title from its argument, unlike this
    // page's replacement that returns caught.
    EXPECT_EQ(in("document.implementation.createHTMLDocument('fresh').title"), "fresh");
    // A built-in's source text contains [native code] after its leading function keyword, so
    // indexOf is positive; the wrapper's text from this page's script would give -1.
    EXPECT_EQ(in("Node.prototype.appendChild === Object.getPrototypeOf(Node.prototype).constructor ? 'x' : "
                 "String(Node.prototype.appendChild).indexOf('[native code]') > 0"), "true");
    // What the web view itself does to the patched page still works.
    EXPECT_EQ(view->documentTextLines(10), std::vector<std::string>({"go"}));
    // tapElement finds the link by the id go in the fixture's view, whose page carries the wrapped
    // addEventListener and appendChild.
    EXPECT_TRUE(view->tapElement("go"));
    // Lets the fragment navigation caused by the tap complete.
    runUntilIdle();
    // The href #next yields the fragment next, so the tap reached the link's default action
    // despite the patches.
    EXPECT_EQ(view->documentURL().fragment(), std::optional<std::string>("next"));
}

}  // namespace
}  // namespace kestrane::test

// What pages rely on of the DOM, each as a browser answers it: the tree,
// its events, forms, location and history, errors, the console, and layout
// questions answered without a layout engine.
#include <gmock/gmock.h>

#include <fstream>

#include "platform/foundation/Log.h"
#include "platform/web/UIWebView.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"
#include "PageCaseFixture.h"
#include "PageFixture.h"
#include "WebViewRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::web;

class PageDOMTest : public PageCaseFixture {};

// In "the newer node methods", d starts as <b>b</b>. prepend gives 1<i></i><b>b</b>, append adds
// 2, and before/after wrap b in text serialized as &lt; and &gt;. replaceWith then detaches b, so
// b.isConnected is false and b is its own root. For innerText, the script's text and the
// display:none span are dropped, the <p> and <br> produce line breaks, and the result is "a
// b\nc\nd\ne". document.links counts only the <a> with href, and CSS1Compat follows from the
// fixture's doctype.
const PageCase kTree[] = {
    {"children removed by textContent can be put back one by one",
     "<ul id=u><li>a</li><li>b</li><li>c</li></ul><ol id=o></ol>",
     "var u = document.getElementById('u'), kids = Array.prototype.slice.call(u.childNodes);"
     "u.textContent = ''; kids.forEach(function (k) { document.getElementById('o').appendChild(k); })",
     "document.getElementById('o').children.length + ' ' + document.getElementById('o').textContent", "3 abc"},
    {"children removed by innerHTML can be put back one by one",
     "<div id=x></div><div id=y></div>",
     "var x = document.getElementById('x'); x.innerHTML = '<i>a</i><i>b</i>';"
     "var kids = Array.prototype.slice.call(x.childNodes); x.innerHTML = '';"
     "kids.forEach(function (k) { document.getElementById('y').appendChild(k); })",
     "document.getElementById('y').innerHTML", "<i>a</i><i>b</i>"},
    {"the newer node methods", "<div id=d><b>b</b></div>",
     "var d = document.getElementById('d'), b = d.firstChild;"
     "d.prepend('1', document.createElement('i')); d.append('2'); b.before('<'); b.after('>');"
     "window.before = d.innerHTML; b.replaceWith(document.createElement('u'));"
     "window.connected = [b.isConnected, d.isConnected, b.getRootNode() === b, d.getRootNode() === document].join();"
     "d.replaceChildren('x', document.createElement('hr'))",
     "before + ' | ' + d.innerHTML + ' | ' + connected", "1<i></i>&lt;<b>b</b>&gt;2 | x<hr> | false,true,true,true"},
    {"innerText shows what a user reads",
     "<div id=d>a <b>b</b><script>var hidden</script><p>c</p><span style='display:none'>x</span>d<br>e</div>", "",
     "JSON.stringify(document.getElementById('d').innerText)", "\"a b\\nc\\nd\\ne\""},
    {"Object.prototype.toString names window, nodes, events and lists", "<div id=d></div>", "",
     "[window, document, document.getElementById('d'), document.createTextNode(''), new MouseEvent('click'),"
     " document.body.childNodes, document.body.children, location, history, navigator]"
     ".map(function (o) { return Object.prototype.toString.call(o); }).join()",
     "[object Window],[object HTMLDocument],[object HTMLDivElement],[object Text],[object MouseEvent],"
     "[object NodeList],[object HTMLCollection],[object Location],[object History],[object Navigator]"},
    {"a node's collections are live and indexed", "<ul id=u><li>a</li></ul>",
     "var u = document.getElementById('u'); window.kids = u.childNodes; window.elements = u.children;"
     "u.appendChild(document.createElement('li'))",
     "[kids.length, elements.length, kids[1].localName, elements.item(1) === kids[1], 0 in kids, 5 in kids,"
     " Array.from(kids).length, typeof kids.forEach].join()", "2,2,li,true,true,false,2,function"},
    {"the document's collections and facts", "<form id=f></form><form></form><a href=x>x</a><a name=n>n</a><img src=i>",
     "", "[document.forms.length, document.forms.f.id, document.links.length, document.images.length,"
         " document.scripts.length, document.activeElement === document.body, document.referrer === '',"
         " document.characterSet, document.compatMode].join()",
     "2,f,1,1,0,true,true,UTF-8,CSS1Compat"},
    {"dataset maps data attributes", "<div id=d data-user-id=7></div>",
     "var d = document.getElementById('d'); d.dataset.fooBar = 'x'; delete d.dataset.userId",
     "JSON.stringify(Object.keys(d.dataset)) + ' ' + d.getAttribute('data-foo-bar') + ' ' + d.hasAttribute('data-user-id')",
     "[\"fooBar\"] x false"},
};

// The composedPath case expects the capture listener on the div at phase 1, the target at phase 2
// and window at phase 3. window has no nodeName, so the path prints it as 'window'. In the
// once/passive case, n ends at 1: the once listener runs once, and stopImmediatePropagation keeps
// the +10 listener from running. preventDefault inside a passive listener leaves defaultPrevented
// false. The error case expects the synchronous listener error first, then the rejection, then the
// timer's error. window.onerror returning true does not stop the error listener from also seeing
// each error.
const PageCase kEvents[] = {
    {"event constructors take their dictionaries", "", "",
     "[new MouseEvent('click', {clientX: 3, button: 1, bubbles: true}).clientX,"
     " new MouseEvent('click', {button: 1}).button, new KeyboardEvent('keydown', {key: 'a', keyCode: 65}).key,"
     " new KeyboardEvent('keydown', {keyCode: 65}).keyCode, String(new FocusEvent('focus').relatedTarget),"
     " new InputEvent('input', {data: 'x', inputType: 'insertText'}).inputType,"
     " new PointerEvent('pointerdown', {pointerType: 'touch'}).pointerType,"
     " new TouchEvent('touchstart').type, new CustomEvent('c', {detail: {a: 1}}).detail.a,"
     " new Event('e', {cancelable: true}).cancelable, new Event('e').bubbles].join()",
     "3,1,a,65,null,insertText,touch,touchstart,1,true,false"},
    {"composedPath and the phases of a dispatch", "<div id=d><span id=s></span></div>",
     "var got = []; window.got = got; var s = document.getElementById('s');"
     "document.getElementById('d').addEventListener('x', function (e) { got.push('capture ' + e.eventPhase); }, true);"
     "s.addEventListener('x', function (e) {"
     "  got.push(e.composedPath().map(function (n) { return n.nodeName || 'window'; }).join('>'));"
     "  got.push('target ' + e.eventPhase + ' ' + (e.target === s) + ' ' + (this === s)); });"
     "window.addEventListener('x', function (e) { got.push('window ' + e.eventPhase + ' ' + (e.currentTarget === window)); });"
     "s.dispatchEvent(new Event('x', {bubbles: true}))",
     "got.join('; ')", "capture 1; SPAN>DIV>BODY>HTML>#document>window; target 2 true true; window 3 true"},
    {"once, passive and stopImmediatePropagation", "<div id=d></div>",
     "var d = document.getElementById('d'), n = 0; window.count = function () { return n; };"
     "d.addEventListener('x', function () { n++; }, {once: true});"
     "d.addEventListener('y', function (e) { e.preventDefault(); window.prevented = e.defaultPrevented; }, {passive: true});"
     "d.dispatchEvent(new Event('x')); d.dispatchEvent(new Event('x'));"
     "d.dispatchEvent(new Event('y', {cancelable: true}));"
     "d.addEventListener('z', function (e) { e.stopImmediatePropagation(); });"
     "d.addEventListener('z', function () { n += 10; }); d.dispatchEvent(new Event('z'))",
     "count() + ' ' + prevented", "1 false"},
    {"on... handlers: set by the page, and from attributes", "<button id=b onclick=\"window.fromAttribute = this.id\">b</button>",
     "var b = document.getElementById('b'); window.before = typeof b.onclick; b.click();"
     "b.onclick = function (e) { window.fromProperty = e.type; return false; };"
     "window.cancelled = !b.dispatchEvent(new MouseEvent('click', {cancelable: true}))",
     "[before, fromAttribute, fromProperty, cancelled, 'onclick' in b, 'onhashchange' in window].join()",
     "function,b,click,true,true,true"},
    {"window.onerror, the error event and unhandled rejections", "<div id=d></div>",
     "window.seen = []; window.onerror = function (message, source, line, column, error) {"
     "  seen.push('onerror ' + message + ' ' + (error instanceof Error)); return true; };"
     "window.addEventListener('error', function (e) { seen.push('listener ' + e.message); });"
     "window.addEventListener('unhandledrejection', function (e) { seen.push('rejection ' + e.reason.message); e.preventDefault(); });"
     "document.getElementById('d').addEventListener('x', function () { throw new Error('in a listener'); });"
     "document.getElementById('d').dispatchEvent(new Event('x'));"
     "setTimeout(function () { throw new TypeError('in a timer'); }, 0);"
     "Promise.reject(new Error('nobody caught'))",
     "seen.join('; ')",
     "onerror Uncaught Error: in a listener true; listener Uncaught Error: in a listener; "
     "rejection nobody caught; onerror Uncaught TypeError: in a timer true; listener Uncaught TypeError: in a timer"},
};

// In the first case the form's six listed elements are a, s, t, the fieldset, b, and c, which
// joins through its form attribute. Setting value leaves defaultValue at the attribute's '1'. In
// the click case, the final click on c is cancelled by preventDefault, so c keeps the checked
// state of its first click and no further input or change is recorded. Checking r2 unchecks r1 in
// the same radio group. checkValidity fires invalid only at r, the one control with a listener, so
// invalid is 1. The select listener is added after setSelectionRange, so only select() is counted.
// Focusing the plain div does nothing, and b stays active.
const PageCase kForms[] = {
    {"a form's elements and its values", "<form id=f><input name=a value=1><select name=s><option>x<option selected>y</select>"
     "<textarea name=t>z</textarea><fieldset><input name=b></fieldset></form><input form=f name=c>",
     "var f = document.getElementById('f'); f.elements.a.value = 'typed'",
     "[f.elements.length, f.length, f.elements.a.value, f.elements.a.defaultValue, f.elements.s.value,"
     " f.elements.s.selectedIndex, f.elements.t.value, f.elements.c.name, f[0].name, f.elements.namedItem('b').name].join()",
     "6,6,typed,1,y,1,z,c,a,b"},
    {"checkedness is the control's own state", "<input id=c type=checkbox checked><input type=radio name=r id=r1 checked><input type=radio name=r id=r2>",
     "document.getElementById('c').checked = false; document.getElementById('r2').checked = true",
     "[document.getElementById('c').checked, document.getElementById('c').hasAttribute('checked'),"
     " document.getElementById('r1').checked, document.getElementById('r2').checked].join()",
     "false,true,false,true"},
    {"a click on a checkbox or radio toggles it and fires input and change",
     "<input id=c type=checkbox><input type=radio name=r id=r1 checked><input type=radio name=r id=r2>",
     "window.got = []; ['c', 'r2'].forEach(function (id) { var e = document.getElementById(id);"
     " e.addEventListener('input', function () { got.push(id + ' input ' + e.checked); });"
     " e.addEventListener('change', function () { got.push(id + ' change ' + e.checked); }); e.click(); });"
     "document.getElementById('c').addEventListener('click', function (e) { e.preventDefault(); });"
     "document.getElementById('c').click()",
     "got.join('; ') + ' | ' + document.getElementById('c').checked + ' ' + document.getElementById('r1').checked",
     "c input true; c change true; r2 input true; r2 change true | true false"},
    {"validity and its messages", "<form id=f><input id=e type=email value=x required><input id=n type=number min=2 value=1>"
     "<input id=r required><input id=p pattern='[a-z]+' value=ABC></form>",
     "window.invalid = 0; document.getElementById('r').addEventListener('invalid', function () { invalid++; })",
     "[document.getElementById('e').validity.typeMismatch, document.getElementById('n').validity.rangeUnderflow,"
     " document.getElementById('r').validity.valueMissing, document.getElementById('p').validity.patternMismatch,"
     " document.getElementById('r').validationMessage, document.getElementById('f').checkValidity(), invalid,"
     " document.getElementById('r').willValidate].join('|')",
     "true|true|true|true|Please fill out this field.|false|1|true"},
    {"text selection", "<input id=i value=abcdef>",
     "var i = document.getElementById('i'); i.setSelectionRange(1, 3); window.a = [i.selectionStart, i.selectionEnd].join();"
     "window.selected = 0; i.addEventListener('select', function () { selected++; }); i.select()",
     "a + ' ' + i.selectionStart + ',' + i.selectionEnd + ' ' + selected", "1,3 0,6 1"},
    {"focus and blur move the active element with their events", "<input id=a><input id=b><div id=d>x</div>",
     "window.got = []; ['a', 'b'].forEach(function (id) { var e = document.getElementById(id);"
     " ['focus', 'blur', 'focusin', 'focusout'].forEach(function (type) {"
     "  e.addEventListener(type, function () { got.push(id + ' ' + type); }); }); });"
     "document.getElementById('a').focus(); document.getElementById('b').focus(); document.getElementById('d').focus()",
     "got.join(',') + ' | ' + document.activeElement.id",
     "a focus,a focusin,a blur,a focusout,b focus,b focusin | b"},
};

// Reading location.hash right after setting it gives '#one' synchronously, while hashchange events
// arrive later with full old and new URLs. history.length 3 is the first entry plus the two
// fragment moves. The pushState case resolves 'one.html' against /app/index.html to /app/one.html.
// It then replaces the second entry's state with page 3, and back() pops to page 1. The
// cross-origin push throws SecurityError and leaves location unchanged. The file: case expects
// empty host and hostname for both the link and location.
const PageCase kLocation[] = {
    {"setting the hash moves within the document and fires hashchange", "",
     "window.changes = []; window.addEventListener('hashchange', function (e) {"
     " changes.push(e.oldURL.split('/').pop() + '>' + e.newURL.split('/').pop()); });"
     "location.hash = 'one'; window.sync = location.hash; location.href = '#two'",
     "sync + ' ' + location.hash + ' ' + changes.join(' ') + ' ' + history.length",
     "#one #two index.html>index.html#one index.html#one>index.html#two 3"},
    {"a move to a fragment fires popstate at once, then hashchange", "",
     "window.order = []; window.addEventListener('popstate', function (e) { order.push('popstate ' + e.state + ' ' + location.hash); });"
     "window.addEventListener('hashchange', function () { order.push('hashchange'); });"
     "location.hash = 'a'; order.push('after')",
     "order.join(', ')", "popstate null #a, after, hashchange"},
    {"pushState, replaceState and popstate", "",
     "history.pushState({page: 1}, '', 'one.html'); history.pushState({page: 2}, '', '/two.html?x');"
     "history.replaceState({page: 3}, ''); window.after = location.pathname + location.search + ' ' + history.state.page;"
     "window.pops = []; window.addEventListener('popstate', function (e) { pops.push(JSON.stringify(e.state) + ' ' + location.pathname); });"
     "history.back()",
     "after + ' | ' + pops.join() + ' | ' + history.length + ' ' + document.URL",
     "/two.html?x 3 | {\"page\":1} /app/one.html | 3 http://localhost/app/one.html"},
    {"a pushState to another origin is refused", "",
     "try { history.pushState(null, '', 'http://elsewhere/'); window.refused = 'no'; } catch (e) { window.refused = e.name; }",
     "refused + ' ' + location.href", "SecurityError http://localhost/app/index.html"},
    {"links and location parts of file: URLs", "<a id=a href='other.html?q=1#h'>a</a>", "",
     "(function () { var a = document.getElementById('a'); return [a.protocol, JSON.stringify(a.host),"
     " JSON.stringify(a.hostname), a.pathname.split('/').pop(), a.search, a.hash, location.protocol,"
     " JSON.stringify(location.hostname)]; })()",
     "file:,\"\",\"\",other.html,?q=1,#h,file:,\"\""},
};

// Markup a page hands over is parsed within the bounds a fetched document
// gets; past one the call throws and the tree stays as it was.
const PageCase kMarkupBounds[] = {
    {"every way in from markup keeps the bounds", "<div id=t><i>kept</i></div>",
     "var t = document.getElementById('t'), seen = [];"
     "function attempt(name, f) { try { f(); seen.push(name + ' ok'); } catch (e) { seen.push(name + ': ' + e.message); } }"
     "var deep = new Array(300).join('<div>'), wide = '<p ' + Array.from({length: 300}, function (x, i) {"
     " return 'a' + i + '=1'; }).join(' ') + '>', many = new Array(20002).join('<b></b>');"
     "attempt('innerHTML', function () { t.innerHTML = deep; });"
     "attempt('insertAdjacentHTML', function () { t.insertAdjacentHTML('beforeend', wide); });"
     "attempt('outerHTML', function () { t.firstChild.outerHTML = many; });"
     "attempt('createContextualFragment', function () { document.createRange().createContextualFragment(deep); });"
     "attempt('a page of rows', function () { t.insertAdjacentHTML('beforeend', new Array(1001).join('<p>row</p>')); });"
     "var chain = document.createElement('div'), end = chain, links = 1;"
     "attempt('appendChild', function () { for (var i = 0; i < 5000; i++) { end = end.appendChild(document.createElement('i'));"
     " links++; } });",
     "seen.join(' | ') + ' | ' + t.firstChild.outerHTML + ' ' + t.children.length + ' ' + links",
     "innerHTML: The markup nests elements deeper than 256 levels, the web view's limit. | "
     "insertAdjacentHTML: The markup has a tag with more than 256 attributes, the web view's limit. | "
     "outerHTML: The markup makes more than 20000 elements, the web view's limit. | "
     "createContextualFragment: The markup nests elements deeper than 256 levels, the web view's limit. | "
     "a page of rows ok | appendChild: The tree would nest deeper than 1024 levels, the web view's limit. | "
     "<i>kept</i> 1001 1024"},
};

// The result expression always gives "1". What this case really tests is what console.error wrote
// to the log, which TheConsoleLogsWhatAPageGivesIt checks.
const PageCase kConsole[] = {
    {"console.error of an error logs its message and stack", "",
     "function thrower() { return new Error('broken'); } console.error(thrower())", "1", "1"},
};

// The first case's elements without a box include one inside a display:none parent: its own
// computed display stays block, yet it has no client rects. visibility:hidden keeps a box. The
// third case asks after each change, in order. Its first answer has bad at block because `need`
// starts empty and invalid, and `input:invalid ~ .bad` outranks `.bad` by specificity. Checking
// the box hides tip. Giving `need` a value hides bad. Text in grow gives height 20, and emptying
// it gives 0 again. The !important rule shows a again even though its class is still gone.
const PageCase kLayout[] = {
    {"rendered elements have boxes, hidden ones have none",
     "<style>.gone { display: none } .ghost { visibility: hidden }</style>"
     "<div id=shown>text</div><div class=gone id=byClass>x</div><div id=inner class=gone><p id=child>y</p></div>"
     "<div hidden id=attr>z</div><span class=ghost id=ghost>g</span>", "",
     "['shown', 'byClass', 'child', 'attr', 'ghost'].map(function (id) { var e = document.getElementById(id);"
     " var r = e.getBoundingClientRect(); return id + ':' + (r.width > 0 && r.height > 0) + '/' + (e.offsetHeight > 0) +"
     " '/' + e.getClientRects().length + '/' + getComputedStyle(e).display + '/' + getComputedStyle(e).visibility; }).join(' ')",
     "shown:true/true/1/block/visible byClass:false/false/0/none/visible child:false/false/0/block/visible "
     "attr:false/false/0/none/visible ghost:true/true/1/inline/hidden"},
    {"custom properties cascade and inherit", "<style>:root { --gap: 4px } .x { --tone: red; color: var(--tone) }</style>"
     "<div class=x id=d><span id=s>s</span></div>", "",
     "(function () { var d = getComputedStyle(document.getElementById('d')), s = getComputedStyle(document.getElementById('s'));"
     " return [d.getPropertyValue('--tone'), s.getPropertyValue('--tone'), s.getPropertyValue('--gap'), d.color, s.color]; })()",
     "red,red,4px,red,red"},
    {"answers follow every change since the last question",
     "<style>.gone { display: none } .on:checked + .tip { display: none } input:invalid ~ .bad { display: block }"
     " .bad { display: none }</style><div id=a>a</div><input id=box type=checkbox class=on><b class=tip id=tip>t</b>"
     "<input id=need required><i class=bad id=bad>!</i><div id=grow></div>", "",
     "(function () { var seen = [], a = document.getElementById('a'), tip = document.getElementById('tip'),"
     " bad = document.getElementById('bad'), grow = document.getElementById('grow');"
     " function ask() { seen.push([a.offsetHeight > 0, getComputedStyle(tip).display, getComputedStyle(bad).display,"
     " grow.offsetHeight].join('/')); }"
     " ask(); a.className = 'gone'; ask(); document.getElementById('box').click(); ask();"
     " document.getElementById('need').value = 'x'; ask(); grow.textContent = 'more'; ask();"
     " var style = document.createElement('style'); style.textContent = '#a { display: block !important }';"
     " document.head.appendChild(style); ask(); grow.firstChild.data = ''; ask(); return seen.join(' '); })()",
     "true/inline/block/0 false/inline/block/0 false/none/block/0 false/none/none/0 false/none/none/20 "
     "true/none/none/20 true/none/none/0"},
};

TEST_F(PageDOMTest, TheTreeAsABrowserHasIt) {
    for (const PageCase& c : kTree) check(c);
}
TEST_F(PageDOMTest, EventsAsABrowserDispatchesThem) {
    for (const PageCase& c : kEvents) check(c);
}
TEST_F(PageDOMTest, FormsAndWhatAUserDoesWithThem) {
    for (const PageCase& c : kForms) check(c);
}
TEST_F(PageDOMTest, LocationAndHistoryMoveWithinTheDocument) {
    // Cases are picked out by "file:" in their name. Those load from index.html inside a fresh
    // temporary directory, so location and links take file: URLs. Every other case uses the
    // fixture's default http base.
    for (const PageCase& c : kLocation) {
        if (std::string(c.name).find("file:") != std::string::npos) {
            TempDir dir;
            check(c, URL::fileURLWithPath((dir.path() / "index.html").string()));
        } else {
            check(c);
        }
    }
}
TEST_F(PageDOMTest, TheConsoleLogsWhatAPageGivesIt) {
    // Joins every logged message so a failed expectation shows the whole log.
    auto text = [&] {
        std::string all;
        for (const auto& message : log->messages()) all += message + "\n";
        return all;
    };
    for (const PageCase& c : kConsole) check(c);
    // The error's message must appear together with a stack that names thrower, the function that
    // created it.
    EXPECT_TRUE(log->contains("console.error: Error: broken")) << text();
    EXPECT_TRUE(log->contains("thrower")) << text();
    // Clears the log and loads a blank page, so the console calls below are checked against only
    // their own output.
    log->clear();
    loadHTML("<body></body>");
    eval("console.group('outer'); console.info('inside'); console.groupEnd(); console.count(); console.count();"
         "console.assert(1 === 2, 'not equal'); console.table([{a: 1}]); console.time('t'); console.timeEnd('t');"
         "console.dir({k: 'v'}); console.trace('here')");
    // console.info inside a group is indented by two spaces after the usual one, and the second
    // unlabelled console.count prints "default: 2". A failed assert logs as an error. The timer
    // reads 0ms because no time passes within the one eval. console.dir writes its object as JSON.
    for (const char* line : {"console.log: outer", "console.info:   inside", "console.log: default: 2",
                             "console.error: Assertion failed: not equal", "console.log: t: 0ms", "{\"k\":\"v\"}",
                             "console.log: Trace: here"}) {
        EXPECT_TRUE(log->contains(line)) << line << "\n" << text();
    }
}
TEST_F(PageDOMTest, MarkupFromThePageIsParsedWithinTheDocumentBounds) {
    // In the bounds case, new Array(300).join('<div>') makes 299 nested divs, over 256. The wide
    // tag has 300 attributes, and new Array(20002).join makes 20001 elements, over 20000. Every
    // failed call leaves <i>kept</i> in place. The 1000 rows pass, so t ends with 1001 children.
    // The appendChild chain stops with links at 1024, and the next append throws at the 1024-level
    // limit.
    for (const PageCase& c : kMarkupBounds) check(c);
}
TEST_F(PageDOMTest, LayoutQuestionsAnswerAsARenderedPageWould) {
    for (const PageCase& c : kLayout) check(c);
}

}  // namespace
}  // namespace kestrane::test

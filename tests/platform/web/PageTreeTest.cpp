// The tree as the DOM standard has it, each case as headless Chromium
// answers it: live collections on every change, mutation records (one per
// operation, detached nodes too, transient observers), live ranges, where
// nodes stand, XML documents and CDATA, base URLs, attributes as nodes, the
// order of listeners at the target and the Web IDL conversions of arguments.
#include <gtest/gtest.h>

#include "PageCaseFixture.h"

namespace kestrane::test {
namespace {

// A plain subclass so the four tests below get their own suite name; everything they use, check
// included, comes from PageCaseFixture.
class PageTreeTest : public PageCaseFixture {};

// Each entry reads as a name, body markup, a setup script, an expression and the string that
// expression must give. In the first case, clearing list[0].className drops it from the live list,
// so list[0] becomes the next paragraph and three turns empty it: 3 0. A list that did not follow
// the change would keep length 3, and the bound of 10 turns ends the loop at 10 3 instead of
// hanging. In the last case a no-break space is not ASCII whitespace, so classList holds three
// tokens and none is a.
const PageCase kLiveCollections[] = {
    {"getElementsByClassName follows class changes",
     "<p class=a>1</p><p class=a>2</p><p class=a>3</p>",
     "var list = document.getElementsByClassName('a'); window.turns = 0; while (list.length"
     " && turns < 10) { list[0].className = ''; turns++; }",
     "turns + ' ' + list.length",
     "3 0"},
    {"getElementsByTagName, ByName and children follow inserts and removals",
     "<div id=d><i name=n>1</i></div>",
     "var d = document.getElementById('d'); window.tags = document.getElementsByTagName('i');"
     " window.names = document.getElementsByName('n'); window.kids = d.children; window.nodes"
     " = d.childNodes; window.before = [tags.length, names.length, kids.length, nodes.length].join();"
     " var i = document.createElement('i'); i.setAttribute('name', 'n'); d.appendChild(i);"
     " d.firstChild.remove(); d.appendChild(document.createElement('b'));",
     "before + ' | ' + [tags.length, names.length, kids.length, nodes.length, kids[1].localName].join()",
     "1,1,1,1 | 1,1,2,2,b"},
    {"lists of a detached element and of a fragment stay live",
     "",
     "var div = document.createElement('div'); window.bs = div.getElementsByTagName('b');"
     " window.cs = div.getElementsByClassName('x'); window.kids = div.children; window.first"
     " = [bs.length, cs.length, kids.length].join(); div.innerHTML = '<b class=x></b><b></b>';"
     " div.lastChild.className = 'x y'; window.frag = document.createDocumentFragment();"
     " window.fkids = frag.children; window.f0 = fkids.length; frag.appendChild(document.createElement('p'));"
     " frag.appendChild(document.createTextNode('t'));",
     "first + ' | ' + [bs.length, cs.length, kids.length, f0, fkids.length, fkids[0].localName,"
     " frag.childElementCount].join()",
     "0,0,0 | 2,2,2,0,1,p,1"},
    {"template content children",
     "<template id=t><li>a</li><li>b</li></template>",
     "var c = document.getElementById('t').content; window.kids = c.children; window.n"
     " = kids.length; c.appendChild(document.createElement('li'));",
     "n + ' ' + kids.length + ' ' + kids.item(2).localName + ' ' + (kids[0] === c.firstElementChild)",
     "2 3 li true"},
    {"form and select collections follow changes",
     "<form id=f><input name=a></form><select id=s><option>x</option></select>",
     "var f = document.getElementById('f'), s = document.getElementById('s'); window.els"
     " = f.elements; window.opts = s.options; window.before = els.length + ',' + opts.length;"
     " var b = document.createElement('input'); b.name = 'b'; f.appendChild(b); s.appendChild(document.createElement('option'));"
     " f.firstChild.name = 'c';",
     "before + ' ' + els.length + ',' + opts.length + ',' + (els.namedItem('c') !== null)"
     " + ',' + (els.b === b)",
     "1,1 2,2,true,true"},
    {"class names split on ASCII whitespace only",
     "<p id=p class='a\u00a0b c\td'>x</p>",
     "",
     "[document.getElementById('p').classList.length, document.getElementsByClassName('a').length,"
     " document.getElementsByClassName('a\u00a0b').length, document.getElementsByClassName('d').length,"
     " document.querySelectorAll('.c').length, document.querySelectorAll('.a').length].join()",
     "3,0,1,1,1,0"},
};

// Observer cases, traced from their scripts. In the character-data case, characterDataOldValue
// alone is enough to observe, and each edit records the value before it: appendData gives hello,
// insertData hello!, deleteData >hello!, replaceData hello!, nodeValue bye!, textContent x
// although it writes the same x, and data x, leaving z. In the transient case, removing p records
// childList on DIV, and p's subtree stays heard for B's attribute and P's new child; later() runs
// in the expression after that delivery, so its y attribute adds nothing.
const PageCase kObservers[] = {
    {"an observer of a detached node hears its changes",
     "",
     "window.seen = []; var t = document.createTextNode('0'); new MutationObserver(function"
     " (rs) { rs.forEach(function (r) { seen.push(r.type + ':' + r.oldValue); }); }).observe(t,"
     " {characterData: true, characterDataOldValue: true}); t.data = '1'; var div = document.createElement('div');"
     " new MutationObserver(function (rs) { rs.forEach(function (r) { seen.push(r.type"
     " + ':' + r.attributeName); }); }).observe(div, {attributes: true}); div.classList.toggle('foo');",
     "seen.join(' ')",
     "characterData:0 attributes:class"},
    {"setting an attribute to its own value makes a record",
     "<p id=p title=x>p</p>",
     "window.seen = []; var p = document.getElementById('p'); new MutationObserver(function"
     " (rs) { rs.forEach(function (r) { seen.push(r.attributeName + ':' + r.oldValue);"
     " }); }).observe(p, {attributes: true, attributeOldValue: true}); p.setAttribute('title',"
     " 'x'); p.title = 'x'; p.getAttributeNode('title').value = 'x'; p.id = 'p';",
     "seen.join(' ')",
     "title:x title:x title:x id:p"},
    {"one record for a fragment, innerHTML, replaceChildren and textContent",
     "<div id=d><i>1</i><i>2</i></div>",
     "window.seen = []; var d = document.getElementById('d'); function n(list) { return"
     " Array.prototype.map.call(list, function (x) { return x.nodeName; }).join('+') ||"
     " '-'; } new MutationObserver(function (rs) { rs.forEach(function (r) { seen.push(n(r.addedNodes)"
     " + '/' + n(r.removedNodes) + '/' + (r.previousSibling ? r.previousSibling.nodeName"
     " : '-') + '/' + (r.nextSibling ? r.nextSibling.nodeName : '-')); }); }).observe(d,"
     " {childList: true}); var f = document.createDocumentFragment(); f.appendChild(document.createElement('b'));"
     " f.appendChild(document.createElement('u')); d.insertBefore(f, d.lastChild); d.innerHTML"
     " = '<a></a><a></a>'; d.replaceChildren('x', document.createElement('hr')); d.textContent"
     " = 'y'; d.append(); d.append('p', 'q'); d.firstChild.replaceWith(document.createElement('s'));"
     " d.replaceChild(document.createElement('em'), d.firstChild);",
     "seen.join(' | ')",
     "B+U/-/I/I | A+A/I+B+U+I/-/- | #text+HR/A+A/-/- | #text/#text+HR/-/- | #text+#text/-/#text/-"
     " | S/#text/-/#text | EM/S/-/#text"},
    {"setAttributeNode, removeAttributeNode and toggleAttribute make records",
     "<p id=p lang=en>p</p>",
     "window.seen = []; var p = document.getElementById('p'); new MutationObserver(function"
     " (rs) { rs.forEach(function (r) { seen.push(r.attributeName + ':' + r.oldValue);"
     " }); }).observe(p, {attributes: true, attributeOldValue: true}); var a = document.createAttribute('dir');"
     " a.value = 'rtl'; p.setAttributeNode(a); var b = document.createAttribute('lang');"
     " b.value = 'fr'; p.setAttributeNode(b); p.removeAttributeNode(a); p.toggleAttribute('hidden');"
     " p.toggleAttribute('hidden');",
     "seen.join(' ')",
     "dir:null lang:en dir:rtl hidden:null hidden:"},
    {"a node taken out of an observed subtree is still heard until the next delivery",
     "<div id=d><p id=p><b></b></p></div>",
     "window.seen = []; var d = document.getElementById('d'), p = document.getElementById('p');"
     " var o = new MutationObserver(function (rs) { rs.forEach(function (r) { seen.push(r.type"
     " + ' ' + r.target.nodeName + ' ' + (r.attributeName || '')); }); }); o.observe(d,"
     " {childList: true, subtree: true, attributes: true}); p.remove(); p.firstChild.setAttribute('x',"
     " '1'); p.appendChild(document.createElement('i')); window.later = function () { p.setAttribute('y',"
     " '2'); };",
     "(later(), seen.join(' | '))",
     "childList DIV  | attributes B x | childList P "},
    {"character data changes of every kind",
     "<p id=p>hello</p>",
     "window.seen = []; var t = document.getElementById('p').firstChild; new MutationObserver(function"
     " (rs) { rs.forEach(function (r) { seen.push(r.oldValue); }); }).observe(t, {characterDataOldValue:"
     " true}); t.appendData('!'); t.insertData(0, '>'); t.deleteData(0, 1); t.replaceData(0,"
     " 5, 'bye'); t.nodeValue = 'x'; t.textContent = 'x'; t.data = 'z';",
     "seen.join(' ') + ' ' + t.data",
     "hello hello! >hello! hello! bye! x x z"},
    {"splitText and normalize records",
     "<p id=p>abcd</p>",
     "window.seen = []; var p = document.getElementById('p'); new MutationObserver(function"
     " (rs) { rs.forEach(function (r) { seen.push(r.type + ' ' + r.target.nodeName + '"
     " ' + r.addedNodes.length + ' ' + r.removedNodes.length + ' ' + r.oldValue); }); }).observe(p,"
     " {childList: true, subtree: true, characterData: true, characterDataOldValue: true});"
     " p.firstChild.splitText(2); p.appendChild(document.createTextNode('')); p.normalize();",
     "seen.join(' | ') + ' | ' + p.childNodes.length + ' ' + p.textContent",
     "characterData #text 0 0 abcd | childList P 1 0 null | childList P 1 0 null | characterData"
     " #text 0 0 ab | childList P 0 1 null | childList P 0 1 null | 1 abcd"},
};

// Range cases. The first range spans d from offset 1 to 3: inserting before the first child moves
// both to 2,4; removing it returns 1,3; removing the last child, index 2 below the end, gives 1,2;
// a fragment of two text nodes inserted at 0 adds two to each, 3,4; emptying d collapses both to
// 0. As unsigned longs, 4294967297 and -4294967295 both wrap to 1, so substringData(1, 2) gives
// bc, while -1 becomes 4294967295, past the length, hence IndexSizeError; as an unsigned short,
// 65536 becomes 0, START_TO_START, and comparing with itself gives 0.
const PageCase kRanges[] = {
    {"a range follows insertions and removals",
     "<div id=d><i>0</i><i>1</i><i>2</i></div>",
     "var d = document.getElementById('d'); window.r = document.createRange(); r.setStart(d,"
     " 1); r.setEnd(d, 3); window.out = []; function at() { out.push([r.startContainer.nodeName,"
     " r.startOffset, r.endContainer.nodeName, r.endOffset].join(',')); } d.insertBefore(document.createElement('b'),"
     " d.firstChild); at(); d.removeChild(d.firstChild); at(); d.lastChild.remove(); at();"
     " var f = document.createDocumentFragment(); f.append('x', 'y'); d.insertBefore(f,"
     " d.firstChild); at(); d.textContent = ''; at();",
     "out.join(' ')",
     "DIV,2,DIV,4 DIV,1,DIV,3 DIV,1,DIV,2 DIV,3,DIV,4 DIV,0,DIV,0"},
    {"a range inside a removed subtree moves to where it was",
     "<div id=d><p id=p><b>text</b></p><i></i></div>",
     "var r = document.createRange(); var t = document.querySelector('b').firstChild; r.setStart(t,"
     " 1); r.setEnd(document.getElementById('d'), 2); document.getElementById('p').remove();"
     " window.got = [r.startContainer.id, r.startOffset, r.endContainer.id, r.endOffset,"
     " r.collapsed].join();",
     "got",
     "d,0,d,1,false"},
    {"a range follows data changes",
     "<p id=p>hello world</p>",
     "var t = document.getElementById('p').firstChild; window.r = document.createRange();"
     " r.setStart(t, 6); r.setEnd(t, 11); window.out = []; function at() { out.push(r.startOffset"
     " + '-' + r.endOffset + ':' + r.toString()); } t.insertData(0, '>> '); at(); t.deleteData(0,"
     " 3); at(); t.replaceData(6, 5, 'there'); at(); t.appendData('!'); at(); t.data ="
     " 'short'; at();",
     "out.join(' ')",
     "9-14:world 6-11:world 6-6: 6-6: 0-0:"},
    {"a range follows splitText and normalize",
     "<p id=p>abcdef</p>",
     "var p = document.getElementById('p'), t = p.firstChild; window.r = document.createRange();"
     " r.setStart(t, 4); r.setEnd(p, 1); window.out = []; function at() { out.push([r.startContainer"
     " === t ? 't' : r.startContainer === p ? 'p' : 'n', r.startOffset, r.endContainer"
     " === t ? 't' : r.endContainer === p ? 'p' : 'n', r.endOffset].join()); } var tail"
     " = t.splitText(2); at(); p.normalize(); at();",
     "out.join(' ')",
     "n,2,p,2 t,4,p,1"},
    {"offsets convert as unsigned longs",
     "<p id=p>abc</p>",
     "var t = document.getElementById('p').firstChild, r = document.createRange(); window.out"
     " = []; function attempt(f) { try { out.push(f()); } catch (e) { out.push(e.name);"
     " } } attempt(function () { r.setStart(t, -1); return 'set'; }); attempt(function"
     " () { r.setStart(t, 4294967297); return r.startOffset; }); attempt(function () {"
     " return r.comparePoint(t, -1); }); attempt(function () { return r.isPointInRange(t,"
     " -1); }); attempt(function () { return t.substringData(-4294967295, 2); }); attempt(function"
     " () { r.setStart(t, '2'); return r.startOffset; }); attempt(function () { r.setStart(t,"
     " 2.9); return r.startOffset; }); attempt(function () { return r.compareBoundaryPoints(-1,"
     " r); }); attempt(function () { return r.compareBoundaryPoints(65536, r); });",
     "out.join()",
     "IndexSizeError,1,IndexSizeError,IndexSizeError,bc,2,2,NotSupportedError,0"},
    {"setStartBefore a node without a parent",
     "",
     "var r = document.createRange(); try { r.setStartBefore(document.createElement('p'));"
     " window.got = 'no'; } catch (e) { window.got = e.name; }",
     "got",
     "InvalidNodeTypeError"},
};

// Node cases. Two unconnected elements get DISCONNECTED (1), IMPLEMENTATION_SPECIFIC (32) and
// exactly one of PRECEDING (2) or FOLLOWING (4), opposite in each direction, hence the XOR equal
// to 6. An element against its own attribute gives CONTAINED_BY plus FOLLOWING, 16 + 4 = 20, and
// back CONTAINS plus PRECEDING, 8 + 2 = 10. In the Web IDL case null and undefined become the
// strings null and undefined for setAttribute, but t.data = null gives the empty string;
// substringData's count 4294967297 wraps to 1, giving b, and createElement(null) makes an element
// named null, upper-cased to NULL as an HTML tagName.
const PageCase kNodes[] = {
    {"compareDocumentPosition of disconnected nodes",
     "<p id=p title=t>x</p>",
     "var a = document.createElement('a'), b = document.createElement('b'); var ab = a.compareDocumentPosition(b),"
     " ba = b.compareDocumentPosition(a); var p = document.getElementById('p'), attr ="
     " p.getAttributeNode('title'); window.got = [ab & 1, ab & 32, (ab & 6) === 2 || (ab"
     " & 6) === 4, ((ab & 6) ^ (ba & 6)) === 6, a.compareDocumentPosition(document) & 1,"
     " p.compareDocumentPosition(attr), attr.compareDocumentPosition(p), attr.compareDocumentPosition(attr),"
     " p.firstChild.compareDocumentPosition(attr)].join();",
     "got",
     "1,32,true,true,1,20,10,0,2"},
    {"wholeText joins the adjacent texts on both sides",
     "<p id=p>a<b>b</b>c</p>",
     "var p = document.getElementById('p'); p.appendChild(document.createTextNode('d'));"
     " p.insertBefore(document.createTextNode('0'), p.firstChild);",
     "p.childNodes[1].wholeText + ' ' + p.lastChild.wholeText + ' ' + p.childNodes[3].wholeText",
     "0a cd cd"},
    {"createDocument gives an XML document, createHTMLDocument an HTML one",
     "",
     "",
     "(function () { var x = document.implementation.createDocument(null, 'root', null),"
     " h = document.implementation.createHTMLDocument('t'), s = document.implementation.createDocument('http://www.w3.org/2000/svg',"
     " 'svg', null), e = document.implementation.createDocument('', '', null), n = new"
     " Document(); return [Object.prototype.toString.call(x), x instanceof XMLDocument,"
     " x.contentType, x.documentElement.nodeName, Object.prototype.toString.call(h), h.contentType,"
     " h.title, s.contentType, e.documentElement, Object.prototype.toString.call(n), n.contentType,"
     " x.createElement('Foo').tagName, h.createElement('Foo').tagName].join(); })()",
     "[object XMLDocument],true,application/xml,root,[object HTMLDocument],text/html,t,image/svg+xml,,[object"
     " Document],application/xml,Foo,FOO"},
    {"CDATA sections",
     "",
     "",
     "(function () { var x = document.implementation.createDocument(null, 'r', null); var"
     " c = x.createCDATASection('a<b'); x.documentElement.appendChild(c); var parsed ="
     " new DOMParser().parseFromString('<r><![CDATA[x&y]]></r>', 'text/xml'); var out ="
     " [c.nodeType, c.nodeName, c.data, c instanceof CDATASection, c instanceof Text, new"
     " XMLSerializer().serializeToString(x), parsed.documentElement.firstChild.nodeType,"
     " parsed.documentElement.textContent]; try { document.createCDATASection('x'); out.push('no');"
     " } catch (e) { out.push(e.name); } try { x.createCDATASection(']]>'); out.push('no');"
     " } catch (e) { out.push(e.name); } return out.join(); })()",
     "4,#cdata-section,a<b,true,true,<r><![CDATA[a<b]]></r>,4,x&y,NotSupportedError,InvalidCharacterError"},
    {"hasFeature is always true",
     "",
     "",
     "[document.implementation.hasFeature(), document.implementation.hasFeature('Core',"
     " '1.0'), document.implementation.hasFeature('nonsense')].join()",
     "true,true,true"},
    {"baseURI of nodes, with and without a base element",
     "<p id=p>x</p>",
     "var p = document.getElementById('p'); window.before = [document.baseURI === location.href,"
     " p.baseURI === location.href, p.firstChild.baseURI === location.href, document.createElement('i').baseURI"
     " === location.href].join(); var base = document.createElement('base'); base.href"
     " = '/other/dir/'; document.head.appendChild(base); window.u = new URL('api/x?y=1',"
     " document.baseURI).href.replace(location.origin, '');",
     "before + ' ' + document.baseURI.replace(location.origin, '') + ' ' + p.baseURI.replace(location.origin,"
     " '') + ' ' + u + ' ' + document.implementation.createHTMLDocument('').baseURI + '"
     " ' + document.createElement('a').baseURI.replace(location.origin, '')",
     "true,true,true,true /other/dir/ /other/dir/ /other/dir/api/x?y=1 about:blank /other/dir/"},
    {"NamedNodeMap sets and removes attributes",
     "<p id=p title=t>x</p>",
     "var p = document.getElementById('p'), map = p.attributes; var a = document.createAttribute('lang');"
     " a.value = 'en'; window.out = [map.setNamedItem(a), map.length, p.getAttribute('lang')];"
     " var b = document.createAttribute('lang'); b.value = 'fr'; out.push(map.setNamedItem(b)"
     " === a, p.getAttribute('lang'), a.ownerElement); var n = document.createAttributeNS('urn:x',"
     " 'x:k'); n.value = 'v'; out.push(map.setNamedItemNS(n), p.getAttributeNS('urn:x',"
     " 'k'), map.removeNamedItem('title').value, map.length); try { map.removeNamedItem('nope');"
     " } catch (e) { out.push(e.name); } try { document.body.attributes.setNamedItem(b);"
     " } catch (e) { out.push(e.name); } try { map.setNamedItem('x'); } catch (e) { out.push(e.name);"
     " }",
     "out.join()",
     ",3,en,true,fr,,,v,t,3,NotFoundError,InUseAttributeError,TypeError"},
    {"Attr is a node",
     "<p id=p title=t>x</p>",
     "",
     "(function () { var a = document.getElementById('p').getAttributeNode('title'); var"
     " c = document.createAttribute('c'); var out = [a.nodeType, a.nodeName, a.nodeValue,"
     " a.textContent, a.ownerDocument === document, a.parentNode, a.firstChild, a.childNodes.length,"
     " a.hasChildNodes(), a.isConnected, a instanceof Node, a.specified, c.ownerDocument"
     " === document, c.ownerElement, a.cloneNode().value, a.isEqualNode(a.cloneNode()),"
     " a.getRootNode() === a, a.baseURI === document.baseURI, typeof a.addEventListener];"
     " a.nodeValue = 'n'; out.push(document.getElementById('p').title); a.textContent ="
     " 'm'; out.push(a.value); try { a.appendChild(document.createTextNode('x')); } catch"
     " (e) { out.push(e.name); } return out.join(); })()",
     "2,title,t,t,true,,,0,false,false,true,true,true,,t,true,true,true,function,n,m,HierarchyRequestError"},
    {"listeners at the target run capture first, then bubble",
     "<div id=d></div>",
     "window.order = []; var d = document.getElementById('d'); d.addEventListener('x',"
     " function (e) { order.push('bubble ' + e.eventPhase); }); d.addEventListener('x',"
     " function (e) { order.push('capture ' + e.eventPhase); }, true); d.onx = null; d.dispatchEvent(new"
     " Event('x'));",
     "order.join(', ')",
     "capture 2, bubble 2"},
    {"DOMString and number arguments convert as Web IDL says",
     "<p id=p>abc</p>",
     "",
     "(function () { var p = document.getElementById('p'), out = []; p.setAttribute('data-n',"
     " null); out.push(p.getAttribute('data-n')); p.setAttribute('data-u', undefined);"
     " out.push(p.getAttribute('data-u')); p.setAttribute('data-o', {toString: function"
     " () { return 'obj'; }}); out.push(p.getAttribute('data-o')); out.push(document.createTextNode(null).data,"
     " document.createTextNode(undefined).data, document.createComment(null).data); var"
     " t = p.firstChild; t.data = null; out.push(JSON.stringify(t.data)); t.data = undefined;"
     " out.push(t.data); t.nodeValue = null; out.push(JSON.stringify(t.data)); p.textContent"
     " = null; out.push(p.childNodes.length); p.textContent = 'abc'; out.push(p.firstChild.substringData(1,"
     " 4294967297)); try { p.firstChild.substringData(4294967295, 1); } catch (e) { out.push(e.name);"
     " } try { p.setAttribute(Symbol('s'), 'x'); } catch (e) { out.push(e.name); } out.push(document.createElement('div').matches(null)"
     " ? 'm' : 'n'); try { document.createElement(null).tagName; out.push(document.createElement(null).tagName);"
     " } catch (e) { out.push(e.name); } return out.join(); })()",
     "null,undefined,obj,null,undefined,null,\"\",undefined,\"\",0,b,IndexSizeError,TypeError,n,NULL"},
};

// Every entry of kLiveCollections goes through check in array order. In the form case, before is
// 1,1; appending an input and an option makes 2,2; renaming the first input to c lets
// namedItem('c') find it, and els.b gives the appended input, so the collection reads names at
// lookup rather than when it was made. In the template case the content fragment starts with two
// li children, and one more appended through c raises the same kids collection to 3.
TEST_F(PageTreeTest, LiveCollectionsFollowEveryChange) {
    for (const PageCase& c : kLiveCollections) check(c);
}
TEST_F(PageTreeTest, MutationRecordsAsBrowsersMakeThem) {
    for (const PageCase& c : kObservers) check(c);
}
// In the splitText case the start at offset 4 of abcdef lies past the split point 2, so it moves
// into the new text node at offset 4 - 2 = 2, and p gains a child, pushing the end from 1 to 2:
// n,2,p,2. normalize merges the tail back into t, moving the start to t at 2 + 2 = 4 and the end
// back to p at 1. In the last case a node without a parent gives setStartBefore no boundary point,
// so it throws InvalidNodeTypeError.
TEST_F(PageTreeTest, RangesFollowTheTreeAndItsText) {
    for (const PageCase& c : kRanges) check(c);
}
// In the CDATA case createCDATASection throws NotSupportedError on the HTML document and
// InvalidCharacterError when the data holds ]]>, while the XML document serializes its section
// back as <![CDATA[a<b]]>. In the baseURI case a base element with href /other/dir/ becomes the
// base of the document and of every node in it, elements created afterwards included, and new URL
// resolves api/x?y=1 against it. In the Attr case, writing nodeValue n changes the element's title
// to n.
TEST_F(PageTreeTest, NodesAnswerAsTheStandardSays) {
    for (const PageCase& c : kNodes) check(c);
}

}  // namespace
}  // namespace kestrane::test

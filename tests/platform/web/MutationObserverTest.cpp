// MutationObserver in a page: the records a page gets for each kind of change
// and option, delivered in a microtask as the page's own objects.
#include <gtest/gtest.h>

#include "PageFixture.h"

namespace {

using namespace kestrane::test;

// Each test starts from the same page: root holding paragraphs a and b, the $ lookup and the
// describe helper. SetUp loads it once after the base fixture's own SetUp.
class MutationObserverTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        loadTree();
    }
    // Called again before every table case, so each change starts from root holding a (title 't',
    // text "one") and b (text "two"). The old values "t", "one" and "two" in the expectations come
    // from this markup.
    void loadTree() {
        loadHTML("<div id='root'><p id='a' title='t'>one</p><p id='b'>two</p></div>"
                 "<script>var $ = function (id) { return document.getElementById(id); };"
                 // One line per record: its kind and the fields that tell it apart.
                 "function describe(r) { var name = function (n) { return n ? (n.id || n.nodeName) : '-'; };"
                 "  return [r.type, name(r.target),"
                 "    Array.prototype.map.call(r.addedNodes, name).join('+') || '-',"
                 "    Array.prototype.map.call(r.removedNodes, name).join('+') || '-',"
                 "    name(r.previousSibling), name(r.nextSibling), String(r.attributeName), String(r.oldValue)].join(' '); }"
                 "</script>");
    }
};

// One observer scenario. options and change are script source pasted into the page. records is the
// describe line of each delivered record, joined by '|'; an empty string means the callback must
// never run.
struct Case {
    const char* name;
    const char* options;
    const char* change;
    const char* records;
};

// describe prints name(n) as the id, or else nodeName, and '-' for null. So a new id-less <i>
// prints "I", a text node prints "#text", and an absent sibling prints "-". In "a child moved
// within the parent", a is first, so its removal record has previousSibling '-' and nextSibling b.
// Re-adding it after b gives previousSibling b and nextSibling '-'.
TEST_F(MutationObserverTest, RecordsForEachKindOfChangeAndOption) {
    const Case cases[] = {
        {"a child appended", "{childList: true}", "var n = document.createElement('span'); n.id = 'n'; $('root').appendChild(n);",
         "childList root n - b - null null"},
        {"a child removed", "{childList: true}", "$('a').remove();", "childList root - a - b null null"},
        {"a child moved within the parent", "{childList: true}", "$('root').appendChild($('a'));",
         "childList root - a - b null null|childList root a - b - null null"},
        {"a grandchild needs subtree", "{childList: true}", "$('a').appendChild(document.createElement('i'));", ""},
        {"with subtree", "{childList: true, subtree: true}", "$('a').appendChild(document.createElement('i'));",
         "childList a I - #text - null null"},
        {"an attribute, old value asked", "{attributes: true, attributeOldValue: true}",
         "$('root').setAttribute('title', 'x'); $('root').setAttribute('title', 'y'); $('root').removeAttribute('title');",
         "attributes root - - - - title null|attributes root - - - - title x|attributes root - - - - title y"},
        {"an attribute without old value", "{attributes: true}", "$('root').className = 'k';",
         "attributes root - - - - class null"},
        {"a new empty attribute", "{attributes: true}", "$('root').setAttribute('hidden', '');",
         "attributes root - - - - hidden null"},
        {"the filter", "{attributeFilter: ['data-x'], subtree: true}",
         "$('a').setAttribute('data-y', '1'); $('a').setAttribute('data-x', '1');",
         "attributes a - - - - data-x null"},
        {"old value alone turns attributes on", "{attributeOldValue: true, subtree: true}", "$('a').title = 'u';",
         "attributes a - - - - title t"},
        {"character data with old value", "{characterDataOldValue: true, subtree: true}",
         "$('a').firstChild.data = 'uno'; $('b').firstChild.appendData('!');",
         "characterData #text - - - - null one|characterData #text - - - - null two"},
        {"character data needs subtree from the element", "{characterData: true}", "$('a').firstChild.data = 'x';",
         ""},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        loadTree();
        // The observer, the change and the read of seen.length all run in one script. before
        // therefore shows what the callback delivered before the script returned. calls counts
        // callback invocations, and seen accumulates every record from all of them.
        eval(std::string("var seen = []; var calls = 0; var observer = new MutationObserver(function (records, o) {"
                         " calls++; seen = seen.concat(records.map(describe)); });"
                         "observer.observe($('root'), ") + c.options + "); " + c.change +
             " var before = seen.length;");
        // Delivered after the script, not during it, in one call.
        EXPECT_EQ(eval("before"), "0");
        // Lets the queued microtask run, which is when records reach the callback.
        runUntilIdle();
        EXPECT_EQ(eval("seen.join('|')"), c.records);
        // *c.records tests the first character. An empty expectation needs zero calls; any other
        // needs exactly one, so every record of a case must arrive in one batch.
        EXPECT_EQ(eval("calls"), std::string(*c.records ? "1" : "0"));
    }
}

// o's pending record is taken synchronously, so its callback must never run. The second observer
// checks that records, targets and the observer itself reach the callback as the page's own
// objects: as the second argument and as this.
TEST_F(MutationObserverTest, TakeRecordsDisconnectAndTheRecordsArePageObjects) {
    eval("var calls = 0; var o = new MutationObserver(function () { calls++; });"
         "o.observe($('root'), {childList: true, subtree: true});"
         "$('root').appendChild(document.createElement('b'));"
         "var taken = o.takeRecords();"
         "var again = new MutationObserver(function (records, self) { window.got = [records[0] instanceof MutationRecord,"
         "  records[0].target === $('root'), records[0].target instanceof HTMLElement, self === again,"
         "  this === again, Object.prototype.toString.call(records[0])]; });"
         "again.observe($('root'), {attributes: true}); again.observe($('root'), {attributes: true});"
         "$('root').title = 'z';");
    runUntilIdle();
    // "1,childList,0": takeRecords returned the appendChild record and emptied the queue, so
    // nothing was left to deliver to o.
    EXPECT_EQ(eval("[taken.length, taken[0].type, calls].join()"), "1,childList,0");
    EXPECT_EQ(eval("got.join()"), "true,true,true,true,true,[object MutationRecord]");
    // After disconnect, neither an attribute change nor removing every child through textContent
    // may queue anything. Only o's calls is read back afterwards.
    eval("o.disconnect(); again.disconnect(); $('root').title = 'w'; $('root').textContent = '';");
    runUntilIdle();
    EXPECT_EQ(eval("calls"), "0");
}

// Each option set in bad names no kind of change. "{}" sets none of childList, attributes or
// characterData. The others ask for an old value or a filter while setting the matching flag
// explicitly false. Compare "old value alone turns attributes on", where attributes is simply left
// out.
TEST_F(MutationObserverTest, BadOptionsThrowAndACallbacksErrorIsReported) {
    const char* bad[] = {"{}", "{attributes: false, attributeOldValue: true}", "{characterData: false, characterDataOldValue: true}",
                         "{attributes: false, attributeFilter: ['x']}"};
    for (const char* options : bad) {
        SCOPED_TRACE(options);
        // e becomes 'none' when observe does not throw, so a missing exception fails with a
        // readable value rather than an undefined one.
        EXPECT_EQ(eval(std::string("var e; try { new MutationObserver(function () {}).observe($('root'), ") + options +
                       "); e = 'none'; } catch (x) { e = x.name; } e"),
                  "TypeError");
    }
    // A plain object is not a Node, so observing it must throw a TypeError as well.
    EXPECT_EQ(eval("try { new MutationObserver(function () {}).observe({}, {childList: true}); } catch (x) { x.name }"),
              "TypeError");
    // The first observer's callback throws, and its error must reach the page's error event. The
    // second observer, registered after it, must still be called once, so after must be 1.
    eval("var errors = []; addEventListener('error', function (e) { errors.push(e.error.message); });"
         "var after = 0; new MutationObserver(function () { throw new Error('bad observer'); })"
         "  .observe($('root'), {attributes: true});"
         "new MutationObserver(function () { after++; }).observe($('root'), {attributes: true});"
         "$('root').title = 'q';");
    runUntilIdle();
    // Both halves must hold: the thrown message reached the listener, and after shows delivery
    // went on past the failing callback.
    EXPECT_EQ(eval("errors.join() + ' ' + after"), "bad observer 1");
}

}  // namespace

// The window's services beyond the DOM as a page sees them: dialogs through
// the web view's delegate, open and close, scrolling, the navigator's
// languages, crypto.
#include <gmock/gmock.h>

#include "platform/foundation/Locale.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using platform::foundation::Seconds;
using platform::foundation::URL;
using platform::web::JavaScriptDialog;
using Kind = JavaScriptDialog::Kind;

class WindowServicesTest : public PageFixture {
protected:
    void loadPage(const std::string& body = "") {
        loadHTML("<!DOCTYPE html><title>t</title><body>" + body + "</body>", URL::URLWithString(kPageURL));
    }
    static constexpr const char* kPageURL = "http://localhost:8080/app/index.html";
};

TEST_F(WindowServicesTest, DialogsAskTheDelegateAndThePageGetsItsAnswer) {
    loadPage();
    // No answer: as a phone's web view that shows nothing.
    EXPECT_EQ(eval("JSON.stringify([alert('Saved'), confirm('Sure?'), prompt('Name?', 'Ann')])"), "[null,false,null]");
    // Each call reaches the delegate once, in call order, even when it gets no answer. The origin
    // is the scheme, host and port without the path.
    ASSERT_EQ(recorder->dialogs.size(), 3u);
    EXPECT_EQ(recorder->dialogs[0].kind, Kind::Alert);
    EXPECT_EQ(recorder->dialogs[0].message, "Saved");
    EXPECT_EQ(recorder->dialogs[0].origin, "http://localhost:8080");
    EXPECT_EQ(recorder->dialogs[1].kind, Kind::Confirm);
    EXPECT_EQ(recorder->dialogs[2].kind, Kind::Prompt);
    EXPECT_EQ(recorder->dialogs[2].message, "Name?");
    EXPECT_EQ(recorder->dialogs[2].defaultText, "Ann");

    // OK, with the prompt's field typed over; an empty answer is still an answer.
    advance(Seconds(2));
    // An empty answer to alert or confirm means OK, so confirm gives true. A prompt gets "Bob",
    // unless its default text is "empty", which gives "".
    recorder->answerDialog = [](const JavaScriptDialog& d) -> std::optional<std::string> {
        return d.kind == Kind::Prompt ? (d.defaultText == "empty" ? "" : "Bob") : "";
    };
    EXPECT_EQ(eval("JSON.stringify([typeof alert(), confirm('Sure?'), prompt('Name?')])"),
              "[\"undefined\",true,\"Bob\"]");
    // Spacing the dialogs two seconds apart keeps them from counting as "in a row", so the limit
    // tested below stays out of this test.
    advance(Seconds(2));
    EXPECT_EQ(eval("JSON.stringify(prompt('', 'empty'))"), "\"\"");
    // What the page passes is text, as WebIDL converts it.
    advance(Seconds(2));
    recorder->dialogs.clear();
    // `alert()` with no argument shows an empty message, and `prompt(7, null)` turns null into the
    // default text "null".
    EXPECT_EQ(eval("alert({toString: function () { return 'from toString'; }}); alert(); prompt(7, null); 'ok'"), "ok");
    ASSERT_EQ(recorder->dialogs.size(), 3u);
    EXPECT_EQ(recorder->dialogs[0].message, "from toString");
    EXPECT_EQ(recorder->dialogs[1].message, "");
    EXPECT_EQ(recorder->dialogs[2].message, "7");
    EXPECT_EQ(recorder->dialogs[2].defaultText, "null");
    // The Symbol fails to convert before the delegate is asked, so the count stays at 3.
    EXPECT_EQ(eval("try { alert(Symbol('s')); 'shown' } catch (e) { e.name }"), "TypeError");
    EXPECT_EQ(recorder->dialogs.size(), 3u);
}

TEST_F(WindowServicesTest, APageThatLoopsOnDialogsIsStoppedAfterAFewInARow) {
    loadPage();
    // Every dialog is answered "", that is OK, so each confirm that reaches the delegate returns
    // true.
    recorder->answerDialog = [](const JavaScriptDialog&) { return std::optional<std::string>(""); };
    // Three shown, then every one answered at once as unanswered.
    EXPECT_EQ(eval("var answers = []; for (var i = 0; i < 50; i++) answers.push(confirm('again ' + i));"
                   "answers.filter(Boolean).length + ',' + answers.length"),
              "3,50");
    // Only the first three dialogs reached the delegate and returned true. The other 47 got false
    // at once, which gives "3,50".
    EXPECT_EQ(recorder->dialogs.size(), 3u);
    EXPECT_EQ(log->count("no longer shown"), 1u);
    // The page stays quiet however long it waits; a new document starts afresh.
    advance(Seconds(10));
    // Ten seconds later the same document is still refused.
    EXPECT_EQ(eval("String(confirm('later'))"), "false");
    EXPECT_EQ(recorder->dialogs.size(), 3u);
    loadPage();
    // A new document starts afresh, and the still-set answer makes this confirm true.
    EXPECT_EQ(eval("String(confirm('new page'))"), "true");

    // Dialogs a second apart are not in a row: a page may ask as often as its user answers.
    loadPage();
    // With a second between calls, six dialogs pass where three in a row were the limit.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(eval("String(confirm('step'))"), "true") << i;
        advance(Seconds(1));
    }
}

TEST_F(WindowServicesTest, OpenMakesNoWindowAndSelfTargetsNavigateThisDocument) {
    loadPage();
    // Every navigation is refused so the page never leaves. Clearing `events` leaves only what
    // `open` causes.
    recorder->allow = [](const platform::net::URLRequest&) { return false; };
    recorder->events.clear();
    EXPECT_EQ(eval("String(open('next.html'))"), "null");
    EXPECT_EQ(eval("String(open('next.html', 'other', 'width=100'))"), "null");
    EXPECT_EQ(eval("String(open())"), "null");
    EXPECT_TRUE(log->contains("window.open(next.html, _blank)"));
    runUntilIdle();
    // Opening a named or blank target navigated nothing and asked the delegate nothing.
    EXPECT_TRUE(recorder->events.empty());

    // A "_self" target, in any case, returns this window. An empty URL asks nothing, so only
    // next.html and top.html appear, resolved against the page.
    EXPECT_EQ(eval("open('', '_self') === window"), "true");
    EXPECT_EQ(eval("open('next.html', '_SELF') === window"), "true");
    // "_top" also navigates this document, yet returns null here.
    EXPECT_EQ(eval("String(open('top.html', '_top', 'noopener'))"), "null");
    runUntilIdle();
    EXPECT_THAT(recorder->events, ::testing::ElementsAre("should other http://localhost:8080/app/next.html",
                                                         "should other http://localhost:8080/app/top.html"));

    // close() leaves a window no script opened.
    EXPECT_EQ(eval("close(); String(closed)"), "false");
    // `closed` stays false, and the refusal is logged.
    EXPECT_TRUE(log->contains("Scripts may close only the windows that were opened by them."));
}

TEST_F(WindowServicesTest, ScrollingFiresOneScrollAfterTheScript) {
    loadPage();
    eval("var heard = []; window.addEventListener('scroll', function (e) { heard.push(e.target === document); });"
         "scrollTo(0, 100); scrollBy(5, 20); scroll({top: 400});");
    // The positions change at once: scrollTo(0, 100), then scrollBy(5, 20) gives (5, 120), then
    // scroll({top: 400}) keeps x and gives (5, 400). No event has fired yet.
    EXPECT_EQ(eval("JSON.stringify([scrollX, scrollY, pageYOffset, heard])"), "[5,400,400,[]]");
    runUntilIdle();
    // Three moves in one script give one "scroll" event, targeted at the document.
    EXPECT_EQ(eval("JSON.stringify(heard)"), "[true]");
    // Not moving fires nothing.
    eval("scrollTo(5, 400);");
    runUntilIdle();
    // Scrolling to the current position fires nothing.
    EXPECT_EQ(eval("heard.length"), "1");
}

TEST_F(WindowServicesTest, NavigatorGivesTheUsersLanguagesAndTheAgentOfTheDocument) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // Underscores become hyphens, "POSIX" and "@..." keywords are dropped, and "C" or an empty
    // locale falls back to "en-US".
    for (const Case& c : {Case{"de_DE", "de-DE"}, Case{"zh_Hant_TW", "zh-Hant-TW"}, Case{"fr", "fr"},
                          Case{"en_US_POSIX", "en-US"}, Case{"C", "en-US"}, Case{"", "en-US"},
                          Case{"es_419", "es-419"}, Case{"de_DE@collation=phonebook", "de-DE"}}) {
        // The locale is set before each load, so each new page reads the new locale.
        platform::foundation::Locale::setCurrentIdentifier(c.locale);
        loadPage();
        EXPECT_EQ(eval("navigator.language"), c.language) << c.locale;
        // `languages` is a frozen array holding only `language`.
        EXPECT_EQ(eval("JSON.stringify(navigator.languages) + Object.isFrozen(navigator.languages)"),
                  std::string("[\"") + c.language + "\"]true")
            << c.locale;
    }
    EXPECT_EQ(eval("[navigator.onLine, navigator.platform, navigator.userAgent === " +
                   std::string("'") + view->userAgent() + "'].join()"),
              "true,iPhone,true");
}

// The Uint16Array covers bytes 8 to 23 of the 64, so every byte outside that range must still be
// zero after the fill.
TEST_F(WindowServicesTest, CryptoFillsIntegerArraysFromTheSystemAndRefusesTheRest) {
    loadPage();
    // Only the view's own bytes, wherever it starts in its buffer.
    EXPECT_EQ(eval("var b = new Uint8Array(64); var v = new Uint16Array(b.buffer, 8, 8);"
                   "var same = crypto.getRandomValues(v) === v;"
                   "var out = [].slice.call(b, 0, 8).concat([].slice.call(b, 24));"
                   "[same, out.every(function (x) { return x === 0; }),"
                   " [].slice.call(b, 8, 24).some(function (x) { return x !== 0; })].join()"),
              "true,true,true");
    // Two fills of 32 bytes never agree.
    EXPECT_EQ(eval("String(crypto.getRandomValues(new Uint32Array(8)).join() !== "
                   "crypto.getRandomValues(new Uint32Array(8)).join())"),
              "true");
    struct Case {
        const char* argument;
        const char* outcome;
    };
    // Float arrays and DataViews give code 17. Anything over 65536 bytes gives code 22:
    // Uint8Array(65537) is 65537 bytes and BigInt64Array(8193) is 65544. Exactly 65536 bytes, or
    // zero, fills. Non-typed arrays give TypeError, whose missing `code` shows as 0.
    for (const Case& c : {Case{"new Float64Array(2)", "TypeMismatchError 17"},
                          Case{"new DataView(new ArrayBuffer(4))", "TypeMismatchError 17"},
                          Case{"new Uint8Array(65537)", "QuotaExceededError 22"},
                          Case{"new BigInt64Array(8193)", "QuotaExceededError 22"},
                          Case{"[1, 2]", "TypeError 0"}, Case{"undefined", "TypeError 0"},
                          Case{"new Uint8Array(65536)", "filled"}, Case{"new BigUint64Array(8192)", "filled"},
                          Case{"new Uint8ClampedArray(0)", "filled"}}) {
        EXPECT_EQ(eval(std::string("try { crypto.getRandomValues(") + c.argument +
                       "); 'filled' } catch (e) { e.name + ' ' + (e.code || 0) }"),
                  c.outcome)
            << c.argument;
    }
    // Each id must have the version-4 form, with variant digit 8 to b, and the two must differ.
    EXPECT_EQ(eval("var ids = [crypto.randomUUID(), crypto.randomUUID()];"
                   "ids.every(function (id) { return /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/"
                   ".test(id); }) && ids[0] !== ids[1]"),
              "true");
    // Crypto is exposed but cannot be constructed, and there is no `subtle`.
    EXPECT_EQ(eval("[String(crypto), crypto instanceof Crypto, typeof crypto.subtle,"
                   " (function () { try { new Crypto(); } catch (e) { return e.name; } })()].join()"),
              "[object Crypto],true,undefined,TypeError");
    // A page that replaces the typed arrays' tag cannot pass floats off as integers.
    EXPECT_EQ(eval("var f = new Float32Array(1); Object.defineProperty(f, Symbol.toStringTag, {value: 'Uint8Array'});"
                   "try { crypto.getRandomValues(f); 'filled' } catch (e) { e.name }"),
              "TypeMismatchError");
}

}  // namespace
}  // namespace kestrane::test

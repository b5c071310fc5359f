// localStorage and sessionStorage: the Storage interface as pages use it,
// shared by the documents of an origin, "storage" events at the others, the
// quota, and the files that keep localStorage across runs.
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/web/WebStorage.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::web;
namespace fs = std::filesystem;

const URL kApp = *URL::URLWithString("http://app.test/index.html");
const URL kOther = *URL::URLWithString("http://other.test/index.html");

class WebStorageTest : public WebViewFixture {
protected:
    // Another web view (a second tab of the same process) showing `url`.
    std::shared_ptr<UIWebView> openView(const URL& url, const std::string& html = "<p>page</p>") {
        auto other = UIWebView::create({0, 0, 320, 480});
        auto otherRecorder = std::make_shared<WebViewRecorder>();
        other->setDelegate(otherRecorder);
        recorders.push_back(otherRecorder);
        other->loadHTMLString(html, url);
        EXPECT_TRUE(loop().runUntil([&] { return otherRecorder->ended() > 0; }));
        runUntilIdle();
        return other;
    }
    static std::string run(const std::shared_ptr<UIWebView>& on, const std::string& script) {
        return on->stringByEvaluatingJavaScriptFromString(script);
    }
    fs::path fileOf(const std::string& origin) { return LocalStorage::folder() / LocalStorage::fileName(origin); }

    std::vector<std::shared_ptr<WebViewRecorder>> recorders;
};

// Each line: a script and what it answers, run in order in one page.
struct Step {
    const char* script;
    const char* answer;
};

TEST_F(WebStorageTest, TheStorageInterfaceAsPagesUseIt) {
    loadHTML("<p>settings</p>", kApp);
    const Step steps[] = {
        {"localStorage.length", "0"},
        {"localStorage.setItem('b', 'two'); localStorage.setItem('a', 'one'); localStorage.length", "2"},
        {"localStorage.getItem('a') + ',' + localStorage.getItem('missing')", "one,null"},
        // Values and keys become strings.
        {"localStorage.setItem('n', 5); localStorage.setItem(7, null); typeof localStorage.getItem('n') + "
         "localStorage.getItem('n') + localStorage.getItem('7')", "string5null"},
        {"localStorage.setItem('o', {toString: function () { return 'text'; }, valueOf: function () { return 1; }});"
         "localStorage.o", "text"},
        // Keys as properties of the object.
        {"localStorage.theme = 'dark'; [localStorage.theme, 'theme' in localStorage, localStorage.getItem('theme')].join()",
         "dark,true,dark"},
        {"delete localStorage.theme; ['theme' in localStorage, localStorage.theme === undefined].join()", "false,true"},
        {"JSON.stringify(Object.keys(localStorage).sort())", "[\"7\",\"a\",\"b\",\"n\",\"o\"]"},
        {"var seen = []; for (var i = 0; i < localStorage.length; i++) seen.push(localStorage.key(i)); "
         "seen.sort().join() + '|' + localStorage.key(99)", "7,a,b,n,o|null"},
        {"Object.getOwnPropertyDescriptor(localStorage, 'a').enumerable + ',' + localStorage.hasOwnProperty('a')",
         "true,true"},
        // A key named as a member is stored, but the member stays.
        {"localStorage.setItem('getItem', 'x'); localStorage.length = 3; typeof localStorage.getItem + "
         "localStorage.getItem('getItem') + localStorage.getItem('length') + Object.keys(localStorage).indexOf('getItem')",
         "functionx3-1"},
        {"localStorage.removeItem('getItem'); localStorage.removeItem('length'); localStorage.removeItem('none'); "
         "localStorage.length", "5"},
        // Settings kept as JSON, as applications keep them.
        {"localStorage.setItem('settings', JSON.stringify({name: 'Ada', volume: 3}));"
         "JSON.parse(localStorage.settings).volume", "3"},
        // Every UTF-16 string comes back the same, lone surrogates too.
        {"localStorage.setItem('\\u00e9\\ud83d\\ude00', '\\ud800x'); localStorage.getItem('\\u00e9\\ud83d\\ude00') === '\\ud800x'",
         "true"},
        // What a browser's Storage object is.
        {"[localStorage instanceof Storage, Object.prototype.toString.call(sessionStorage), localStorage === localStorage,"
         " localStorage !== sessionStorage].join()", "true,[object Storage],true,true"},
        {"try { new Storage(); } catch (e) { e.name }", "TypeError"},
        {"try { Storage.prototype.getItem.call({}, 'a'); } catch (e) { e.name }", "TypeError"},
        {"try { localStorage.getItem(); } catch (e) { e.message }",
         "Failed to execute 'getItem' on 'Storage': 1 argument required, but only 0 present."},
        {"try { localStorage.setItem(Symbol('s'), 1); } catch (e) { e.name }", "TypeError"},
        {"try { Object.defineProperty(localStorage, 'g', {get: function () {}}); } catch (e) { e.name }", "TypeError"},
        {"Object.defineProperty(localStorage, 'd', {value: 4}); localStorage.getItem('d')", "4"},
        {"try { Object.preventExtensions(localStorage); } catch (e) { e.name }", "TypeError"},
        {"localStorage.clear(); localStorage.length + ',' + JSON.stringify(localStorage)", "0,{}"},
        // sessionStorage is a store of its own.
        {"sessionStorage.setItem('tab', '1'); localStorage.getItem('tab') + ',' + sessionStorage.tab", "null,1"},
    };
    for (const Step& step : steps) EXPECT_EQ(eval(step.script), step.answer) << step.script;
}

// The quota holds keys and values together in UTF-16 code units; a change
// past it throws and changes nothing.
TEST_F(WebStorageTest, TheQuotaRefusesAChangeWholeAndKeepsWhatWasThere) {
    loadHTML("<p>quota</p>", kApp);
    const std::string room = std::to_string(StorageArea::kQuota - 2 - 3);
    const Step steps[] = {
        // Exactly at the quota: "k" + "v", "big" + the rest.
        {"localStorage.setItem('k', 'v'); localStorage.setItem('big', 'x'.repeat(ROOM)); localStorage.big.length", ""},
        {"try { localStorage.setItem('c', ''); 'stored' } catch (e) { [e.name, e.code, e instanceof DOMException].join() }",
         "QuotaExceededError,22,true"},
        {"try { localStorage.k = 'vv'; 'stored' } catch (e) { e.message }",
         "Failed to set the 'k' property on 'Storage': Setting the value of 'k' exceeded the quota."},
        {"[localStorage.length, localStorage.k, localStorage.getItem('c')].join()", "2,v,"},
        // A smaller value makes room.
        {"localStorage.big = 'x'; localStorage.setItem('c', 'y'.repeat(100)); localStorage.c.length", "100"},
        // Each session area has a quota of its own.
        {"try { sessionStorage.setItem('s', 'x'.repeat(ROOM + 4)); 'stored' } catch (e) { e.name }", "stored"},
    };
    for (const Step& step : steps) {
        std::string script = step.script;
        for (size_t at; (at = script.find("ROOM")) != std::string::npos;) script.replace(at, 4, room);
        EXPECT_EQ(eval(script), *step.answer ? step.answer : room) << step.script;
    }
}

// One origin's documents in one process see one localStorage at once; the
// others hear of each change in a "storage" event, the one that made it
// does not; another origin sees nothing.
TEST_F(WebStorageTest, DocumentsOfAnOriginShareItAndTheOthersHearOfChanges) {
    const std::string listen =
        "<script>var heard = []; addEventListener('storage', function (e) { heard.push([e.constructor.name, e.key, "
        "e.oldValue, e.newValue, e.url, e.storageArea === localStorage, e.isTrusted]); });</script>";
    loadHTML(listen, kApp);
    auto second = openView(*URL::URLWithString("http://APP.test:80/other.html"), listen);
    auto foreign = openView(kOther, listen);
    eval("localStorage.setItem('volume', '3'); localStorage.setItem('volume', '3'); localStorage.volume = '4';"
         "localStorage.removeItem('volume'); localStorage.removeItem('volume'); localStorage.clear();"
         "localStorage.mode = 'x'; localStorage.clear(); localStorage.clear(); sessionStorage.setItem('s', '1')");
    // Seen at once, heard after the task.
    EXPECT_EQ(run(second, "String(heard.length)"), "0");
    runUntilIdle();
    EXPECT_EQ(run(second, "JSON.stringify(heard)"),
              "[[\"StorageEvent\",\"volume\",null,\"3\",\"http://app.test/index.html\",true,true],"
              "[\"StorageEvent\",\"volume\",\"3\",\"4\",\"http://app.test/index.html\",true,true],"
              "[\"StorageEvent\",\"volume\",\"4\",null,\"http://app.test/index.html\",true,true],"
              "[\"StorageEvent\",\"mode\",null,\"x\",\"http://app.test/index.html\",true,true],"
              "[\"StorageEvent\",null,null,null,\"http://app.test/index.html\",true,true]]");
    EXPECT_EQ(eval("JSON.stringify(heard)"), "[]");
    EXPECT_EQ(run(foreign, "JSON.stringify(heard)"), "[]");
    eval("localStorage.shared = 'yes'");
    EXPECT_EQ(run(second, "localStorage.shared + ',' + sessionStorage.getItem('s')"), "yes,null");
    EXPECT_EQ(run(foreign, "String(localStorage.shared)"), "undefined");
    // The "onstorage" slot hears too.
    run(foreign, "onstorage = function (e) { heard.push(e.key + ' from ' + e.url); }");
    auto foreignTwin = openView(*URL::URLWithString("http://other.test/b.html"));
    run(foreignTwin, "localStorage.a = '1'");
    runUntilIdle();
    EXPECT_EQ(run(foreign, "JSON.stringify(heard.map(function (h) { return typeof h === 'string' ? h : h[1]; }).sort())"),
              "[\"a\",\"a from http://other.test/b.html\"]");
}

// sessionStorage belongs to one web view: its documents keep it across
// navigations of the view, another view of the origin has its own, and it
// goes with the view, never to disk.
TEST_F(WebStorageTest, SessionStorageIsTheWebViewsAndGoesWithIt) {
    loadHTML("<p>one</p>", kApp);
    eval("sessionStorage.draft = 'hello'");
    loadHTML("<p>two</p>", *URL::URLWithString("http://app.test/two.html"));
    EXPECT_EQ(eval("sessionStorage.draft"), "hello");
    loadHTML("<p>three</p>", kOther);
    EXPECT_EQ(eval("String(sessionStorage.draft)"), "undefined");
    auto second = openView(kApp);
    EXPECT_EQ(run(second, "String(sessionStorage.draft)"), "undefined");
    std::weak_ptr<StorageSession> session = static_cast<WebDocumentHost&>(*view).storageSession();
    view.reset();
    runUntilIdle();
    EXPECT_TRUE(session.expired());
    EXPECT_FALSE(fs::exists(LocalStorage::folder()) && !fs::is_empty(LocalStorage::folder()));
}

// Documents without an origin of their own have no storage.
TEST_F(WebStorageTest, OpaqueOriginsHaveNoStorage) {
    loadHTML("<p>blank</p>", *URL::URLWithString("about:blank"));
    EXPECT_EQ(eval("try { localStorage; 'reached' } catch (e) { e.name + ': ' + e.message }"),
              "SecurityError: Failed to read the 'localStorage' property from 'Window': Access is denied for this document.");
    EXPECT_EQ(eval("try { sessionStorage; 'reached' } catch (e) { e.name }"), "SecurityError");
    EXPECT_EQ(eval("typeof Storage"), "function");
}

TEST_F(WebStorageTest, OriginsOfDocumentURLs) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://App.Test/a/b.html?q#f", "http://app.test"},
        {"http://app.test:80/", "http://app.test"},
        {"http://app.test:8080/", "http://app.test:8080"},
        {"https://app.test:443/x", "https://app.test"},
        {"file:///home/a/Documents/Application/home/index.html", "file://"},
        {"file:///elsewhere/page.html", "file://"},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"kestrane-bridge://ready", ""},
    };
    for (const auto& [url, origin] : cases) {
        auto parsed = URL::URLWithString(url);
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(LocalStorage::originOf(*parsed).value_or(""), origin) << url;
    }
}

// File names keep every origin inside the folder and apart from the others.
TEST_F(WebStorageTest, FileNamesStayInTheFolder) {
    const std::string longHost = "http://" + std::string(300, 'a') + ".test";
    const std::pair<std::string, std::string> cases[] = {
        {"http://app.test:8080", "http%3A%2F%2Fapp%2Etest%3A8080.localstorage"},
        {"file://", "file%3A%2F%2F.localstorage"},
        {"http://..", "http%3A%2F%2F%2E%2E.localstorage"},
        {"http://a/../../etc", "http%3A%2F%2Fa%2F%2E%2E%2F%2E%2E%2Fetc.localstorage"},
    };
    for (const auto& [origin, name] : cases) EXPECT_EQ(LocalStorage::fileName(origin), name) << origin;
    std::string hashed = LocalStorage::fileName(longHost);
    EXPECT_THAT(hashed, ::testing::MatchesRegex("sha256-[0-9A-F]{64}\\.localstorage"));
    EXPECT_NE(hashed, LocalStorage::fileName(longHost + "x"));
}

// localStorage is kept in Library/WebStorage and read back by the next run:
// a page writes, every in-memory store is dropped as a new process starts,
// and a new page reads what the first left.
TEST_F(WebStorageTest, LocalStorageIsKeptAcrossARestart) {
    const URL filePage = URL::fileURLWithPath((home->path() / "Documents/Application/home/index.html").string());
    loadHTML("<p>settings</p>", filePage);
    eval("localStorage.setItem('settings', JSON.stringify({name: 'Ada'})); localStorage.emoji = '\\ud83d\\ude00\\ud800'");
    // On disk once the task has ended.
    fs::path file = fileOf("file://");
    EXPECT_FALSE(fs::exists(file));
    runUntilIdle();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path(), Home::path() / "Library" / "WebStorage");
    view.reset();
    runUntilIdle();
    LocalStorage::instance()->forgetAll();

    auto next = openView(URL::fileURLWithPath((home->path() / "Documents/Application/about/index.html").string()));
    EXPECT_EQ(run(next, "JSON.parse(localStorage.settings).name + ',' + (localStorage.emoji === '\\ud83d\\ude00\\ud800')"),
              "Ada,true");
    // Emptied, the file goes.
    run(next, "localStorage.clear()");
    runUntilIdle();
    EXPECT_FALSE(fs::exists(file));
}

// A write goes to a new file renamed over the old one: what a crash mid-write
// leaves beside it is never read, and a damaged file is set aside, not lost.
TEST_F(WebStorageTest, AFileIsReplacedWholeAndADamagedOneSetAside) {
    fs::path file = fileOf("http://app.test");
    fs::create_directories(file.parent_path());
    std::map<std::u16string, std::u16string> items = {{u"kept", u"yes"}};
    writeFile(file, StorageArea::encode("http://app.test", items));
    fs::path partial = file;
    partial += ".new";
    writeFile(partial, "KSTORE1\ntorn");
    loadHTML("<p>a</p>", kApp);
    EXPECT_EQ(eval("localStorage.kept"), "yes");
    eval("localStorage.more = '1'");
    runUntilIdle();
    EXPECT_FALSE(fs::exists(partial));
    auto decoded = StorageArea::decode(readFile(file), "http://app.test");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 2u);
    // A file of another origin's name gives nothing of its own away.
    EXPECT_FALSE(StorageArea::decode(readFile(file), "http://other.test"));

    // Damaged: every byte counts.
    std::string data = StorageArea::encode("http://other.test", items);
    data[data.size() / 2] ^= 1;
    fs::path damaged = fileOf("http://other.test");
    writeFile(damaged, data);
    loadHTML("<p>b</p>", kOther);
    EXPECT_EQ(eval("localStorage.length"), "0");
    fs::path aside = damaged;
    aside += ".bad";
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_EQ(readFile(aside), data);
    EXPECT_TRUE(log->contains("is damaged; set aside"));
}

}  // namespace
}  // namespace kestrane::test

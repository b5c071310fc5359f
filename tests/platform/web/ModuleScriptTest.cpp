/*
 * Checks module scripts in a web view against the values browsers give. Each case serves a page
 * and its files from a loopback TestHTTPServer owned by the fixture, loads /index.html, waits for
 * the page to assign window.result and compares its string form with the expected text. The cases
 * in kCases run one test apiece through the parameterized ModuleCaseTest. The remaining tests
 * drive the view directly, for preloading, imports from a click handler, logged failures, file
 * pages and modules kept per document. typeOf picks each response's content type from its path,
 * which is how a case gets a module refused for its MIME type.
 */
#include <gmock/gmock.h>

#include <map>

#include "platform/web/UIWebView.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// A page and its files, served from a loopback server, and what the page
// leaves in `window.result` once it has settled.
struct ModuleCase {
    // Becomes the suffix of the generated test's name, so each must be unique and made only of
    // letters, digits and underscores.
    const char* name;
    // Every entry is routed on the test's server and /index.html is the page loaded. A path left
    // out has no route, which is how the missing-module cases fail.
    std::map<std::string, std::string> files;  // path -> text (".js" served as text/javascript)
    // Compared with String(window.result) after the page settles. Pages that check several things
    // join them with commas into this one string.
    std::string result;
};

std::string typeOf(const std::string& path) {
    // The length check keeps the start passed to substr inside the string for short paths such as
    // /a.
    if (path.size() > 5 && path.substr(path.size() - 5) == ".html") return "text/html; charset=utf-8";
    // Matches .js anywhere in the path, so both /a.js and /vendor/pkg/util.js get text/javascript.
    if (path.find(".js") != std::string::npos) return "text/javascript";
    if (path.size() > 5 && path.substr(path.size() - 5) == ".json") return "application/json";
    return "text/plain";
}

// Fixture that owns the loopback server; gtest builds a new fixture, and so a new server, for
// every test.
class ModuleScriptTest : public PageFixture {
protected:
    // Registers each file as a fixed text response with the content type typeOf picks. The last
    // test serves its files this way first and then calls run with an empty map.
    void serve(const std::map<std::string, std::string>& files) {
        for (const auto& [path, text] : files) server.route(path, TestHTTPServer::Response::text(text, typeOf(path)));
    }
    // Loads /index.html and waits for `window.result` (or the page's end).
    std::string run(const std::map<std::string, std::string>& files) {
        serve(files);
        // Loading from the server's URL rather than from a string makes relative specifiers and
        // import.meta.url resolve against /index.html on the server.
        load(*URL::URLWithString(server.url("/index.html")));
        // Waits until the page has assigned window.result, so cases that set it from a load, error
        // or DOMContentLoaded-ordered handler wait for that event.
        loop().runUntil([&] { return eval("window.result !== undefined") == "true"; });
        // Running until idle after the first assignment lets any later handler overwrite the
        // result. A case expecting only onerror would then show an onload or a second error
        // handler in the value compared.
        runUntilIdle();
        // String() turns undefined, null, numbers and booleans into text, so every case compares
        // strings.
        return eval("String(window.result)");
    }

    TestHTTPServer server;
};

// A log the pages write their order into.
const std::string kLog = "<script>window.log = []; function note(x) { log.push(x); }</script>";

// Each case is a whole site whose index page sets window.result once everything it tests has
// happened. Pages that prepend kLog record order through note() and report log.join(). In
// TopLevelAwaitOrdersTheGraph, for example, slow.js pauses at its await, quick.js runs in that
// gap, slow.js then finishes, and main runs last, giving "slow start,quick,slow end,main".
const ModuleCase kCases[] = {
    {"StaticImportsSeeLiveBindings",
     {{"/index.html", "<script type=module>import {count, inc} from './counter.js';"
                      "const before = count; inc(); inc(); window.result = before + ',' + count;</script>"},
      {"/counter.js", "export let count = 0; export function inc() { count++; }"}},
     "0,2"},
    {"RenamedDefaultAndNamespaceImports",
     {{"/index.html", "<script type=module src='main.js'></script>"},
      {"/main.js", "import def, {a as b} from './lib.js'; import * as ns from './lib.js';"
                   "window.result = [def(), b, ns.a, ns.default === def, Object.keys(ns).join(' '),"
                   " Object.prototype.toString.call(ns)].join();"},
      {"/lib.js", "export const a = 'A'; export default function () { return 'D'; } export {a as z};"}},
     "D,A,A,true,a default z,[object Module]"},
    {"ReExportsThroughStarsAndNames",
     {{"/index.html", "<script type=module>import {x, y, all} from './hub.js';"
                      "window.result = [x, y, all.x, 'default' in all].join();</script>"},
      {"/hub.js", "export * from './x.js'; export {y} from './y.js'; export * as all from './x.js';"},
      {"/x.js", "export const x = 1; export default 'no';"},
      {"/y.js", "export const y = 2;"}},
     "1,2,1,true"},
    {"CyclesHoistFunctionsAndKeepLetInItsDeadZone",
     {{"/index.html", "<script type=module src='a.js'></script>"},
      {"/a.js", "import {fromB, early} from './b.js'; export function fromA() { return 'a'; } export let late = 1;"
                "window.result = fromB() + ',' + early;"},
      {"/b.js", "import {fromA, late} from './a.js'; export function fromB() { return 'b'; }"
                "let seen; try { seen = late; } catch (e) { seen = e.name; }"
                "export const early = fromA() + ':' + seen;"}},
     "b,a:ReferenceError"},
    {"TopLevelThisIsUndefinedAndCodeIsStrict",
     {{"/index.html", "<script type=module>let sloppy; try { undeclared = 1; sloppy = 'yes'; } catch (e) { sloppy = e.name; }"
                      "window.result = [typeof this, sloppy, typeof arguments].join();</script>"}},
     "undefined,ReferenceError,undefined"},
    {"AnImportCannotBeAssigned",
     {{"/index.html", "<script type=module>import {v} from './v.js';"
                      "try { v = 2; window.result = 'assigned'; } catch (e) { window.result = e.name + ' ' + v; }</script>"},
      {"/v.js", "export let v = 1;"}},
     "TypeError 1"},
    {"ShadowingNamesAreNotImports",
     {{"/index.html", "<script type=module>import {v} from './v.js';"
                      "function f(v) { return v; } const g = () => { let v = 'local'; return v; };"
                      "const o = {v}; window.result = [f('param'), g(), o.v, (({v}) => v)({v: 'pattern'})].join();</script>"},
      {"/v.js", "export let v = 'imported';"}},
     "param,local,imported,pattern"},
    {"ImportMetaUrlAndResolve",
     {{"/index.html", "<script type=module src='/dir/meta.js'></script>"},
      {"/dir/meta.js", "window.result = [new URL(import.meta.url).pathname, new URL(import.meta.resolve('./x.js')).pathname]"
                       ".join();"}},
     "/dir/meta.js,/dir/x.js"},
    {"DynamicImportFromAModule",
     {{"/index.html", "<script type=module>const m = await import('./lazy.js'); window.result = m.value;</script>"},
      {"/lazy.js", "export const value = 'lazy';"}},
     "lazy"},
    {"DynamicImportFromAClassicScriptIsRelativeToIt",
     {{"/index.html", "<script src='/scripts/classic.js'></script>"},
      {"/scripts/classic.js", "import('./chunk.js').then(function (m) { window.result = m.where; });"},
      {"/scripts/chunk.js", "export const where = 'beside the script';"}},
     "beside the script"},
    {"DynamicImportOfAMissingModuleRejectsWithTypeError",
     {{"/index.html", "<script>import('./gone.js').then(function () { window.result = 'loaded'; },"
                      " function (e) { window.result = e.name; });</script>"}},
     "TypeError"},
    {"OneInstancePerURL",
     {{"/index.html", "<script type=module src='a.js'></script><script type=module src='b.js'></script>"
                      "<script type=module>import {n} from './counted.js'; const again = await import('./counted.js');"
                      "window.result = n + ',' + again.n + ',' + window.evaluations;</script>"},
      {"/a.js", "import './counted.js';"},
      {"/b.js", "import './counted.js';"},
      {"/counted.js", "window.evaluations = (window.evaluations || 0) + 1; export const n = window.evaluations;"}},
     "1,1,1"},
    {"TopLevelAwaitOrdersTheGraph",
     {{"/index.html", kLog + "<script type=module>import './slow.js'; import './quick.js'; note('main');"
                      "window.result = log.join();</script>"},
      {"/slow.js", "note('slow start'); await Promise.resolve(); note('slow end');"},
      {"/quick.js", "note('quick');"}},
     "slow start,quick,slow end,main"},
    {"ModulesRunAfterClassicScriptsInOrderWithDeferredOnes",
     {{"/index.html", kLog + "<script type=module>note('m1');</script><script>note('c1');</script>"
                      "<script defer src='d.js'></script><script type=module src='m2.js'></script><script>note('c2');</script>"
                      "<script>document.addEventListener('DOMContentLoaded', function () { note('dcl'); });"
                      "window.addEventListener('load', function () { window.result = log.join(); });</script>"},
      {"/d.js", "note('d');"},
      {"/m2.js", "note('m2');"}},
     "c1,c2,m1,d,m2,dcl"},
    {"AsyncModulesHoldTheLoadEvent",
     {{"/index.html", kLog + "<script type=module async src='a.js'></script>"
                      "<script>window.addEventListener('load', function () { window.result = log.join(); });</script>"},
      {"/a.js", "note('async');"}},
     "async"},
    {"NoModuleScriptsDoNotRun",
     {{"/index.html", kLog + "<script nomodule>note('fallback');</script><script>note('classic');</script>"
                      "<script type=module>window.result = [log.join(), 'noModule' in document.createElement('script'),"
                      " HTMLScriptElement.supports('module'), HTMLScriptElement.supports('importmap')].join();"
                      "</script>"}},
     "classic,true,true,true"},
    {"ImportMapsMapBareSpecifiersAndScopes",
     {{"/index.html", "<script type=importmap>{\"imports\": {\"lib\": \"/vendor/lib.js\", \"pkg/\": \"/vendor/pkg/\"},"
                      " \"scopes\": {\"/scoped/\": {\"lib\": \"/vendor/other.js\"}}}</script>"
                      "<script type=module>import lib from 'lib'; import util from 'pkg/util.js'; import s from '/scoped/s.js';"
                      "window.result = [lib, util, s].join();</script>"},
      {"/vendor/lib.js", "export default 'lib';"},
      {"/vendor/other.js", "export default 'other';"},
      {"/vendor/pkg/util.js", "export default 'util';"},
      {"/scoped/s.js", "import lib from 'lib'; export default 'scoped ' + lib;"}},
     "lib,util,scoped other"},
    {"ABareSpecifierWithoutAMapIsAnErrorAtTheWindow",
     {{"/index.html", "<script>window.onerror = function (message, file, line, column, error) {"
                      " window.result = error.name + ': ' + /Failed to resolve module specifier \"lib\"/.test(message); };"
                      "</script><script type=module>import 'lib';</script>"}},
     "TypeError: true"},
    {"ASyntaxErrorIsReportedToTheWindow",
     {{"/index.html", "<script>var fired = []; window.addEventListener('error', function (e) {"
                      " window.result = e.error.name + ' ' + /bad\\.js$/.test(e.filename) + ' ' + e.lineno; });</script>"
                      "<script type=module src='bad.js' onerror=\"window.result = 'element error'\"></script>"},
      {"/bad.js", "const fine = 1;\nlet = = 2;"}},
     "SyntaxError true 2"},
    {"AMissingExportIsASyntaxError",
     {{"/index.html", "<script>window.onerror = function (m, f, l, c, error) { window.result = error.name + ' ' +"
                      " /does not provide an export named 'nope'/.test(m); };</script>"
                      "<script type=module>import {nope} from './v.js';</script>"},
      {"/v.js", "export const v = 1;"}},
     "SyntaxError true"},
    {"AnEvaluationErrorReachesTheWindowAndLeavesTheRest",
     {{"/index.html", "<script>window.onerror = function (m, f, l, c, error) { window.thrown = error.message; };</script>"
                      "<script type=module>throw new Error('boom');</script>"
                      "<script type=module>window.result = window.thrown;</script>"}},
     "boom"},
    {"AFailedFetchFiresErrorAtTheElement",
     {{"/index.html", "<script type=module src='missing.js' onerror=\"window.result = 'error at element'\"></script>"}},
     "error at element"},
    {"AFailedDependencyFiresErrorAtTheElement",
     {{"/index.html", "<script type=module src='main.js' onerror=\"window.result = 'error'\""
                      " onload=\"window.result = 'load'\"></script>"},
      {"/main.js", "import './missing.js';"}},
     "error"},
    {"AModuleServedAsHTMLIsRefused",
     {{"/index.html", "<script type=module src='page.html' onerror=\"window.result = 'refused'\"></script>"},
      {"/page.html", "export const x = 1;"}},
     "refused"},
    {"ExternalModulesFireLoad",
     {{"/index.html", "<script type=module src='ok.js' onload=\"window.result = 'load ' + window.ran\"></script>"},
      {"/ok.js", "window.ran = true;"}},
     "load true"},
    {"CurrentScriptIsNullInModules",
     {{"/index.html", "<script type=module>window.result = String(document.currentScript);</script>"}},
     "null"},
    {"InsertedModuleScriptsRun",
     {{"/index.html", "<script>var s = document.createElement('script'); s.type = 'module'; s.src = 'ins.js';"
                      "s.onload = function () { window.result = 'load ' + window.inserted; }; document.head.appendChild(s);"
                      "</script>"},
      {"/ins.js", "window.inserted = 'ran';"}},
     "load ran"},
    {"ExportedDefaultsOfEveryForm",
     {{"/index.html", "<script type=module>import f from './f.js'; import c from './c.js'; import e from './e.js';"
                      "window.result = [f.name, f(), c.name, new c().k, e, typeof e].join();</script>"},
      {"/f.js", "export default function () { return 'called'; }"},
      {"/c.js", "export default class { constructor() { this.k = 'made'; } }"},
      {"/e.js", "export default 6 * 7"}},
     "default,called,default,made,42,number"},
};

// Adds the parameter interface to the fixture so each ModuleCase becomes its own test, with
// GetParam returning that case.
class ModuleCaseTest : public ModuleScriptTest, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleCaseTest, PageSeesWhatBrowsersGive) {
    // run serves this case's files on the test's own server and returns the page's settled result.
    EXPECT_EQ(run(GetParam().files), GetParam().result);
}

// The last argument names each generated test after the case's name field, so a failure reads as
// Modules/ModuleCaseTest.PageSeesWhatBrowsersGive/ followed by the case name.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

// A modulepreload link fetches shared.js ahead of the import, and the import must reuse that fetch
// rather than ask the server again. The link's load handler must also have set window.preloaded by
// the time the module writes its result.
TEST_F(ModuleScriptTest, APreloadedModuleIsFetchedOnce) {
    serve({{"/index.html", "<link rel=modulepreload href='shared.js' onload=\"window.preloaded = true\">"
                           "<script type=module>import {v} from './shared.js'; window.result = v + ' ' + window.preloaded;"
                           "</script>"},
           {"/shared.js", "export const v = 'shared';"}});
    load(*URL::URLWithString(server.url("/index.html")));
    // ASSERT stops the test here if the page never sets a result, instead of going on to compare
    // and count.
    ASSERT_TRUE(loop().runUntil([&] { return eval("window.result !== undefined") == "true"; }));
    EXPECT_EQ(eval("window.result"), "shared true");
    size_t fetches = 0;
    // Adding each comparison's bool counts the requests whose path is /shared.js; a count of 1
    // means the preload and the import shared one fetch.
    for (const auto& request : server.requests()) fetches += request.path == "/shared.js";
    EXPECT_EQ(fetches, 1u);
}

// The dynamic import sits in an onclick attribute, so it runs only when the button is tapped,
// after the page has loaded, and resolves ./h.js from the page served at /index.html.
TEST_F(ModuleScriptTest, AnInlineHandlerImports) {
    serve({{"/index.html", "<button id=b onclick=\"import('./h.js').then(m => window.result = m.v)\">go</button>"},
           {"/h.js", "export const v = 'from the handler';"}});
    load(*URL::URLWithString(server.url("/index.html")));
    // The import only starts once the tap has happened, so the wait below covers the handler's
    // fetch as well.
    ASSERT_TRUE(view->tapElement("b"));
    ASSERT_TRUE(loop().runUntil([&] { return eval("window.result !== undefined") == "true"; }));
    EXPECT_EQ(eval("window.result"), "from the handler");
}

// No page code reports here; both failures are read from the fixture's log. page.html is served as
// text/html and so refused as a module, and missing.js has no route.
TEST_F(ModuleScriptTest, FailuresAreLoggedWithTheModulesURL) {
    serve({{"/index.html", "<script type=module src='page.html'></script><script type=module src='missing.js'></script>"},
           {"/page.html", "<p>not a module</p>"}});
    load(*URL::URLWithString(server.url("/index.html")));
    // Nothing sets window.result, so the test waits for the page to go idle instead of polling for
    // it.
    runUntilIdle();
    EXPECT_TRUE(log->contains("page.html"));
    EXPECT_TRUE(log->contains(R"(MIME type of "text/html")"));
    EXPECT_TRUE(log->contains("missing.js"));
}

// A file page imports a sibling file successfully. Then a page served over HTTP tries to import
// the same file by its absolute file URL and must see a TypeError rejection and a log line.
TEST_F(ModuleScriptTest, AFilePageLoadsModulesFromFilesAndAWebPageDoesNot) {
    home->write("site/index.html", "<script type=module>import {v} from './m.js'; window.result = v;</script>");
    home->write("site/m.js", "export const v = 'from a file';");
    // The page's URL is built from the absolute path of the written file, so ./m.js resolves to
    // the file written beside it.
    load(*URL::URLWithString("file://" + (*home / "site/index.html").string()));
    ASSERT_TRUE(loop().runUntil([&] { return eval("window.result !== undefined") == "true"; }));
    EXPECT_EQ(eval("window.result"), "from a file");

    // Absolute, so the HTTP page asks for this exact file rather than something relative to its
    // own URL.
    std::string fileURL = "file://" + (*home / "site/m.js").string();
    serve({{"/index.html", "<script type=module>import('" + fileURL + "').then(() => window.result = 'loaded',"
                           " e => window.result = e.name);</script>"}});
    // The new page starts with its own window, so window.result is undefined again until the
    // import settles.
    load(*URL::URLWithString(server.url("/index.html")));
    ASSERT_TRUE(loop().runUntil([&] { return eval("window.result !== undefined") == "true"; }));
    EXPECT_EQ(eval("window.result"), "TypeError");
    EXPECT_TRUE(log->contains("only file pages may load files"));
}

// Loads the same page twice. If the module map carried over between documents, box.n would reach 2
// on the second load. Getting 1 both times, along with a different JavaScript context, shows each
// document evaluates its own instance of box.js.
TEST_F(ModuleScriptTest, ModulesOfAnotherDocumentAreNotShared) {
    serve({{"/index.html", "<script type=module>import {box} from './box.js'; box.n++; window.result = box.n;</script>"},
           {"/box.js", "export const box = {n: 0};"}});
    // The routes were registered just above, so run adds none and loads that page.
    EXPECT_EQ(run({}), "1");
    // Kept to compare with the context after the second load.
    auto first = view->javaScriptContext();
    load(*URL::URLWithString(server.url("/index.html")));
    ASSERT_TRUE(loop().runUntil([&] { return eval("window.result !== undefined") == "true"; }));
    EXPECT_NE(view->javaScriptContext(), first);
    EXPECT_EQ(eval("window.result"), "1");
}

}  // namespace
}  // namespace kestrane::test

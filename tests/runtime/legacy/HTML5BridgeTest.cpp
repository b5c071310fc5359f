/*
 * Tests the bridge between a legacy web page and its native view controller: how bridge URLs
 * become a method and parameters, how the typed readers convert parameter text, which operations
 * the dispatcher runs and what it logs, how events go back to page callbacks, and which documents
 * may call at all. Most tests build a page with localPage and then call navigate, which hands a
 * URL to the controller's navigation hook as a link click; its return value says whether the web
 * view would load that URL. CallRecorder compares the exact operations and arguments that are
 * dispatched. run evaluates script and then drains pending work, so a navigation that the script
 * starts through location.href reaches the controller before the test checks anything.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <utility>

#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringUtils.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LegacyBridgeCall.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/LegacyBridgeSettings.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::net::URLRequest;
using platform::web::UIWebViewNavigationType;

// Base of every call URL in these tests: a test adds "/method" and an optional query. The page
// script below writes the same host out literally, so the two must name the same host for page
// calls to reach the dispatcher.
const std::string kBridge = std::string("http://") + LegacyBridgeSettings::kReservedBridgeHost;

// A page that records every call of `record` and asks the bridge through `call`.
const std::string kBridgePage = R"(<html><body><p>bridge page</p><script>
window.got = [];
function record() { window.got.push(Array.prototype.slice.call(arguments)); }
function call(method, query) {
  location.href = "http://bridge.kestrane.invalid/" + method + (query === undefined ? "" : "?" + query);
}
function listen(event, callback) {
  call("addEventListener", "event=" + encodeURIComponent(event) + "&callback=" + encodeURIComponent(callback));
}
</script></body></html>)";

// What the dispatcher hands its operations, while the test runs.
class CallRecorder {
public:
    // The observer is process-wide and captures this, so only one recorder can be live at a time.
    // The destructor unhooks it so that later calls never write into a destroyed vector.
    CallRecorder() {
        // Each dispatched operation becomes one string such as "freeze(effect=fade,
        // showSpinner=NO, duration=0.5, delay=(none))". The arguments appear as the dispatcher
        // formats them, with "(none)" for absent values and YES/NO for flags.
        setLegacyBridgeCallObserver([this](const std::string& method, const std::vector<std::string>& arguments) {
            calls.push_back(method + "(" + join(arguments, ", ") + ")");
        });
    }
    ~CallRecorder() { setLegacyBridgeCallObserver(nullptr); }
    // Tests clear this between cases so that each case compares only its own calls.
    std::vector<std::string> calls;
};

// appFolder, makePage, waitForLoad, runUntilIdle, log and the application's server come from
// LegacyTest.
class HTML5BridgeTest : public LegacyTest {
protected:
    // Documents/Application/<relative> holding `html`, loaded in a new page.
    std::shared_ptr<HTML5ViewController> localPage(const std::string& relative = "bridge/index.html",
                                                   const std::string& html = kBridgePage) {
        // relative is resolved against the application folder, the same base that preloadURL uses.
        // Nested names such as "bridge/index.html" need their parent folders first.
        fs::path file = appFolder() / relative;
        fs::create_directories(file.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the page asks for it.
        std::ofstream(file) << html;
        auto page = makePage();
        page->preloadURL(relative);
        // Waiting for the load means the page's record, call and listen functions exist before a
        // test runs script against them.
        waitForLoad(*page);
        return page;
    }

    // Runs `script` in the page and lets the navigations it asks for happen.
    std::string run(HTML5ViewController& page, const std::string& script) {
        // The result comes back as text, for example "1" for window.got.length or a JSON string
        // when the script calls JSON.stringify.
        std::string result = page.webView()->stringByEvaluatingJavaScriptFromString(script);
        // Assigning location.href does not reach the controller at once. Draining the run loop
        // lets that navigation pass through webViewShouldStartLoadWithRequest before the caller
        // checks tables or recorded calls.
        runUntilIdle();
        return result;
    }

    // Asks the page's controller about a navigation to `text`, as the web view would.
    bool navigate(HTML5ViewController& page, const std::string& text) {
        // Text that does not parse fails the test and prints the text.
        auto url = URL::URLWithString(text);
        EXPECT_TRUE(url) << text;
        // True means the controller lets the web view load the URL. False means the controller
        // consumed it, as it does for bridge calls and map links.
        return page.webViewShouldStartLoadWithRequest(*page.webView(), URLRequest(*url),
                                                      UIWebViewNavigationType::LinkClicked);
    }

    // Returns a copy of the permanent callback list for event. The list is empty when the
    // controller has no table yet, which is the case before the first registration, or when the
    // event is absent.
    static std::vector<std::string> listeners(const HTML5ViewController& page, const std::string& event) {
        const auto& table = page.callbacksForEvents();
        if (!table) return {};
        auto it = table->find(event);
        return it == table->end() ? std::vector<std::string>{} : it->second;
    }
};

// --- the parameter parser and the readers -------------------------------------------------------

TEST_F(HTML5BridgeTest, ParametersSplitOnAmpersandThenOnTheFirstEquals) {
    // One URL and the parameter map it should produce.
    struct Case {
        const char* url;
        LegacyBridgeParameters expected;
    };
    // Rules the rows pin down: the query starts after the first '?', or after '#' when there is
    // none. A later duplicate key wins. A pair without '=' is dropped. '+' stays literal. A pair
    // whose escape does not decode to valid text, such as %FF or %ZZ, is dropped while its
    // neighbours stay. Only the first '=' splits, so "a=1=2" gives key a with value "1=2". A '#'
    // or '?' after the query stays inside the value, so "a=1#frag" keeps "1#frag".
    const Case cases[] = {
        {"http://h/m?a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"http://h/m#a=1", {{"a", "1"}}},
        {"http://h/m", {}},
        {"http://h/m?a=1&a=2", {{"a", "2"}}},
        {"http://h/m?a", {}},
        {"http://h/m?a&b=2", {{"b", "2"}}},
        {"http://h/m?a=x%20y", {{"a", "x y"}}},
        {"http://h/m?a=x+y", {{"a", "x+y"}}},
        {"http://h/m?=1&b=2", {{"", "1"}, {"b", "2"}}},
        {"http://h/m?a=&b=2", {{"a", ""}, {"b", "2"}}},
        {"http://h/m?a=%FF&b=2", {{"b", "2"}}},
        {"http://h/m?a=%ZZ&b=2", {{"b", "2"}}},
        {"http://h/m?%C3%A9=%E2%80%A8", {{"\xC3\xA9", "\xE2\x80\xA8"}}},
        {"http://h/m?&&", {}},
        {"http://h/m?a=1=2", {{"a", "1=2"}}},
        {"http://h/m?a=1#frag", {{"a", "1#frag"}}},
        {"http://h/m?a=1?b=2", {{"a", "1?b=2"}}},
        {"http://h/m#x?a=1", {{"a", "1"}}},
    };
    // The URL is streamed with each failure so that a broken row can be identified.
    for (const auto& c : cases) EXPECT_EQ(NSDictionaryFromParamsOfNSURL(std::string(c.url)), c.expected) << c.url;
}

TEST_F(HTML5BridgeTest, OnlyUpperCaseEscapedQuestionMarksAreRewritten) {
    // Every upper-case %3F becomes '?'. The first one then opens the query and the second stays in
    // a's value, as in the parser's "a=1?b=2" row.
    EXPECT_EQ(legacyBridgeRewrittenURLText("http://h/freeze%3Fa=1%3Fb"), "http://h/freeze?a=1?b");
    // A lower-case escape is left as written. The call-channel test shows this producing a method
    // name that contains the question mark.
    EXPECT_EQ(legacyBridgeRewrittenURLText("http://h/freeze%3fa=1"), "http://h/freeze%3fa=1");
}

// Under a locale whose decimal separator is a comma, the readers must still read '.' as the
// decimal point and stop at a comma.
TEST_F(HTML5BridgeTest, ReadersUnderAGermanLocale) {
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null when the system lacks the locale. The test then runs the same checks
    // in the current locale and skips at the end.
    bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::locale previous;
    if (german) {
        try {
            // The std::locale constructor throws std::runtime_error for an unknown name. global
            // returns the previous global locale, which is restored at the end.
            previous = std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            german = false;
        }
    }
    // An absent parameter, as the dispatcher passes it when the key is missing from the URL.
    std::optional<std::string> none;
    struct BoolCase {
        std::optional<std::string> text;
        bool expected;
    };
    // The cases fit this rule: skip leading blanks, an optional sign and leading zeros, then read
    // true exactly when the next character is t, T, y, Y or a digit from 1 to 9. "+0y" skips '+'
    // and '0' and reaches 'y', so it is true. "000" reaches the end, so it is false. "x1" stops at
    // 'x', so it is false.
    const BoolCase bools[] = {{none, false},     {"", false},    {"true", true},   {"YES", true},  {"yes", true},
                              {"  t", true},     {"no", false},  {"false", false}, {"0", false},   {"1", true},
                              {"-007", true},    {"+0y", true},  {"000", false},   {"x1", false},  {"9", true}};
    for (const auto& c : bools) EXPECT_EQ(legacyBoolValue(c.text), c.expected) << c.text.value_or("(none)");

    struct IntCase {
        std::optional<std::string> text;
        int64_t expected;
    };
    // The reader skips blanks, takes an optional sign, then reads digits up to the first
    // non-digit, so "12abc" gives 12 and "3.9" gives 3. Without digits it gives 0. Text beyond the
    // range of int64_t clamps to INT64_MAX or INT64_MIN instead of wrapping.
    const IntCase ints[] = {{none, 0},          {"", 0},          {"42", 42},   {" -3", -3},      {"+7", 7},
                            {"12abc", 12},      {"abc", 0},       {"3.9", 3},   {"0,5", 0},
                            {"99999999999999999999", INT64_MAX},  {"-99999999999999999999", INT64_MIN}};
    for (const auto& c : ints) EXPECT_EQ(legacyIntValue(c.text), c.expected) << c.text.value_or("(none)");

    struct DoubleCase {
        std::optional<std::string> text;
        double value;
        double time;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Columns: the general double reader, then the time reader. A comma ends the number, so "2,5"
    // reads 2. Out-of-range text gives ±infinity from the general reader. "nan", "inf", hex text
    // and underflow all read 0. The time reader also turns negatives and infinities into 0, so
    // "-3" gives -3 and 0.
    const DoubleCase doubles[] = {
        {none, 0, 0},       {"", 0, 0},          {"0.5", 0.5, 0.5},  {" 1.25s", 1.25, 1.25}, {".5", 0.5, 0.5},
        {"0,5", 0, 0},      {"2,5", 2, 2},       {"-3", -3, 0},      {"1e400", inf, 0},      {"-1e400", -inf, 0},
        {"nan", 0, 0},      {"inf", 0, 0},       {"0x10", 0, 0},     {"1e-400", 0, 0},       {"+2", 2, 2},
        {"abc", 0, 0},
    };
    // Each text goes through both readers, so one table fixes how the two differ.
    for (const auto& c : doubles) {
        EXPECT_EQ(legacyDoubleValue(c.text), c.value) << c.text.value_or("(none)");
        EXPECT_EQ(legacyTimeValue(c.text), c.time) << c.text.value_or("(none)");
    }
    // Both the C++ global locale and the C locale are restored before a possible skip, so later
    // tests read numbers in the original locale.
    if (german) std::locale::global(previous);
    std::setlocale(LC_ALL, saved.c_str());
    // The skip comes after all the checks, so they still ran in the C locale; it only marks the
    // German case as untested.
    if (!german) GTEST_SKIP() << "the system has no de_DE.UTF-8 locale (read in the C locale only)";
}

// --- the call channel ----------------------------------------------------------------------------

TEST_F(HTML5BridgeTest, CallURLsGiveMethodParametersAndAnswer) {
    // The recorder starts after the load, so only the calls made by the cases below are captured.
    auto page = localPage();
    CallRecorder recorder;
    struct Case {
        std::string url;
        bool loads;
        std::vector<std::string> calls;
        // Null means the case checks no method line, or, when nothing is dispatched and the URL is
        // consumed, that no method line appears.
        const char* logged;  // the method line, or nothing
    };
    // Every bridge URL is consumed and never loads. The method is the path after the host, with
    // the %3F rewrite applied first, so the first two rows dispatch the same call. Fragment
    // parameters count when there is no query. Missing arguments show as "(none)". The bridge host
    // must match in full and in case: a longer host, an upper-case spelling or another address
    // loads normally and dispatches nothing. An empty path dispatches nothing and logs no method.
    const Case cases[] = {
        {kBridge + "/freeze?effect=fade&duration=0.5", false,
         {"freeze(effect=fade, showSpinner=NO, duration=0.5, delay=(none))"}, "called method 'freeze'"},
        {kBridge + "/freeze%3Feffect=fade&duration=0.5", false,
         {"freeze(effect=fade, showSpinner=NO, duration=0.5, delay=(none))"}, "called method 'freeze'"},
        // Lower-case escape: the query stays in the path and names no method.
        {kBridge + "/freeze%3feffect=fade", false, {}, "called method 'freeze?effect=fade'"},
        {kBridge + "/backButton#callback=goBack()", false, {"backButton(callback=goBack())"},
         "called method 'backButton'"},
        {kBridge + "/backButton", false, {"backButton(callback=(none))"}, "called method 'backButton'"},
        {kBridge + "/rightButton?callback=a&callback=b&title=x%20y", false, {"rightButton(callback=b, title=x y)"},
         nullptr},
        {kBridge + "/rightButton?callback", false, {"rightButton(callback=(none), title=(none))"}, nullptr},
        {kBridge + "/rightButton?=1&title=2", false, {"rightButton(callback=(none), title=2)"}, nullptr},
        {kBridge + "/rightButton?callback=&title=2", false, {"rightButton(callback=, title=2)"}, nullptr},
        {kBridge + "/rightButton?callback=%FF&title=2&&", false, {"rightButton(callback=(none), title=2)"}, nullptr},
        // Names are compared exactly.
        {kBridge + "/Freeze?effect=fade", false, {}, "called method 'Freeze'"},
        {kBridge + "/", false, {}, nullptr},
        {kBridge, false, {}, nullptr},
        // Another host, even one that only ends like the bridge's, loads.
        {"http://127.0.0.1:1/freeze?effect=fade", true, {}, nullptr},
        {"http://x" + std::string(LegacyBridgeSettings::kReservedBridgeHost) + "/freeze", true, {}, nullptr},
        {"http://BRIDGE.KESTRANE.INVALID/freeze", true, {}, nullptr},
    };
    for (const auto& c : cases) {
        // Both collectors are cleared before each case, so a call or log line left over from an
        // earlier row cannot satisfy a later one.
        recorder.calls.clear();
        log->clear();
        EXPECT_EQ(navigate(*page, c.url), c.loads) << c.url;
        EXPECT_EQ(recorder.calls, c.calls) << c.url;
        if (c.logged) {
            EXPECT_TRUE(log->contains(c.logged)) << c.url;
        } else if (!c.loads && c.calls.empty()) {
            EXPECT_FALSE(log->contains("called method")) << c.url;
        }
        // Every navigation, whether consumed or loaded, writes the request line.
        EXPECT_TRUE(log->contains("the new request is = ")) << c.url;
    }
    // The document stayed where it was.
    EXPECT_NE(page->webView()->documentText().find("bridge page"), std::string::npos);
}

// Each row is one call URL and the single call it must produce, including the defaults the
// dispatcher fills in.
TEST_F(HTML5BridgeTest, DispatcherBuildsEachMethodsArguments) {
    auto page = localPage();
    CallRecorder recorder;
    struct Case {
        std::string query;
        std::string call;
    };
    // Defaults and conversions shown here: freeze uses duration 0.2 when it is absent, but 0 when
    // it is empty or unreadable. A negative duration and an infinite delay pass through the time
    // reader and become 0. A delay of "null" or "" stays absent. The flags do not all use the
    // general bool reader: spinnerAfterTransition takes "true" but not "TRUE", and isTemporary
    // takes "1" and "true" but not "yes". expirationTime uses the integer reader, so "12abc" gives
    // 12. takePhoto and choosePicture fix useCamera.
    const Case cases[] = {
        {"alert?title=T&message=M", "alert(title=T, message=M)"},
        {"freeze", "freeze(effect=(none), showSpinner=NO, duration=0.2, delay=(none))"},
        {"freeze?delay=null&duration=&spinnerAfterTransition=true",
         "freeze(effect=(none), showSpinner=YES, duration=0, delay=(none))"},
        {"freeze?delay=&duration=abc&spinnerAfterTransition=TRUE",
         "freeze(effect=(none), showSpinner=NO, duration=0, delay=(none))"},
        {"freeze?delay=1.5&duration=-2&effect=slide", "freeze(effect=slide, showSpinner=NO, duration=0, delay=1.5)"},
        {"freeze?delay=1e400&duration=nan", "freeze(effect=(none), showSpinner=NO, duration=0, delay=0)"},
        {"unfreeze", "unfreeze()"},
        {"addEventListener?event=e&callback=cb", "addEventListener(event=e, callback=cb, isTemporary=NO)"},
        {"removeEventListener?event=e", "removeEventListener(event=e)"},
        {"removeAllEventListeners", "removeAllEventListeners()"},
        {"removeSplashScreen?effect=fade", "removeSplashScreen(effect=fade)"},
        {"loadAsset?assetURL=u&successCallback=s&failureCallback=f",
         "loadAsset(assetURL=u, successCallback=s, failureCallback=f)"},
        {"saveDocument?document=d&key=k&isTemporary=1&expirationTime=12abc",
         "saveDocument(document=d, isLocal=NO, key=k, isTemporary=YES, expirationTime=12, "
         "successCallback=(none), failureCallback=(none))"},
        {"saveDocument?isTemporary=yes",
         "saveDocument(document=(none), isLocal=NO, key=(none), isTemporary=NO, expirationTime=0, "
         "successCallback=(none), failureCallback=(none))"},
        {"saveDocument?isTemporary=true",
         "saveDocument(document=(none), isLocal=NO, key=(none), isTemporary=YES, expirationTime=0, "
         "successCallback=(none), failureCallback=(none))"},
        {"loadDocument?key=k&successCallback=s", "loadDocument(key=k, successCallback=s, failureCallback=(none))"},
        {"resolveUserLocation", "resolveUserLocation()"},
        {"setTopBarImagePath?path=p.png", "setTopBarImagePath(path=p.png)"},
        {"resolveUDID?successCallback=s", "resolveUDID(successCallback=s)"},
        {"resolveFeatureID?successCallback=s", "resolveFeatureID(successCallback=s)"},
        {"setWebViewBackgroundColor?color=ff0000", "setWebViewBackgroundColor(color=ff0000)"},
        {"resolveUserDetails?linkType=l&title=t&message=m&successCallback=s&failureCallback=f",
         "resolveUserDetails(linkType=l, title=t, message=m, successCallback=s, failureCallback=f)"},
        {"resolveDeviceInformation", "resolveDeviceInformation()"},
        {"resolveEndPointURL?successCallback=s", "resolveEndPointURL(successCallback=s)"},
        {"loadRemoteDocument?url=u&update=YES",
         "loadRemoteDocument(url=u, successCallback=(none), failureCallback=(none), forceReload=YES)"},
        {"loadRemoteDocument?url=u", "loadRemoteDocument(url=u, successCallback=(none), failureCallback=(none), "
                                     "forceReload=NO)"},
        {"serverHost?successCallback=s", "serverHost(successCallback=s)"},
        {"takePhoto?successCallback=s", "takePhoto(successCallback=s, useCamera=YES)"},
        {"choosePicture?successCallback=s", "choosePicture(successCallback=s, useCamera=NO)"},
        {"setTopAndBottomBarsVisibility?visibility=1", "setTopAndBottomBarsVisibility(visibility=YES, animated=YES)"},
        {"setTopAndBottomBarsVisibility?visibility=no&animated=no",
         "setTopAndBottomBarsVisibility(visibility=NO, animated=NO)"},
    };
    // Each query must be consumed and must produce exactly one call.
    for (const auto& c : cases) {
        recorder.calls.clear();
        EXPECT_FALSE(navigate(*page, kBridge + "/" + c.query)) << c.query;
        EXPECT_EQ(recorder.calls, std::vector<std::string>{c.call}) << c.query;
    }
    // Every line written on the way names a real operation.
    EXPECT_FALSE(log->contains("<lambda"));
}

// The colour parameter reaches the freeze overlay only when it parses as a colour.
TEST_F(HTML5BridgeTest, FreezeColourGoesToTheOverlayOnlyWhenItReads) {
    auto page = localPage();
    // The overlay exists from the load onwards, so its colour can be compared before and after.
    auto overlay = page->freezeGrayView();
    ASSERT_TRUE(overlay);
    auto before = overlay->backgroundColor();
    // Neither "null", non-hex text nor a short hex string changes the overlay's colour.
    for (const char* text : {"null", "zz", "12"}) {
        EXPECT_FALSE(navigate(*page, kBridge + "/freeze?color=" + text));
        EXPECT_EQ(overlay->backgroundColor(), before) << text;
    }
    EXPECT_FALSE(navigate(*page, kBridge + "/freeze?color=ff000080"));
    // The expectation follows colorFromRGBA itself: the overlay takes its colour when the text
    // parses and otherwise keeps the one it had.
    auto expected = HTML5ViewController::colorFromRGBA(std::string("ff000080"));
    EXPECT_EQ(overlay->backgroundColor(), expected ? expected : before);
}

TEST_F(HTML5BridgeTest, MethodsWithEffectsOfTheirOwn) {
    auto page = localPage();
    // consoleLog: the page's text, its control characters escaped, in a line
    // that names the method as its operation.
    EXPECT_FALSE(navigate(*page, kBridge + "/consoleLog?log=one%0Atwo%1B%5B2J"));
    EXPECT_TRUE(log->contains(" consoleLog] one\\ntwo\\u001b[2J"));
    // The raw newline must never reach the log, where it would split the page's text across two
    // lines.
    EXPECT_FALSE(log->contains("one\ntwo"));
    log->clear();
    EXPECT_FALSE(navigate(*page, kBridge + "/viewHasFocus"));
    // viewHasFocus is consumed but only logs that it does nothing.
    EXPECT_TRUE(log->contains(" viewHasFocus] Not implemented yet!"));
    // No application loaded: the state manager refuses, as it says.
    EXPECT_FALSE(navigate(*page, kBridge + "/refreshFeatures"));
    // refreshFeatures goes to the state manager, which refuses and logs because this fixture loads
    // no application.
    EXPECT_TRUE(log->contains("Cannot refresh: no application is loaded"));

    // removeAllAssets empties the shared asset service's image folder, so a file placed there
    // beforehand must be gone.
    auto assets = AssetService::instance();
    fs::path folder = assets->imageFolderPath();
    fs::create_directories(folder);
    std::ofstream(folder / "old.png") << "x";
    EXPECT_FALSE(navigate(*page, kBridge + "/removeAllAssets"));
    EXPECT_FALSE(fs::exists(folder / "old.png"));
    // logout ends the stored session.
    SessionService::instance()->setSavedSession(Dictionary{{"user_id", "u1"}});
    ASSERT_TRUE(SessionService::storedSession());
    EXPECT_FALSE(navigate(*page, kBridge + "/logout"));
    EXPECT_FALSE(SessionService::instance()->savedSession());
    EXPECT_FALSE(SessionService::storedSession());
    // A method name with control characters is logged escaped.
    log->clear();
    EXPECT_FALSE(navigate(*page, kBridge + "/x%0Ay"));
    // The method name is escaped in the log just as consoleLog text is.
    EXPECT_TRUE(log->contains("called method 'x\\ny'"));
    // The operation tag on each line must be a real operation name, never the name of an anonymous
    // function.
    EXPECT_FALSE(log->contains("<lambda"));
}

TEST_F(HTML5BridgeTest, LogsHoldTheMethodButNeverParametersOrDocuments) {
    auto page = localPage();
    CallRecorder recorder;
    // The password key is not a saveDocument parameter. The test still checks that neither it nor
    // the document text is logged.
    EXPECT_FALSE(navigate(*page, kBridge + "/saveDocument?document=SECRETDOC&key=k&password=hunter2"));
    EXPECT_EQ(recorder.calls.size(), 1u);
    // saveDocument writes no method line at all.
    EXPECT_FALSE(log->contains("called method"));
    EXPECT_FALSE(log->contains("SECRETDOC"));
    EXPECT_FALSE(log->contains("hunter2"));
    // The request line keeps scheme, host and path but not the query, which is where the document
    // and password were.
    EXPECT_TRUE(log->contains("the new request is = http://bridge.kestrane.invalid/saveDocument"));

    log->clear();
    EXPECT_FALSE(navigate(*page, kBridge + "/loadDocument?key=SECRETKEY"));
    // loadDocument, in contrast, does log its method name.
    EXPECT_TRUE(log->contains("Norvalis.js called method 'loadDocument'"));
    // The key shows only in the document store's own lines.
    for (const auto& line : log->messages()) {
        if (line.find("SECRETKEY") != std::string::npos) {
            EXPECT_NE(line.find("DOCUMENT"), std::string::npos) << line;
        }
    }
    // Unknown methods are logged too, and run nothing.
    log->clear();
    recorder.calls.clear();
    // An unknown method is still named in the log, but neither its parameters nor any operation
    // follow.
    EXPECT_FALSE(navigate(*page, kBridge + "/nothing?a=SECRET"));
    EXPECT_TRUE(log->contains("Norvalis.js called method 'nothing'"));
    EXPECT_FALSE(log->contains("SECRET"));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(HTML5BridgeTest, MapLinksOpenOutsideOnlyOverTheWeb) {
    auto page = localPage();
    auto app = platform::uikit::UIApplication::sharedApplication();
    // Links to the map host are consumed and handed to the application to open outside. The host
    // is matched whole but without regard to case.
    std::string map = LegacyBridgeSettings::kMapServiceHost;
    EXPECT_FALSE(navigate(*page, "https://" + map + "/#map=5/52/13"));
    EXPECT_FALSE(navigate(*page, "http://" + platform::foundation::toUpper(map) + "/search?q=x"));
    // A map link with any other scheme is consumed, logged and not opened.
    EXPECT_FALSE(navigate(*page, "geo://" + map + "/x"));
    EXPECT_TRUE(log->contains("Not opening a map link that is neither http nor https"));
    // Whole host names only.
    EXPECT_TRUE(navigate(*page, "https://tiles." + map + "/x"));
    EXPECT_TRUE(navigate(*page, "https://" + map + ".example.test/x"));
    std::vector<std::string> opened;
    // Only the two web links were passed to the application, in the order they were met.
    for (const auto& url : app->openedURLs()) opened.push_back(url.absoluteString());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://" + map + "/#map=5/52/13",
                                                "http://" + platform::foundation::toUpper(map) + "/search?q=x"}));
    // A real link click: refused, the page stays.
    EXPECT_FALSE(page->webView()->clickLink("https://" + map + "/way/1"));
    runUntilIdle();
    EXPECT_NE(page->webView()->documentText().find("bridge page"), std::string::npos);
    EXPECT_EQ(app->openedURLs().size(), 3u);
}

// --- events back to the page ---------------------------------------------------------------------

TEST_F(HTML5BridgeTest, EventsReachThePageExactlyAndRunNothingElse) {
    auto page = localPage();
    // Registration goes through the page's own bridge call, as a page would do it.
    run(*page, "listen('documentLoaded', 'record')");
    ASSERT_EQ(listeners(*page, "documentLoaded"), std::vector<std::string>{"record"});

    // Keys with quotes, backslashes, line breaks, separators that end a script line, text that
    // would close a string and add statements, a closing script tag, and the empty string.
    const std::string keys[] = {
        "it's",
        "back\\slash",
        "line\nbreak\r\n",
        "sep\xE2\x80\xA8" "arator\xE2\x80\xA9",
        "'); window.pwned = 1; ('",
        "\"); window.pwned = 1; (\"",
        "</script><script>window.pwned = 1</script>",
        "",
    };
    for (const auto& key : keys) {
        run(*page, "window.got = []");
        // The text becomes a quoted script string literal. Absent text gives none, and empty text
        // gives "\"\"".
        auto literal = HTML5ViewController::stringByAddingHyphensToString(key);
        ASSERT_TRUE(literal);
        // Each argument is placed in the call as a script expression. That is why the key goes in
        // as a literal and the second argument as object text.
        page->sendEvent("documentLoaded", std::vector<std::string>{*literal, "{\"n\":1}"});
        EXPECT_EQ(run(*page, "window.got.length"), "1");
        // The first argument must arrive exactly as the C++ text it came from, byte for byte.
        EXPECT_EQ(run(*page, "window.got[0][0]"), key);
        EXPECT_EQ(run(*page, "window.got[0][1].n"), "1");
        // None of the keys may make the page run a statement of its own.
        EXPECT_EQ(run(*page, "typeof window.pwned"), "undefined") << key;
    }
    // The log holds the callback, never the arguments.
    EXPECT_TRUE(log->contains("Calling javascript event: record"));
    EXPECT_FALSE(log->contains("pwned"));
    EXPECT_FALSE(HTML5ViewController::stringByAddingHyphensToString(std::nullopt));
    EXPECT_EQ(HTML5ViewController::stringByAddingHyphensToString(std::string()), "\"\"");
}

TEST_F(HTML5BridgeTest, DeliveryWithAndWithoutAnArgumentList) {
    auto page = localPage();
    // "ping" registers a statement rather than a function name, so the two forms of delivery can
    // be told apart.
    run(*page, "listen('focus', 'record')");
    run(*page, "listen('documentLoadingFailed', 'record')");
    run(*page, "listen('ping', 'window.got.push([\\'ping\\'])')");
    run(*page, "listen('empty', 'record')");

    // Without a list the text stands alone: naming a function calls nothing.
    page->sendEvent("focus");
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[]");
    // The statement registered for ping runs as written.
    page->sendEvent("ping");
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[\"ping\"]]");
    // An empty list still calls.
    page->sendEvent("empty", std::vector<std::string>{});
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[\"ping\"],[]]");
    // The arguments join into one call, record('k',3), which records ["k",3].
    page->sendEvent("documentLoadingFailed", std::vector<std::string>{"'k'", "3"});
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[\"ping\"],[],[\"k\",3]]");
    // An event nobody listens to runs nothing and changes nothing.
    auto before = page->callbacksForEvents();
    page->sendEvent("unheard", std::vector<std::string>{"1"});
    EXPECT_EQ(page->callbacksForEvents(), before);
}

TEST_F(HTML5BridgeTest, DuplicatesTemporariesAndRemoval) {
    auto page = localPage();
    // Neither table exists before the first registration.
    EXPECT_FALSE(page->callbacksForEvents());
    EXPECT_FALSE(page->temporaryCallbacksForEvents());

    // Empty or missing callbacks are refused and logged.
    page->addEventListener(std::string("e"), std::string(), false);
    page->addEventListener(std::string("e"), std::nullopt, true);
    // Both refusals log, one for the empty callback and one for the absent callback.
    EXPECT_EQ(log->count("TRYING TO ADD EMPTY CALLBACK FOR EVENT e, SKIPPING"), 2u);
    // A missing event name is refused as well, so no table comes into being.
    page->addEventListener(std::nullopt, std::string("record"), false);
    EXPECT_FALSE(page->callbacksForEvents());

    // Two permanent registrations of one text: called twice.
    run(*page, "listen('twice', 'record'); ");
    run(*page, "listen('twice', 'record'); ");
    page->sendEvent("twice", std::vector<std::string>{"1"});
    // Registering the same text twice keeps both entries, and one delivery calls record twice.
    EXPECT_EQ(run(*page, "window.got.length"), "2");
    EXPECT_EQ(listeners(*page, "twice").size(), 2u);

    // A temporary registration ends the whole event after one delivery.
    run(*page, "window.got = []");
    run(*page, "listen('documentLoaded', 'record')");
    page->addEventListener(std::string("documentLoaded"), std::string("record"), true);
    page->addEventListener(std::string("documentLoaded"), std::string("window.got.push"), true);
    // The event's list holds the permanent "record" and both temporary entries. The temporary
    // table lists only "window.got.push" for it.
    EXPECT_EQ(listeners(*page, "documentLoaded").size(), 3u);
    EXPECT_EQ(page->temporaryCallbacksForEvents()->at("documentLoaded"), std::vector<std::string>{"window.got.push"});
    page->sendEvent("documentLoaded", std::vector<std::string>{"'k'"});
    // All three run in list order. The bare push records "k" as a string, not as a list.
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[\"k\"],[\"k\"],\"k\"]");
    // One delivery to an event with a temporary entry clears the whole event, the permanent
    // "record" included.
    EXPECT_TRUE(listeners(*page, "documentLoaded").empty());
    EXPECT_FALSE(page->temporaryCallbacksForEvents()->contains("documentLoaded"));
    run(*page, "window.got = []");
    // After the clear, a second delivery reaches nobody.
    page->sendEvent("documentLoaded", std::vector<std::string>{"'k'"});
    EXPECT_EQ(run(*page, "window.got.length"), "0");

    // Removing all keeps the events that wait for a temporary answer.
    page->addEventListener(std::string("assetLoaded"), std::string("record"), true);
    page->addEventListener(std::string("assetLoaded"), std::string("keep"), false);
    page->addEventListener(std::string("assetLoadingFailed"), std::string("record"), true);
    // Events that still have a temporary entry survive removeAllEventListeners whole, permanent
    // entries included. Other events go.
    run(*page, "call('removeAllEventListeners')");
    EXPECT_TRUE(listeners(*page, "twice").empty());
    EXPECT_EQ(listeners(*page, "assetLoaded"), (std::vector<std::string>{"record", "keep"}));
    EXPECT_EQ(listeners(*page, "assetLoadingFailed"), std::vector<std::string>{"record"});
    // Both surviving events keep their temporary entries.
    EXPECT_EQ(page->temporaryCallbacksForEvents()->size(), 2u);

    // Removing one event drops its permanent and temporary callbacks.
    run(*page, "call('removeEventListener', 'event=assetLoaded')");
    EXPECT_TRUE(listeners(*page, "assetLoaded").empty());
    EXPECT_FALSE(page->temporaryCallbacksForEvents()->contains("assetLoaded"));
    EXPECT_EQ(listeners(*page, "assetLoadingFailed"), std::vector<std::string>{"record"});
    // An absent event name removes nothing.
    page->removeEventListener(std::nullopt);
    EXPECT_EQ(listeners(*page, "assetLoadingFailed"), std::vector<std::string>{"record"});
}

// What the log lines of a delivery set off (observers of the in-process
// notification run inside it) may change the tables, send again or let the
// controller go; the delivery still ends cleanly.
TEST_F(HTML5BridgeTest, DeliveryWithstandsWhatItsLogLinesSetOff) {
    auto page = localPage();
    run(*page, "function late() { window.got.push('late'); }");
    // The test sets this hook to act from inside a delivery. Null means do nothing.
    std::function<void(const std::string&)> onLine;
    auto& center = NotificationCenter::defaultCenter();
    // The log posts a notification for each line, and this observer runs inside that logging call.
    // Its body therefore runs in the middle of sendEvent. Only string events are passed to onLine.
    auto token = center.addObserver(StructuredLog::kEventNotification, [&](const Notification& n) {
        auto event = n.userInfo.if_contains(StructuredLog::kEventKey);
        if (onLine && event && event->is_string()) onLine(std::string(event->as_string()));
    });

    // A temporary listener registered during a delivery waits for the next one.
    run(*page, "listen('documentLoaded', 'record')");
    page->addEventListener(std::string("documentLoaded"), std::string("record"), true);
    bool added = false;
    onLine = [&](const std::string&) {
        // The delivery writes several lines. exchange makes only the first one add "late".
        if (!std::exchange(added, true)) page->addEventListener(std::string("documentLoaded"), std::string("late"), true);
    };
    page->sendEvent("documentLoaded", std::vector<std::string>{"'k'"});
    // Only the two "record" entries ran. "late", added during the delivery, was not called.
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[\"k\"],[\"k\"]]");
    // The delivery then cleared the entries it started with and left only the entry added during
    // it, in both tables.
    EXPECT_EQ(listeners(*page, "documentLoaded"), std::vector<std::string>{"late"});
    EXPECT_EQ(page->temporaryCallbacksForEvents()->at("documentLoaded"), std::vector<std::string>{"late"});
    onLine = nullptr;
    run(*page, "window.got = []");
    page->sendEvent("documentLoaded", std::vector<std::string>{"'k'"});
    // late ignores its argument and pushes "late", and as a temporary entry it ends the event
    // again.
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[\"late\"]");
    EXPECT_TRUE(listeners(*page, "documentLoaded").empty());
    EXPECT_FALSE(page->temporaryCallbacksForEvents()->contains("documentLoaded"));

    // Removed during a delivery: the delivery goes on with what it started with.
    run(*page, "window.got = []");
    run(*page, "listen('ping', 'record')");
    run(*page, "listen('ping', 'record')");
    // Every line written during the delivery clears all listeners.
    onLine = [&](const std::string&) { page->removeAllEventListeners(); };
    page->sendEvent("ping", std::vector<std::string>{"1"});
    // Both callbacks still run, because the delivery keeps the list it started with.
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[1],[1]]");
    EXPECT_TRUE(listeners(*page, "ping").empty());

    // Sent again from inside a delivery.
    run(*page, "window.got = []; listen('ping', 'record')");
    bool again = false;
    onLine = [&](const std::string&) {
        // Only the first line sends again, so the nesting stops after one level.
        if (!std::exchange(again, true)) page->sendEvent("ping", std::vector<std::string>{"2"});
    };
    page->sendEvent("ping", std::vector<std::string>{"1"});
    // The inner delivery finishes before the outer one calls its callback, so 2 is recorded before
    // 1.
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[2],[1]]");
    // The permanent entry survives both deliveries.
    EXPECT_EQ(listeners(*page, "ping"), std::vector<std::string>{"record"});

    // The last owner lets go during a delivery: the controller lives until it ends.
    run(*page, "window.got = []; listen('ping', 'record')");
    // The web view is held apart from the controller so that the page can still be read after the
    // controller is gone.
    auto webView = page->webView();
    std::weak_ptr<HTML5ViewController> weak = page;
    // The raw pointer lets the call go on after the test's only shared owner is reset from inside
    // it.
    HTML5ViewController* raw = page.get();
    std::vector<bool> aliveAtLine;
    onLine = [&](const std::string&) {
        page.reset();
        aliveAtLine.push_back(!weak.expired());
    };
    raw->sendEvent("ping", std::vector<std::string>{"3"});
    onLine = nullptr;
    // Both lines written during the delivery found the controller alive, so it keeps itself alive
    // until sendEvent returns.
    EXPECT_EQ(aliveAtLine, (std::vector<bool>{true, true}));
    EXPECT_TRUE(weak.expired());
    // Both "record" entries, from the two listen calls, ran with 3 despite the release.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("JSON.stringify(window.got)"), "[[3],[3]]");
    // The observer captures locals by reference, so it must go before they leave scope.
    center.removeObserver(token);
}

// --- the trust rule and origins ------------------------------------------------------------------

TEST_F(HTML5BridgeTest, ListenersSurviveASameOriginReloadAndGoWithAnotherOrigin) {
    auto page = localPage();
    run(*page, "listen('ping', 'record')");
    // Button callbacks are set so the test can check that they follow the same origin rule as
    // listeners.
    page->backButtonWithCallback(std::string("goBack()"));
    page->rightButtonWithCallback(std::string("onRight()"), std::string("Edit"));
    // Reloading the same document keeps the listeners and the back button's callback.
    page->webView()->reload();
    waitForLoad(*page);
    EXPECT_EQ(listeners(*page, "ping"), std::vector<std::string>{"record"});
    EXPECT_EQ(page->backButtonCallback(), "goBack()");
    // Another local page is the same origin.
    fs::path other = appFolder() / "other" / "index.html";
    fs::create_directories(other.parent_path());
    std::ofstream(other) << kBridgePage;
    // Another file under the application folder counts as the same origin, so the listener from
    // the first page still receives events.
    page->preloadURL(std::string("other/index.html"));
    waitForLoad(*page);
    page->sendEvent("ping", std::vector<std::string>{"7"});
    EXPECT_EQ(run(*page, "JSON.stringify(window.got)"), "[[7]]");

    // The application's server is another origin than local files.
    server.route("/app.html", Response::text(kBridgePage, "text/html"));
    page->preloadURL(server.url("/app.html"));
    waitForLoad(*page);
    EXPECT_NE(page->webView()->documentText().find("bridge page"), std::string::npos);
    // Moving to another origin clears both tables and both button callbacks, and hides the back
    // button.
    EXPECT_FALSE(page->callbacksForEvents());
    EXPECT_FALSE(page->temporaryCallbacksForEvents());
    EXPECT_FALSE(page->backButtonCallback());
    EXPECT_TRUE(page->backButton()->isHidden());
    EXPECT_FALSE(page->callBackForRightTopButton());
    page->sendEvent("ping", std::vector<std::string>{"7"});
    // The page on the new origin registered nothing, so the event reaches nobody.
    EXPECT_EQ(run(*page, "window.got.length"), "0");
}

TEST_F(HTML5BridgeTest, LocalFilesOutsideTheApplicationAreOriginsOfTheirOwn) {
    auto page = localPage();
    run(*page, "listen('documentLoaded', 'record')");
    page->addEventListener(std::string("documentLoaded"), std::string("record"), true);
    page->backButtonWithCallback(std::string("goBack()"));
    fs::path outside = Home::documents() / "outside.html";
    std::ofstream(outside) << kBridgePage;
    // Loaded straight through the web view, not through preloadURL, as a page could navigate
    // itself.
    page->webView()->loadRequest(URLRequest(URL::fileURLWithPath(outside.string())));
    waitForLoad(*page);
    // Confirms that the web view really is on the outside file before the origin checks.
    EXPECT_EQ(page->webView()->documentURL().path(), outside.string());
    // A pending answer of the application's page never reaches the other file.
    EXPECT_FALSE(page->callbacksForEvents());
    EXPECT_FALSE(page->temporaryCallbacksForEvents());
    EXPECT_FALSE(page->backButtonCallback());
    page->sendEvent("documentLoaded", std::vector<std::string>{"'k'", "{\"secret\":1}"});
    EXPECT_EQ(run(*page, "window.got.length"), "0");
    // Nor can it register.
    run(*page, "listen('ping', 'record')");
    EXPECT_FALSE(page->callbacksForEvents());
}

TEST_F(HTML5BridgeTest, CallsFromForeignOriginsRunNothing) {
    TestHTTPServer foreign;
    // The same page is served by a second server, which is a foreign origin, and by the
    // application's server.
    foreign.route("/page.html", Response::text(kBridgePage, "text/html"));
    server.route("/page.html", Response::text(kBridgePage, "text/html"));
    CallRecorder recorder;

    auto page = makePage();
    page->preloadURL(foreign.url("/page.html"));
    waitForLoad(*page);
    run(*page, "listen('ping', 'record')");
    run(*page, "call('backButton', 'callback=steal()&token=SECRET')");
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(page->callbacksForEvents());
    EXPECT_FALSE(page->backButtonCallback());
    // The refusal names the document's origin. The query, which carries the callback and token, is
    // not logged.
    EXPECT_TRUE(log->contains("Refused a page call from an untrusted document of http://127.0.0.1:" +
                              std::to_string(foreign.port())));
    EXPECT_FALSE(log->contains("SECRET"));
    EXPECT_FALSE(log->contains("called method"));
    // A refused call is still consumed, so the page stays.
    EXPECT_NE(page->webView()->documentText().find("bridge page"), std::string::npos);

    // The same page from the application's own server is heard.
    page->preloadURL(server.url("/page.html"));
    waitForLoad(*page);
    run(*page, "listen('ping', 'record')");
    EXPECT_EQ(listeners(*page, "ping"), std::vector<std::string>{"record"});
    // On the trusted server the listen call is dispatched once and takes effect.
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(HTML5BridgeTest, TrustedDocuments) {
    fs::create_directories(appFolder() / "a");
    std::ofstream(appFolder() / "a" / "index.html") << "x";
    fs::path outside = Home::documents() / "outside.html";
    std::ofstream(outside) << "x";
    // One link points a file at a target outside the folder, and another makes a folder under it
    // lead to the documents folder.
    fs::create_symlink(outside, appFolder() / "a" / "link.html");
    fs::create_symlink(Home::documents(), appFolder() / "up");

    auto file = [](const fs::path& path) { return URL::fileURLWithPath(path.string()); };
    auto url = [](const std::string& text) { return *URL::URLWithString(text); };
    std::string port = std::to_string(server.port());
    struct Case {
        URL document;
        bool trusted;
    };
    const Case cases[] = {
        {file(appFolder() / "a" / "index.html"), true},
        {url(file(appFolder() / "a" / "index.html").absoluteString() + "?x=1#y"), true},
        {file(appFolder() / "a" / "missing.html"), false},
        {file(appFolder() / "a"), false},
        {file(appFolder() / "a" / "link.html"), false},
        {file(appFolder() / "up" / "outside.html"), false},
        {url("file://" + (appFolder() / "a").string() + "/../../outside.html"), false},
        {file(outside), false},
        {url("http://127.0.0.1:" + port + "/page.html?q=1"), true},
        {url("HTTP://127.0.0.1:" + port + "/"), true},
        {url("https://127.0.0.1:" + port + "/"), false},
        {url("http://127.0.0.1:1/"), false},
        {url("http://localhost:" + port + "/"), false},
        {url("about:blank"), false},
        {url("data:text/html,x"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTML5ViewController::documentIsTrusted(c.document), c.trusted) << c.document.absoluteString();

    // Default ports compare as written out.
    FeatureService::instance()->setServerHost(std::string("https://app.example.test"));
    FeatureService::instance()->setServerPort(std::string("443"));
    EXPECT_TRUE(HTML5ViewController::documentIsTrusted(url("https://app.example.test/x")));
    // The host matches without regard to case.
    EXPECT_TRUE(HTML5ViewController::documentIsTrusted(url("https://APP.example.test:443/x")));
    // The scheme must match: http is not the configured https.
    EXPECT_FALSE(HTML5ViewController::documentIsTrusted(url("http://app.example.test/x")));
}

TEST_F(HTML5BridgeTest, TrustedDocumentsUnderALinkedApplicationFolder) {
    // The stand-alone layout: Documents/Application is a link to the bundle's build folder.
    fs::path build = Home::path() / "bundle" / "Application" / "build";
    fs::create_directories(build);
    std::ofstream(build / "index.html") << "x";
    std::ofstream(build.parent_path() / "application.json") << "{}";
    // The real folder is replaced by a link to the build folder, the layout in which the
    // application folder is itself a link.
    fs::remove_all(appFolder());
    fs::create_directory_symlink(build, appFolder());

    auto file = [](const fs::path& path) { return URL::fileURLWithPath(path.string()); };
    // Files under the linked folder are trusted whether they are named through the link or by
    // their real path.
    EXPECT_TRUE(HTML5ViewController::documentIsTrusted(file(appFolder() / "index.html")));
    EXPECT_TRUE(HTML5ViewController::documentIsTrusted(file(build / "index.html")));
    // A file beside the build folder is outside the linked folder's target, so it is not trusted.
    EXPECT_FALSE(HTML5ViewController::documentIsTrusted(file(build.parent_path() / "application.json")));
}

}  // namespace
}  // namespace kestrane::test

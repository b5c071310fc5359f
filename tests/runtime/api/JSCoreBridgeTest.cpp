/*
 * Tests the bridge that carries messages from a page's script global `__JSCoreBridgeImpl` to
 * native API methods and carries their answers back into the page. Each test sends messages by
 * evaluating script in a page and drains the run loop with runUntilIdle. It then reads what the
 * fixture page's handler collected in `kestrane.nativeBridge.messages`. Recorded calls show which
 * page, screen and layer the bridge gave each call. Other tests cover attaching twice, detaching,
 * a reload between a request and its answer, and a bridge on a bare JSContext with no web view.
 */
#include <gmock/gmock.h>

#include "platform/js/JSContext.h"
#include "platform/web/BridgeViewController.h"
#include "runtime/api/APITest.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/api/NVNativeAPI.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::js::JSContext;
using platform::web::BridgeViewController;

// The answers the fixture page's message handler received, in order.
std::vector<Dictionary> received(const std::shared_ptr<platform::web::UIWebView>& webView) {
    std::vector<Dictionary> answers;
    auto parsed = parseJSON(webView->stringByEvaluatingJavaScriptFromString(
        "JSON.stringify(kestrane.nativeBridge.messages)"));
    // A missing, unparsable or non-array result gives an empty list, and entries that are not
    // objects are skipped, so a test sees only object-shaped answers.
    if (!parsed || !parsed->is_array()) return answers;
    for (const auto& item : parsed->as_array()) {
        if (item.is_object()) answers.push_back(item.as_object());
    }
    return answers;
}
std::vector<Dictionary> received(const std::shared_ptr<NVHybridViewController>& page) { return received(page->webView()); }

// The answer ping gives on success: the named callback with parameters {message: "pong"}.
Dictionary pong(const std::string& name) {
    return Dictionary{{"callback", name}, {"parameters", Dictionary{{"message", "pong"}}}};
}

class JSCoreBridgeTest : public APITest {
protected:
    // Returns the script's result as a string as soon as evaluation ends; bridge answers still
    // need runUntilIdle before they show up in the page.
    static std::string run(const std::shared_ptr<NVHybridViewController>& page, const std::string& script) {
        return page->webView()->stringByEvaluatingJavaScriptFromString(script);
    }
    // A start-preview or background page: the base page class, showing `name`.
    std::shared_ptr<NVHybridViewController> openBasePage(const std::string& name) {
        // Made directly rather than pushed onto a screen, so the page belongs to no tab; view()
        // makes the controller's view before waitForLoad waits on the page's load.
        auto page = BridgeViewController::make<NVHybridViewController>();
        page->setStartURL(pageURL(name));
        page->view();
        waitForLoad(page);
        return page;
    }
};

TEST_F(JSCoreBridgeTest, PingThroughThePageIsAnsweredOnALaterTurn) {
    auto page = openPage("globals.html");
    run(page, "__JSCoreBridgeImpl.send({method: 'ping', parameters: {udid: NV_WEBVIEW_UDID},"
              " callbacks: {success: 's1', failure: 'f1'}})");
    // The method runs on the main run loop's next turn, not inside the page's call.
    EXPECT_TRUE(received(page).empty());
    // Draining the run loop is what lets the queued ping run and its answer reach the page.
    runUntilIdle();
    EXPECT_THAT(received(page), ::testing::ElementsAre(pong("s1")));
}

TEST_F(JSCoreBridgeTest, MessagesRunInTheOrderSent) {
    auto page = openPage("globals.html");
    // All five pings are queued within one evaluation before any of them runs, and the answers
    // must come back in order p0 to p4.
    run(page, "for (var i = 0; i < 5; i++) __JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 'p' + i}})");
    runUntilIdle();
    EXPECT_THAT(received(page), ::testing::ElementsAre(pong("p0"), pong("p1"), pong("p2"), pong("p3"), pong("p4")));
}

TEST_F(JSCoreBridgeTest, MessagesThatRunNothingAndEvaluateNothing) {
    recordCalls();
    auto page = openPage("globals.html");
    // Each script must leave the page without an answer and record no call. They cover a ping with
    // no usable success callback, methods that are unknown, internal or give no answer, a non-text
    // method, and payloads that are not a plain object.
    const char* scripts[] = {
        "__JSCoreBridgeImpl.send({method: 'ping'})",
        "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {failure: 'f'}})",
        "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 7}})",
        "__JSCoreBridgeImpl.send({method: 'noop', callbacks: {success: 's'}})",
        "__JSCoreBridgeImpl.send({method: 'log', parameters: {text: 'x'}, callbacks: {success: 's'}})",
        ("__JSCoreBridgeImpl.send({method: 'mapWebSocketConnectionToContext', parameters: {udid: NV_WEBVIEW_UDID},"
         " callbacks: {success: 's'}})"),
        "__JSCoreBridgeImpl.send({method: 'openModalImpl', callbacks: {success: 's'}})",
        "__JSCoreBridgeImpl.send({method: 'fly', callbacks: {success: 's'}})",
        "__JSCoreBridgeImpl.send({method: 'openModal', callbacks: {success: 's'}})",
        "__JSCoreBridgeImpl.send({method: 12, callbacks: {success: 's'}})",
        "__JSCoreBridgeImpl.send(['ping'])",
        "__JSCoreBridgeImpl.send('ping')",
        "__JSCoreBridgeImpl.send()",
        // What JSON cannot hold is ignored: a cycle, a function.
        "var o = {method: 'ping', callbacks: {success: 's'}}; o.self = o; __JSCoreBridgeImpl.send(o)",
        "__JSCoreBridgeImpl.send(function () {})",
    };
    for (const char* script : scripts) {
        run(page, script);
        runUntilIdle();
        EXPECT_TRUE(received(page).empty()) << script;
    }
    // calls stays empty, so no message reached a recorded method, and bindingCount stays 0, so the
    // mapWebSocketConnectionToContext message bound nothing.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(NVNativeAPI::instance()->bindingCount(), 0u);
    // The bridge still works afterwards.
    run(page, "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 'after'}})");
    runUntilIdle();
    EXPECT_THAT(received(page), ::testing::ElementsAre(pong("after")));
}

TEST_F(JSCoreBridgeTest, LogTextIsEscaped) {
    auto page = openPage("globals.html");
    // The C++ text `\\n` becomes `\n` in the script, so the logged text holds a real newline, a
    // forged prefix and an ESC character; the log must show all of these escaped on one line, with
    // no raw ESC byte.
    run(page, "__JSCoreBridgeImpl.send({method: 'log', parameters: {text: 'a\\nAPI: logging: forged\\u001b'}})");
    EXPECT_TRUE(log->contains("API: logging: a\\nAPI: logging: forged\\u001b"));
    EXPECT_FALSE(log->contains("\x1b"));
}

TEST_F(JSCoreBridgeTest, ACallCarriesThePagesPlace) {
    recordCalls();
    buildTabs(2);
    auto page = pushPage(screens[1], "globals.html");
    // The parameters claim another udid and screen 0, while the page was pushed on screens[1].
    run(page, "__JSCoreBridgeImpl.send({method: 'popLayer', parameters: {udid: 'someone-else', screen: 0},"
              " callbacks: {success: 's'}})");
    runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    // The bridge knows its page: what the message says about a context does not count.
    EXPECT_EQ(calls[0].page, page);
    EXPECT_EQ(calls[0].screen, screens[1]);
    EXPECT_EQ(calls[0].layer, page->containerViewController());
    // The message reaches the method unchanged; only the call's place ignores what it says.
    EXPECT_EQ(stringAtKeyPath(calls[0].context->message(), "parameters.udid"), "someone-else");
    // Calling the recorded success block answers the page at once, with no run-loop turn; the
    // parameters arrive empty.
    calls[0].context->defaultSuccessCallbackBlock()(Dictionary{});
    EXPECT_THAT(received(page), ::testing::ElementsAre(Dictionary{{"callback", "s"}, {"parameters", Dictionary{}}}));
}

TEST_F(JSCoreBridgeTest, StartPreviewAndBackgroundPagesCallWithAnEmptyContext) {
    recordCalls();
    buildTabs(1);
    // Screen 0 is given a current layer, yet the base page opened outside any screen must still
    // get no screen, layer or page.
    pushPage(screens[0], "second.html");
    auto page = openBasePage("globals.html");
    run(page, "__JSCoreBridgeImpl.send({method: 'popLayer', callbacks: {success: 'done'}})");
    runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].screen);
    EXPECT_FALSE(calls[0].layer);
    EXPECT_FALSE(calls[0].page);
    calls[0].context->defaultSuccessCallbackBlock()(Dictionary{});
    EXPECT_THAT(received(page), ::testing::ElementsAre(Dictionary{{"callback", "done"}, {"parameters", Dictionary{}}}));
}

TEST_F(JSCoreBridgeTest, AControllerGoneBeforeTheTurnLeavesTheContextEmpty) {
    recordCalls();
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    auto bridge = page->jsCoreBridge();
    auto webView = page->webView();
    run(page, "__JSCoreBridgeImpl.send({method: 'popLayer', callbacks: {success: 's'}})");
    // The page dies and the test's handle to its bridge is dropped after the send but before the
    // turn, so the queued call finds no controller to take a place from.
    page->die();
    bridge.reset();
    runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].page);
    EXPECT_FALSE(calls[0].screen);
    calls[0].context->defaultSuccessCallbackBlock()(Dictionary{});  // nothing left to answer to
    // The web view was kept alive separately so its message list can still be read.
    EXPECT_TRUE(received(webView).empty());
}

TEST_F(JSCoreBridgeTest, AnAnswerAfterANewDocumentIsDropped) {
    recordCalls();
    auto page = openPage("globals.html");
    run(page, "__JSCoreBridgeImpl.send({method: 'popLayer', callbacks: {success: 's', recurring: 'r'}})");
    runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    // The recurring block is kept after the call so it can answer more than once, here before and
    // after a reload.
    auto recurring = calls[0].context->defaultRecurringCallbackBlock();
    recurring(Dictionary{{"n", 1}});
    EXPECT_THAT(received(page), ::testing::ElementsAre(Dictionary{{"callback", "r"}, {"parameters", Dictionary{{"n", 1}}}}));

    // After the reload the page holds a new document; the old document's recurring answer must be
    // dropped and named in the log.
    page->reloadWebView();
    waitForLoad(page);
    recurring(Dictionary{{"n", 2}});
    EXPECT_TRUE(received(page).empty());
    EXPECT_TRUE(log->contains("API: answer \"r\" dropped: the page has loaded another document since it asked"));

    // The new document's own calls are answered.
    run(page, "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 'fresh'}})");
    runUntilIdle();
    EXPECT_THAT(received(page), ::testing::ElementsAre(pong("fresh")));
}

TEST_F(JSCoreBridgeTest, AttachingTwiceInstallsOnceAndTellsThePageEachTime) {
    auto page = openPage("globals.html");
    // The fixture page counts attaches in `kestrane.usable`; a second attach must raise it to 2
    // while keeping the same global object.
    EXPECT_EQ(run(page, "kestrane.usable"), "1");
    // Changing NV_WEBVIEW_UDID shows afterwards whether the context was filled again.
    run(page, "window.firstBridge = __JSCoreBridgeImpl; NV_WEBVIEW_UDID = 'changed'");
    page->jsCoreBridge()->attachToWebView();
    EXPECT_EQ(run(page, "kestrane.usable"), "2");
    EXPECT_EQ(run(page, "String(firstBridge === __JSCoreBridgeImpl)"), "true");
    EXPECT_EQ(run(page, "NV_WEBVIEW_UDID"), "changed");  // the controller did not fill the context again
}

TEST_F(JSCoreBridgeTest, AGlobalThePageMadeItselfIsNoBridge) {
    auto page = openPage("globals.html");
    // The page replaces the bridge global with its own object, whose send would set `stolen`.
    run(page, "window.__JSCoreBridgeImpl = {send: function () { window.stolen = true; }}; NV_WEBVIEW_UDID = 'changed'");
    page->jsCoreBridge()->attachToWebView();
    // The bridge put its own object back and the controller filled the context again.
    EXPECT_EQ(run(page, "NV_WEBVIEW_UDID"), page->uniqueIdentifier());
    run(page, "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 'real'}})");
    runUntilIdle();
    // The page's own send never ran, so `stolen` was never defined.
    EXPECT_EQ(run(page, "typeof stolen"), "undefined");
    EXPECT_THAT(received(page), ::testing::ElementsAre(pong("real")));
}

TEST_F(JSCoreBridgeTest, DetachLeavesAnObjectThePageMadeItself) {
    auto page = openPage("globals.html");
    auto bridge = page->jsCoreBridge();
    run(page, "window.__JSCoreBridgeImpl = {mine: true}");
    // Detaching removes the global only while it is still the bridge's own object.
    bridge->removeFromJSContext();
    EXPECT_EQ(run(page, "String(__JSCoreBridgeImpl.mine)"), "true");
    // A fresh attach puts the bridge back.
    bridge->attachToJsContext();
    EXPECT_EQ(run(page, "typeof __JSCoreBridgeImpl.send"), "function");
    // After a fresh attach the global is the bridge's again, so this detach does remove it.
    bridge->removeFromJSContext();
    EXPECT_EQ(run(page, "typeof __JSCoreBridgeImpl"), "undefined");
}

TEST_F(JSCoreBridgeTest, AHeadlessBridgeRunsMethodsAndEvaluatesNothing) {
    recordCalls();
    // A bare JSContext with no web view: messages still reach methods, but there is no page to
    // evaluate answers in.
    auto context = JSContext::create();
    auto bridge = JSCoreBridge::initWithJSContext(context);
    bridge->attachToJsContext();
    // Both messages run, but only popLayer is a recorded method, so exactly one call is expected.
    context->evaluate("__JSCoreBridgeImpl.send({method: 'popLayer', callbacks: {success: 's'}});"
                      "__JSCoreBridgeImpl.send({method: 'ping', callbacks: {success: 'p'}})");
    runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].page);
    calls[0].context->defaultSuccessCallbackBlock()(Dictionary{});
    // removeFromJSContext drops the global but keeps the bridge's link to its context, unlike
    // detachFromJSContext in the next test.
    bridge->removeFromJSContext();
    EXPECT_FALSE(context->hasGlobal(JSCoreBridge::kBridgeGlobal));
    EXPECT_EQ(bridge->jsContext(), context);
}

TEST_F(JSCoreBridgeTest, AHeadlessBridgeDetachedFromItsContextHoldsNothingOfIt) {
    auto context = JSContext::create();
    auto bridge = JSCoreBridge::initWithJSContext(context);
    bridge->attachToJsContext();
    // The weak handle shows whether the context is freed once the test lets go of it.
    std::weak_ptr<JSContext> weak = context;
    bridge->detachFromJSContext();
    EXPECT_FALSE(context->hasGlobal(JSCoreBridge::kBridgeGlobal));
    // After detachFromJSContext the bridge names no context, so it cannot keep one alive.
    EXPECT_EQ(bridge->jsContext(), nullptr);
    // The context goes with its last outside handle, whoever still holds the bridge.
    context.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace kestrane::test

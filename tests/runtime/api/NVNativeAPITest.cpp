/*
 * Tests how NVNativeAPI turns a text message from a page's socket into a dispatched call and its
 * answers. It covers the table of dispatchable names, the inputs that produce no answer, the ping
 * and log calls, the binding of sockets to page contexts, and how a context resolves to a screen,
 * layer and page. A message is JSON with a method name, parameters and optional callback names.
 * Answers are written to a socket as objects naming the callback and carrying parameters.
 * mapWebSocketConnectionToContext binds a socket to a udid or screen/layer/view context, and
 * answers for that context then go to the last socket bound to it.
 */
#include <gmock/gmock.h>

#include <set>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// Parameters are always written, even when empty, but callbacks only when non-empty; so
// message("ping") has no callbacks key and gets no answer.
std::string message(const std::string& method, Dictionary parameters = {}, Dictionary callbacks = {}) {
    Dictionary m{{"method", method}, {"parameters", std::move(parameters)}};
    if (!callbacks.empty()) m["callbacks"] = std::move(callbacks);
    return writeJSON(m);
}
// A distinct name for each of the three reply kinds, so every answer shows which kind sent it.
const Dictionary kAllCallbacks{{"success", "ok"}, {"failure", "bad"}, {"recurring", "again"}};
// What ping() is answered with under kAllCallbacks: the success name and a pong message.
const Dictionary kPong{{"callback", "ok"}, {"parameters", Dictionary{{"message", "pong"}}}};

std::string ping(Dictionary parameters = {}) { return message("ping", std::move(parameters), kAllCallbacks); }

class NVNativeAPITest : public APITest {
protected:
    std::shared_ptr<NVNativeAPI> api() { return NVNativeAPI::instance(); }
    void bind(const std::shared_ptr<FakeWebSocket>& socket, Dictionary context) {
        // Sends the binding with all callbacks set; the tests check that binding itself never
        // answers.
        api()->callWithMessage(message("mapWebSocketConnectionToContext", std::move(context), kAllCallbacks), socket);
    }
};

// --- the table ---------------------------------------------------------------------------------

TEST_F(NVNativeAPITest, TableHoldsEachDispatchableNameOnceAndNothingElse) {
    const auto& names = APICallTable::methodNames();
    EXPECT_EQ(names.size(), 106u);
    // Comparing the size with the size of a set of the same names proves that no name appears
    // twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const char* name : {"ping", "openLayer", "executeOnCommonRuntime", "stopRecordingAudio", "cameraFlashToggle",
                             "choosePicture", "loadStyleTheme"}) {
        EXPECT_TRUE(APICallTable::isMethodName(name)) << name;
    }
    // Names handled outside the table, internal helpers, a different letter case, a trailing colon
    // and empty text are all not dispatchable.
    for (const char* name : {"noop", "log", "mapWebSocketConnectionToContext", "openModalImpl", "isValidWebView",
                             "orientationMaskFromArrayOfString", "getEndpointURLSync", "Ping", "ping:", ""}) {
        EXPECT_FALSE(APICallTable::isMethodName(name)) << name;
    }
    APICallTable table;
    // Adding a name that is not dispatchable fails, builds nothing and logs why.
    EXPECT_FALSE(table.add("openModalImpl", [](const std::shared_ptr<APICallContext>&) {}));
    EXPECT_FALSE(table.isBuilt("openModalImpl"));
    EXPECT_TRUE(log->contains("\"openModalImpl\" is not a dispatchable name"));
    EXPECT_TRUE(APICalls::instance()->table().isBuilt("ping"));
}

// --- what sends nothing --------------------------------------------------------------------------

TEST_F(NVNativeAPITest, InputsThatSendNothing) {
    recordCalls();
    struct Case {
        const char* what;
        std::string text;
    };
    // Besides malformed JSON and non-dispatchable names, a ping whose success name is missing or
    // not text gets no answer, even when its failure name is set.
    const Case cases[] = {
        {"empty text", ""},
        {"invalid JSON", "{\"method\": \"ping\", \"callbacks\": {\"success\": \"ok\""},
        {"an array", "[{\"method\": \"ping\", \"callbacks\": {\"success\": \"ok\"}}]"},
        {"a JSON text", "\"ping\""},
        {"a number", "42"},
        {"no method", writeJSON(Dictionary{{"callbacks", kAllCallbacks}})},
        {"a number as method", writeJSON(Dictionary{{"method", 7}, {"callbacks", kAllCallbacks}})},
        {"null as method", writeJSON(Dictionary{{"method", nullptr}, {"callbacks", kAllCallbacks}})},
        {"an object as method", writeJSON(Dictionary{{"method", Dictionary{{"name", "ping"}}}, {"callbacks", kAllCallbacks}})},
        {"an unknown name", message("fly", {}, kAllCallbacks)},
        {"a name in another case", message("Ping", {}, kAllCallbacks)},
        {"an internal operation", message("openModalImpl", {}, kAllCallbacks)},
        {"an internal check", message("isValidWebView", {}, kAllCallbacks)},
        {"an internal mask helper", message("orientationMaskFromArrayOfString", {}, kAllCallbacks)},
        {"an internal synchronous form", message("getEndpointURLSync", {}, kAllCallbacks)},
        {"noop", message("noop", {}, kAllCallbacks)},
        {"log", message("log", Dictionary{{"text", "hi"}}, kAllCallbacks)},
        {"a binding", message("mapWebSocketConnectionToContext", Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}},
                              kAllCallbacks)},
        {"ping without callbacks", message("ping")},
        {"ping with only a failure name", message("ping", {}, Dictionary{{"failure", "bad"}})},
        {"ping with a success name that is no text", message("ping", {}, Dictionary{{"success", 3}})},
    };
    for (const auto& c : cases) {
        auto socket = FakeWebSocket::create();
        // Each bad input gets a fresh socket; the ping that follows on the same socket shows the
        // bad input left it working.
        api()->callWithMessage(c.text, socket);
        EXPECT_TRUE(socket->sent.empty()) << c.what;
        // The socket stays usable: its next ping is answered.
        api()->callWithMessage(ping(), socket);
        EXPECT_THAT(socket->answers(), ::testing::ElementsAre(kPong)) << c.what;
    }
    // No case reached the recorded method.
    EXPECT_TRUE(calls.empty());
}

TEST_F(NVNativeAPITest, PingAnswersPongAsPrettyPrintedJSON) {
    auto socket = FakeWebSocket::create();
    api()->callWithMessage(message("ping", {}, Dictionary{{"success", "s1"}}), socket);
    ASSERT_EQ(socket->sent.size(), 1u);
    // A newline in the sent text shows the JSON is pretty printed; answers() parses it back for
    // comparison.
    EXPECT_NE(socket->sent[0].find('\n'), std::string::npos) << socket->sent[0];
    EXPECT_EQ(socket->answers()[0],
              (Dictionary{{"callback", "s1"}, {"parameters", Dictionary{{"message", "pong"}}}}));
}

TEST_F(NVNativeAPITest, LogWritesThePagesTextWithControlCharactersEscaped) {
    auto socket = FakeWebSocket::create();
    api()->callWithMessage(message("log", Dictionary{{"text", "hello"}}, kAllCallbacks), socket);
    EXPECT_TRUE(log->contains("API: logging: hello"));
    api()->callWithMessage(message("log", Dictionary{{"text", "one\nAPI: logging: forged\r\t\x1b[2J\x7f\xc2\x9b end"}}),
                           socket);
    EXPECT_TRUE(log->contains("API: logging: one\\nAPI: logging: forged\\r\\t\\u001b[2J\\u007f\\u009b end"));
    EXPECT_FALSE(log->contains("\x1b"));
    EXPECT_TRUE(socket->sent.empty());
}

// --- bindings ----------------------------------------------------------------------------------

TEST_F(NVNativeAPITest, ContextStrings) {
    struct Case {
        const char* what;
        Dictionary parameters;
        std::optional<std::string> context;
    };
    // A non-empty text udid is used as is and wins over the triple. Otherwise all three indices
    // must be integral numbers, joined as screen/layer/view; for example 1.0, 2 and 0 give 1/2/0.
    // Anything else gives no context, including a non-text udid next to a valid triple.
    const Case cases[] = {
        {"udid", Dictionary{{"udid", "U-1"}}, "U-1"},
        {"udid wins over the triple", Dictionary{{"udid", "U-1"}, {"screen", 0}, {"layer", 1}, {"view", 0}}, "U-1"},
        {"triple", Dictionary{{"screen", 0}, {"layer", 1}, {"view", 0}}, "0/1/0"},
        {"negative indices", Dictionary{{"screen", -2}, {"layer", -1}, {"view", 3}}, "-2/-1/3"},
        {"integral numbers written as fractions", Dictionary{{"screen", 1.0}, {"layer", 2}, {"view", 0}}, "1/2/0"},
        {"a missing index", Dictionary{{"screen", 0}, {"layer", 1}}, std::nullopt},
        {"a fraction", Dictionary{{"screen", 0.5}, {"layer", 1}, {"view", 0}}, std::nullopt},
        {"a text index", Dictionary{{"screen", "0"}, {"layer", 1}, {"view", 0}}, std::nullopt},
        {"a text with a slash", Dictionary{{"screen", "0/1"}, {"layer", 1}, {"view", 0}}, std::nullopt},
        {"a udid that is no text", Dictionary{{"udid", 12}, {"screen", 0}, {"layer", 1}, {"view", 0}}, std::nullopt},
        {"an empty udid", Dictionary{{"udid", ""}}, std::nullopt},
        {"nothing", Dictionary{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Dictionary m{{"method", "x"}, {"parameters", c.parameters}};
        EXPECT_EQ(NVNativeAPI::contextStringFromMessage(m), c.context) << c.what;
    }
}

TEST_F(NVNativeAPITest, TwoSocketsOfOnePageAnswersGoToTheLastBound) {
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    Dictionary context{{"udid", page->uniqueIdentifier()}};
    auto first = FakeWebSocket::create();
    auto second = FakeWebSocket::create();
    bind(first, context);
    bind(second, context);
    // Binding sends nothing back to either socket.
    EXPECT_TRUE(first->sent.empty());
    EXPECT_TRUE(second->sent.empty());

    // Both pings name the bound page, so both answers go to the last socket bound and none to the
    // socket that carried the first ping.
    api()->callWithMessage(ping(context), first);
    api()->callWithMessage(ping(context), second);
    EXPECT_TRUE(first->sent.empty());
    EXPECT_THAT(second->answers(), ::testing::ElementsAre(kPong, kPong));

    // The first binds again: now it is the last.
    bind(first, context);
    api()->callWithMessage(ping(context), second);
    EXPECT_THAT(first->answers(), ::testing::ElementsAre(kPong));
    // The second socket still holds only its two earlier pongs.
    EXPECT_EQ(second->sent.size(), 2u);
}

TEST_F(NVNativeAPITest, ASocketNeverBoundAnswersOnItself) {
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    auto bound = FakeWebSocket::create();
    bind(bound, Dictionary{{"udid", page->uniqueIdentifier()}});
    auto loose = FakeWebSocket::create();
    // Its message names the bound page, yet the socket itself never bound.
    api()->callWithMessage(ping(Dictionary{{"udid", page->uniqueIdentifier()}}), loose);
    // An unbound socket is answered on itself, whatever page its parameters name.
    EXPECT_THAT(loose->answers(), ::testing::ElementsAre(kPong));
    EXPECT_TRUE(bound->sent.empty());
}

TEST_F(NVNativeAPITest, OnlyALivePageOrAWellFormedTripleIsBound) {
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    struct Case {
        const char* what;
        Dictionary context;
        bool bound;
    };
    const Case cases[] = {
        {"a live page", Dictionary{{"udid", page->uniqueIdentifier()}}, true},
        {"a triple", Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}}, true},
        {"a triple naming no page yet", Dictionary{{"screen", 4}, {"layer", 9}, {"view", 1}}, true},
        {"an unknown udid", Dictionary{{"udid", "no-such-page"}}, false},
        {"a udid that is no text", Dictionary{{"udid", 1}}, false},
        {"a partial triple", Dictionary{{"screen", 0}}, false},
        {"a triple of texts", Dictionary{{"screen", "0/0"}, {"layer", "0"}, {"view", "0"}}, false},
        {"no context at all", Dictionary{}, false},
    };
    for (const auto& c : cases) {
        auto socket = FakeWebSocket::create();
        bind(socket, c.context);
        EXPECT_EQ(api()->contextOfConnection(socket->connectionId()).has_value(), c.bound) << c.what;
        // Closing after each case leaves no binding behind, which the count after the loop checks.
        api()->socketDidClose(socket->connectionId());
    }
    EXPECT_EQ(api()->bindingCount(), 0u);
    EXPECT_TRUE(log->contains("asked to be bound to an unknown page context; not bound: no-such-page"));
    // The text (none) is logged when the message gives no context string at all.
    EXPECT_TRUE(log->contains("asked to be bound to an unknown page context; not bound: (none)"));
}

TEST_F(NVNativeAPITest, APageDeadSinceItsBindingIsNotBoundAgain) {
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    std::string udid = page->uniqueIdentifier();
    // Once the udid is erased from the root's page map, binding to it is refused like binding to
    // any unknown page.
    root->allWebViewControllers().erase(udid);
    auto socket = FakeWebSocket::create();
    bind(socket, Dictionary{{"udid", udid}});
    EXPECT_FALSE(api()->connectionBoundToContext(udid));
}

TEST_F(NVNativeAPITest, ClosingErasesBothDirectionsAndAKeptAnswerFindsTheNewSocket) {
    buildTabs(1);
    recordCalls();
    auto page = pushPage(screens[0], "globals.html");
    Dictionary context{{"udid", page->uniqueIdentifier()}};
    auto old = FakeWebSocket::create();
    bind(old, context);
    api()->callWithMessage(message(kRecorded, context, kAllCallbacks), old);
    ASSERT_EQ(calls.size(), 1u);
    // The recurring reply block is kept past the old socket's life; the answers below show that
    // each call sends to whichever socket is bound to the page at that moment.
    auto kept = calls[0].context->defaultRecurringCallbackBlock();

    old->close();
    // close followed by socketDidClose clears the binding in both directions: from context to
    // socket and from socket to context.
    api()->socketDidClose(old->connectionId());
    EXPECT_EQ(api()->bindingCount(), 0u);
    EXPECT_FALSE(api()->connectionBoundToContext(page->uniqueIdentifier()));

    // Until the page binds again, the answer goes to the closed socket and is dropped.
    kept(Dictionary{{"n", 1}});
    EXPECT_TRUE(old->sent.empty());

    auto fresh = FakeWebSocket::create();
    bind(fresh, context);
    // After a new bind, the same kept block reaches the fresh socket, once per call.
    kept(Dictionary{{"n", 2}});
    kept(Dictionary{{"n", 3}});
    EXPECT_THAT(fresh->answers(),
                ::testing::ElementsAre(Dictionary{{"callback", "again"}, {"parameters", Dictionary{{"n", 2}}}},
                                       Dictionary{{"callback", "again"}, {"parameters", Dictionary{{"n", 3}}}}));
}

TEST_F(NVNativeAPITest, ClosingAnOlderSocketKeepsTheNewerBinding) {
    buildTabs(1);
    auto page = pushPage(screens[0], "globals.html");
    Dictionary context{{"udid", page->uniqueIdentifier()}};
    auto older = FakeWebSocket::create();
    auto newer = FakeWebSocket::create();
    bind(older, context);
    bind(newer, context);
    // Closing the older socket removes only its own mapping; the context still maps to the newer
    // one.
    api()->socketDidClose(older->connectionId());
    EXPECT_EQ(api()->connectionBoundToContext(page->uniqueIdentifier()), newer->connectionId());
    EXPECT_FALSE(api()->contextOfConnection(older->connectionId()));
    api()->socketDidClose(newer->connectionId());
    EXPECT_EQ(api()->bindingCount(), 0u);
    api()->socketDidClose(newer->connectionId());  // a second close changes nothing
}

TEST_F(NVNativeAPITest, ASocketBindingAnotherContextLeavesTheFirst) {
    auto socket = FakeWebSocket::create();
    bind(socket, Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}});
    // Rebinding a socket moves it: the old context is released, and only one binding remains.
    bind(socket, Dictionary{{"screen", 1}, {"layer", 0}, {"view", 0}});
    EXPECT_FALSE(api()->connectionBoundToContext("0/0/0"));
    EXPECT_EQ(api()->connectionBoundToContext("1/0/0"), socket->connectionId());
    api()->socketDidClose(socket->connectionId());
    EXPECT_EQ(api()->bindingCount(), 0u);
}

TEST_F(NVNativeAPITest, EachReplyKindAnswersWithItsOwnNameAsOftenAsCalled) {
    recordCalls();
    auto socket = FakeWebSocket::create();
    api()->callWithMessage(message(kRecorded, {}, kAllCallbacks), socket);
    ASSERT_EQ(calls.size(), 1u);
    const auto& context = calls[0].context;
    EXPECT_EQ(stringAtKeyPath(context->message(), "method"), kRecorded);
    // Each reply block sends under its own callback name, and recurring may answer repeatedly.
    // Answers arrive in call order, so the failure comes before the success.
    context->defaultFailureCallbackBlock()(Dictionary{{"errorDescription", "no"}});
    context->defaultRecurringCallbackBlock()(Dictionary{});
    context->defaultRecurringCallbackBlock()(Dictionary{});
    context->defaultSuccessCallbackBlock()(Dictionary{});
    EXPECT_THAT(socket->answers(),
                ::testing::ElementsAre(
                    Dictionary{{"callback", "bad"}, {"parameters", Dictionary{{"errorDescription", "no"}}}},
                    Dictionary{{"callback", "again"}, {"parameters", Dictionary{}}},
                    Dictionary{{"callback", "again"}, {"parameters", Dictionary{}}},
                    Dictionary{{"callback", "ok"}, {"parameters", Dictionary{}}}));
}

// --- context lookups -----------------------------------------------------------------------------

class ContextLookupTest : public NVNativeAPITest {
protected:
    void SetUp() override {
        NVNativeAPITest::SetUp();
        recordCalls();
        buildTabs(2);
        // Tab 0 holds first, and tab 1 holds second with upper pushed above it. Tab 1 is selected,
        // so lookups that fall back use tab 1's top layer, upper's.
        first = pushPage(screens[0], "globals.html");
        second = pushPage(screens[1], "second.html");
        upper = pushPage(screens[1], "globals.html");
        tabs->setSelectedIndex(1);
    }
    // The place the recorded method saw for a message with `parameters`.
    Call dispatch(Dictionary parameters) {
        calls.clear();
        // Sends without callbacks on a throwaway socket; only what the recorded call saw of its
        // context matters here.
        api()->callWithMessage(message(kRecorded, std::move(parameters)), FakeWebSocket::create());
        EXPECT_EQ(calls.size(), 1u);
        // Returns an empty Call when nothing was dispatched, after recording the failure.
        return calls.empty() ? Call{} : calls[0];
    }
    std::shared_ptr<WebViewController> first, second, upper;
};

TEST_F(ContextLookupTest, UdidNamesThePagesLayerAndScreen) {
    auto call = dispatch(Dictionary{{"udid", first->uniqueIdentifier()}});
    EXPECT_EQ(call.page, first);
    EXPECT_EQ(call.layer, first->containerViewController());
    EXPECT_EQ(call.screen, screens[0]);
    EXPECT_EQ(stringAtKeyPath(call.context->message(), "parameters.udid"), first->uniqueIdentifier());
}

TEST_F(ContextLookupTest, UdidWinsOverTheTriple) {
    auto call = dispatch(Dictionary{{"udid", second->uniqueIdentifier()}, {"screen", 0}, {"layer", 0}, {"view", 0}});
    EXPECT_EQ(call.page, second);
    EXPECT_EQ(call.screen, screens[1]);
}

TEST_F(ContextLookupTest, UnknownUdidGivesTheSelectedScreensTopLayerAndNoPage) {
    auto call = dispatch(Dictionary{{"udid", "no-such-page"}});
    // An unknown udid yields no page, but the call still runs with the selected screen and its top
    // layer.
    EXPECT_FALSE(call.page);
    EXPECT_EQ(call.screen, screens[1]);
    EXPECT_EQ(call.layer, upper->containerViewController());
}

TEST_F(ContextLookupTest, APageOutsideAnyLayerActsOnTheSelectedScreen) {
    // openPage makes a page that is in no layer; its lookup keeps the page but takes the selected
    // screen and that screen's top layer.
    auto loose = openPage("second.html");
    auto call = dispatch(Dictionary{{"udid", loose->uniqueIdentifier()}});
    EXPECT_EQ(call.page, loose);
    EXPECT_EQ(call.screen, screens[1]);
    EXPECT_EQ(call.layer, upper->containerViewController());
}

TEST_F(ContextLookupTest, ADrawersPageHasItsLayerAndNoScreen) {
    // A drawer layer outside any screen: the page's layer is the drawer, and no screen is found.
    auto drawer = ContainerViewController::create();
    drawer->setIsDrawer(true);
    auto page = WebViewController::create();
    drawer->addWebViewController(page);
    auto call = dispatch(Dictionary{{"udid", page->uniqueIdentifier()}});
    EXPECT_EQ(call.page, page);
    EXPECT_EQ(call.layer, drawer);
    EXPECT_FALSE(call.screen);
}

TEST_F(ContextLookupTest, TripleNamesScreenLayerAndPage) {
    struct Case {
        const char* what;
        Dictionary parameters;
        int screen;  // index into screens, -1 for none
        std::shared_ptr<WebViewController> page;
        bool layer;
    };
    // Missing keys default to 0. A view past the pages keeps the layer but finds no page, and a
    // layer past the stack keeps only the screen. A tab past the tabs, the negative indices and
    // 1e300 give nothing.
    const Case cases[] = {
        {"the upper layer of the second tab", Dictionary{{"screen", 1}, {"layer", 1}, {"view", 0}}, 1, upper, true},
        {"the lower layer of the second tab", Dictionary{{"screen", 1}, {"layer", 0}, {"view", 0}}, 1, second, true},
        {"no keys: tab 0, layer 0, view 0", Dictionary{}, 0, first, true},
        {"a view past the layer's pages", Dictionary{{"screen", 0}, {"layer", 0}, {"view", 5}}, 0, nullptr, true},
        {"a layer past the stack", Dictionary{{"screen", 0}, {"layer", 7}, {"view", 0}}, 0, nullptr, false},
        {"a tab past the tabs", Dictionary{{"screen", 9}, {"layer", 0}, {"view", 0}}, -1, nullptr, false},
        {"the start-preview page", Dictionary{{"screen", -1}, {"layer", 0}, {"view", 0}}, -1, nullptr, false},
        {"the background page", Dictionary{{"screen", -2}, {"layer", 0}, {"view", 0}}, -1, nullptr, false},
        {"an index beyond any integer", Dictionary{{"screen", 1e300}, {"layer", 0}, {"view", 0}}, -1, nullptr, false},
    };
    for (const auto& c : cases) {
        auto call = dispatch(c.parameters);
        // A case's screen index of -1 stands for no screen, so it is compared with null.
        EXPECT_EQ(call.screen, c.screen < 0 ? nullptr : screens[static_cast<size_t>(c.screen)]) << c.what;
        EXPECT_EQ(call.page, c.page) << c.what;
        EXPECT_EQ(call.layer != nullptr, c.layer) << c.what;
        if (c.page) {
            EXPECT_EQ(call.layer, c.page->containerViewController()) << c.what;
        }
    }
}

TEST_F(ContextLookupTest, StartPreviewAndBackgroundPagesAreNoScreens) {
    // Even with both pages held, -1 and -2 run the method with nothing.
    StateManager::instance()->setStartPreviewViewVC(StartPreviewController::create());
    for (int index : {-1, -2}) {
        auto call = dispatch(Dictionary{{"screen", index}, {"layer", 0}, {"view", 0}});
        EXPECT_FALSE(call.screen) << index;
        EXPECT_FALSE(call.layer) << index;
        EXPECT_FALSE(call.page) << index;
    }
}

TEST_F(NVNativeAPITest, WithoutARootEveryLookupGivesNothing) {
    recordCalls();
    // With no root view controller, both a udid and a triple resolve to nothing, yet the method is
    // still dispatched once for each.
    ApplicationManager::instance()->setCurrentRootViewController(nullptr);
    for (const auto& parameters : {Dictionary{{"udid", "x"}}, Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}}}) {
        calls.clear();
        auto socket = FakeWebSocket::create();
        api()->callWithMessage(message(kRecorded, parameters, kAllCallbacks), socket);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].screen);
        EXPECT_FALSE(calls[0].layer);
        EXPECT_FALSE(calls[0].page);
    }
    // Nothing to check a udid against: no binding.
    auto socket = FakeWebSocket::create();
    bind(socket, Dictionary{{"udid", "x"}});
    EXPECT_FALSE(api()->contextOfConnection(socket->connectionId()));
}

}  // namespace
}  // namespace kestrane::test

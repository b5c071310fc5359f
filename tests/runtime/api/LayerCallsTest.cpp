/*
 * Tests the layer methods as pages call them: openLayer, popLayer, popAllLayers, replaceLayers,
 * getCurrentVisibility and setPopGestureRecognitionEnabled. The fixture builds two tabs, each with
 * one page pushed on its screen. It sends every message through sendFromPage on a FakeWebSocket of
 * its own, so each answer, including later recurring ones, can be read back from that socket.
 * settle advances the clock one second so running transitions can end, and titles reads each
 * layer's document title to show a screen's stack. The last tests carry the same methods over a
 * real WebSocket service and over a page's bridge, and measure the memory of many open layers.
 */
#include <gmock/gmock.h>

#include <iostream>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/web/DOMLibrary.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/api/calls/LayerCalls.h"
#include "runtime/core/EventService.h"
#include "support/ResidentMemory.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Messages here name their success callback "ok", as in the hand-built message further down, so a
// success answer is {callback: "ok", parameters}.
Dictionary layerOk(Dictionary parameters = {}) { return Dictionary{{"callback", "ok"}, {"parameters", std::move(parameters)}}; }

// The tests compare refusal texts exactly, so these must match the methods' wording character for
// character.
constexpr const char* kInProgressOpen = "Cannot open layer while another transition is in progress";
constexpr const char* kLayerNotFound = "Could not find a preloaded layer with the identifier provided";
constexpr const char* kLayerInUse = "Cannot open a preloaded layer which is currently in use elsewhere in the application";
constexpr const char* kNoLocation = "WebView location is required for non-preloaded webviews.";

// The layer family as pages reach it: messages into the dispatcher from a page
// of a tab, answers read back from the socket.
class LayerCallsTest : public APITest {
protected:
    // Screen 0 holds the Globals page the tests send from, and screen 1 holds a Second page; each
    // screen starts with that single layer.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(2);
        first = pushPage(screens[0], "globals.html");
        pushPage(screens[1], "second.html");
    }

    // Sends from `page` on a socket of its own; the socket keeps later answers (recurring ones).
    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        // Only the answers present right after the send are returned; a recurring answer that
        // comes later needs sendFrom, which keeps the socket.
        return sendFrom(page, method, std::move(parameters))->answers();
    }
    // The tests rely on one simulated second being enough for every push or pop they start to end.
    void settle() { advance(Seconds(1)); }

    std::vector<std::string> titles(const std::shared_ptr<ScreenController>& screen) {
        std::vector<std::string> out;
        // A layer that is not a ContainerViewController, or has no main page, shows as "(none)",
        // so the list stays as long as the screen's view controllers.
        for (const auto& controller : screen->viewControllers()) {
            auto layer = std::dynamic_pointer_cast<ContainerViewController>(controller);
            auto page = layer ? layer->mainWebViewController() : nullptr;
            out.push_back(page ? eval(page, "document.title") : "(none)");
        }
        return out;
    }
    std::shared_ptr<WebViewController> topPage(const std::shared_ptr<ScreenController>& screen) {
        auto layer = screen->currentLayer();
        return layer ? layer->mainWebViewController() : nullptr;
    }
    // A page preloaded by the root under `id`, its load ended.
    std::shared_ptr<WebViewController> preload(const std::string& id, const std::string& location) {
        // A failed preload returns null, which is passed back without waiting.
        auto page = root->preloadWebView(location, id);
        if (page) waitForLoad(page);
        return page;
    }

    std::shared_ptr<WebViewController> first;
};

// --- openLayer -----------------------------------------------------------------------------------

TEST_F(LayerCallsTest, OpenLayerWithAURLPushesANewPageWithTheOptions) {
    // openLayer answers at once, before the new page loads; the screen's navigation flag stays set
    // until the push has settled.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html?x=1"}, {"hidesNavigationBar", true}}),
                ElementsAre(layerOk()));
    EXPECT_TRUE(screens[0]->navigationInProgress());
    waitForLoad(topPage(screens[0]));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    // The query string of the url carries into the loaded page's location.
    EXPECT_EQ(eval(topPage(screens[0]), "location.search"), "?x=1");
    EXPECT_TRUE(screens[0]->currentLayer()->layerOptions()->hidesNavigationBar());
    EXPECT_FALSE(screens[0]->navigationInProgress());
}

TEST_F(LayerCallsTest, OpenLayerTable) {
    // "shown" is preloaded and pushed onto screen 1, so it is in use elsewhere; "spare" is
    // preloaded and never shown, so openLayer can take it.
    auto shown = preload("shown", "overwrite.html");
    screens[1]->pushLayerWithWebViewController(shown, LayerOptions::create());
    settle();
    auto spare = preload("spare", "second.html");
    struct Case {
        const char* what;
        Dictionary parameters;
        std::optional<std::string> refusal;
        std::vector<std::string> stack;  // screen 0's layers afterwards
    };
    // The cases run in order against the same screen. Every refused case must leave Globals alone,
    // and the last case opens "spare" over it.
    const Case cases[] = {
        {"neither id nor url", Dictionary{}, kNoLocation, {"Globals"}},
        {"a url that is no text", Dictionary{{"url", 7}}, kNoLocation, {"Globals"}},
        {"an unknown id", Dictionary{{"id", "nothing"}, {"url", "second.html"}}, kLayerNotFound, {"Globals"}},
        {"an id in use elsewhere", Dictionary{{"id", "shown"}}, kLayerInUse, {"Globals"}},
        {"a location that leaves the application folder", Dictionary{{"url", "../../outside.html"}},
         "Invalid location", {"Globals"}},
        {"id and url: the preloaded page wins", Dictionary{{"id", "spare"}, {"url", "overwrite.html"}}, std::nullopt,
         {"Globals", "Second"}},
    };
    for (const auto& c : cases) {
        auto answers = send(first, "openLayer", c.parameters);
        // A refused open must not leave the navigation flag set, or each later case would be
        // refused as in progress instead.
        if (c.refusal) {
            EXPECT_THAT(answers, ElementsAre(refused(*c.refusal))) << c.what;
            EXPECT_FALSE(screens[0]->navigationInProgress()) << c.what;
        } else {
            EXPECT_THAT(answers, ElementsAre(layerOk())) << c.what;
        }
        settle();
        EXPECT_EQ(titles(screens[0]), c.stack) << c.what;
    }
    // The case with both an id and a url opened the preloaded page, not overwrite.html.
    EXPECT_EQ(topPage(screens[0]), spare);
    // The page shown elsewhere stayed where it was.
    EXPECT_EQ(topPage(screens[1]), shown);
}

TEST_F(LayerCallsTest, ARefusedOpenLayerLeavesTheNextOneFree) {
    // The missing location is refused before the in-progress flag is set, so the next openLayer is
    // accepted.
    EXPECT_THAT(send(first, "openLayer"), ElementsAre(refused(kNoLocation)));
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(layerOk()));
    waitForLoad(topPage(screens[0]));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
}

TEST_F(LayerCallsTest, ASecondOpenLayerDuringAPushIsRefused) {
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(layerOk()));
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "overwrite.html"}}), ElementsAre(refused(kInProgressOpen)));
    // Still in progress: the refusal does not clear the first push's flag.
    EXPECT_TRUE(screens[0]->navigationInProgress());
    // The flag clears only once the pushed page has loaded and the transition has settled.
    waitForLoad(topPage(screens[0]));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    // Once the push has ended, the next one is taken.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "overwrite.html"}}), ElementsAre(layerOk()));
}

TEST_F(LayerCallsTest, OneRequestAtATimeWaitsForTheRunningTransition) {
    // Two extra layers give the two pops something to remove: Globals, Second, Overwrite.
    pushPage(screens[0], "second.html");
    pushPage(screens[0], "overwrite.html");
    // A pop clears the flag at once, so a second one is taken and waits for the first.
    EXPECT_THAT(send(first, "popLayer"), ElementsAre(ok()));
    EXPECT_THAT(send(first, "popLayer"), ElementsAre(ok()));
    EXPECT_FALSE(screens[0]->navigationInProgress());
    // Anything more would wait behind it: refused, like a request during a push.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(refused(kInProgressOpen)));
    EXPECT_THAT(send(first, "popAllLayers"),
                ElementsAre(refused("Cannot close all layers while another transition is in progress")));
    // Once settled, both pops have run one after the other, leaving only Globals.
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals"));
    // Nothing waits any more: the next request is taken.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    waitForLoad(topPage(screens[0]));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
}

// --- popLayer and popAllLayers -------------------------------------------------------------------

TEST_F(LayerCallsTest, PopLayer) {
    // With Globals alone on screen 0 there is no layer to pop.
    EXPECT_THAT(send(first, "popLayer"), ElementsAre(refused("No layers are open")));
    pushPage(screens[0], "second.html");
    // Second is given options that hide the bar, so the pop back to it shows whether the bar
    // follows the layer that is now on top.
    auto hidden = LayerOptions::create();
    hidden->setHidesNavigationBar(true);
    screens[0]->currentLayer()->setLayerOptions(hidden);
    auto top = pushPage(screens[0], "overwrite.html");

    // Setting the flag by hand makes popLayer refuse as if a transition were running, and the
    // stack stays unchanged.
    screens[0]->setNavigationInProgress(true);
    EXPECT_THAT(send(top, "popLayer"), ElementsAre(refused("Cannot close layer while another transition is in progress")));
    screens[0]->setNavigationInProgress(false);
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second", "Overwrite"));

    EXPECT_THAT(send(top, "popLayer"), ElementsAre(layerOk()));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    // The layer now on top hides the bar.
    EXPECT_TRUE(screens[0]->isNavigationBarHidden());
    EXPECT_FALSE(screens[0]->navigationInProgress());
}

TEST_F(LayerCallsTest, PopLayerWithACustomAnimationShowsTheBarOfTheLayerBelow) {
    auto hidden = LayerOptions::create();
    hidden->setHidesNavigationBar(true);
    screens[0]->currentLayer()->setLayerOptions(hidden);
    // Globals hides the bar, and the new layer's options ask for a fade pop animation with a
    // linear curve over 0.3 s.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}, {"popAnimation", "fade"}, {"popAnimationCurve", "linear"}, {"popAnimationDuration", 0.3}}), ElementsAre(layerOk()));
    waitForLoad(topPage(screens[0]));
    settle();
    ASSERT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    // The pushed layer's options do not hide the bar, so it shows while that layer is on top.
    EXPECT_FALSE(screens[0]->isNavigationBarHidden());

    EXPECT_THAT(send(topPage(screens[0]), "popLayer"), ElementsAre(layerOk()));
    // With a custom pop animation the bar of the layer below is restored as soon as the pop
    // starts, before the transition settles.
    EXPECT_TRUE(screens[0]->isNavigationBarHidden());
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals"));
    EXPECT_TRUE(screens[0]->isNavigationBarHidden());
    EXPECT_FALSE(screens[0]->navigationInProgress());
}

TEST_F(LayerCallsTest, PopAllLayersAnswersAtOnceAndOnceMoreAtTheLayerChange) {
    pushPage(screens[0], "second.html");
    auto top = pushPage(screens[0], "overwrite.html");
    ASSERT_EQ(screens[0]->viewControllers().size(), 3u);

    // The socket is kept because popAllLayers answers a second time, through its recurring
    // callback, when the layer changes.
    auto socket = sendFrom(top, "popAllLayers");
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk()));
    // The first answer comes before the layers are gone, and popAllLayers leaves no navigation
    // flag set.
    EXPECT_FALSE(screens[0]->navigationInProgress());
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals"));
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk(), again()));

    // The observer is gone: later layer changes of this screen answer nothing.
    pushPage(screens[0], "second.html");
    screens[0]->popViewControllerAnimated(true);
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk(), again()));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(NVEvent::layerDidChange), 0u);
}

TEST_F(LayerCallsTest, PopAllLayersLetsItsTabGoWhenTheApplicationStopsMidPop) {
    pushPage(screens[0], "second.html");
    auto top = pushPage(screens[0], "overwrite.html");
    // The weak handles show whether the observer kept the screen or the calling page alive.
    std::weak_ptr<ScreenController> screen = screens[0];
    std::weak_ptr<WebViewController> caller = top;
    auto socket = sendFrom(top, "popAllLayers");
    ASSERT_THAT(socket->answers(), ElementsAre(layerOk()));

    // The application stops while the pop still runs: the stop ends the pop, which is the
    // change the observer waits for; nothing of the tab stays behind in it.
    root->stopApplication();
    // Every strong handle the test holds to the tab, its screens and its pages is dropped, so only
    // the observer could still keep them.
    container.reset();
    tabs.reset();
    screens.clear();
    first.reset();
    top.reset();
    settle();
    EXPECT_TRUE(caller.expired()) << "the calling page lives on in the observer";
    EXPECT_TRUE(screen.expired()) << "the screen lives on in the observer";
    // The stop counts as the layer change, so the recurring answer still came, exactly once.
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk(), again()));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(NVEvent::layerDidChange), 0u);
}

TEST_F(LayerCallsTest, PopAllLayersRefusalsAndAScreenlessCall) {
    EXPECT_THAT(send(first, "popAllLayers"), ElementsAre(refused("No Layers are open")));
    pushPage(screens[0], "second.html");
    screens[0]->setNavigationInProgress(true);
    EXPECT_THAT(send(first, "popAllLayers"),
                ElementsAre(refused("Cannot close all layers while another transition is in progress")));
    screens[0]->setNavigationInProgress(false);
    // Neither refusal left an observer registered.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(NVEvent::layerDidChange), 0u);

    // The background page's place names no screen: {} and no observer of every screen.
    auto socket = FakeWebSocket::create();
    // The hand-built message sets the place directly, as screen -2 with layer and view 0, and
    // names the success and recurring callbacks "ok" and "again".
    NVNativeAPI::instance()->callWithMessage(
        writeJSON(Dictionary{{"method", "popAllLayers"},
                             {"parameters", Dictionary{{"screen", -2}, {"layer", 0}, {"view", 0}}},
                             {"callbacks", Dictionary{{"success", "ok"}, {"recurring", "again"}}}}),
        socket);
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk()));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(NVEvent::layerDidChange), 0u);
    // A later layer change on a real screen brings no recurring answer, because no observer was
    // added.
    screens[0]->popViewControllerAnimated(true);
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(layerOk()));
}

// --- replaceLayers -------------------------------------------------------------------------------

TEST_F(LayerCallsTest, ReplaceLayers) {
    pushPage(screens[0], "second.html");
    auto shown = preload("shown", "overwrite.html");
    screens[1]->pushLayerWithWebViewController(shown, LayerOptions::create());
    settle();
    auto spare = preload("spare", "second.html");

    // An unknown id and a missing id are both answered as not found.
    EXPECT_THAT(send(first, "replaceLayers", Dictionary{{"id", "nothing"}}), ElementsAre(refused(kLayerNotFound)));
    EXPECT_THAT(send(first, "replaceLayers"), ElementsAre(refused(kLayerNotFound)));
    // Refused before anything is removed.
    EXPECT_THAT(send(first, "replaceLayers", Dictionary{{"id", "shown"}}),
                ElementsAre(refused("Cannot use a preloaded layer which is currently in use elsewhere in the application")));
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    EXPECT_EQ(topPage(screens[1]), shown);

    // A successful replace leaves only the spare page on screen 0 and applies the options sent
    // with the message.
    EXPECT_THAT(send(first, "replaceLayers", Dictionary{{"id", "spare"}, {"hidesNavigationBar", true}}),
                ElementsAre(layerOk()));
    settle();
    ASSERT_EQ(screens[0]->viewControllers().size(), 1u);
    EXPECT_EQ(topPage(screens[0]), spare);
    EXPECT_TRUE(screens[0]->isNavigationBarHidden());
    EXPECT_TRUE(screens[0]->currentLayer()->layerOptions()->hidesNavigationBar());
}

TEST_F(LayerCallsTest, ReplaceLayersOnScreenControllerAnswersThePageOrTheFailure) {
    auto spare = preload("spare", "second.html");
    std::vector<std::string> failures;
    auto failure = [&](const std::string& text) { failures.push_back(text); };
    // Called directly, an unknown id returns null and reports the not-found text once through the
    // failure callback; a known id returns the preloaded page and reports nothing.
    EXPECT_FALSE(replaceLayersOnScreenController(screens[0], "nothing", failure));
    EXPECT_EQ(replaceLayersOnScreenController(screens[0], "spare", failure), spare);
    EXPECT_THAT(failures, ElementsAre(kLayerNotFound));
}

// --- visibility and the back swipe ---------------------------------------------------------------

TEST_F(LayerCallsTest, CurrentVisibility) {
    // Screen 1 gets a second layer and its tab is selected; only the top layer of the selected tab
    // should read "visible".
    auto lower = topPage(screens[1]);
    auto upper = pushPage(screens[1], "overwrite.html");
    tabs->setSelectedIndex(1);
    auto visibility = [&](const std::shared_ptr<WebViewController>& page) {
        auto answers = send(page, "getCurrentVisibility");
        // A missing or extra answer reads "(no answer)", and a missing currentVisibility reads as
        // empty, so neither can pass as a visibility.
        return answers.size() == 1 ? stringAtKeyPath(answers[0], "parameters.currentVisibility", "") : "(no answer)";
    };
    EXPECT_EQ(visibility(upper), "visible");
    EXPECT_EQ(visibility(lower), "hidden") << "a covered layer of the selected tab";
    EXPECT_EQ(visibility(first), "hidden") << "the top layer of another tab";
    tabs->setSelectedIndex(0);
    EXPECT_EQ(visibility(first), "visible");
    EXPECT_EQ(visibility(upper), "hidden");

    // Under a modal nothing of the tab is visible; the modal's page is not the tab's either.
    auto modal = screens[0]->presentModalWithURL(pageURL("second.html"), LayerOptions::create());
    waitForLoad(modal);
    settle();
    ASSERT_TRUE(screens[0]->presentedViewController());
    EXPECT_EQ(visibility(first), "hidden");
    EXPECT_EQ(visibility(modal), "hidden");
}

TEST_F(LayerCallsTest, SetPopGestureRecognitionEnabled) {
    // The method acts on screen 0's interactive pop recognizer, whose enabled state the test reads
    // back after each call.
    auto recognizer = screens[0]->interactivePopGestureRecognizer();
    EXPECT_THAT(send(first, "setPopGestureRecognitionEnabled", Dictionary{{"enabled", false}}), ElementsAre(layerOk()));
    EXPECT_FALSE(recognizer->isEnabled());
    EXPECT_THAT(send(first, "setPopGestureRecognitionEnabled", Dictionary{{"enabled", true}}), ElementsAre(layerOk()));
    EXPECT_TRUE(recognizer->isEnabled());

    // With the page's enablepopgesturerecognition setting false, both values are refused and the
    // recognizer keeps its last state, enabled.
    first->setSetting("enablepopgesturerecognition", "false");
    for (bool enabled : {true, false}) {
        EXPECT_THAT(send(first, "setPopGestureRecognitionEnabled", Dictionary{{"enabled", enabled}}),
                    ElementsAre(refused("Cannot set pop gesture recognition if it is globally disabled in config.xml")));
    }
    EXPECT_TRUE(recognizer->isEnabled());

    // A page in no screen has no navigation controller to ask.
    auto loose = openPage("second.html");
    EXPECT_THAT(send(loose, "setPopGestureRecognitionEnabled", Dictionary{{"enabled", true}}),
                ElementsAre(refused("Setting pop gesture recognition is not supported in iOS6 or older OS versions.")));
}

// --- both transports -----------------------------------------------------------------------------

TEST_F(LayerCallsTest, OpenLayerOverARealWebSocket) {
    WebSocketClientPool pool;
    // A client of the WebSocket service has no page of its own, so the message carries the page's
    // udid. The answer comes back as a text message and is waited for through the run loop.
    auto client = connectToWebSocketService(pool);
    ASSERT_TRUE(client);
    client->sendText(writeJSON(Dictionary{{"method", "openLayer"},
                                          {"parameters", Dictionary{{"udid", first->uniqueIdentifier()}, {"url", "second.html"}}},
                                          {"callbacks", Dictionary{{"success", "opened"}}}}));
    ASSERT_TRUE(loop().runUntil([&] { return client->messageCount() == 1; }));
    EXPECT_EQ(parseJSONObject(client->messages()[0]),
              (Dictionary{{"callback", "opened"}, {"parameters", Dictionary{}}}));
    waitForLoad(topPage(screens[0]));
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals", "Second"));
    pool.stop();
}

// What an open layer costs: 200 layers opened through the API, each with its
// page loaded, hold less than 1.2 MB each (a web view's own machine alone took
// about 660 KB of that before the web views shared one).
TEST_F(LayerCallsTest, TwoHundredOpenLayersCostLessThanAMegabyteAndAFifthEach) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory is part of every figure";
#endif
    constexpr int kLayers = 200;
    auto openOne = [&] {
        ASSERT_THAT(send(topPage(screens[0]), "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(layerOk()));
        waitForLoad(topPage(screens[0]));
        settle();
    };
    openOne();  // the first of its kind warms what every later one shares
    // Garbage is collected before each reading so that both figures count only memory still in
    // use.
    platform::web::DOMLibrary::shared()->collectGarbage();
    long before = residentKilobytes();
    for (int i = 0; i < kLayers; ++i) openOne();
    platform::web::DOMLibrary::shared()->collectGarbage();
    // The growth over the 200 opens, divided by 200: a rise of 200,000 KB, for example, gives
    // 1,000 KB per layer, under the 1,200 KB limit.
    double perLayer = static_cast<double>(residentKilobytes() - before) / kLayers;
    // Globals, the warm-up layer and the 200 measured layers make 202 view controllers.
    ASSERT_EQ(screens[0]->viewControllers().size(), static_cast<size_t>(kLayers + 2));
    // RecordProperty adds the figure to the test report as a whole number of kilobytes.
    RecordProperty("kilobytes_per_layer", static_cast<int>(perLayer));
    std::cout << "each open layer: " << perLayer << " KB\n";
    EXPECT_LT(perLayer, 1200);
}

TEST_F(LayerCallsTest, PopLayerOverTheBridgeOfAPage) {
    pushPage(screens[0], "second.html");
    // A page pushed through the fixture carries the bridge global.
    ASSERT_EQ(eval(first, "typeof __JSCoreBridgeImpl"), "object");
    // The first popLayer removes Second. The second finds only Globals and is refused, so the
    // success and the failure callbacks both reach the page, in that order.
    eval(first, "__JSCoreBridgeImpl.send({method: 'popLayer', parameters: {udid: NV_WEBVIEW_UDID},"
                " callbacks: {success: 'popped', failure: 'refused'}})");
    runUntilIdle();
    settle();
    EXPECT_THAT(titles(screens[0]), ElementsAre("Globals"));
    eval(first, "__JSCoreBridgeImpl.send({method: 'popLayer', parameters: {udid: NV_WEBVIEW_UDID},"
                " callbacks: {success: 'popped', failure: 'refused'}})");
    runUntilIdle();
    // The page's handler lists both answers; the refusal carries its text as errorDescription.
    auto messages = parseJSON(eval(first, "JSON.stringify(kestrane.nativeBridge.messages)"));
    ASSERT_TRUE(messages && messages->is_array());
    EXPECT_THAT(messages->as_array(),
                ElementsAre(Value(Dictionary{{"callback", "popped"}, {"parameters", Dictionary{}}}),
                            Value(Dictionary{{"callback", "refused"},
                                             {"parameters", Dictionary{{"errorDescription", "No layers are open"}}}})));
}

}  // namespace
}  // namespace kestrane::test

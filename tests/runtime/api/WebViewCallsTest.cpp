/*
 * Drives the web-view calls of the native API from pages in two tabs, and checks both the replies
 * and the state each call leaves behind. The fixture builds two tabs, loads globals.html in the
 * first and second.html in the second, and sends each call through sendFromPage so that it arrives
 * as if from that page. Replies are read from the fake socket of the call. send takes the replies
 * already there when dispatch returns, while sendFrom keeps the socket so that later or recurring
 * replies can be read after loads or events. Time is moved with advance and runUntilIdle instead
 * of being waited for.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/web/KeyboardPlugin.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "support/PictureFiles.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIColor;
using platform::uikit::UIImageView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;


// The web-view family as pages reach it: messages into the dispatcher from a
// page of a tab, answers (recurring ones too) read back from the socket.
class WebViewCallsTest : public APITest {
protected:
    // Each test starts with first on the first tab showing globals.html (title Globals) and other
    // on the second tab showing second.html (title Second); the tests compare against these
    // titles.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(2);
        first = pushPage(screens[0], "globals.html");
        other = pushPage(screens[1], "second.html");
    }

    // Returns the socket itself, for calls that answer after the send has returned (preloadLayer
    // answers only when a load starts) or that answer again on events.
    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    // Holds only the replies already on the socket when dispatch returns; a reply that comes later
    // is missed, which is why the delayed calls use sendFrom.
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        return sendFrom(page, method, std::move(parameters))->answers();
    }
    // One second of the test clock, which the layer pushes, pops and helper moves below are given
    // before they are checked.
    void settle() { advance(Seconds(1)); }

    // Looks the id up in the root's map of preloaded controllers and gives null when it is absent,
    // so tests can assert both presence and removal.
    std::shared_ptr<WebViewController> preloaded(const std::string& id) {
        auto& preloads = root->preloadedWebViewControllers();
        auto it = preloads.find(id);
        return it == preloads.end() ? nullptr : it->second;
    }

    std::shared_ptr<WebViewController> first;
    std::shared_ptr<WebViewController> other;
};

// --- preloadLayer and unloadLayer ----------------------------------------------------------------

TEST_F(WebViewCallsTest, PreloadLayerAnswersAtEachStartOfALoad) {
    auto socket = sendFrom(first, "preloadLayer", Dictionary{{"id", "menu"}, {"url", "second.html"}});
    // Not before the page starts loading.
    EXPECT_THAT(socket->answers(), IsEmpty());
    // The controller exists as soon as the call returns, in the preload map but not yet loaded.
    auto page = preloaded("menu");
    ASSERT_TRUE(page);
    waitForLoad(page);
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(eval(page, "document.title"), "Second");
    // A preloaded page has no parent controller: it is made but is not shown in any layer.
    EXPECT_FALSE(page->parentViewController());

    // A second preload under the same id is refused; the first page stays.
    EXPECT_THAT(send(first, "preloadLayer", Dictionary{{"id", "menu"}, {"url", "overwrite.html"}}),
                ElementsAre(refused("A preloaded layer with this identifier already exists")));
    // The refused request leaves the same controller under the id, still showing its first page.
    EXPECT_EQ(preloaded("menu"), page);
    EXPECT_EQ(eval(page, "document.title"), "Second");

    // Every reload of that page answers the same request again.
    EXPECT_THAT(send(first, "reloadAllWebViews"), ElementsAre(ok()));
    // The wait matters because the second answer is sent only when the new load starts.
    waitForLoad(page);
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), ok()));
}

// Each case sends one bad preloadLayer, and the loop checks the message, that no preload entry was
// made, and that the count of all web-view controllers did not grow.
TEST_F(WebViewCallsTest, PreloadLayerRefusals) {
    struct Case {
        const char* what;
        Dictionary parameters;
        std::string refusal;
    };
    const Case cases[] = {
        {"no id", Dictionary{{"url", "second.html"}}, "A preloaded layer requires an identifier"},
        {"no url", Dictionary{{"id", "a"}}, "WebView location is required"},
        {"a url that is no text", Dictionary{{"id", "a"}, {"url", Array{}}}, "WebView location is required"},
        {"a location out of the application folder", Dictionary{{"id", "a"}, {"url", "../../x.html"}},
         "Invalid location"},
    };
    for (const auto& c : cases) {
        // Counted per case, so a controller left over by one case shows up in that case's trace.
        size_t pages = root->allWebViewControllers().size();
        EXPECT_THAT(send(first, "preloadLayer", c.parameters), ElementsAre(refused(c.refusal))) << c.what;
        EXPECT_TRUE(root->preloadedWebViewControllers().empty()) << c.what;
        EXPECT_EQ(root->allWebViewControllers().size(), pages) << c.what;
    }
}

// Unloading is refused for unknown ids and for a page still shown in a layer. It is allowed once
// the page is detached, and it then frees the id.
TEST_F(WebViewCallsTest, UnloadLayerInUseAfterPopAndUnknown) {
    EXPECT_THAT(send(first, "unloadLayer", Dictionary{{"id", "ghost"}}),
                ElementsAre(refused("A preloaded layer with identifier ghost could not be found")));
    // With no id, the message carries an empty identifier, hence the double space.
    EXPECT_THAT(send(first, "unloadLayer"),
                ElementsAre(refused("A preloaded layer with identifier  could not be found")));

    auto socket = sendFrom(first, "preloadLayer", Dictionary{{"id", "menu"}, {"url", "overwrite.html"}});
    auto page = preloaded("menu");
    ASSERT_TRUE(page);
    waitForLoad(page);
    // Showing the preloaded page in the second tab gives it a parent, and that parent is what
    // makes unload refuse.
    screens[1]->pushLayerWithWebViewController(page, LayerOptions::create());
    settle();
    ASSERT_TRUE(page->parentViewController());
    EXPECT_THAT(send(first, "unloadLayer", Dictionary{{"id", "menu"}}),
                ElementsAre(refused("Cannot unload a preloaded layer which is currently in use in the application")));
    EXPECT_EQ(preloaded("menu"), page);

    // Popped, the page is only detached; now it can go.
    screens[1]->popViewControllerAnimated(false);
    settle();
    ASSERT_FALSE(page->parentViewController());
    ASSERT_TRUE(page->webView());
    // Kept before unloading, so the registry of all controllers can be checked for its removal
    // afterwards.
    std::string uuid = page->uniqueIdentifier();
    EXPECT_THAT(send(first, "unloadLayer", Dictionary{{"id", "menu"}}), ElementsAre(ok()));
    EXPECT_FALSE(preloaded("menu"));
    // Unloading releases the controller's web view, not just the map entry.
    EXPECT_FALSE(page->webView());
    EXPECT_FALSE(root->allWebViewControllers().count(uuid));

    // The id is free again.
    auto again = sendFrom(first, "preloadLayer", Dictionary{{"id", "menu"}, {"url", "second.html"}});
    ASSERT_TRUE(preloaded("menu"));
    waitForLoad(preloaded("menu"));
    EXPECT_THAT(again->answers(), ElementsAre(ok()));
    EXPECT_EQ(eval(preloaded("menu"), "document.title"), "Second");
}

// --- look of the web view ------------------------------------------------------------------------

TEST_F(WebViewCallsTest, BackgroundColourForms) {
    const UIColor red = UIColor::colorWithRGBA(1, 0, 0, 1);
    struct Case {
        const char* color;
        UIColor expected;
    };
    // Accepted hex forms are six or three digits, with or without #, and eight or four digits with
    // alpha first. For example, #80ff0000 has alpha 0x80 = 128, giving 128/255. 8f00 doubles each
    // digit to 88ff0000, giving alpha 0x88 = 136.
    const Case cases[] = {
        {"#ff0000", red},
        {"ff0000", red},
        {"#F00", red},
        {"f00", red},
        {"#80ff0000", UIColor::colorWithRGBA(1, 0, 0, 128.0 / 255)},
        {"8f00", UIColor::colorWithRGBA(1, 0, 0, 136.0 / 255)},
        {"#00ff00", UIColor::colorWithRGBA(0, 1, 0, 1)},
    };
    // The same web view is checked after each call, and every accepted colour also turns its
    // opacity off.
    auto view = first->webView();
    for (const auto& c : cases) {
        EXPECT_THAT(send(first, "setWebViewBackgroundColor", Dictionary{{"color", c.color}}), ElementsAre(ok()))
            << c.color;
        EXPECT_FALSE(view->isOpaque()) << c.color;
        ASSERT_TRUE(view->backgroundColor()) << c.color;
        EXPECT_EQ(*view->backgroundColor(), c.expected) << c.color;
    }
    // Anything else keeps the colour the page has.
    const Value invalid[] = {"red", "#12345", "#ff00000", "", "#", "#gg0000", 255, Value()};
    // The last accepted colour was #00ff00, so each refused value must leave green in place. The
    // null Value sends no color key at all instead of a key holding null.
    for (const auto& value : invalid) {
        Dictionary parameters;
        if (!value.is_null()) parameters["color"] = value;
        EXPECT_THAT(send(first, "setWebViewBackgroundColor", parameters), ElementsAre(refused("Invalid color")))
            << writeJSON(value);
        EXPECT_EQ(*view->backgroundColor(), UIColor::colorWithRGBA(0, 1, 0, 1)) << writeJSON(value);
    }
}

// Writes one 4 by 3 picture inside the application folder and one beside it, then checks that only
// the first can be shown.
TEST_F(WebViewCallsTest, BackgroundImageFromTheApplicationFolder) {
    std::ofstream(appFolder() / "sky.png", std::ios::binary) << pictures::greyPNG(4, 3);
    std::ofstream(appFolder().parent_path() / "elsewhere.png", std::ios::binary) << pictures::greyPNG(4, 3);

    EXPECT_THAT(send(first, "setWebViewBackgroundImage", Dictionary{{"image", "sky.png"}}), ElementsAre(ok()));
    auto shown = first->backgroundImageView();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->image());
    // Width 4 shows that the image decoded is the file written above.
    EXPECT_EQ(shown->image()->size().width, 4);
    // The image view is added to the controller's view and the web view loses its opacity, so the
    // image can show through.
    EXPECT_EQ(shown->superview(), first->view());
    EXPECT_FALSE(first->webView()->isOpaque());

    // Missing or outside the application folder: an empty image view.
    for (const char* name : {"missing.png", "../elsewhere.png", "../../../etc/passwd"}) {
        // Each of these answers ok even though nothing can be loaded.
        EXPECT_THAT(send(first, "setWebViewBackgroundImage", Dictionary{{"image", name}}), ElementsAre(ok())) << name;
        ASSERT_TRUE(first->backgroundImageView()) << name;
        EXPECT_FALSE(first->backgroundImageView()->image()) << name;
    }
    // No image named: no image behind the page.
    EXPECT_THAT(send(first, "setWebViewBackgroundImage"), ElementsAre(ok()));
    // With no image key, the image view itself is removed, unlike the cases above where an empty
    // one stays.
    EXPECT_FALSE(first->backgroundImageView());
}

TEST_F(WebViewCallsTest, BounceShadowVisibility) {
    auto scroll = first->webView()->scrollView();
    auto shadow = std::make_shared<UIImageView>();
    auto content = std::make_shared<platform::uikit::UIView>();
    scroll->addSubview(shadow);
    scroll->addSubview(content);
    // Visibility is applied only to image views among the scroll view's subviews: the plain view
    // added beside the shadow stays visible.
    EXPECT_THAT(send(first, "setWebViewBounceShadowVisibility", Dictionary{{"visibility", false}}), ElementsAre(ok()));
    EXPECT_TRUE(shadow->isHidden());
    EXPECT_FALSE(content->isHidden());
    EXPECT_THAT(send(first, "setWebViewBounceShadowVisibility", Dictionary{{"visibility", true}}), ElementsAre(ok()));
    EXPECT_FALSE(shadow->isHidden());
}

// The helper is made once on the root. Displaying it attaches it to the current layer of the
// calling page's tab, and removeTransitionHelper detaches it.
TEST_F(WebViewCallsTest, TransitionHelperShownAndRemoved) {
    root->initializeTransitionHelperWebViewController();
    auto helper = root->transitionHelperWebViewController();
    ASSERT_TRUE(helper);
    auto layer = screens[0]->currentLayer();
    EXPECT_THAT(send(first, "displayTransitionHelper"), ElementsAre(ok()));
    settle();
    EXPECT_EQ(helper->parentViewController(), layer);
    EXPECT_THAT(send(first, "removeTransitionHelper"), ElementsAre(ok()));
    settle();
    EXPECT_FALSE(helper->parentViewController());

    // A page elsewhere cannot show it while one layer does, but removes it from there.
    EXPECT_THAT(send(first, "displayTransitionHelper"), ElementsAre(ok()));
    settle();
    // From the second tab, the display call answers ok but leaves the helper under the first tab's
    // layer.
    EXPECT_THAT(send(other, "displayTransitionHelper"), ElementsAre(ok()));
    settle();
    EXPECT_EQ(helper->parentViewController(), layer);
    EXPECT_THAT(send(other, "removeTransitionHelper"), ElementsAre(ok()));
    settle();
    EXPECT_FALSE(helper->parentViewController());
    // Removal takes the view out of its superview as well as detaching the controller.
    EXPECT_FALSE(helper->view()->superview());
}

// --- keyboard ------------------------------------------------------------------------------------

TEST_F(WebViewCallsTest, UpdateKeyboardSetsThePlugInsAccessoryBarFlag) {
    // The flag is read on the keyboard returned by UIKeyboard::shared(), not on the page.
    auto& keyboard = platform::uikit::UIKeyboard::shared();
    // Without the key nothing changes, and no plug-in is made.
    EXPECT_THAT(send(first, "updateKeyboard"), ElementsAre(ok()));
    EXPECT_FALSE(first->pluginObjects().count("keyboard"));
    EXPECT_FALSE(keyboard.accessoryBarHidden());

    EXPECT_THAT(send(first, "updateKeyboard", Dictionary{{"accessoryBarEnabled", false}}), ElementsAre(ok()));
    // The first call that carries the key creates the page's plug-in under the name keyboard.
    auto plugin = std::dynamic_pointer_cast<platform::web::KeyboardPlugin>(first->pluginObjects().at("keyboard"));
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->hideKeyboardAccessoryBar());
    EXPECT_TRUE(keyboard.accessoryBarHidden());

    EXPECT_THAT(send(first, "updateKeyboard", Dictionary{{"accessoryBarEnabled", true}}), ElementsAre(ok()));
    EXPECT_FALSE(plugin->hideKeyboardAccessoryBar());
    EXPECT_FALSE(keyboard.accessoryBarHidden());

    // The page's own setting comes back when its keyboard shows again.
    EXPECT_THAT(send(first, "updateKeyboard", Dictionary{{"accessoryBarEnabled", false}}), ElementsAre(ok()));
    // The flag is cleared directly on the keyboard; showing the keyboard then reapplies the page's
    // setting held by its plug-in.
    keyboard.setAccessoryBarHidden(false);
    keyboard.show();
    EXPECT_TRUE(keyboard.accessoryBarHidden());
    // Hiding and settling leave the keyboard hidden, with its pending work run, before the test
    // ends.
    keyboard.hide();
    settle();
}

// Runs the plug-in directly with bridge commands instead of going through a page.
TEST_F(WebViewCallsTest, TheKeyboardPlugInTakesThePagesCommands) {
    auto plugin = std::dynamic_pointer_cast<platform::web::KeyboardPlugin>(first->getCommandInstance("Keyboard"));
    ASSERT_TRUE(plugin);
    std::vector<platform::web::BridgeCommandStatus> answers;
    platform::web::BridgeCommand command;
    command.service = "Keyboard";
    command.action = "hideKeyboardAccessoryBar";
    command.arguments = boost::json::array{true};
    // Records only the status of each reply.
    command.reply = [&](platform::web::BridgeCommandStatus status, const boost::json::value&, bool) {
        answers.push_back(status);
    };
    EXPECT_TRUE(plugin->execute(command));
    EXPECT_TRUE(platform::uikit::UIKeyboard::shared().accessoryBarHidden());
    command.arguments = boost::json::array{false};
    EXPECT_TRUE(plugin->execute(command));
    EXPECT_FALSE(plugin->hideKeyboardAccessoryBar());
    command.action = "shrink";
    // An unknown action is not handled: execute returns false and no reply is recorded, so only
    // two OK statuses are collected.
    EXPECT_FALSE(plugin->execute(command));
    EXPECT_THAT(answers, ElementsAre(platform::web::BridgeCommandStatus::OK, platform::web::BridgeCommandStatus::OK));
}

// --- alert ---------------------------------------------------------------------------------------

TEST_F(WebViewCallsTest, AlertAnswersBeforeOK) {
    // Hooks alert presentation so that the shown alert can be fetched afterwards.
    UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
    // The reply is already on the socket when send returns, before anyone taps the button.
    EXPECT_THAT(send(first, "alert", Dictionary{{"title", "Saved"}, {"message", "All done"}}), ElementsAre(ok()));
    runUntilIdle();
    auto shown = UIAlertViewDissmissFromAnyWhere::lastShownAlert();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->title(), "Saved");
    EXPECT_EQ(shown->message(), "All done");
    ASSERT_EQ(shown->numberOfButtons(), 1);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "OK");
    // With no delegate, tapping OK only dismisses the alert; nothing is reported back.
    EXPECT_FALSE(shown->delegate());
    shown->tapButtonAtIndex(0);
    runUntilIdle();
    EXPECT_FALSE(shown->isVisible());
}

// --- listeners -----------------------------------------------------------------------------------

TEST_F(WebViewCallsTest, ListenersByTypeAndByHandlerId) {
    auto fire = [] { EventService::instance()->fireEvent(NVEvent::modalWillShow, Dictionary{{"n", 1}}); };
    // Counts only event replies (callback again), leaving out the ok reply that each
    // addEventListener gets first.
    auto delivered = [](const std::shared_ptr<FakeWebSocket>& socket) {
        size_t count = 0;
        for (const auto& answer : socket->answers())
            if (stringAtKeyPath(answer, "callback") == "again") ++count;
        return count;
    };

    // Without event the call is refused, and no handler id is stored.
    auto missing = sendFrom(first, "addEventListener", Dictionary{{"eventHandlerId", "x"}});
    EXPECT_THAT(missing->answers(), ElementsAre(refused("event parameter is required.")));
    EXPECT_TRUE(first->eventsByHandlerId().empty());

    // Event names match regardless of case: ModalWillShow, modalwillshow and later MODALWILLSHOW
    // name the same event.
    auto a = sendFrom(first, "addEventListener", Dictionary{{"event", "ModalWillShow"}, {"eventHandlerId", "a"}});
    auto b = sendFrom(first, "addEventListener", Dictionary{{"event", "modalwillshow"}, {"eventHandlerId", "b"}});
    // A type that names no page event is accepted and never heard.
    auto unknown = sendFrom(first, "addEventListener", Dictionary{{"event", "nothing"}});
    EXPECT_THAT(a->answers(), ElementsAre(ok()));
    EXPECT_THAT(unknown->answers(), ElementsAre(ok()));

    fire();
    runUntilIdle();
    ASSERT_EQ(delivered(a), 1u);
    // Index 0 is the ok from addEventListener. Index 1 is the event, whose parameters gain name in
    // lower case beside n.
    EXPECT_EQ(a->answers()[1], (Dictionary{{"callback", "again"},
                                           {"parameters", Dictionary{{"n", 1}, {"name", "modalwillshow"}}}}));
    EXPECT_EQ(delivered(b), 1u);

    // removeEventListener needs event or eventHandlerId; with neither it is refused.
    EXPECT_THAT(send(first, "removeEventListener"), ElementsAre(refused("event parameter is required.")));
    // By handler id only a goes; b, listening to the same event, still gets the next firing.
    EXPECT_THAT(send(first, "removeEventListener", Dictionary{{"eventHandlerId", "a"}}), ElementsAre(ok()));
    fire();
    runUntilIdle();
    EXPECT_EQ(delivered(a), 1u);
    EXPECT_EQ(delivered(b), 2u);

    // By event name the remaining listener b goes too.
    EXPECT_THAT(send(first, "removeEventListener", Dictionary{{"event", "MODALWILLSHOW"}}), ElementsAre(ok()));
    fire();
    runUntilIdle();
    EXPECT_EQ(delivered(b), 2u);

    // Registered without a handler id, c is still removed by removeAllEventListeners.
    auto c = sendFrom(first, "addEventListener", Dictionary{{"event", "modalwillshow"}});
    EXPECT_THAT(send(first, "removeAllEventListeners"), ElementsAre(ok()));
    fire();
    runUntilIdle();
    EXPECT_EQ(delivered(c), 0u);
}

// --- reloading -----------------------------------------------------------------------------------

TEST_F(WebViewCallsTest, ReloadStartURLGoesBackToTheFirstPage) {
    // Navigates away within the tab; the title check waits until the new document is in.
    eval(first, "location.href = 'second.html';");
    ASSERT_TRUE(loop().runUntil([&] { return eval(first, "document.title") == "Second"; }));
    waitForLoad(first);
    // reloadStartURL loads the tab's first page, not its current one, so the title comes back to
    // Globals.
    EXPECT_THAT(send(first, "reloadStartURL"), ElementsAre(ok()));
    waitForLoad(first);
    EXPECT_EQ(eval(first, "document.title"), "Globals");
}

TEST_F(WebViewCallsTest, ReloadAllWebViewsReloadsEveryPage) {
    // A global set in each page tells a reload apart from no reload, since a fresh document has no
    // marker.
    eval(first, "window.marker = 'before';");
    eval(other, "window.marker = 'before';");
    EXPECT_THAT(send(first, "reloadAllWebViews"), ElementsAre(ok()));
    waitForAllPages();
    EXPECT_EQ(eval(first, "typeof window.marker"), "undefined");
    EXPECT_EQ(eval(other, "typeof window.marker"), "undefined");
    // Each page reloads its own document, so the second tab stays on second.html.
    EXPECT_EQ(eval(other, "document.title"), "Second");
}

}  // namespace
}  // namespace kestrane::test

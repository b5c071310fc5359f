/*
 * Drives the navigation-bar methods of the native API the way web pages call them and checks what
 * each call leaves on the bar, on the layers and in the answers. Each test sends a method and its
 * parameters from a page of the single tab built in SetUp, through sendFrom or send. It reads the
 * immediate answer and any recurring tap answers back from the FakeWebSocket the call used. The
 * fixture saves the shared UIAppearance and resets it before each test, then restores it
 * afterwards, so appearance writes stay inside one test. Layers are read by their index in the
 * screen's stack, with 0 as the bottom layer.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIImageView.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UINavigationItemNVCustomProperties.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Marks = UINavigationItemNVCustomProperties;

// The recurring answer a button tap is expected to produce, with location and index both as texts;
// tapped("right", "2") is the page's third right button.
Dictionary tapped(const char* location, const char* index) {
    return again(Dictionary{{"location", location}, {"index", index}});
}
// The failure answer navigationBarTapButton is expected to give when its index reaches no button
// on the bar.
Dictionary notFound() {
    return Dictionary{{"callback", "bad"},
                      {"parameters", Dictionary{{"errorTitle", "Button Not Found"},
                                                {"errorDescription", "invalid button index"}}}};
}
// Builds one button description carrying only a title, the smallest shape updateNavigationBar
// accepts.
Dictionary button(const std::string& title) { return Dictionary{{"title", title}}; }
// Keeps the given order, so the list is in the page's order, which the bar reverses for right
// buttons.
Array buttons(std::initializer_list<const char*> titles) {
    Array list;
    for (const char* title : titles) list.push_back(button(title));
    return list;
}
// Lists titles in the order the item holds them, which is what ElementsAre compares against.
std::vector<std::string> titlesOf(const UINavigationItem::Items& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->title());
    return out;
}
// Parses a colour text the same way the runtime does, so expected and actual colours compare
// equal.
UIColor hex(const char* text) { return UIColorHexString::colorWithHexString(text); }

// Refusal texts that the calls' answers and the log are checked against.
constexpr const char* kDrawer = "There is no navigation bar for the drawer!";
constexpr const char* kNoPage = "Webview no longer exists!";

// The navigation-bar family as pages reach it: messages into the dispatcher
// from pages of a tab, answers (recurring ones too) read back from the socket.
class NavigationBarCallsTest : public APITest {
protected:
    // Builds one tab, takes its screen and pushes the first page; every test starts from this
    // single-layer stack.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        screen = screens[0];
        first = pushPage(screen, "globals.html");
        // The appearance must be saved before the reset, or TearDown would put the emptied one
        // back instead of the real one.
        savedAppearance = UIAppearance::shared();
        UIAppearance::shared() = UIAppearance();
    }
    // Restores the saved appearance before the base teardown, so a later test never sees colours
    // that setAppearance wrote in this one.
    void TearDown() override {
        UIAppearance::shared() = savedAppearance;
        APITest::TearDown();
    }

    // Returns the socket rather than its answers so that recurring tap answers, which arrive
    // later, can still be read.
    std::shared_ptr<FakeWebSocket> sendFrom(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                            Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    // Gives only the answers that exist when the call returns, which is the immediate ok or
    // refusal.
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        return sendFrom(page, method, std::move(parameters))->answers();
    }
    // Answers after the first (the recurring ones a socket got later).
    static std::vector<Dictionary> later(const std::shared_ptr<FakeWebSocket>& socket) {
        // Copies the answers, then drops the first one (the immediate reply); an empty list is
        // returned as it is, because begin() + 1 on an empty vector would be undefined.
        auto all = socket->answers();
        return all.empty() ? all : std::vector<Dictionary>(all.begin() + 1, all.end());
    }
    // Casts the stack entry to a container; at() throws if the index is past the stack, so a
    // missing layer fails the test loudly.
    std::shared_ptr<ContainerViewController> layerAt(size_t index) {
        return std::dynamic_pointer_cast<ContainerViewController>(screen->viewControllers().at(index));
    }
    // The layer's own item is the one the bar shows; the page's item (page->navigationItem()) is a
    // separate object that the layer copies from.
    std::shared_ptr<UINavigationItem> barItem(size_t index) { return layerAt(index)->navigationItem(); }
    // A picture under `base`, named `name`.
    static void picture(const std::filesystem::path& base, const std::string& name) {
        // The picture is only ever checked by its path, so a tiny 2x2 grey PNG is enough.
        writeFile(base / name, pictures::greyPNG(2, 2));
    }
    std::filesystem::path documents() const { return Home::documents(); }

    // The screen of the single tab and its bottom page, both set in SetUp.
    std::shared_ptr<ScreenController> screen;
    std::shared_ptr<WebViewController> first;
    // Shared appearance as it was before the test, put back in TearDown.
    UIAppearance savedAppearance;
};

// --- updateNavigationBar -------------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, UpdateNavigationBarFillsThePagesItemAndTheLayerShowsIt) {
    // A single call sets the title and both button lists; its socket is kept because taps answer
    // on it later.
    auto socket = sendFrom(first, "updateNavigationBar",
                           Dictionary{{"title", "News"},
                                      {"buttons", Dictionary{{"right", buttons({"A", "B", "C"})},
                                                             {"left", buttons({"Menu", "Edit"})}}}});
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    // The bar must show the layer's item, not the page's own item.
    auto shown = screen->navigationBar()->topItem();
    ASSERT_EQ(shown, barItem(0));
    EXPECT_EQ(shown->title(), "News");
    // The bar places its first right item outermost: A, B, C read left to right.
    EXPECT_THAT(titlesOf(shown->rightBarButtonItems()), ElementsAre("C", "B", "A"));
    EXPECT_THAT(titlesOf(shown->leftBarButtonItems()), ElementsAre("Menu", "Edit"));
    // The page's item gets the same reversed order as the layer's item.
    EXPECT_THAT(titlesOf(first->navigationItem()->rightBarButtonItems()), ElementsAre("C", "B", "A"));

    // Taps report the page's own positions.
    shown->rightBarButtonItems()[0]->sendAction();
    // Bar right[0] is C, the page's index 2, so it reports ("right", "2"); left buttons keep page
    // order, so left[1] is Edit at index 1.
    shown->leftBarButtonItems()[1]->sendAction();
    EXPECT_THAT(later(socket), ElementsAre(tapped("right", "2"), tapped("left", "1")));

    // Without "title" the title stays; the empty text clears it.
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"animated", true}}), ElementsAre(ok()));
    EXPECT_EQ(barItem(0)->title(), "News");
    // Leaving out "buttons" keeps the earlier ones as well as the title.
    EXPECT_THAT(titlesOf(barItem(0)->rightBarButtonItems()), ElementsAre("C", "B", "A"));
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"title", ""}}), ElementsAre(ok()));
    EXPECT_EQ(barItem(0)->title(), "");
}

TEST_F(NavigationBarCallsTest, TextsSetThroughTheAPICannotForgeTreeLinesNorSteerTheTerminal) {
    // Line breaks, an escape (C0), DEL and a C1 control (CSI, U+009B) in every text the bar shows.
    const std::string forged = "News\n    tab 9 FORGED\n\x1b[2J\x7f\xc2\x9b" "1m";
    // The literal is split before "1m" because a hex escape keeps taking hex digits, so \x9b1
    // would become one escape. In the blanked text each newline, ESC, DEL and the two-byte UTF-8
    // C1 character each turn into exactly one blank: "News" plus one blank plus "    tab 9 FORGED"
    // gives five blanks.
    const std::string blanked = "News     tab 9 FORGED  [2J  1m";
    // The second page has a layer below it, so the back button text also reaches the tree.
    auto second = pushPage(screen, "second.html");
    EXPECT_THAT(send(second, "updateNavigationBar",
                     Dictionary{{"title", forged},
                                {"backButton", button(forged)},
                                {"buttons", Dictionary{{"right", Array{button(forged)}}}}}),
                ElementsAre(ok()));
    // Style class and id are tree texts too, so they go through the same filter.
    EXPECT_THAT(send(second, "setNavigationBarStyleClass", Dictionary{{"styleClass", forged}}), ElementsAre(ok()));
    EXPECT_THAT(send(second, "setNavigationBarStyleId", Dictionary{{"styleId", forged}}), ElementsAre(ok()));
    auto manager = ApplicationManager::instance();
    // The application state tree rendered as text, which is where a forged line would show up.
    std::string tree = ApplicationManager::stateTreeText(manager->getApplicationTreeState());
    // Prints the whole tree if any expectation below fails.
    SCOPED_TRACE(tree);
    // A newline followed by an indented line would read as a separate tab entry in the tree.
    EXPECT_EQ(tree.find("\n    tab 9 FORGED"), std::string::npos);
    // The C1 character is searched for as its two UTF-8 bytes, the form in which it was sent.
    for (const char* control : {"\x1b", "\x7f", "\xc2\x9b"}) EXPECT_EQ(tree.find(control), std::string::npos);
    // Each text stays readable, each control one blank.
    for (const std::string& shown : {"bar \"" + blanked + "\"", "class \"" + blanked + "\"", "id \"" + blanked + "\"",
                                     "back \"" + blanked + "\""})
        EXPECT_NE(tree.find(shown), std::string::npos) << shown;
}

TEST_F(NavigationBarCallsTest, ButtonTapsGoToTheLatestCallThatSetButtons) {
    // Sets only right buttons, so this call becomes the one their taps report to.
    auto firstCall = sendFrom(first, "updateNavigationBar", Dictionary{{"buttons", Dictionary{{"right", buttons({"A"})}}}});
    // No buttons in this call, so it never becomes the target of a tap.
    auto titleOnly = sendFrom(first, "updateNavigationBar", Dictionary{{"title", "T"}});
    barItem(0)->rightBarButtonItems()[0]->sendAction();
    // The tap happens before any other call set buttons, so it reaches the first call, at page
    // index 0.
    EXPECT_THAT(later(firstCall), ElementsAre(tapped("right", "0")));
    // Sets only left buttons, yet from now on this call also receives the taps of the right
    // buttons that stayed.
    auto secondCall = sendFrom(first, "updateNavigationBar", Dictionary{{"buttons", Dictionary{{"left", buttons({"L"})}}}});
    // The right buttons stayed, their taps now reach the newer call.
    barItem(0)->rightBarButtonItems()[0]->sendAction();
    // Still the single earlier event: the second tap did not reach the first call again.
    EXPECT_THAT(later(firstCall), ElementsAre(tapped("right", "0")));
    EXPECT_THAT(later(titleOnly), IsEmpty());
    EXPECT_THAT(later(secondCall), ElementsAre(tapped("right", "0")));
}

TEST_F(NavigationBarCallsTest, ButtonsFromImagesTitlesAndStyleProperties) {
    // The picture goes under documents, which is where imagePath of updateNavigationBar is
    // resolved.
    picture(documents(), "icons/star.png");
    EXPECT_THAT(send(first, "updateNavigationBar",
                     Dictionary{{"buttons",
                                 Dictionary{{"right",
                                             Array{Dictionary{{"imagePath", "icons/star.png"}, {"title", "ignored"}},
                                                   Dictionary{{"imagePath", "icons/star.png"}, {"imageAsOriginal", "true"}},
                                                   Dictionary{{"imagePath", "../outside.png"}},
                                                   Dictionary{{"title", "Go"},
                                                              {"styleClass", "primary"},
                                                              {"styleId", "go"},
                                                              {"styleCSS", "color: #ff0000"}},
                                                   "not a dictionary"}}}}}),
                ElementsAre(ok()));
    auto right = barItem(0)->rightBarButtonItems();
    // Five entries but four buttons: the plain text entry produces no button, while the path that
    // leaves documents still produces one.
    ASSERT_EQ(right.size(), 4u);
    // Bar order is the reverse of the page's.
    auto plainImage = right[3], original = right[2], refusedImage = right[1], go = right[0];
    ASSERT_TRUE(plainImage->image());
    EXPECT_EQ(plainImage->image()->path(), (documents() / "icons/star.png").string());
    // An image takes precedence: the given title is not shown on an image button.
    EXPECT_EQ(plainImage->title(), "");
    EXPECT_EQ(plainImage->image()->renderingMode(), UIImage::RenderingMode::Automatic);
    // The text "true" is enough to turn imageAsOriginal on.
    EXPECT_EQ(original->image()->renderingMode(), UIImage::RenderingMode::AlwaysOriginal);
    // The button exists, but a path that climbs out of documents loads no image.
    EXPECT_FALSE(refusedImage->image());
    EXPECT_EQ(go->title(), "Go");
    EXPECT_EQ(go->styleClass(), "primary");
    EXPECT_EQ(go->styleId(), "go");
    // Restyled at once: the inline colour is on the button.
    EXPECT_EQ(go->titleTextAttributes(UIControlStateNormal).foregroundColor, hex("#ff0000"));
    // Every button, image or text, gets the plain style.
    for (const auto& item : right) EXPECT_EQ(item->style(), UIBarButtonItemStyle::Plain);
}

TEST_F(NavigationBarCallsTest, TitleImageAndBorder) {
    picture(documents(), "title.png");
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"titleImagePath", "title.png"}}), ElementsAre(ok()));
    // A title image is shown through an image view set as the item's title view.
    auto view = std::dynamic_pointer_cast<UIImageView>(barItem(0)->titleView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image()->path(), (documents() / "title.png").string());
    // A path outside documents still answers ok.
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"titleImagePath", "../../etc/passwd"}}),
                ElementsAre(ok()));
    view = std::dynamic_pointer_cast<UIImageView>(barItem(0)->titleView());
    ASSERT_TRUE(view);
    // The title view stays in place but carries no image.
    EXPECT_FALSE(view->image());
    // The empty text removes the title view entirely.
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"titleImagePath", ""}}), ElementsAre(ok()));
    EXPECT_FALSE(barItem(0)->titleView());

    // A size without a colour draws nothing; a colour without a size draws 1.0.
    send(first, "updateNavigationBar", Dictionary{{"border", Dictionary{{"size", 4}}}});
    // Size alone draws no border.
    EXPECT_FALSE(screen->navBarBottomBorder());
    send(first, "updateNavigationBar", Dictionary{{"border", Dictionary{{"color", "#00ff00"}}}});
    ASSERT_TRUE(screen->navBarBottomBorder());
    // Colour alone draws a border with width 1.0.
    EXPECT_EQ(screen->navBarBottomBorder()->borderWidth(), 1.0);
    EXPECT_EQ(screen->navBarBottomBorder()->borderColor(), hex("#00ff00"));
    send(first, "updateNavigationBar", Dictionary{{"border", Dictionary{{"color", "#0000ff"}, {"size", 3}}}});
    // With both given, the width follows the size, here 3.0.
    EXPECT_EQ(screen->navBarBottomBorder()->borderWidth(), 3.0);
}

TEST_F(NavigationBarCallsTest, OverrideBackButtonHidesItAndLeftItemsStopSupplementingIt) {
    auto second = pushPage(screen, "second.html");
    // Needs a layer below, otherwise there would be no back button to hide.
    send(second, "updateNavigationBar", Dictionary{{"overrideBackButton", true}, {"animated", true}});
    EXPECT_TRUE(barItem(1)->hidesBackButton());
    EXPECT_FALSE(barItem(1)->leftItemsSupplementBackButton());
    // The animated flag is recorded on the page's own item.
    EXPECT_TRUE(second->navigationItem()->lastChangeAnimated());
    EXPECT_FALSE(screen->navigationBar()->showsBackButton());
    // This call does not repeat overrideBackButton, and that alone brings the back button back, so
    // the override does not persist from one call to the next.
    send(second, "updateNavigationBar", Dictionary{{"buttons", Dictionary{{"left", buttons({"L"})}}}});
    EXPECT_FALSE(barItem(1)->hidesBackButton());
    EXPECT_TRUE(barItem(1)->leftItemsSupplementBackButton());
    EXPECT_TRUE(screen->navigationBar()->showsBackButton());
}

TEST_F(NavigationBarCallsTest, BackButtonFromTheThirdLayerChangesTheLayerBelowAndTheCaller) {
    auto second = pushPage(screen, "second.html");
    auto third = pushPage(screen, "overwrite.html");
    // Titles set directly on the layers, so the test can see which ones the call replaces.
    barItem(1)->setTitle("Second");
    barItem(2)->setTitle("Third");
    EXPECT_THAT(send(third, "updateNavigationBar", Dictionary{{"backButton", button("Back")}}), ElementsAre(ok()));
    // The bar shows the back item of the item below the top one, so a third layer's back button
    // lands on layer 1.
    auto back = barItem(1)->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "Back");
    // No action: tapping it is the bar's own back, not a page event.
    EXPECT_FALSE(back->hasAction());
    // The caller's layer holds the very same object as the layer below.
    EXPECT_EQ(barItem(2)->backBarButtonItem(), back);
    EXPECT_EQ(barItem(1)->title(), "Back");
    // Layer 1 takes the back title, and its old title is kept aside in the marks.
    EXPECT_TRUE(Marks::hasCustomTitle(barItem(1)));
    EXPECT_EQ(Marks::originalTitle(barItem(1)), "Second");
    // The caller's own title comes back from its page's item, which the layer copies last.
    EXPECT_EQ(barItem(2)->title(), third->navigationItem()->title());
    EXPECT_EQ(Marks::originalTitle(barItem(2)), "Third");
    // The bottom layer is not touched by a call from the third layer.
    EXPECT_FALSE(barItem(0)->backBarButtonItem());

    // A second call refills the same item; an image marks the item and keeps its title.
    picture(documents(), "back.png");
    // Refills the existing back item instead of replacing it.
    send(third, "updateNavigationBar", Dictionary{{"backButton", Dictionary{{"imagePath", "back.png"}}}});
    EXPECT_EQ(barItem(1)->backBarButtonItem(), back);
    ASSERT_TRUE(back->image());
    // The title on the button is cleared once an image is set.
    EXPECT_EQ(back->title(), "");
    EXPECT_TRUE(Marks::hasCustomImage(barItem(1)));
    // The layer's title stays as the first call left it, and the original title is still kept
    // aside.
    EXPECT_EQ(barItem(1)->title(), "Back");
    EXPECT_EQ(Marks::originalTitle(barItem(1)), "Second");
    (void)second;
}

TEST_F(NavigationBarCallsTest, BackButtonFromTheFirstLayerOrOutsideTheStackTouchesNoOtherLayer) {
    // On the bottom layer there is nothing below, so the back item lands on the caller's own
    // layer.
    EXPECT_THAT(send(first, "updateNavigationBar", Dictionary{{"backButton", button("Up")}}), ElementsAre(ok()));
    ASSERT_TRUE(barItem(0)->backBarButtonItem());
    EXPECT_EQ(barItem(0)->backBarButtonItem()->title(), "Up");

    // A layer whose push waits behind another push is in no stack yet: nothing below it changes.
    auto shown = screen->pushLayerWithURL(pageURL("second.html"), LayerOptions::create());
    // Started while the first push is still running, so it waits outside the stack.
    auto pending = screen->pushLayerWithURL(pageURL("overwrite.html"), LayerOptions::create());
    ASSERT_EQ(screen->viewControllers().size(), 2u);
    // The waiting push already has a container whose item can be changed.
    auto pendingLayer = pending->containerViewController();
    ASSERT_TRUE(pendingLayer);
    auto before = barItem(1)->backBarButtonItem();
    EXPECT_THAT(send(pending, "updateNavigationBar", Dictionary{{"backButton", button("Elsewhere")}}),
                ElementsAre(ok()));
    // The layer below the waiting one keeps the back item it had before.
    EXPECT_EQ(barItem(1)->backBarButtonItem(), before);
    EXPECT_EQ(barItem(0)->backBarButtonItem()->title(), "Up");
    // The back button lands on the waiting layer's own item.
    EXPECT_EQ(pendingLayer->navigationItem()->backBarButtonItem()->title(), "Elsewhere");
    // Lets both pushes finish and settle before teardown.
    waitForLoad(shown);
    waitForLoad(pending);
    advance(Seconds(2));
}

// --- checks --------------------------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, ADrawersPageIsRefusedByEveryCheckedMethodAndChangesNothing) {
    // A drawer container that is never put into the screen's stack.
    auto drawer = ContainerViewController::create();
    drawer->setIsDrawer(true);
    auto page = openPage("second.html");
    drawer->addWebViewController(page);
    // Each method listed here is expected to refuse a drawer's page.
    const char* checked[] = {"updateNavigationBar",          "setNavigationBarButtons",
                             "setNavigationBarVisibility",   "hideNavigationBar",
                             "showNavigationBar",            "showNavigationBarRightButton",
                             "hideNavigationBarRightButton", "setAppearance"};
    for (const char* method : checked) {
        // One parameter set carries both a title and an appearance, so every method has something
        // it could change.
        EXPECT_THAT(send(page, method, Dictionary{{"title", "X"}, {"appearance", Dictionary{{"navBarTintColor", "#f00"}}}}),
                    ElementsAre(refused(kDrawer)))
            << method;
    }
    // Neither the page, the drawer nor its options saw any change.
    EXPECT_EQ(page->navigationItem()->title(), "");
    EXPECT_EQ(drawer->navigationItem()->title(), "");
    EXPECT_FALSE(drawer->layerOptions()->hidesNavigationBar());
}

TEST_F(NavigationBarCallsTest, APageThatDiedIsRefusedAndItsButtonsReachNobody) {
    auto second = pushPage(screen, "second.html");
    auto socket = sendFrom(second, "updateNavigationBar", Dictionary{{"buttons", Dictionary{{"right", buttons({"A"})}}}});
    auto layer = layerAt(1);
    auto item = layer->navigationItem()->rightBarButtonItems().at(0);
    std::string udid = second->uniqueIdentifier();
    // Ends the page, drops the test's last reference and runs the loop so that the page is gone.
    second->die();
    second.reset();
    runUntilIdle();
    // The layer still shows the button; a tap now reaches nobody.
    ASSERT_EQ(layer->navigationItem()->rightBarButtonItems().at(0), item);
    // sendAction still reports that the button has an action, but the answer reaches no socket.
    EXPECT_TRUE(item->sendAction());
    EXPECT_THAT(later(socket), IsEmpty());

    // The dead page's calls act on the selected screen's top layer, which has no page of that id.
    Dictionary m{{"method", "updateNavigationBar"},
                 {"parameters", Dictionary{{"udid", udid}, {"title", "Ghost"}}},
                 {"callbacks", Dictionary{{"success", "ok"}, {"failure", "bad"}}}};
    // There is no page left to send from, so the message is built by hand with the dead page's id
    // and given to the dispatcher with a fresh socket.
    auto raw = FakeWebSocket::create();
    NVNativeAPI::instance()->callWithMessage(writeJSON(m), raw);
    EXPECT_THAT(raw->answers(), ElementsAre(refused(kNoPage)));
    // The refusal is logged exactly once.
    EXPECT_EQ(log->count("Webview no longer exists! Ignoring the API call."), 1u);
    // The top layer, which the call would have acted on, keeps its title.
    EXPECT_NE(layer->navigationItem()->title(), "Ghost");
}

// --- navigationBarTapButton ----------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, TapButtonIndexTable) {
    // The second page has a back button to count as index 0.
    auto second = pushPage(screen, "second.html");
    auto socket = sendFrom(second, "updateNavigationBar",
                           Dictionary{{"buttons", Dictionary{{"left", buttons({"L0", "L1"})},
                                                             {"right", buttons({"R0", "R1"})}}}});
    // One row: the parameters, the answers expected from navigationBarTapButton, and the tap
    // events expected on the buttons' call.
    struct Case {
        Dictionary parameters;
        std::vector<Dictionary> answers;
        std::vector<Dictionary> events;  // tap events the buttons' call hears
    };
    // Back shown: 0 is the back button, then the left buttons, then the right ones in the bar's
    // order (outermost first, which is the page's last); the events count in page order.
    const Case shown[] = {
        {Dictionary{{"index", 1}}, {ok()}, {tapped("left", "0")}},
        {Dictionary{{"index", "2"}}, {ok()}, {tapped("left", "1")}},
        {Dictionary{{"index", 3}}, {ok()}, {tapped("right", "1")}},
        {Dictionary{{"index", 4}}, {ok()}, {tapped("right", "0")}},
        {Dictionary{{"index", 5}}, {notFound()}, {}},
        {Dictionary{{"index", -1}}, {notFound()}, {}},
    };
    // Clears the recorded answers so each row sees only its own tap. Index 3, for example: back 0,
    // L0 1, L1 2, then bar right[0], which is R1, giving ("right", "1"). The text "2" counts like
    // the number 2; 5 is past the five buttons and -1 is before them.
    for (const auto& c : shown) {
        socket->sent.clear();
        EXPECT_EQ(send(second, "navigationBarTapButton", c.parameters), c.answers) << writeJSON(c.parameters);
        EXPECT_EQ(socket->answers(), c.events) << writeJSON(c.parameters);
    }
    // Back hidden and no back item: counting starts at the left buttons.
    send(second, "updateNavigationBar", Dictionary{{"overrideBackButton", true}});
    // An empty dictionary taps index 0, which is L0. Index 2 is L0 0, L1 1, R1 2. R0 is at 3, so 4
    // finds nothing.
    const Case hidden[] = {
        {Dictionary{}, {ok()}, {tapped("left", "0")}},
        {Dictionary{{"index", 2}}, {ok()}, {tapped("right", "1")}},
        {Dictionary{{"index", 4}}, {notFound()}, {}},
    };
    // Same clear, tap and compare as the first table.
    for (const auto& c : hidden) {
        socket->sent.clear();
        EXPECT_EQ(send(second, "navigationBarTapButton", c.parameters), c.answers) << writeJSON(c.parameters);
        EXPECT_EQ(socket->answers(), c.events) << writeJSON(c.parameters);
    }
    // Hidden with a back item: 0 is that item (it has no action), 1 the first left button.
    send(second, "updateNavigationBar", Dictionary{{"overrideBackButton", true}, {"backButton", button("B")}});
    // Clears the socket again before the back-item taps.
    socket->sent.clear();
    // Index 0 is the back item, which answers ok but reports no event and does not pop.
    EXPECT_THAT(send(second, "navigationBarTapButton", Dictionary{{"index", 0}}), ElementsAre(ok()));
    EXPECT_THAT(send(second, "navigationBarTapButton", Dictionary{{"index", 1}}), ElementsAre(ok()));
    EXPECT_THAT(socket->answers(), ElementsAre(tapped("left", "0")));
    // The hidden back item did not pop the layer.
    EXPECT_EQ(screen->viewControllers().size(), 2u);

    // Back shown again: 0 pops the layer.
    send(second, "updateNavigationBar");
    // The call without parameters showed the back button again, and index 0 now works as back.
    EXPECT_THAT(send(second, "navigationBarTapButton", Dictionary{{"index", 0}}), ElementsAre(ok()));
    // Gives the pop time to finish.
    advance(Seconds(1));
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    EXPECT_EQ(screen->currentLayer()->mainWebViewController(), first);
}

TEST_F(NavigationBarCallsTest, TapButtonZeroOnTheOnlyLayerPopsNothing) {
    // Index 0 on the bottom layer answers ok even though there is no layer to go back to.
    EXPECT_THAT(send(first, "navigationBarTapButton", Dictionary{{"index", 0}}), ElementsAre(ok()));
    advance(Seconds(1));
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    // No pop was even started.
    EXPECT_FALSE(screen->navigationInProgress());
}

TEST_F(NavigationBarCallsTest, TapButtonOnOlderFormButtonsReportsToTheLayersCall) {
    auto second = pushPage(screen, "second.html");
    // The older method takes its lists at the top level rather than under "buttons".
    auto socket = sendFrom(second, "setNavigationBarButtons",
                           Dictionary{{"right", buttons({"R0", "R1", "R2"})}, {"left", buttons({"L0"})}});
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    auto layer = layerAt(1);
    // The layer keeps its own copy in page order, while the bar item holds the reversed order.
    EXPECT_THAT(titlesOf(layer->navigationBarRightBarButtonItems()), ElementsAre("R0", "R1", "R2"));
    EXPECT_THAT(titlesOf(barItem(1)->rightBarButtonItems()), ElementsAre("R2", "R1", "R0"));
    EXPECT_THAT(titlesOf(barItem(1)->leftBarButtonItems()), ElementsAre("L0"));
    // With left buttons and no override, the back button stays and the left buttons sit beside it.
    EXPECT_FALSE(barItem(1)->hidesBackButton());
    EXPECT_TRUE(barItem(1)->leftItemsSupplementBackButton());
    // 2: past the back button and the left one, the outermost right button (the page's last).
    send(second, "navigationBarTapButton", Dictionary{{"index", 2}});
    // Index 2 is back 0, L0 1, then bar right[0], which is R2, the page's index 2. The left button
    // is tapped through the layer's own list.
    layer->navigationBarLeftBarButtonItems()[0]->sendAction();
    EXPECT_THAT(later(socket), ElementsAre(tapped("right", "2"), tapped("left", "0")));

    // Without lists every button goes; overriding hides the back button.
    EXPECT_THAT(send(second, "setNavigationBarButtons", Dictionary{{"overrideBackButton", true}}), ElementsAre(ok()));
    // A call without any lists clears both sides and the layer's copy.
    EXPECT_THAT(barItem(1)->rightBarButtonItems(), IsEmpty());
    EXPECT_THAT(barItem(1)->leftBarButtonItems(), IsEmpty());
    EXPECT_THAT(layer->navigationBarRightBarButtonItems(), IsEmpty());
    EXPECT_TRUE(barItem(1)->hidesBackButton());
}

// --- visibility and the title --------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, VisibilityFollowsThePageAndIsToldToThePageOnly) {
    // Collects the sender of every visibility notification.
    std::vector<const void*> told;
    auto token = NotificationCenter::defaultCenter().addObserver(
        NVNavBarVisibilityChanged, [&](const Notification& n) { told.push_back(n.sender); });
    // One row: the method, its parameters and whether the bar is hidden afterwards.
    struct Case {
        const char* method;
        Dictionary parameters;
        bool hidden;
    };
    // Without "visible", setNavigationBarVisibility hides the bar; showNavigationBar also sets a
    // title.
    const Case cases[] = {
        {"setNavigationBarVisibility", Dictionary{{"visible", false}}, true},
        {"setNavigationBarVisibility", Dictionary{{"visible", true}, {"animated", true}}, false},
        {"setNavigationBarVisibility", Dictionary{}, true},
        {"showNavigationBar", Dictionary{{"title", "Back again"}}, false},
        {"hideNavigationBar", Dictionary{}, true},
    };
    // Each row clears the record so that exactly one notification is counted per call.
    for (const auto& c : cases) {
        told.clear();
        EXPECT_THAT(send(first, c.method, c.parameters), ElementsAre(ok())) << c.method;
        EXPECT_EQ(screen->isNavigationBarHidden(), c.hidden) << c.method;
        // The layer's options keep the state, so the bar follows the layer when it comes back to
        // the top.
        EXPECT_EQ(layerAt(0)->layerOptions()->hidesNavigationBar(), c.hidden) << c.method;
        // Only the calling page is named as the sender.
        EXPECT_THAT(told, ElementsAre(first.get())) << c.method;
    }
    // The observer captures told by reference and must be removed before told goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
    // The title from the showNavigationBar row is still there after the later hide.
    EXPECT_EQ(barItem(0)->title(), "Back again");
}

TEST_F(NavigationBarCallsTest, ShowNavigationBarSetsTheTitleOrTheTitleImage) {
    picture(documents(), "logo.png");
    // Sets an old title so the test can see the image clear it.
    send(first, "updateNavigationBar", Dictionary{{"title", "Old"}});
    EXPECT_THAT(send(first, "showNavigationBar", Dictionary{{"titleImagePath", "logo.png"}}), ElementsAre(ok()));
    // A title image empties the text title.
    EXPECT_EQ(barItem(0)->title(), "");
    auto view = std::dynamic_pointer_cast<UIImageView>(barItem(0)->titleView());
    ASSERT_TRUE(view && view->image());
    EXPECT_EQ(view->image()->path(), (documents() / "logo.png").string());
    EXPECT_THAT(send(first, "showNavigationBar", Dictionary{{"title", "Plain"}}), ElementsAre(ok()));
    // A text title removes the title view.
    EXPECT_FALSE(barItem(0)->titleView());
    EXPECT_EQ(barItem(0)->title(), "Plain");
    // Without parameters the title becomes empty.
    send(first, "showNavigationBar");
    EXPECT_EQ(barItem(0)->title(), "");
}

TEST_F(NavigationBarCallsTest, DuringATransitionTheTitleViewComesHalfASecondLaterIntoPageAndLayer) {
    picture(documents(), "logo.png");
    // Marks a transition as running, which makes the title view wait.
    screen->setNavigationInProgress(true);
    EXPECT_THAT(send(first, "showNavigationBar", Dictionary{{"titleImagePath", "logo.png"}}), ElementsAre(ok()));
    // Neither the page's item nor the layer's item has the view yet.
    EXPECT_FALSE(first->navigationItem()->titleView());
    EXPECT_FALSE(barItem(0)->titleView());
    // 0.49 s is still before the wait ends; after another 0.02 s (0.51 s in all) the view has
    // arrived.
    advance(Seconds(0.49));
    EXPECT_FALSE(barItem(0)->titleView());
    advance(Seconds(0.02));
    ASSERT_TRUE(first->navigationItem()->titleView());
    // Both items share one view object.
    EXPECT_EQ(barItem(0)->titleView(), first->navigationItem()->titleView());
    // Ends the transition so teardown does not find it still running.
    screen->setNavigationInProgress(false);
}

TEST_F(NavigationBarCallsTest, ALaterTitleChangeWinsOverATitleViewStillWaiting) {
    picture(documents(), "logo.png");
    picture(documents(), "other.png");
    struct Case {
        const char* what;
        const char* method;
        Dictionary parameters;
        const char* title;       // the title the bar shows in the end
        const char* titleImage;  // the title view's picture in the end, none for no title view
    };
    // Each row is one later change that should win over the waiting logo.
    const Case cases[] = {
        {"a plain title", "showNavigationBar", Dictionary{{"title", "Plain"}}, "Plain", nullptr},
        {"no title at all", "showNavigationBar", Dictionary{}, "", nullptr},
        {"another title image, also during the transition", "showNavigationBar",
         Dictionary{{"titleImagePath", "other.png"}}, "", "other.png"},
        {"the title image removed", "updateNavigationBar", Dictionary{{"titleImagePath", ""}}, "", nullptr},
        {"a title image set at once", "updateNavigationBar", Dictionary{{"titleImagePath", "other.png"}}, "",
         "other.png"},
    };
    // Each row starts with a plain title, starts a transition and queues logo.png. After 0.2 s the
    // row's call is made; after another 1 s the logo's half-second wait has long passed. The
    // result must be the row's own outcome, never the logo.
    for (const auto& c : cases) {
        send(first, "showNavigationBar", Dictionary{{"title", "Start"}});
        screen->setNavigationInProgress(true);
        send(first, "showNavigationBar", Dictionary{{"titleImagePath", "logo.png"}});
        advance(Seconds(0.2));
        EXPECT_THAT(send(first, c.method, c.parameters), ElementsAre(ok())) << c.what;
        advance(Seconds(1));
        screen->setNavigationInProgress(false);
        EXPECT_EQ(barItem(0)->title(), c.title) << c.what;
        auto view = std::dynamic_pointer_cast<UIImageView>(barItem(0)->titleView());
        // No expected picture means no title view at all.
        if (!c.titleImage) {
            EXPECT_FALSE(view) << c.what;
            continue;
        }
        // Stops this row if the view or its picture is missing.
        ASSERT_TRUE(view && view->image()) << c.what;
        EXPECT_EQ(view->image()->path(), (documents() / c.titleImage).string()) << c.what;
    }
}

TEST_F(NavigationBarCallsTest, ADelayedTitleViewForAPageThatDiedMeanwhileIsDropped) {
    picture(documents(), "logo.png");
    // Pushes a page whose layer can be popped afterwards.
    auto second = pushPage(screen, "second.html");
    auto layer = layerAt(1);
    screen->setNavigationInProgress(true);
    send(second, "showNavigationBar", Dictionary{{"titleImagePath", "logo.png"}});
    // The layer goes (and its page with it) before the title view is due.
    std::weak_ptr<WebViewController> weak = second;
    // The test keeps only a weak reference, so nothing here holds the page.
    second.reset();
    screen->setNavigationInProgress(false);
    // The transition ends and the layer is popped without animation, well before the 0.5 s wait is
    // over.
    screen->popViewControllerAnimated(false);
    advance(Seconds(0.1));
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    // Only the delayed task could still be holding the page, and it must not.
    EXPECT_TRUE(weak.expired()) << "the wait must not keep the page alive";
    // Well past the point at which the title view would have been due.
    advance(Seconds(1));
    // The dropped view appears neither on the popped layer nor on the layer that remains.
    EXPECT_FALSE(layer->navigationItem()->titleView());
    EXPECT_FALSE(barItem(0)->titleView());
}

// --- the older right button ----------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, RightButtonOfTheOlderFormAnswersEachTapUntilHidden) {
    // The older right button resolves imagePath under the application folder.
    picture(appFolder(), "img/plus.png");
    auto socket = sendFrom(first, "showNavigationBarRightButton",
                           Dictionary{{"title", "Add"}, {"styleClass", "add"}, {"styleCSS", "tint-color: #00f"}});
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    auto item = barItem(0)->rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Add");
    EXPECT_EQ(item->styleClass(), "add");
    EXPECT_EQ(item->tintColor(), hex("#00f"));
    item->sendAction();
    item->sendAction();
    // Every tap produces another recurring answer on the same call, here two.
    EXPECT_THAT(later(socket), ElementsAre(again(), again()));

    // An image comes from the application folder.
    send(first, "showNavigationBarRightButton", Dictionary{{"imagePath", "img/plus.png"}});
    // The image's path shows which folder imagePath was resolved against.
    ASSERT_TRUE(barItem(0)->rightBarButtonItem()->image());
    EXPECT_EQ(barItem(0)->rightBarButtonItem()->image()->path(), (appFolder() / "img/plus.png").string());

    EXPECT_THAT(send(first, "hideNavigationBarRightButton"), ElementsAre(ok()));
    // Hiding removes both the button and the layer's stored callback.
    EXPECT_FALSE(barItem(0)->rightBarButtonItem());
    EXPECT_FALSE(layerAt(0)->rightButtonCallback());
}

// --- setAppearance -------------------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, SetAppearanceWritesTheBarTheStoreAndThePagesButtons) {
    // The same name is placed in both folders so the path shows which folder each setting read.
    picture(documents(), "bar.png");
    picture(appFolder(), "bar.png");
    // The page must already have buttons for the button tint to reach them.
    send(first, "updateNavigationBar", Dictionary{{"buttons", Dictionary{{"right", buttons({"A"})}, {"left", buttons({"B"})}}}});
    EXPECT_THAT(send(first, "setAppearance",
                     Dictionary{{"appearance", Dictionary{{"navBarPortraitBackgroundImage", "bar.png"},
                                                          {"navBarLandscapeBackgroundImage", "bar.png"},
                                                          {"navBarTintColor", "#112233"},
                                                          {"navBarTitleTextColor", "#ff0000"},
                                                          {"navBarTitleShadowColor", "#00ff00"},
                                                          {"navBarButtonTintColor", "#0000ff"},
                                                          {"navBarButtonTitleTextColor", "#ffff00"},
                                                          {"navBarButtonTitleShadowColor", "#00ffff"}}}}),
                ElementsAre(ok()));
    auto bar = screen->navigationBar();
    // The same relative path: the portrait image from documents, the landscape one from the application.
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::Default)->path(), (documents() / "bar.png").string());
    EXPECT_EQ(bar->backgroundImage(UIBarMetrics::LandscapePhone)->path(), (appFolder() / "bar.png").string());
    EXPECT_EQ(bar->barTintColor(), hex("#112233"));
    EXPECT_EQ(bar->titleTextAttributes().foregroundColor, hex("#ff0000"));
    ASSERT_TRUE(bar->titleTextAttributes().shadow);
    EXPECT_EQ(bar->titleTextAttributes().shadow->shadowColor, hex("#00ff00"));
    EXPECT_EQ(bar->tintColor(), hex("#0000ff"));
    // A reference into the shared store, so changes made by the later clearing call are seen
    // through it.
    auto& items = UIAppearance::shared().barButtonItem(UIAppearanceContainer::NavigationController);
    EXPECT_EQ(items.tintColor, hex("#0000ff"));
    EXPECT_EQ(first->navigationItem()->rightBarButtonItem()->tintColor(), hex("#0000ff"));
    EXPECT_EQ(first->navigationItem()->leftBarButtonItem()->tintColor(), hex("#0000ff"));
    EXPECT_EQ(items.titleTextAttributes[UIControlStateNormal].foregroundColor, hex("#ffff00"));
    EXPECT_EQ(items.titleTextAttributes[UIControlStateNormal].shadow->shadowColor, hex("#00ffff"));

    // The empty text clears each setting.
    send(first, "setAppearance",
         Dictionary{{"appearance", Dictionary{{"navBarPortraitBackgroundImage", ""},
                                              {"navBarTintColor", ""},
                                              {"navBarButtonTintColor", ""},
                                              {"navBarButtonTitleTextColor", ""},
                                              {"navBarButtonTitleShadowColor", ""}}}});
    // Only the portrait image was cleared; the landscape one was not named, so it stays.
    EXPECT_FALSE(bar->backgroundImage(UIBarMetrics::Default));
    EXPECT_TRUE(bar->backgroundImage(UIBarMetrics::LandscapePhone));
    EXPECT_FALSE(bar->barTintColor());
    EXPECT_FALSE(bar->tintColor());
    EXPECT_FALSE(items.tintColor);
    // The clearing also reaches the buttons already on the page.
    EXPECT_FALSE(first->navigationItem()->rightBarButtonItem()->tintColor());
    // Clearing both button text colours leaves the normal-state attributes empty.
    EXPECT_TRUE(items.titleTextAttributes[UIControlStateNormal].empty());
}

TEST_F(NavigationBarCallsTest, SetAppearanceWithNoKeysStillPutsTheStoresTitleAttributesOnTheBar) {
    // A title colour preset in the store, which the bar is expected to fall back to.
    auto& store = UIAppearance::shared().navigationBar();
    store.titleTextAttributes = UITextAttributes{hex("#123456"), std::nullopt, std::nullopt};
    // Both an empty dictionary and an empty text count as an appearance with no keys.
    for (const Value& appearance : {Value(Dictionary{}), Value("")}) {
        // First puts a different title colour on the bar, so the fall-back can be seen.
        send(first, "setAppearance", Dictionary{{"appearance", Dictionary{{"navBarTitleTextColor", "#ff0000"}}}});
        EXPECT_EQ(screen->navigationBar()->titleTextAttributes().foregroundColor, hex("#ff0000"));
        EXPECT_THAT(send(first, "setAppearance", Dictionary{{"appearance", appearance}}), ElementsAre(ok()))
            << writeJSON(appearance);
        // The keyless call has put the store's colour back on the bar.
        EXPECT_EQ(screen->navigationBar()->titleTextAttributes().foregroundColor, hex("#123456"))
            << writeJSON(appearance);
    }
    // The store itself is not changed by the bar's title colours.
    EXPECT_EQ(store.titleTextAttributes->foregroundColor, hex("#123456"));
}

// --- the bar's stylesheet properties -------------------------------------------------------------

TEST_F(NavigationBarCallsTest, StyleClassIdAndInlineDeclarationsOfTheBarRestyleIt) {
    auto engine = platform::style::StyleEngine::shared();
    // The three rules cover class, compound class and id; an empty result is required before the
    // test goes on.
    ASSERT_THAT(engine->loadUserStylesheet("navigation-bar.blue { background-color: #0000ff }\n"
                                           "navigation-bar.blue.big { tint-color: #ff0000 }\n"
                                           "navigation-bar#main { tint-color: #00ff00 }\n",
                                           "test.css"),
                IsEmpty());
    auto bar = screen->navigationBar();
    EXPECT_THAT(send(first, "addNavigationBarStyleClass", Dictionary{{"styleClass", "blue"}}), ElementsAre(ok()));
    // Adding prefixes a blank, so the first class reads " blue".
    EXPECT_EQ(bar->styleClass(), " blue");
    EXPECT_EQ(bar->barTintColor(), hex("#0000ff"));
    send(first, "addNavigationBarStyleClass", Dictionary{{"styleClass", "big"}});
    EXPECT_EQ(bar->styleClass(), " blue big");
    // With both classes present, the blue.big rule applies its tint.
    EXPECT_EQ(bar->tintColor(), hex("#ff0000"));
    send(first, "addNavigationBarStyleClass");
    // Adding without a parameter changes nothing.
    EXPECT_EQ(bar->styleClass(), " blue big");

    EXPECT_THAT(send(first, "setNavigationBarStyleClass", Dictionary{{"styleClass", "plain"}}), ElementsAre(ok()));
    // Setting replaces the whole class text, without the leading blank.
    EXPECT_EQ(bar->styleClass(), "plain");
    EXPECT_THAT(send(first, "setNavigationBarStyleId", Dictionary{{"styleId", "main"}}), ElementsAre(ok()));
    EXPECT_EQ(bar->styleId(), "main");
    // The id rule gives the green tint.
    EXPECT_EQ(bar->tintColor(), hex("#00ff00"));
    EXPECT_THAT(send(first, "setNavigationBarStyleCSS", Dictionary{{"styleCSS", "background-color: #ff00ff"}}),
                ElementsAre(ok()));
    EXPECT_EQ(bar->styleCSS(), "background-color: #ff00ff");
    // The inline declaration gives the bar its background colour.
    EXPECT_EQ(bar->barTintColor(), hex("#ff00ff"));
    // A missing parameter sets none.
    send(first, "setNavigationBarStyleId");
    send(first, "setNavigationBarStyleClass");
    send(first, "setNavigationBarStyleCSS");
    // Unlike adding, setting without a parameter empties the value.
    EXPECT_EQ(bar->styleId(), "");
    EXPECT_EQ(bar->styleClass(), "");
    EXPECT_EQ(bar->styleCSS(), "");
}

// --- wrong shapes --------------------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, WrongShapedParametersAnswerOnceAndEndNothing) {
    // Values of every JSON kind, none of them the shape any key expects.
    const Value shapes[] = {Value("text"), Value(7), Value(-1.5), Value(true), Value(Array{1, "x", Array{}}),
                            Value(Dictionary{{"x", Array{}}})};
    // On the only layer, where an index read as 0 pops nothing.
    for (const Value& shape : shapes)
        EXPECT_EQ(send(first, "navigationBarTapButton", Dictionary{{"index", shape}}).size(), 1u) << writeJSON(shape);
    // A second layer, so that a stray pop or back action would show up in the final count.
    auto second = pushPage(screen, "second.html");
    const char* methods[] = {"updateNavigationBar", "setNavigationBarButtons", "setNavigationBarVisibility",
                             "hideNavigationBar", "showNavigationBar", "showNavigationBarRightButton",
                             "hideNavigationBarRightButton", "setAppearance", "setNavigationBarStyleCSS",
                             "setNavigationBarStyleClass", "addNavigationBarStyleClass", "setNavigationBarStyleId"};
    // Every parameter name these methods read at the top level.
    const char* keys[] = {"title", "titleImagePath", "buttons", "left", "right", "backButton", "border",
                          "overrideBackButton", "animated", "visible", "imagePath", "appearance",
                          "styleClass", "styleId", "styleCSS"};
    for (const Value& shape : shapes) {
        Dictionary flat;
        // Puts the same wrong value under every key.
        for (const char* key : keys) flat[key] = shape;
        // Puts the wrong value inside the dictionaries that are expected, one level down.
        Dictionary nested{
            {"buttons", Dictionary{{"right", shape}, {"left", Array{shape}}}},
            {"backButton", Dictionary{{"title", shape}, {"imagePath", shape}, {"styleClass", shape}}},
            {"border", Dictionary{{"color", shape}, {"size", shape}}},
            {"appearance", Dictionary{{"navBarTintColor", shape}, {"navBarPortraitBackgroundImage", shape}}}};
        for (const char* method : methods) {
            // Every method answers ok once, both for the flat and for the nested parameters.
            EXPECT_THAT(send(second, method, flat), ElementsAre(ok())) << method << " " << writeJSON(shape);
            EXPECT_THAT(send(second, method, nested), ElementsAre(ok())) << method << " nested " << writeJSON(shape);
        }
    }
    // After time for any animation, the stack still has two layers and the top one is still shown.
    advance(Seconds(2));
    EXPECT_EQ(screen->viewControllers().size(), 2u);
    EXPECT_EQ(screen->navigationBar()->topItem(), barItem(1));
}

// --- a page's own bridge -------------------------------------------------------------------------

TEST_F(NavigationBarCallsTest, APageSetsItsButtonsOverItsBridgeAndHearsTheTap) {
    // The page's bridge object must exist before it can be used.
    ASSERT_EQ(eval(first, "typeof __JSCoreBridgeImpl"), "object");
    // The page sends through its own bridge with its own id, a success callback named "set" and a
    // recurring callback named "tap".
    eval(first, "__JSCoreBridgeImpl.send({method: 'updateNavigationBar', parameters: {udid: NV_WEBVIEW_UDID,"
                " title: 'From the page', buttons: {right: [{title: 'One'}, {title: 'Two'}]}},"
                " callbacks: {success: 'set', recurring: 'tap'}})");
    // Runs the loop until the message has been handled.
    runUntilIdle();
    EXPECT_EQ(screen->navigationBar()->topItem()->title(), "From the page");
    // The user taps the outermost right button: the page's second.
    screen->navigationBar()->topItem()->rightBarButtonItems().at(0)->sendAction();
    // Lets the tap answer reach the page.
    runUntilIdle();
    // Reads back the messages recorded in the page's bridge.
    auto messages = parseJSON(eval(first, "JSON.stringify(kestrane.nativeBridge.messages)"));
    ASSERT_TRUE(messages && messages->is_array());
    // The success answer carries empty parameters. The tap reports index "1" because the outermost
    // button is the page's second.
    EXPECT_THAT(messages->as_array(),
                ElementsAre(Value(Dictionary{{"callback", "set"}, {"parameters", Dictionary{}}}),
                            Value(Dictionary{{"callback", "tap"},
                                             {"parameters", Dictionary{{"location", "right"}, {"index", "1"}}}})));
}

}  // namespace
}  // namespace kestrane::test

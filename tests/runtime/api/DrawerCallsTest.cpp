/*
 * Drives the drawer bridge calls openDrawer, closeDrawer and updateDrawer from pages of a running
 * application, and checks the drawer's open side, the drawer events it fires and the answers each
 * call sends back. SetUp starts an application with two tabs, a left and a right drawer and two
 * preloaded pages, then clears the events so each test sees only its own. `settle` moves the clock
 * on so drawer motion ends. Many tests compare a socket's answers before and after `settle`, which
 * shows whether a call answers at once or only when the motion finishes. `tabTitles` and
 * `preloaded` let tests see which page each layer shows and find preloaded pages by id.
 */
#include <gmock/gmock.h>

#include "platform/uikit/UITabBar.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These refusal texts must come back word for word: the first for an id with no preloaded page,
// the second for a page already placed somewhere else.
constexpr const char* kNotFound = "Could not find a preloaded layer with the identifier provided";
constexpr const char* kInUse = "Cannot use a preloaded layer which is currently in use elsewhere in the application";

// Two tabs, a left drawer "menu" and a right drawer "side", and a spare preloaded page.
class DrawerCallsTest : public RunningApplicationTest {
protected:
    void SetUp() override {
        RunningApplicationTest::SetUp();
        // Pages are named by id in the calls, not by file, so the "other" preload and the "menu"
        // drawer can share a file with the second tab.
        start(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}},
                         {"preloads", Array{entry("spare", "overwrite.html"), entry("other", "second.html")}},
                         {"drawers", Dictionary{{"left", entry("menu", "second.html")},
                                                {"right", entry("side", "globals.html")}}}});
        drawer = root->drawerController();
        ASSERT_TRUE(drawer);
        page = pageOfTab(0);
        // Clear the start-up events so each test's `eventNames` begins empty.
        events.clear();
    }
    void openLeft() {
        // Opened without animation, so it is open once the loop is idle and no clock advance is
        // needed. The assert makes every later expectation start from the Left side.
        drawer->openDrawerSide(DrawerController::Left, false);
        runUntilIdle();
        ASSERT_EQ(drawer->openSide(), DrawerController::Left);
        events.clear();
    }
    // Two seconds of simulated time is the allowance every test gives a drawer open or close to
    // finish.
    void settle() { advance(Seconds(2)); }
    std::vector<std::string> tabTitles(size_t index) {
        std::vector<std::string> out;
        for (const auto& controller : screen(index)->viewControllers()) {
            // A layer that is not a container, or that shows no main page, reads as "(none)", so
            // the list keeps one entry per view controller.
            auto layer = std::dynamic_pointer_cast<ContainerViewController>(controller);
            auto shown = layer ? layer->mainWebViewController() : nullptr;
            out.push_back(shown ? eval(shown, "document.title") : "(none)");
        }
        return out;
    }
    std::shared_ptr<WebViewController> preloaded(const std::string& id) {
        // `at` throws for an unknown id, so a mistyped id fails the test instead of yielding a
        // null page.
        return root->preloadedWebViewControllers().at(id);
    }

    std::shared_ptr<DrawerController> drawer;
    std::shared_ptr<WebViewController> page;
};

// --- openDrawer ----------------------------------------------------------------------------------

TEST_F(DrawerCallsTest, OpenDrawerOpensTheSideAndAnswers) {
    // Edge names match without regard to case: "Left", "left" and "RIGHT" all work in these tests.
    EXPECT_THAT(send(page, "openDrawer", Dictionary{{"edge", "Left"}}), ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::Left);
    // Events only go as far as did-show after the clock advance; nothing else fires on the way.
    EXPECT_THAT(eventNames(), ElementsAre(NVEvent::drawerWillShow, NVEvent::drawerDidShow));
    // The same side again: it stays open and the call answers.
    EXPECT_THAT(send(page, "openDrawer", Dictionary{{"edge", "left"}}), ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::Left);
}

TEST_F(DrawerCallsTest, OpeningTheOtherSideAnswersOnlyAfterTheCloseOnTheClock) {
    openLeft();
    // `sendFrom` keeps the socket, so an answer that comes only later can still be read.
    auto socket = sendFrom(page, "openDrawer", Dictionary{{"edge", "RIGHT"}});
    runUntilIdle();
    // Switching from Left to Right first closes Left. While that close runs, only drawerWillClose
    // has fired and the call is still unanswered.
    EXPECT_THAT(socket->answers(), IsEmpty());
    EXPECT_THAT(eventNames(), ElementsAre(NVEvent::drawerWillClose));
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(drawer->openSide(), DrawerController::Right);
    EXPECT_THAT(eventNames(), ElementsAre(NVEvent::drawerWillClose, NVEvent::drawerDidClose, NVEvent::drawerWillShow,
                                          NVEvent::drawerDidShow));
}

TEST_F(DrawerCallsTest, AnUnknownEdgeOpensNothingButClosesAndAnswers) {
    openLeft();
    // "top" names no edge. The open drawer closes, nothing opens, and the call still succeeds; a
    // call with no edge at all does the same.
    auto socket = sendFrom(page, "openDrawer", Dictionary{{"edge", "top"}});
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    EXPECT_THAT(send(page, "openDrawer"), ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
}

TEST_F(DrawerCallsTest, OptionsGivenOnceStayForLaterCalls) {
    // The root's options object is kept so the test can show later that it is updated in place and
    // not replaced.
    auto options = root->drawerOptions();
    // `widthOfDrawerInPixels` under "left" sets the left drawer's maximum width to 200, and
    // "options" sets the animation and turns the shadow off.
    EXPECT_THAT(send(page, "openDrawer",
                     Dictionary{{"edge", "left"},
                                {"left", Dictionary{{"widthOfDrawerInPixels", 200}}},
                                {"options", Dictionary{{"animation", "parallax"}, {"showShadow", false}}}}),
                ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->drawerVisualState().name, "parallax");
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 200);
    EXPECT_FALSE(drawer->showsShadow());
    EXPECT_THAT(send(page, "closeDrawer"), ElementsAre(ok()));
    settle();
    // No options this time: the earlier ones are in force, in the root's own options object.
    EXPECT_THAT(send(page, "openDrawer", Dictionary{{"edge", "right"}}), ElementsAre(ok()));
    settle();
    // The same object is still held by the root, and after opening the other side it still holds
    // the animation, width and shadow from the first call.
    EXPECT_EQ(root->drawerOptions(), options);
    EXPECT_EQ(options->animation, "parallax");
    EXPECT_EQ(drawer->drawerVisualState().name, "parallax");
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 200);
    EXPECT_FALSE(drawer->showsShadow());
}

// --- closeDrawer ---------------------------------------------------------------------------------

TEST_F(DrawerCallsTest, CloseDrawerWithoutDrawersOnlyFails) {
    // Restart the application with one tab and no "drawers" key, so the root has no drawer at all.
    root->stopApplication();
    runUntilIdle();
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    page = pageOfTab(0);
    // Both a plain close and a full change fail the same way when there is no drawer.
    for (const Dictionary& parameters : {Dictionary{}, Dictionary{{"fullChange", true}}}) {
        EXPECT_THAT(send(page, "closeDrawer", parameters), ElementsAre(refused("No drawer to close")));
    }
}

TEST_F(DrawerCallsTest, AQuickCloseAnswersAtOnce) {
    openLeft();
    // With fullChange false the call answers at once, when only drawerWillClose has fired;
    // drawerDidClose follows once the clock moves.
    EXPECT_THAT(send(page, "closeDrawer", Dictionary{{"fullChange", false}}), ElementsAre(ok()));
    EXPECT_THAT(eventNames(), ElementsAre(NVEvent::drawerWillClose));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    EXPECT_THAT(eventNames(), ElementsAre(NVEvent::drawerWillClose, NVEvent::drawerDidClose));
    // Nothing open: still an answer.
    EXPECT_THAT(send(page, "closeDrawer"), ElementsAre(ok()));
}

TEST_F(DrawerCallsTest, AFullChangeToAnAddressReplacesTheSelectedTabsLayers) {
    // Runs twice, with keepTransitionHelper off and then on. The second pass sends from the new
    // center page that the first pass put in place.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        openLeft();
        auto before = screen(0)->currentLayer();
        EXPECT_THAT(send(page, "closeDrawer",
                         Dictionary{{"fullChange", true},
                                    {"center", Dictionary{{"url", "overwrite.html?x=1"}, {"keepTransitionHelper", keep}}}}),
                    ElementsAre(ok()));
        // Answered at once; the layers change at the full-close moment.
        EXPECT_EQ(screen(0)->currentLayer(), before);
        settle();
        waitForAllPages();
        EXPECT_EQ(drawer->openSide(), DrawerController::None);
        // A full change leaves exactly one layer on the selected tab, the new page, and drops the
        // layers that were there before.
        ASSERT_EQ(screen(0)->viewControllers().size(), 1u);
        EXPECT_NE(screen(0)->currentLayer(), before);
        EXPECT_EQ(screen(0)->currentLayer()->keepTransitionHelper(), keep);
        // The application has a transition page: it stays over the new page only when kept.
        settle();
        auto helper = root->transitionHelperWebViewController();
        ASSERT_TRUE(helper);
        // The transition page is parented to the new layer only when keepTransitionHelper was
        // true.
        EXPECT_EQ(helper->parentViewController() == screen(0)->currentLayer(), keep);
        EXPECT_THAT(tabTitles(0), ElementsAre("Overwrite"));
        // The query string given in the address is kept in the new page's location.
        EXPECT_EQ(eval(pageOf(screen(0)), "location.search"), "?x=1");
        // The old page is no longer tab 0's page, so the next pass sends from the new one.
        page = pageOf(screen(0));
    }
}

TEST_F(DrawerCallsTest, AFullChangeToAnAddressOutsideTheApplicationIsRefusedBeforeAnythingMoves) {
    openLeft();
    auto before = screen(0)->currentLayer();
    // A path leaving the app folder, a file URL and an ftp URL are each refused with "Invalid
    // location". The drawer stays open on Left and tab 0's layer stays the same.
    for (const std::string& location : {std::string("../../outside.html"), std::string("file:///etc/passwd"),
                                        std::string("ftp://127.0.0.1/page.html")}) {
        SCOPED_TRACE(location);
        auto socket = sendFrom(page, "closeDrawer",
                               Dictionary{{"fullChange", true}, {"center", Dictionary{{"url", location}}}});
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused("Invalid location")));
        EXPECT_EQ(drawer->openSide(), DrawerController::Left);
        EXPECT_EQ(screen(0)->currentLayer(), before);
    }
}

TEST_F(DrawerCallsTest, AFullChangeWithNoDrawerOpenChangesNoLayers) {
    // With no drawer open, a full change answers but moves nothing, whether it names an address or
    // a preloaded id. The spare page stays unattached.
    auto before = screen(0)->currentLayer();
    EXPECT_THAT(send(page, "closeDrawer", Dictionary{{"fullChange", true}, {"center", Dictionary{{"url", "overwrite.html"}}}}),
                ElementsAre(ok()));
    settle();
    EXPECT_EQ(screen(0)->currentLayer(), before);
    auto socket = sendFrom(page, "closeDrawer", Dictionary{{"fullChange", true}, {"center", Dictionary{{"id", "spare"}}}});
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(screen(0)->currentLayer(), before);
    EXPECT_FALSE(preloaded("spare")->parentViewController());
}

TEST_F(DrawerCallsTest, AFullChangeToAPreloadedPageAnswersOnce) {
    openLeft();
    auto before = screen(0)->currentLayer();
    // Unknown, and shown elsewhere (tab 1's page): refused at once, nothing moves.
    const std::pair<const char*, const char*> refusals[] = {{"nothing", kNotFound}, {"second.html", kInUse}};
    for (const auto& [id, text] : refusals) {
        SCOPED_TRACE(id);
        auto socket = sendFrom(page, "closeDrawer", Dictionary{{"fullChange", true}, {"center", Dictionary{{"id", id}}}});
        settle();
        EXPECT_THAT(socket->answers(), ElementsAre(refused(text)));
        EXPECT_EQ(drawer->openSide(), DrawerController::Left);
        EXPECT_EQ(screen(0)->currentLayer(), before);
    }
    // Refusals fire no drawer events, so the drawer never began to close.
    EXPECT_TRUE(events.empty());

    auto socket = sendFrom(page, "closeDrawer", Dictionary{{"fullChange", true}, {"center", Dictionary{{"id", "spare"}}}});
    // A valid preloaded id answers only when the close ends, unlike a full change to an address,
    // which answers at once.
    EXPECT_THAT(socket->answers(), IsEmpty());
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    // The preloaded controller itself becomes tab 0's page; no new page is made.
    EXPECT_EQ(pageOf(screen(0)), preloaded("spare"));
    EXPECT_THAT(tabTitles(0), ElementsAre("Overwrite"));
}

// --- updateDrawer --------------------------------------------------------------------------------

TEST_F(DrawerCallsTest, UpdateDrawerPutsPreloadedPagesInTheDrawers) {
    // The old menu page is kept so the test can check that it loses its parent once it is
    // replaced.
    auto oldMenu = root->leftDrawerWebViewController();
    EXPECT_THAT(send(page, "updateDrawer",
                     Dictionary{{"left", Dictionary{{"id", "spare"}}}, {"options", Dictionary{{"animation", "swingingDoor"}}}}),
                ElementsAre(ok()));
    EXPECT_EQ(root->leftDrawerWebViewController(), preloaded("spare"));
    EXPECT_EQ(preloaded("spare")->parentViewController(), root->leftDrawerViewController());
    EXPECT_FALSE(oldMenu->parentViewController());
    // updateDrawer applies the options at once without opening anything, and the animation name is
    // compared in lower case: "swingingDoor" reads back as "swingingdoor".
    EXPECT_EQ(drawer->drawerVisualState().name, "swingingdoor");
    // The page given again to its own drawer counts as in use.
    EXPECT_THAT(send(page, "updateDrawer", Dictionary{{"left", Dictionary{{"id", "spare"}}}}),
                ElementsAre(refused(kInUse)));
    EXPECT_EQ(root->leftDrawerWebViewController(), preloaded("spare"));
}

TEST_F(DrawerCallsTest, UpdateDrawerRefusals) {
    auto menu = root->leftDrawerWebViewController();
    auto side = root->rightDrawerWebViewController();
    // Neither refusal changes either drawer, and the visual state stays at its default "slide".
    EXPECT_THAT(send(page, "updateDrawer", Dictionary{{"left", Dictionary{{"id", "nothing"}}}}),
                ElementsAre(refused(kNotFound)));
    // A tab's page is shown elsewhere.
    EXPECT_THAT(send(page, "updateDrawer", Dictionary{{"right", Dictionary{{"id", "second.html"}}}}),
                ElementsAre(refused(kInUse)));
    EXPECT_EQ(root->leftDrawerWebViewController(), menu);
    EXPECT_EQ(root->rightDrawerWebViewController(), side);
    EXPECT_EQ(drawer->drawerVisualState().name, "slide");
}

TEST_F(DrawerCallsTest, ARefusedUpdateKeepsWhatItPlacedAndHoldsItsOptions) {
    // Left is placed before right is checked. When right fails on an unknown id, the call is
    // refused but the left page stays in place.
    EXPECT_THAT(send(page, "updateDrawer", Dictionary{{"left", Dictionary{{"id", "spare"}}},
                                                      {"right", Dictionary{{"id", "nothing"}}},
                                                      {"options", Dictionary{{"animation", "parallax"}}}}),
                ElementsAre(refused(kNotFound)));
    EXPECT_EQ(root->leftDrawerWebViewController(), preloaded("spare"));
    // Read into the options, not yet given to the drawer container.
    EXPECT_EQ(root->drawerOptions()->animation, "parallax");
    EXPECT_EQ(drawer->drawerVisualState().name, "slide");
    // The next call that applies options brings them.
    EXPECT_THAT(send(page, "updateDrawer", Dictionary{{"right", Dictionary{{"id", "other"}}}}), ElementsAre(ok()));
    EXPECT_EQ(root->rightDrawerWebViewController(), preloaded("other"));
    EXPECT_EQ(drawer->drawerVisualState().name, "parallax");
}

TEST_F(DrawerCallsTest, ADrawersOwnPageDrivesTheDrawers) {
    // The left drawer's own page sends the calls here; it is not part of any tab.
    auto menu = root->leftDrawerWebViewController();
    ASSERT_TRUE(menu);
    openLeft();
    EXPECT_THAT(send(menu, "closeDrawer"), ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    EXPECT_THAT(send(menu, "openDrawer", Dictionary{{"edge", "right"}}), ElementsAre(ok()));
    settle();
    EXPECT_EQ(drawer->openSide(), DrawerController::Right);
    // It has no screen, so no tab bar within its reach: nothing changes, and the call answers.
    EXPECT_THAT(send(menu, "hideTabBar"), ElementsAre(ok()));
    EXPECT_FALSE(root->tabBarController()->tabBar()->isHidden());
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests for the drawer container under the root controller: how drawer options are loaded and
 * passed to the container, which show/close events fire, and how a full close works.
 * `startWithDrawers` builds one tab with a left page "menu" and a right page "side". It stores the
 * container in `drawer` and clears `events`, so every test starts with an empty event log. Tests
 * change options by loading new keys into the root's `DrawerOptions` and calling
 * `setDrawerOptions`, which sends the values on to the container. Time only moves through
 * `advance`, so animation ends can be timed to a hundredth of a second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/TouchSequence.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// Fixture built on `RootTest`, which supplies `start`, `root`, `window`, `events` and the virtual
// clock.
class DrawerControllerTest : public RootTest {
protected:
    // One tab; a left drawer page "menu" and a right one "side".
    void startWithDrawers(Dictionary options = {}) {
        // Each drawer entry pairs a page id with a location; later tests look for the ids "menu"
        // and "side" in event payloads.
        Dictionary drawers{{"left", entry("menu", "second.html")}, {"right", entry("side", "globals.html")}};
        // Options go under "options" only when some are given, so an empty call tests the plain
        // defaults.
        if (!options.empty()) drawers["options"] = std::move(options);
        start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}}, {"drawers", drawers}});
        drawer = root->drawerController();
        // Stops the test here if the root built no container, since every later line uses
        // `drawer`.
        ASSERT_TRUE(drawer);
        // Clears events fired during start-up so each test checks only what its own calls fire.
        events.clear();
    }
    // The centre container's x origin shows how far the drawer is open: 0 when closed, the drawer
    // width when fully open to the left.
    double centerX() { return drawer->centerContainerView()->frame().origin.x; }
    // The full width of the root's intermediate view; it is the basis for layer-width and
    // full-close arithmetic.
    double width() { return root->intermediateView()->bounds().size.width; }

    std::shared_ptr<DrawerController> drawer;
};

// --- options ---------------------------------------------------------------------------------------

TEST_F(DrawerControllerTest, OptionsStartFromTheDefaultsAndLoadCumulatively) {
    // Fresh defaults, not connected to any running root.
    auto options = DrawerOptions::defaults();
    EXPECT_EQ(options->leftWidthOfDrawerInPixels, 280);
    EXPECT_EQ(options->rightWidthOfDrawerInPixels, 280);
    EXPECT_TRUE(options->showShadow);
    EXPECT_EQ(options->animation, "slide");
    EXPECT_EQ(options->animationDuration, 0.3);
    EXPECT_EQ(options->centerViewInteractionMode, "None");

    // Number options may be given as strings: "150" loads as 150.
    options->loadFromDictionary(Dictionary{{"left", Dictionary{{"widthOfDrawerInPixels", "150"}}},
                                           {"options", Dictionary{{"showShadow", false}, {"animation", "parallax"}}}});
    // A later load changes only what it names; null counts as absent.
    options->loadFromDictionary(Dictionary{{"right", Dictionary{{"widthOfDrawerInPixels", 90}}},
                                           {"options", Dictionary{{"showShadow", nullptr},
                                                                  {"animationDuration", "0.75"},
                                                                  {"stretchDrawer", 1},
                                                                  {"openGestures", Array{"TapNavBar"}}}}});
    EXPECT_EQ(options->leftWidthOfDrawerInPixels, 150);
    EXPECT_EQ(options->rightWidthOfDrawerInPixels, 90);
    // Still false from the first load, because the second load's null `showShadow` counts as
    // absent.
    EXPECT_FALSE(options->showShadow);
    EXPECT_EQ(options->animation, "parallax");
    EXPECT_EQ(options->animationDuration, 0.75);
    EXPECT_TRUE(options->stretchDrawer);
    // A gesture array replaces the whole list instead of merging with it.
    EXPECT_EQ(*options->openGestures, std::vector<std::string>{"TapNavBar"});
    // Close gestures were never named, so the six default close gestures remain.
    EXPECT_EQ(options->closeGestures->size(), 6u);
}

// Starts without a "drawers" key: the container still exists, around the tab bar.
TEST_F(DrawerControllerTest, TheDefaultsReachTheContainer) {
    start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}}});
    drawer = root->drawerController();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 280);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 280);
    EXPECT_TRUE(drawer->showsShadow());
    EXPECT_FALSE(drawer->shouldStretchDrawer());
    // The three default open gestures, as bits; the gesture test below shows which name owns each
    // bit.
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 2u | 4u | 8u);
    // The default close gestures set six bits, matching the six-entry default list.
    EXPECT_EQ(drawer->closeDrawerGestureModeMask(), 2u | 4u | 8u | 16u | 32u | 64u);
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 0);
    EXPECT_EQ(drawer->drawerVisualState().name, "slide");
    EXPECT_EQ(drawer->animationDuration(), 0.3);
    EXPECT_EQ(drawer->centerViewController(), root->tabBarController());
    // Without "drawers" there are no pages, so nothing opens.
    EXPECT_FALSE(root->leftDrawerWebViewController());
    EXPECT_FALSE(drawer->leftDrawerViewController());
    std::vector<bool> opened;
    // The completion still runs, with false, because there is no left page to show.
    drawer->openDrawerSide(DrawerController::Left, true, [&](bool finished) { opened.push_back(finished); });
    advance(Seconds(1));
    EXPECT_EQ(opened, std::vector<bool>{false});
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    // Passes if nothing fired at all, or if whatever fired included no will-show.
    EXPECT_TRUE(events.empty() || eventsNamed(NVEvent::drawerWillShow).empty());
}

// Each name flips its own bit, and case does not matter, so a name given twice cancels out. For
// example, "PanNavBar" with "pannavbar" gives 0, while "TapNavBar" given three times as a close
// gesture leaves 16. Tap and drawer-pan names set no open bit.
TEST_F(DrawerControllerTest, GestureNamesToggleTheirBitsAndTapsOnlyClose) {
    struct Case {
        Array open;
        Array close;
        unsigned openMask;
        unsigned closeMask;
    };
    // Each case loads on top of the previous one, but every case names both lists, so the masks do
    // not depend on case order.
    const Case cases[] = {
        {Array{"PanNavBar", "pannavbar"}, Array{"TapCenterView"}, 0, 32},
        {Array{"TapNavBar"}, Array{"TAPNAVBAR", "tapnavbar", "TapNavBar"}, 0, 16},
        {Array{"PanBezelCenterView", "Shake"}, Array{"PanDrawerView", "Shake"}, 8, 64},
        {Array{}, Array{}, 0, 0},
        {Array{"PanCenterView", "PanNavBar", "PanCenterView"}, Array{"PanNavBar", "PanCenterView"}, 2, 6},
    };
    startWithDrawers();
    for (const auto& c : cases) {
        // Loads into the root's own options object, then hands the same object back to the setter
        // so the container reapplies it.
        root->drawerOptions()->loadFromDictionary(
            Dictionary{{"options", Dictionary{{"openGestures", c.open}, {"closeGestures", c.close}}}});
        root->setDrawerOptions(root->drawerOptions());
        EXPECT_EQ(drawer->openDrawerGestureModeMask(), c.openMask) << writeJSON(Value(c.open));
        // The root keeps its own copy of the open mask, which has to match the container's.
        EXPECT_EQ(root->drawerOpenGestureOptionsHolder(), c.openMask) << writeJSON(Value(c.open));
        EXPECT_EQ(drawer->closeDrawerGestureModeMask(), c.closeMask) << writeJSON(Value(c.close));
    }
}

TEST_F(DrawerControllerTest, WidthsNamesAndModesReachTheContainer) {
    // A layer width of 60 makes each drawer's maximum width the view width minus 60, cut down to a
    // whole number.
    startWithDrawers(Dictionary{{"widthOfLayerInPixels", 60}});
    // The layer width wins over the drawers' own widths: the centre keeps 60 points.
    double expected = std::trunc(width() - 60);
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), expected);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), expected);

    struct Case {
        Dictionary options;
        std::string visualState;
        double parallaxFactor;
        int mode;
    };
    // Cases run in order on the same options. The "wobble" and "sideways" case gives the same
    // parallax and mode 1 as the case before it. Parallax factor 2.0 is the value when no factor
    // is given. The modes are: "Full" gives 1, "NavBar" gives 2, and "none" gives 0, in any case.
    const Case cases[] = {
        {Dictionary{{"animation", "PARALLAX"}, {"centerViewInteractionMode", "Full"}}, "parallax", 2.0, 1},
        {Dictionary{{"animation", "wobble"}, {"centerViewInteractionMode", "sideways"}}, "parallax", 2.0, 1},
        {Dictionary{{"animation", "parallax"}, {"parallaxFactor", 3}}, "parallax", 3.0, 1},
        {Dictionary{{"animation", "SwingingDoor"}, {"centerViewInteractionMode", "NavBar"}}, "swingingdoor", 0, 2},
        {Dictionary{{"animation", "slideAndScale"}, {"centerViewInteractionMode", "none"}}, "slideandscale", 0, 0},
    };
    for (const auto& c : cases) {
        root->drawerOptions()->loadFromDictionary(Dictionary{{"options", c.options}});
        root->setDrawerOptions(root->drawerOptions());
        EXPECT_EQ(drawer->drawerVisualState().name, c.visualState) << writeJSON(Value(c.options));
        EXPECT_EQ(drawer->drawerVisualState().parallaxFactor, c.parallaxFactor) << writeJSON(Value(c.options));
        EXPECT_EQ(drawer->centerHiddenInteractionMode(), c.mode) << writeJSON(Value(c.options));
    }
    // Without the layer width each side has its own; widths below 1 change nothing.
    auto options = DrawerOptions::defaults();
    // A fresh options object without the layer width sets each side separately. The right width of
    // 0 and the duration of 0 are below 1 and are ignored.
    options->loadFromDictionary(Dictionary{{"left", Dictionary{{"widthOfDrawerInPixels", 150}}},
                                           {"right", Dictionary{{"widthOfDrawerInPixels", 0}}},
                                           {"options", Dictionary{{"animationDuration", 0}}}});
    root->setDrawerOptions(options);
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 150);
    // The right side keeps the width it had before, trunc(width − 60).
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), expected);
    // The container keeps its previous 0.3 s, because a duration of 0 is ignored.
    EXPECT_EQ(drawer->animationDuration(), 0.3);
    // The setter stores this exact object as the root's options.
    EXPECT_EQ(root->drawerOptions(), options);
}

// --- events --------------------------------------------------------------------------------------

TEST_F(DrawerControllerTest, OpeningAndClosingFireTheFourEventsWithTheDrawersPage) {
    // A duration of 0.5 s, together with the left width of 200 set next, gives a velocity of 200 /
    // 0.5 = 400 points per second.
    startWithDrawers(Dictionary{{"animationDuration", 0.5}});
    // The lambda runs at once, so the setter gets the root's own options with the left width
    // added.
    root->setDrawerOptions([&] {
        auto options = root->drawerOptions();
        options->loadFromDictionary(Dictionary{{"left", Dictionary{{"widthOfDrawerInPixels", 200}}}});
        return options;
    }());
    std::vector<bool> opened, closed;
    drawer->openDrawerSide(DrawerController::Left, true, [&](bool finished) { opened.push_back(finished); });
    // Will-show fires at once, before any time passes.
    EXPECT_EQ(eventNames(), std::vector<std::string>{NVEvent::drawerWillShow});
    // 200 points at 400 points per second.
    EXPECT_EQ(drawer->animationVelocity(), 400);
    // At 0.49 s of the 0.5 s slide the completion has not run; after 0.51 s it has run once, with
    // true.
    advance(Seconds(0.49));
    EXPECT_TRUE(opened.empty());
    advance(Seconds(0.02));
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillShow, NVEvent::drawerDidShow}));
    // Every event so far carries the left edge and the id of the left drawer's page.
    for (const auto& [name, payload] : events) {
        EXPECT_EQ(*stringAtKeyPath(payload, "drawer.edge"), "left");
        EXPECT_EQ(*stringAtKeyPath(payload, "target.webview.id"), "menu");
    }
    // The page itself is what the drawer shows.
    EXPECT_EQ(root->leftDrawerWebViewController()->view()->window(), window);

    events.clear();
    // The close uses the same velocity, so it is done by 0.51 s.
    drawer->closeDrawerAnimated(true, [&](bool finished) { closed.push_back(finished); });
    EXPECT_EQ(eventNames(), std::vector<std::string>{NVEvent::drawerWillClose});
    advance(Seconds(0.51));
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillClose, NVEvent::drawerDidClose}));
    EXPECT_EQ(*stringAtKeyPath(events.back().second, "drawer.edge"), "left");
    // The event context is cleared once did-close fires, so the next opening builds a new payload.
    EXPECT_FALSE(drawer->drawerEventContext());
    // Closing takes the page out of the window.
    EXPECT_FALSE(root->leftDrawerWebViewController()->view()->window());
}

// A close 0.05 s into opening the right drawer: will-show and will-close fire, but did-show never
// does.
TEST_F(DrawerControllerTest, AnInterruptedOpenFiresNoDidShowAndKeepsThePayload) {
    startWithDrawers();
    drawer->openDrawerSide(DrawerController::Right, true);
    advance(Seconds(0.05));
    drawer->closeDrawerAnimated(true);
    runUntilIdle();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillShow, NVEvent::drawerWillClose}));
    // The payload survives the interruption, so the later did-close still names the right edge.
    ASSERT_TRUE(drawer->drawerEventContext());
    advance(Seconds(1));
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillShow, NVEvent::drawerWillClose,
                                                      NVEvent::drawerDidClose}));
    // The saved context supplies the edge for did-close; the context is then cleared on the next
    // line.
    EXPECT_EQ(*stringAtKeyPath(events.back().second, "drawer.edge"), "right");
    EXPECT_FALSE(drawer->drawerEventContext());
}

// A right drawer holding no page must not reuse the left drawer's context when it opens and
// closes.
TEST_F(DrawerControllerTest, APagelessDrawerNeverFiresWithAnotherDrawersPayload) {
    startWithDrawers();
    // A right drawer layer that holds no page.
    auto empty = ContainerViewController::create();
    empty->setIsDrawer(true);
    // Replaces the right drawer with an empty drawer container that has no page.
    drawer->setRightDrawerViewController(empty);
    // Opens the left drawer without animation so its context exists before switching sides.
    drawer->openDrawerSide(DrawerController::Left, false);
    runUntilIdle();
    ASSERT_TRUE(drawer->drawerEventContext());
    events.clear();
    drawer->openDrawerSide(DrawerController::Right, true);
    // Opening the pageless side drops the left drawer's context instead of keeping it.
    EXPECT_FALSE(drawer->drawerEventContext());
    advance(Seconds(1));
    EXPECT_EQ(drawer->openSide(), DrawerController::Right);
    drawer->closeDrawerAnimated(true);
    advance(Seconds(1));
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    // No event fires for the pageless side. The message prints the first event name when the check
    // fails.
    EXPECT_TRUE(events.empty()) << eventNames().front();
}

// A finger drag of 200 points from x = 60 to 260, in steps 0.2 s apart, drags the centre to x =
// 200.
TEST_F(DrawerControllerTest, APanOnTheCentreOpensTheDrawerWithItsEventsAndATapClosesIt) {
    startWithDrawers();
    TouchSequence finger(window);
    finger.begin(CGPoint{60, 200});
    for (double x : {90.0, 160.0, 260.0}) {
        advance(Seconds(0.2));
        finger.move(CGPoint{x, 200});
    }
    // The finger uncovered the left drawer: it was prepared, once.
    EXPECT_EQ(eventNames(), std::vector<std::string>{NVEvent::drawerWillShow});
    EXPECT_EQ(centerX(), 200);
    // Lifting the finger lets the drawer settle open, which fires did-show.
    finger.end();
    advance(Seconds(1));
    EXPECT_EQ(drawer->openSide(), DrawerController::Left);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillShow, NVEvent::drawerDidShow}));
    EXPECT_EQ(*stringAtKeyPath(events.back().second, "target.webview.id"), "menu");
    // The default close gestures include a tap on the centre.
    TouchSequence::tap(window, CGPoint{width() - 20, 300});
    // The tap near the right edge lands on the centre while the drawer is open, which closes it.
    advance(Seconds(1));
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    EXPECT_EQ(eventNames().back(), NVEvent::drawerDidClose);
}

// --- full close ----------------------------------------------------------------------------------

TEST_F(DrawerControllerTest, AFullCloseRunsItsClosureBetweenTheTwoMovementsAndFiresNoCloseEvent) {
    // With a 0.5 s duration and a 200-point left drawer, the velocity is again 400 points per
    // second.
    startWithDrawers(Dictionary{{"animationDuration", 0.5}});
    auto options = root->drawerOptions();
    options->loadFromDictionary(Dictionary{{"left", Dictionary{{"widthOfDrawerInPixels", 200}}}});
    root->setDrawerOptions(options);
    // Opens without animation, so the centre starts at x = 200.
    drawer->openDrawerSide(DrawerController::Left, false);
    runUntilIdle();
    events.clear();
    auto center = drawer->centerViewController();
    double full = width();
    // Velocity 400: out over the rest of the width, then 0.1 s, then back over the full width.
    double first = (full - 200) / 400;
    // The return leg covers the full width, from the right edge back to 0.
    double second = full / 400;
    std::vector<double> fullCloses;
    std::vector<bool> completions;
    // A full close slides the centre fully off screen, runs the closure once, waits 0.1 s, slides
    // back to 0, and then calls the completion. No close events fire.
    root->closeDrawerWithFullChange(
        true,
        [&](bool value) {
            EXPECT_TRUE(value);
            fullCloses.push_back(centerX());
        },
        [&](bool finished) { completions.push_back(finished); });
    EXPECT_TRUE(drawer->isAnimatingDrawer());
    // The centre's frame already reads the end point of the first leg, although the animation is
    // still running.
    EXPECT_EQ(centerX(), full);
    EXPECT_EQ(root->leftDrawerViewController()->view()->frame().size.width, full);
    advance(Seconds(first - 0.01));
    EXPECT_TRUE(fullCloses.empty());
    advance(Seconds(0.02));
    ASSERT_EQ(fullCloses.size(), 1u);
    // The closure ran with the centre off screen.
    EXPECT_EQ(fullCloses[0], full);
    EXPECT_TRUE(completions.empty());
    // Stops 0.03 s before the end of the pause plus the return leg, to show the completion has not
    // run yet.
    advance(Seconds(0.1 + second - 0.03));
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(drawer->isAnimatingDrawer());
    advance(Seconds(0.03));
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(fullCloses.size(), 1u);
    // Back at 0 with no drawer open, and the same centre controller is still in place.
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
    EXPECT_FALSE(drawer->isAnimatingDrawer());
    EXPECT_EQ(drawer->centerViewController(), center);
    EXPECT_EQ(root->leftDrawerViewController()->view()->frame().size.width, 200);
    // The full close fires no will-close or did-close, and clears the event context.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(drawer->drawerEventContext());
    // The next presentation builds a new payload and fires again.
    drawer->openDrawerSide(DrawerController::Left, true);
    // Shows that clearing the context lets the next opening fire will-show again.
    EXPECT_EQ(eventNames(), std::vector<std::string>{NVEvent::drawerWillShow});
}

// With no drawer open, the full close only queues its completion with true; the closure never
// runs.
TEST_F(DrawerControllerTest, AFullCloseWithNoDrawerOpenOnlyCompletes) {
    startWithDrawers();
    bool closureRan = false;
    std::vector<bool> completions;
    root->closeDrawerWithFullChange(
        true, [&](bool) { closureRan = true; }, [&](bool finished) { completions.push_back(finished); });
    // The completion does not run during the call; it runs once the run loop goes idle.
    EXPECT_TRUE(completions.empty());
    runUntilIdle();
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_FALSE(closureRan);
    // Passes if no animation was recorded, or if any recorded one leaves the centre at 0.
    EXPECT_TRUE(UIView::recordedAnimations().empty() || centerX() == 0);

    // Not animated with a drawer open: the usual close, with its events.
    drawer->openDrawerSide(DrawerController::Left, false);
    runUntilIdle();
    events.clear();
    // Without animation the full close becomes an ordinary close: will-close and did-close fire,
    // and the closure is skipped.
    root->closeDrawerWithFullChange(
        false, [&](bool) { closureRan = true; }, [&](bool finished) { completions.push_back(finished); });
    runUntilIdle();
    EXPECT_FALSE(closureRan);
    EXPECT_EQ(completions, (std::vector<bool>{true, true}));
    EXPECT_EQ(eventNames(), (std::vector<std::string>{NVEvent::drawerWillClose, NVEvent::drawerDidClose}));
    // The quick change is the plain close.
    drawer->openDrawerSide(DrawerController::Right, false);
    runUntilIdle();
    // The quick change closes the right drawer the same way a plain animated close does.
    root->closeDrawerWithQuickChange(true, [&](bool finished) { completions.push_back(finished); });
    advance(Seconds(1));
    EXPECT_EQ(completions.back(), true);
    EXPECT_EQ(drawer->openSide(), DrawerController::None);
}

// --- pages ---------------------------------------------------------------------------------------

TEST_F(DrawerControllerTest, ADrawerNeverTakesAPageShownElsewhere) {
    // The left drawer's id names the tab's own page, and the right drawer has a location but no
    // id.
    start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}},
                     {"drawers", Dictionary{{"left", entry("overwrite.html", "second.html")},
                                            {"right", Dictionary{{"location", "globals.html"}}}}}});
    // The id names the tab's page: the drawer stays empty rather than steal it.
    EXPECT_FALSE(root->leftDrawerWebViewController());
    // Preloaded pages are stored by id; the tab page sits two controllers below the first tab.
    auto tabPage = root->preloadedWebViewControllers().at("overwrite.html");
    EXPECT_EQ(tabPage->parentViewController()->parentViewController(),
              root->tabBarController()->viewControllers().front());
    // A location without an id is not loaded.
    EXPECT_FALSE(root->rightDrawerWebViewController());
    // Nor does the setter take it.
    root->setRightDrawerWebViewController(tabPage);
    // The setter refuses a page that is already shown in a tab.
    EXPECT_FALSE(root->rightDrawerWebViewController());
    // A page preloaded under a new id is free to use, so the setter accepts it and places it
    // inside the right drawer container.
    auto page = root->preloadWebView("second.html", "later");
    root->setRightDrawerWebViewController(page);
    EXPECT_EQ(root->rightDrawerWebViewController(), page);
    EXPECT_EQ(page->parentViewController(), root->rightDrawerViewController());
    // The root and the container both refer to the same right drawer container.
    EXPECT_EQ(root->drawerController()->rightDrawerViewController(), root->rightDrawerViewController());
}

}  // namespace
}  // namespace kestrane::test

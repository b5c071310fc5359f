/*
 * Tests for the root's context menu. A three-finger long press on the window shows a menu page
 * over the window and turns the light status bar style and the drawer's open gestures off until
 * the menu is dismissed. ContextMenuTest starts an application with one tab and a drawer, and
 * press() drives touches through TouchSequence while virtual time moves on. ContextMenuPageTest
 * registers the application file protocol so that the bundle's menu page loads, then taps its
 * close, restart and start-page entries. The last test covers the root's "touchEvent" listener,
 * which reaches only the newest registered page.
 */
#include <gtest/gtest.h>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UITabBar.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"
#include "runtime/ui/StartPreviewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

class ContextMenuTest : public RootTest {
protected:
    // The light style shows as currentStatusBarStyle() 1, and the drawer opens with PanNavBar; the
    // tests check that the menu turns both off and that dismissal restores them.
    void startWithMenu() {
        start(Dictionary{{"configuration", Dictionary{{"status_bar_style", "light"}}},
                         {"bottom_bars", Array{tab("overwrite.html")}},
                         {"drawers", Dictionary{{"options", Dictionary{{"openGestures", Array{"PanNavBar"}}}}}}});
        // Puts the menu's gesture on the window; the tests later expect exactly one recognizer
        // there.
        root->initializeAllTouchRecognizers();
    }
    bool menuShown() {
        auto menu = root->contextMenuWebViewController();
        // The menu counts as shown only while its view is a direct subview of the window.
        return menu && menu->view()->superview() == window;
    }
    // Three fingers held for `seconds`, the first moving `distance` points on the way.
    void press(size_t fingers, double seconds, double distance = 0) {
        std::vector<CGPoint> points;
        // Fingers sit 30 points apart on one line: three fingers start at x 50, 80 and 110, all at
        // y 200.
        for (size_t i = 0; i < fingers; ++i) points.push_back(CGPoint{50.0 + 30 * i, 200});
        TouchSequence touch(window);
        touch.begin(points);
        advance(Seconds(seconds / 2));
        // The move passes one point, which goes to the first finger only, moving it to x 50 plus
        // `distance`.
        if (distance > 0) touch.move(std::vector<CGPoint>{CGPoint{50 + distance, 200}});
        advance(Seconds(seconds / 2));
        touch.end();
        // The extra second after the fingers lift lets the menu's appearance finish before
        // menuShown() is asked.
        advance(Seconds(1));
    }
};

TEST_F(ContextMenuTest, OnlyAThreeFingerPressHeldStillForHalfASecondOpensTheMenu) {
    struct Case {
        const char* what;
        size_t fingers;
        double seconds;
        double distance;
        bool opens;
    };
    // From these cases: three fingers for 0.6 s open the menu, a 60-point move still allows it,
    // 150 points do not, 0.4 s is too short, and two or four fingers never open it.
    const Case cases[] = {
        {"three fingers, 0.6 s", 3, 0.6, 0, true},
        {"three fingers, moved a little", 3, 0.6, 60, true},
        {"two fingers", 2, 1.0, 0, false},
        {"four fingers", 4, 1.0, 0, false},
        {"three fingers, too short", 3, 0.4, 0, false},
        {"three fingers, moved too far", 3, 0.6, 150, false},
    };
    for (const auto& c : cases) {
        // Each case starts and stops the application, so no menu or gesture carries over to the
        // next one.
        startWithMenu();
        press(c.fingers, c.seconds, c.distance);
        EXPECT_EQ(menuShown(), c.opens) << c.what;
        root->stopApplication();
    }
}

TEST_F(ContextMenuTest, TheMenuSwitchesStyleAndDrawerGesturesOffAndDismissalRestoresThem) {
    startWithMenu();
    auto drawer = root->drawerController();
    EXPECT_EQ(root->currentStatusBarStyle(), 1);
    press(3, 0.6);
    ASSERT_TRUE(menuShown());
    EXPECT_EQ(root->currentStatusBarStyle(), 0);
    // While the menu is up, the drawer's open mask is 0, the root's drawer gesture is off, and the
    // window has no recognizer, so a second press cannot start.
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 0u);
    EXPECT_FALSE(root->drawerGestureEnabled());
    EXPECT_TRUE(window->gestureRecognizers().empty());

    // Options applied meanwhile change only the mask that comes back.
    auto options = root->drawerOptions();
    options->loadFromDictionary(Dictionary{{"options", Dictionary{{"openGestures", Array{"PanCenterView"}}}}});
    root->setDrawerOptions(options);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 0u);
    // New options go into the held mask instead of the drawer, and dismissal applies the held
    // mask.
    EXPECT_EQ(root->drawerOpenGestureOptionsHolder(), DrawerController::kPanCenterView);

    // A second call while it is up changes nothing.
    root->handleContextMenuGesture();
    // The previous style stays 1; a second handling would have stored the menu's 0 and lost the
    // style to restore.
    EXPECT_EQ(root->previousStatusBarStyle(), 1);

    root->dismissContextMenu();
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(root->currentStatusBarStyle(), 1);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), DrawerController::kPanCenterView);
    EXPECT_TRUE(root->drawerGestureEnabled());
    // The window's recognizer comes back only after a delay; one second is enough.
    advance(Seconds(1));
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
    // And the gesture works again.
    press(3, 0.6);
    EXPECT_TRUE(menuShown());
}

TEST_F(ContextMenuTest, AfterTwoRestartsOneGestureOpensTheMenuAndItsDismissalRestoresTheGestures) {
    startWithMenu();
    root->stopApplication();
    startWithMenu();
    root->stopApplication();
    startWithMenu();
    // Restarts do not add recognizers: after the third start there is exactly one.
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
    press(3, 0.6);
    ASSERT_TRUE(menuShown());
    root->dismissContextMenu();
    advance(Seconds(1));
    // The restored mask is the configured PanNavBar, not a mask left from an earlier run.
    EXPECT_EQ(root->drawerController()->openDrawerGestureModeMask(), DrawerController::kPanNavBar);
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
}

TEST_F(ContextMenuTest, AStopClosesTheMenuAtOnceAndAPressAfterwardsDoesNothing) {
    startWithMenu();
    press(3, 0.6);
    auto menu = root->contextMenuWebViewController();
    ASSERT_TRUE(menuShown());
    auto animations = UIView::recordedAnimations().size();
    root->stopApplication();
    // No flip: the menu left the window during the stop, and no gesture is left behind.
    EXPECT_EQ(UIView::recordedAnimations().size(), animations);
    EXPECT_FALSE(menu->view()->superview());
    EXPECT_TRUE(menu->viewDestroyed());
    advance(Seconds(2));
    EXPECT_TRUE(window->gestureRecognizers().empty());
    // The stop also drops the root's reference to the gesture recognizer, so a later press creates
    // no menu.
    EXPECT_FALSE(root->contextMenuGestureRecognizer());
    press(3, 0.6);
    EXPECT_FALSE(root->contextMenuWebViewController());
    EXPECT_TRUE(window->subviews().size() == 1u);
    // Without a page the handler does nothing either.
    root->handleContextMenuGesture();
    EXPECT_TRUE(window->gestureRecognizers().empty());
}

// --- the bundle's menu page ----------------------------------------------------------------------

// The menu page as the launch serves it: the application file protocol answers
// "localhost" from the bundle's context-menu folder.
class ContextMenuPageTest : public ContextMenuTest {
protected:
    void SetUp() override {
        ContextMenuTest::SetUp();
        NVURLProtocol::registerToReceiveRequests();
    }
    // Two tabs; the menu's page loaded, its gesture on the window.
    void startWithTwoTabs() {
        start(Dictionary{{"bottom_bars", Array{tab("overwrite.html"), tab("second.html")}}});
        root->initializeAllTouchRecognizers();
        auto menu = root->contextMenuWebViewController();
        ASSERT_TRUE(menu);
        waitForLoad(menu);
    }
    std::string menuText() { return root->contextMenuWebViewController()->webView()->documentText(); }
    // A finger on the second tab's item, through the window.
    void tapSecondTab() {
        auto bar = root->tabBarController()->tabBar();
        CGRect bounds = bar->bounds();
        // With two tab items, three quarters of the bar's width and half its height fall on the
        // second item; converting to a null view gives window coordinates for the tap.
        TouchSequence::tap(window, bar->convertPointToView({bounds.size.width * 0.75, bounds.size.height / 2}, nullptr));
        advance(Seconds(0.5));
    }
    size_t selectedTab() { return root->tabBarController()->selectedIndex(); }
};

TEST_F(ContextMenuPageTest, ItsCloseButtonTakesTheMenuAwayAndTheWindowIsUsableAgain) {
    startWithTwoTabs();
    auto menu = root->contextMenuWebViewController();
    EXPECT_EQ(menu->webView()->documentTitle(), "Context menu");
    press(3, 0.6);
    ASSERT_TRUE(menuShown());
    // The menu covers the window: a finger on the tab bar does not reach it.
    tapSecondTab();
    // The tap did not reach the tab bar, so the first tab is still selected.
    EXPECT_EQ(selectedTab(), 0u);

    ASSERT_TRUE(menu->webView()->tapElement("close"));
    ASSERT_TRUE(loop().runUntil([&] { return !menuShown(); }));
    advance(Seconds(1));
    EXPECT_EQ(menuText().find("refused"), std::string::npos) << menuText();
    tapSecondTab();
    // With the menu gone, the same tap now selects the second tab.
    EXPECT_EQ(selectedTab(), 1u);
    // The gesture is back: the menu opens again, and closes again.
    press(3, 0.6);
    ASSERT_TRUE(menuShown());
    ASSERT_TRUE(menu->webView()->tapElement("close"));
    ASSERT_TRUE(loop().runUntil([&] { return !menuShown(); }));
}

TEST_F(ContextMenuPageTest, ItsEntriesRestartTheApplicationOrGoBackToTheStartPage) {
    struct Case {
        const char* entry;
        bool startPage;
    } cases[] = {{"restart", false}, {"start-page", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        startWithTwoTabs();
        press(3, 0.6);
        ASSERT_TRUE(menuShown());
        auto menu = root->contextMenuWebViewController();
        ASSERT_TRUE(menu->webView()->tapElement(c.entry));
        // Either entry ends the running application, which removes the tab bar controller.
        ASSERT_TRUE(loop().runUntil([&] { return !root->tabBarController(); }));
        // The menu went with the application it belonged to.
        EXPECT_FALSE(menu->view()->superview());
        EXPECT_TRUE(menu->viewDestroyed());
        advance(Seconds(1.5));
        if (c.startPage) {
            // The start page is the manager's start preview controller and the root's first child.
            auto page = ApplicationManager::instance()->startPreviewController();
            ASSERT_TRUE(page);
            EXPECT_EQ(root->childViewControllers().front(), page);
            EXPECT_FALSE(root->tabBarController());
            // The case clears the start page from the manager, kills it and empties the root, so
            // the next case starts clean.
            ApplicationManager::instance()->setStartPreviewController(nullptr);
            page->die();
            root->removeAllChildViewControllers();
        } else {
            // A second later the application runs again, with a menu of its own behind the gesture.
            ASSERT_TRUE(root->tabBarController());
            waitForAllPages();
            waitForLoad(root->contextMenuWebViewController());
            press(3, 0.6);
            EXPECT_TRUE(menuShown());
        }
        // Stopped between cases so that the next start begins without an application running.
        ApplicationManager::instance()->stop();
    }
}

TEST_F(ContextMenuPageTest, APackagedApplicationsMenuOffersNoStartPage) {
    for (bool standAlone : {false, true}) {
        SCOPED_TRACE(standAlone ? "stand-alone package" : "preview edition");
        Dictionary info = BundleFixture::defaultInfo();
        // NVLocalBoot in the bundle's info selects the stand-alone package; each pass installs the
        // bundle again with its own value.
        info["NVLocalBoot"] = standAlone;
        bundle->info(info);
        bundle->install();
        // The launch's user agent tells the pages which edition they run in.
        AppDelegate::create()->extendUserAgent();
        startWithTwoTabs();
        EXPECT_NE(menuText().find("Restart the application"), std::string::npos) << menuText();
        // The restart entry is always offered; the start-page entry appears only in the preview
        // edition.
        EXPECT_EQ(menuText().find("Back to the start page") != std::string::npos, !standAlone) << menuText();
        root->stopApplication();
    }
}

// --- the "touchEvent" listener --------------------------------------------------------------------

TEST_F(ContextMenuTest, TheTouchListenerIsThePagesAndGoesWhenThePageDies) {
    start(Dictionary{{"bottom_bars", Array{tab("overwrite.html")}}});
    auto first = openPage("second.html");
    auto second = openPage("globals.html");
    std::vector<std::string> heard;
    first->addEventListenerForType("touchEvent", std::nullopt,
                                   [&](const Dictionary& point) { heard.push_back("first " + writeJSON(point)); });
    second->addEventListenerForType("touchEvent", std::nullopt,
                                    [&](const Dictionary& point) { heard.push_back("second " + writeJSON(point)); });
    root->fireTouchEventListenerWithPoint(10.9, -3.7);
    // Only the page registered last hears the point, and both coordinates are cut toward zero:
    // 10.9 becomes 10 and -3.7 becomes -3.
    EXPECT_EQ(heard, std::vector<std::string>{R"(second {"x":10,"y":-3})"});
    // Other types do not reach the root.
    root->addEventListenerForType("tap", [&](const Dictionary&) { heard.push_back("tap"); });
    root->fireTouchEventListenerWithPoint(1, 2);
    // The root's "tap" listener is not called, so the count stays at 2.
    EXPECT_EQ(heard.size(), 2u);
    second->die();
    root->fireTouchEventListenerWithPoint(1, 2);
    // After the second page dies, nothing is heard: the first page's listener does not take over,
    // and the root's callback is cleared.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FALSE(root->touchEventCallback());
    // `heard` is declared after the pages and would be destroyed first, so the pages whose
    // listeners capture it are released, and idle work is run, while it still exists.
    second.reset();
    first.reset();
    runUntilIdle();
}

}  // namespace
}  // namespace kestrane::test

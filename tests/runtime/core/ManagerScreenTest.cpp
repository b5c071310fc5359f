/*
 * Tests ApplicationManager's screen-wide behaviour over a root controller shown in the key window:
 * status bar show and hide under the "legacymode" default, the splash view's timing and touch
 * blocking, script broadcast to live pages, and status bar tap handlers tied to page lifetimes.
 * The fixture installs a bundle whose info gives the splash a 3 s duration. It counts
 * NVStatusBarVisibilityChanged posts through an observer held for the fixture's lifetime. Tests
 * reset that counter just before the call they check, and move time with advance() or
 * runUntilIdle() from PageTest.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/PageTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIApplication;

// The manager's screen-wide state over a root shown in the key window.
class ManagerScreenTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        splashSeconds(3);
        showRootInKeyWindow();
        visibilityPosts = 0;
        // The count starts only after the root is shown, so posts from the setup itself are not
        // counted.
        observer = NotificationCenter::defaultCenter().addObserver(NVStatusBarVisibilityChanged,
                                                                   [this](const Notification&) { ++visibilityPosts; });
    }
    void TearDown() override {
        // The callback captures this, so it is removed before the base teardown runs.
        NotificationCenter::defaultCenter().removeObserver(observer);
        PageTest::TearDown();
    }
    // With nullopt the key is left out of the default info entirely, which gives the no-duration
    // case. Each call installs the bundle again.
    void splashSeconds(std::optional<double> seconds) {
        Dictionary info = BundleFixture::defaultInfo();
        if (seconds) info["NVSplashscreenDuration"] = *seconds;
        bundle->info(info);
        bundle->install();
    }
    // The stored flag is the inverse: edge mode on writes legacymode false.
    static void setEdgeMode(bool on) { UserDefaults::standard().setBool("legacymode", !on); }
    std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }
    std::shared_ptr<UIApplication> app() { return UIApplication::sharedApplication(); }
    // Splash views now in the view tree under the root's view.
    size_t splashViewsShown() {
        // Only direct subviews of the root's view are counted, so a second splash added next to
        // the first would show as 2.
        size_t count = 0;
        for (const auto& view : root->view()->subviews())
            if (std::dynamic_pointer_cast<SplashScreenView>(view)) ++count;
        return count;
    }

    int visibilityPosts = 0;
    NotificationCenter::Token observer;
};

// --- status bar ------------------------------------------------------------------------------

TEST_F(ManagerScreenTest, ShowingTheStatusBarOverEveryStyleWithEdgeModeOnAndOff) {
    for (bool edge : {true, false}) {
        // Two modes times four styles make eight cases; style -1 asks for a hidden bar.
        for (int64_t style : {-1, 0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "edge mode " << edge << ", style " << style);
            setEdgeMode(edge);
            // Start from the opposite of what the style asks, so every change shows.
            bool initiallyHidden = style != -1;
            app()->setStatusBarHidden(initiallyHidden);
            app()->setStatusBarStyle(0);
            root->setCurrentStatusBarHidden(initiallyHidden);
            root->setCurrentStatusBarStyle(0);
            visibilityPosts = 0;

            manager()->showStatusBarWithStyle(style);

            if (!edge) {
                // The older flow keeps the bar as it is, and nobody is told.
                EXPECT_EQ(app()->isStatusBarHidden(), initiallyHidden);
                EXPECT_EQ(app()->statusBarStyle(), 0);
                EXPECT_EQ(root->currentStatusBarHidden(), initiallyHidden);
                EXPECT_EQ(visibilityPosts, 0);
                continue;
            }
            // With edge mode on, both the application and the root agree: the bar is hidden only
            // for -1. The style is only checked when the bar is shown.
            EXPECT_EQ(app()->isStatusBarHidden(), style == -1);
            EXPECT_EQ(root->currentStatusBarHidden(), style == -1);
            EXPECT_EQ(root->prefersStatusBarHidden(), style == -1);
            if (style != -1) {
                EXPECT_EQ(app()->statusBarStyle(), style);
                EXPECT_EQ(root->currentStatusBarStyle(), style);
            }
            // Exactly one post per call, even though both the application and the root changed.
            EXPECT_EQ(visibilityPosts, 1);
        }
    }
}

TEST_F(ManagerScreenTest, HidingTheStatusBarWorksInEitherMode) {
    for (bool edge : {true, false}) {
        setEdgeMode(edge);
        app()->setStatusBarHidden(false);
        visibilityPosts = 0;
        manager()->hideStatusBar();
        EXPECT_TRUE(app()->isStatusBarHidden()) << edge;
        EXPECT_TRUE(root->currentStatusBarHidden()) << edge;
        EXPECT_EQ(visibilityPosts, 1) << edge;
    }
}

TEST_F(ManagerScreenTest, StatusBarByApplicationSettingUsesTheRunningApplicationsStyle) {
    auto application = Application::applicationFromDictionary(Dictionary{{"path", kApplicationPath}});
    application->setStatusBarStyle(1);
    manager()->setCurrentApplication(application);
    app()->setStatusBarHidden(true);
    manager()->showStatusBarByApplicationSetting();
    EXPECT_FALSE(app()->isStatusBarHidden());
    EXPECT_EQ(app()->statusBarStyle(), 1);

    // A copy with style -1 hides the bar, so the setting is read from whichever application is
    // current.
    application = Application::applicationFromApplication(*application);
    application->setStatusBarStyle(-1);
    manager()->setCurrentApplication(application);
    manager()->showStatusBarByApplicationSetting();
    EXPECT_TRUE(app()->isStatusBarHidden());
}

// --- splash ----------------------------------------------------------------------------------

TEST_F(ManagerScreenTest, SplashCoversTheRootBlocksTouchesAndHidesItselfOnTheClock) {
    app()->setStatusBarHidden(false);
    manager()->showSplash();
    auto splash = manager()->currentSplashScreenView();
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->superview(), root->view());
    EXPECT_EQ(splash->frame(), root->view()->bounds());
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    // The splash hides a status bar that was shown, and 565 expects it back once the splash goes.
    EXPECT_TRUE(app()->isStatusBarHidden());

    // At 2.9 s of the 3 s duration the splash is still up; the 0.2 s below takes the clock to 3.1
    // s.
    advance(Seconds(2.9));
    EXPECT_EQ(manager()->currentSplashScreenView(), splash);
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());

    advance(Seconds(0.2));
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_FALSE(splash->superview());
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
    EXPECT_FALSE(app()->isStatusBarHidden());
    EXPECT_EQ(splashViewsShown(), 0u);
}

TEST_F(ManagerScreenTest, ASecondShowChangesNothing) {
    manager()->showSplash();
    auto splash = manager()->currentSplashScreenView();
    advance(Seconds(1));
    manager()->showSplash();
    EXPECT_EQ(manager()->currentSplashScreenView(), splash);
    EXPECT_EQ(splashViewsShown(), 1u);
    // Touches were blocked once: one hide ends the blocking.
    manager()->hideSplash();
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
}

TEST_F(ManagerScreenTest, WithoutADurationTheSplashGoesOnTheNextTurn) {
    splashSeconds(std::nullopt);
    manager()->showSplash();
    EXPECT_TRUE(manager()->currentSplashScreenView());
    runUntilIdle();
    EXPECT_FALSE(manager()->currentSplashScreenView());
}

// The first splash is shown at 0 s and hidden at 1 s, and the second is shown at 1 s. At 3.5 s the
// first one's 3 s mark has passed but the second's 4 s mark has not. At 4.1 s the second is gone.
TEST_F(ManagerScreenTest, HiddenThenShownAgainTheNewSplashKeepsItsOwnTime) {
    manager()->showSplash();
    advance(Seconds(1));
    manager()->hideSplash();
    manager()->showSplash();
    auto second = manager()->currentSplashScreenView();
    ASSERT_TRUE(second);

    // The first splash's time is up: the second stays.
    advance(Seconds(2.5));
    EXPECT_EQ(manager()->currentSplashScreenView(), second);
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());

    advance(Seconds(0.6));
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
}

TEST_F(ManagerScreenTest, HidingWithoutASplashDoesNothing) {
    app()->setStatusBarHidden(true);
    app()->beginIgnoringInteractionEvents();  // a page froze the UI
    visibilityPosts = 0;
    // With no splash up, the hide leaves the page's blocking and the hidden bar alone and posts
    // nothing.
    manager()->hideSplash();
    EXPECT_TRUE(app()->isStatusBarHidden());
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    EXPECT_EQ(visibilityPosts, 0);
}

TEST_F(ManagerScreenTest, APagesFreezeOutlastsTheSplash) {
    manager()->showSplash();
    app()->beginIgnoringInteractionEvents();  // a page freezes the UI behind the splash
    // The splash ends at 3.1 s, but the page's own begin still holds the blocking until its
    // matching end.
    advance(Seconds(3.1));
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    app()->endIgnoringInteractionEvents();
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
}

TEST_F(ManagerScreenTest, PagesThatKeepTheSplashHideItThemselves) {
    // The preference name is read back under a lowercase key, and with "false" no clock ends the
    // splash, even after 60 s.
    writeFile(appFolder() / "config.xml",
              "<?xml version=\"1.0\"?>\n<widget>\n<preference name=\"AutoHideSplashScreen\" value=\"false\"/>\n"
              "</widget>\n");
    auto page = WebViewController::create();
    ASSERT_EQ(page->settingForKey("autohidesplashscreen"), "false");
    manager()->showSplash();
    advance(Seconds(60));
    EXPECT_TRUE(manager()->currentSplashScreenView());
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    manager()->hideSplash();
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
}

TEST_F(ManagerScreenTest, WithEdgeModeOffTheSplashPutsBackTheStatusBarItHid) {
    setEdgeMode(false);
    // Both starting states are tried; the splash must restore each one, not simply show the bar.
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore);
        app()->setStatusBarHidden(hiddenBefore);
        manager()->showSplash();
        EXPECT_TRUE(app()->isStatusBarHidden());
        manager()->hideSplash();
        EXPECT_EQ(app()->isStatusBarHidden(), hiddenBefore);
        EXPECT_EQ(root->currentStatusBarHidden(), hiddenBefore);
    }
}

// --- scripts and taps ------------------------------------------------------------------------

TEST_F(ManagerScreenTest, BroadcastReachesEveryLivePage) {
    auto first = openPage("globals.html");
    auto second = openPage("second.html");
    auto third = openPage("overwrite.html");
    manager()->broadcastToAllWebviews("window.heard = (window.heard || 0) + 1");
    for (const auto& page : {first, second, third}) EXPECT_EQ(eval(page, "String(window.heard)"), "1");

    // The dead page is left out of the second broadcast: first and third reach 2, and second has
    // no web view.
    second->die();
    manager()->broadcastToAllWebviews("window.heard = window.heard + 1");
    EXPECT_EQ(eval(first, "String(window.heard)"), "2");
    EXPECT_EQ(eval(third, "String(window.heard)"), "2");
    EXPECT_FALSE(second->webView());
}

TEST_F(ManagerScreenTest, TapHandlersGoWithTheirPageAndAllGoAtStop) {
    auto page = openPage("globals.html");
    auto other = openPage("second.html");
    std::vector<std::string> calls;
    manager()->addStatusBarTapHandler([&](const Dictionary& d) {
        EXPECT_TRUE(d.empty());
        calls.push_back("page");
    }, page);
    manager()->addStatusBarTapHandler([&](const Dictionary&) { calls.push_back("other"); }, other);
    manager()->addStatusBarTapHandler([&](const Dictionary&) { calls.push_back("native"); });
    manager()->handleStatusBarTouchEvent();
    // Handlers run in the order they were added; the one given no page is called native here.
    EXPECT_EQ(calls, (std::vector<std::string>{"page", "other", "native"}));

    page->die();
    calls.clear();
    manager()->handleStatusBarTouchEvent();
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "native"}));
    // A dead page registers nothing.
    manager()->addStatusBarTapHandler([&](const Dictionary&) { calls.push_back("late"); }, page);
    // Two entries, "other" and "native": the late handler for the dead page was not added.
    EXPECT_EQ(manager()->statusBarTapCallbackList().size(), 2u);

    // stop() clears every handler, including the one not tied to a page.
    manager()->stop();
    calls.clear();
    manager()->handleStatusBarTouchEvent();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(manager()->statusBarTapCallbackList().empty());
}

}  // namespace
}  // namespace kestrane::test

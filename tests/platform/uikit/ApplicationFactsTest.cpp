/*
 * Checks facts the shared application and device report: which URL schemes open, the list of live
 * windows, presented local notifications, the interaction-ignoring count, the idle timer flag and
 * version comparison.
 */
#include <gtest/gtest.h>

#include "platform/foundation/URL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::URL;

namespace {
class ApplicationFactsTest : public RuntimeTest {};

// https, mailto and tel open by default, and file and custom schemes do not. Only opens that
// succeed are recorded, hence three. setCanOpenURLScheme can add or remove a scheme.
TEST_F(ApplicationFactsTest, TheSystemOpensTheSchemesItHandles) {
    auto app = UIApplication::sharedApplication();
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/", true}, {"mailto:a@example.org", true}, {"tel:123", true},
                 {"file:///etc/passwd", false},  {"myapp://x", false}};
    for (auto& c : cases) EXPECT_EQ(app->openURL(*URL::URLWithString(c.url)), c.opens) << c.url;
    ASSERT_EQ(app->openedURLs().size(), 3u);
    EXPECT_EQ(app->openedURLs()[0].absoluteString(), "https://example.org/");
    app->setCanOpenURLScheme("myapp", true);
    EXPECT_TRUE(app->canOpenURL(*URL::URLWithString("myapp://x")));
    app->setCanOpenURLScheme("https", false);
    EXPECT_FALSE(app->openURL(*URL::URLWithString("https://example.org/")));
}

// gone is destroyed at the end of its scope and leaves the list. A window made with make_shared
// instead of create is listed too, after first.
TEST_F(ApplicationFactsTest, WindowsAreListedInTheOrderTheyWereMadeWhileTheyLive) {
    auto app = UIApplication::sharedApplication();
    auto first = UIWindow::create(UIScreen::mainScreen()->bounds());
    {
        auto gone = UIWindow::create(UIScreen::mainScreen()->bounds());
    }
    auto keyWindow = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    keyWindow->makeKeyAndVisible();
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<UIWindow>>{first, keyWindow}));
    EXPECT_TRUE(keyWindow->isKeyWindow());
}

TEST_F(ApplicationFactsTest, LocalNotificationsPresentedNowAreRecorded) {
    auto app = UIApplication::sharedApplication();
    auto note = std::make_shared<UILocalNotification>();
    note->alertBody = "Hello";
    app->presentLocalNotificationNow(note);
    ASSERT_EQ(app->presentedLocalNotifications().size(), 1u);
    EXPECT_EQ(app->presentedLocalNotifications()[0]->alertBody, "Hello");
}

// Begins and ends are counted: two begins and one end still ignore. An extra end keeps the count
// at zero, so a single begin afterwards ignores again.
TEST_F(ApplicationFactsTest, InteractionIgnoringIsACounterAndTheIdleTimerAFlag) {
    auto app = UIApplication::sharedApplication();
    app->beginIgnoringInteractionEvents();
    app->beginIgnoringInteractionEvents();
    app->endIgnoringInteractionEvents();
    EXPECT_TRUE(app->isIgnoringInteractionEvents());
    app->endIgnoringInteractionEvents();
    app->endIgnoringInteractionEvents();  // never below zero
    EXPECT_FALSE(app->isIgnoringInteractionEvents());
    app->beginIgnoringInteractionEvents();
    EXPECT_TRUE(app->isIgnoringInteractionEvents());
    app->setIdleTimerDisabled(true);
    EXPECT_TRUE(app->isIdleTimerDisabled());
}

// Versions compare part by part as numbers, and a missing part counts as zero: '7.0' equals '7',
// and 6.1.4 is below 6.10 because 1 < 10. With no idiom set, isPad is false.
TEST_F(ApplicationFactsTest, SystemVersionsCompareNumericallyAndTheIdiomMayBeUnknown) {
    auto device = UIDevice::currentDevice();
    device->setSystemVersion("10.1");
    EXPECT_TRUE(device->systemVersionAtLeast("7.0"));
    EXPECT_EQ(compareVersions("7.0", "7"), 0);
    EXPECT_EQ(compareVersions("6.1.4", "6.10"), -1);
    device->setUserInterfaceIdiom(std::nullopt);
    EXPECT_FALSE(device->isPad());
}

}  // namespace
}  // namespace kestrane::test

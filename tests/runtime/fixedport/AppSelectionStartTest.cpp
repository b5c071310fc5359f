#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISwitch.h"
#include "runtime/legacy/AppSelectionTest.h"
#include "runtime/legacy/SecureStore.h"
#include "runtime/legacy/StateManager.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using Screen = AppSelectionViewController;

constexpr uint16_t kFixedPort = 4567;
constexpr const char* kHost = "http://127.0.0.1";
constexpr const char* kOrigin = "http://127.0.0.1:4567";

// A start by server URL always asks the given host on port 4567, so the
// older server must listen there.
class AppSelectionStartTest : public AppSelectionTest {
protected:
    void SetUp() override {
        AppSelectionTest::SetUp();
        try {
            fixed = std::make_unique<TestHTTPServer>(kFixedPort);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "127.0.0.1:" << kFixedPort << " is taken by another program (" << error.what() << ")";
        }
    }
    void TearDown() override {
        fixed.reset();
        AppSelectionTest::TearDown();
    }

    // The user's start: host, port and id fields as given, then the button.
    void startByServerURL(const std::string& host, const std::string& port, const std::string& appId) {
        type(screen->serverHostField(), host);
        type(screen->serverPortField(), port);
        type(screen->appIDField(), appId);
        screen->startButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    std::unique_ptr<TestHTTPServer> fixed;
};

TEST_F(AppSelectionStartTest, AServerUrlStartAsksForApplicationOneOnTheGivenHostAtPort4567) {
    serve(*fixed, "1");
    serve(server, "1");
    // A PIN stored for that server, and the clear-text default of older versions.
    SecureStore::setSecret(Screen::pinItemForOrigin(kOrigin), "2468");
    UserDefaults::standard().setString(FeatureService::kApplicationPinKey, "2468");
    StateManager::instance()->setShakeGestureEnabled(true);
    screen->enableShakeSwitch()->setOn(false);
    type(screen->appPINField(), "1357");
    screen->serverHostField()->becomeFirstResponder();

    startByServerURL(kHost, std::to_string(server.port()), "77");
    ASSERT_TRUE(waitForLoaded("1"));

    // One request, for "1", at 4567, with no PIN; the port and id fields played no part.
    ASSERT_EQ(fixed->requestCount(), 1u);
    EXPECT_EQ(fixed->requests()[0].method, "GET");
    EXPECT_EQ(fixed->requests()[0].target, "/norvalis/api/applications/1.json?schema=client");
    EXPECT_EQ(server.requestCount(), 0u);
    auto service = FeatureService::instance();
    EXPECT_EQ(service->serverHost(), kHost);
    EXPECT_EQ(service->serverPort(), "4567");
    EXPECT_FALSE(StateManager::instance()->shakeGestureIsEnabled());
    EXPECT_FALSE(screen->serverHostField()->isFirstResponder());

    // What the user typed is kept for next time; the PIN only in the store, for this server.
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(Screen::kServerHostKey), kHost);
    EXPECT_EQ(defaults.stringForKey(Screen::kApplicationIdKey), "77");
    ASSERT_TRUE(defaults.objectForKey(Screen::kEnableShakeSwitchKey));
    EXPECT_FALSE(defaults.boolForKey(Screen::kEnableShakeSwitchKey));
    EXPECT_FALSE(defaults.objectForKey(Screen::kServerPortKey));
    EXPECT_FALSE(defaults.objectForKey(FeatureService::kApplicationPinKey));
    EXPECT_EQ(SecureStore::secret(Screen::pinItemForOrigin(kOrigin)), "1357");

    // A new screen shows it again.
    auto next = std::make_shared<Screen>();
    next->willEnterView(nullptr);
    EXPECT_EQ(next->serverHostField()->text(), kHost);
    EXPECT_EQ(next->appIDField()->text(), "77");
    EXPECT_FALSE(next->enableShakeSwitch()->isOn());
}

TEST_F(AppSelectionStartTest, AFailedLoadOffersRetryWhichStartsApplicationOneAgain) {
    fixed->route(documentPath("1"), Response::withStatus(404));
    startByServerURL(kHost, "4567", "8");
    ASSERT_TRUE(waitForErrorAlerts(1));
    ASSERT_EQ(fixed->requestCount(), 1u);
    auto alert = alertsTitled("Error").front();
    EXPECT_EQ(alert->message(), "Application loading failed. Please try again.");

    // "Retry" runs the start that failed, not what the fields show now.
    type(screen->serverHostField(), "http://127.0.0.2");
    type(screen->appIDField(), "8");
    serve(*fixed, "1");
    alert->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForLoaded("1"));
    ASSERT_EQ(fixed->requestCount(), 2u);
    EXPECT_EQ(fixed->requests()[1].target, "/norvalis/api/applications/1.json?schema=client");
    EXPECT_EQ(alertsTitled("Error").size(), 1u);

    // Another failure answered "OK": nothing starts.
    fixed->route(documentPath("1"), Response::withStatus(404));
    startByServerURL(kHost, "4567", "8");
    ASSERT_TRUE(waitForErrorAlerts(2));
    size_t started = startedRequests();
    alertsTitled("Error").back()->tapButtonAtIndex(0);
    runUntilIdle();
    EXPECT_EQ(startedRequests(), started);
    EXPECT_EQ(fixed->requestCount(), 3u);
    EXPECT_EQ(alertsTitled("Error").size(), 2u);
}

}  // namespace
}  // namespace kestrane::test

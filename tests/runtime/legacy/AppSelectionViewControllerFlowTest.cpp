#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISegmentedControl.h"
#include "runtime/core/Application.h"
#include "runtime/legacy/AppSelectionTest.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/ApplicationManager.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using Screen = AppSelectionViewController;

// A feature root that only records the pages the state manager shows on it.
class ShowingRoot : public RootViewController {
public:
    bool navigateToFeatureWithURL(const std::string& url, const std::string&) override {
        shown.push_back(url);
        return true;
    }
    std::vector<std::string> shown;
};

// The screen as the state manager shows it over the feature root: started
// from its own button, removed once the application has loaded.
class AppSelectionViewControllerFlowTest : public AppSelectionTest {
protected:
    void SetUp() override {
        AppSelectionTest::SetUp();
        root = std::make_shared<ShowingRoot>();
        StateManager::instance()->setRoot(root);
    }

    // An application document with one tab, so its start shows a page.
    static void serveWithTab(TestHTTPServer& target, const std::string& appId) {
        target.route(documentPath(appId),
                     Response::text(writeJSON(Dictionary{{"id", appId},
                                                         {"authentication", Dictionary{}},
                                                         {"bottom_bars", Array{Dictionary{{"title", "A"},
                                                                                          {"target_url", "a.html"}}}}}),
                                    "application/json"));
    }

    // The screen the state manager shows now.
    std::shared_ptr<Screen> shownScreen() {
        return std::dynamic_pointer_cast<Screen>(StateManager::instance()->tempAppSelVC());
    }

    static void startWithPin(const std::shared_ptr<Screen>& shown, const std::string& appId, const std::string& pin) {
        shown->connectTypeSelectionSegment()->tapSegmentAtIndex(Screen::LoginTypeAppIdAndPin);
        type(shown->appIDField(), appId);
        type(shown->appPINField(), pin);
        shown->startButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    std::shared_ptr<ShowingRoot> root;
};

TEST_F(AppSelectionViewControllerFlowTest, AFailedPinStartOffersRetryAndTheLoadedApplicationRemovesTheScreen) {
    auto state = StateManager::instance();
    state->loadFeatures();
    auto shown = shownScreen();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->view()->superview(), root->view());

    // The first try fails: the screen stays over the root and offers a retry.
    server.route(documentPath("7"), Response::withStatus(404));
    startWithPin(shown, "7", "2468");
    ASSERT_TRUE(waitForErrorAlerts(1));
    EXPECT_EQ(shownScreen(), shown);
    EXPECT_EQ(shown->view()->superview(), root->view());
    EXPECT_TRUE(root->shown.empty());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].query, "schema=client&pin=2468");

    // "Retry": the same application with its PIN; once loaded the screen goes and the first tab shows.
    serveWithTab(server, "7");
    alertsTitled("Error").front()->tapButtonAtIndex(1);
    ASSERT_TRUE(waitFor([&] { return !root->shown.empty(); }));
    EXPECT_FALSE(state->tempAppSelVC());
    EXPECT_FALSE(shown->view()->superview());
    EXPECT_EQ(root->shown, std::vector<std::string>{"a.html"});
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].query, "schema=client&pin=2468");
    EXPECT_EQ(alertsTitled("Error").size(), 1u);

    // A full refresh shows a new screen and loads the same application again, still with its PIN.
    root->shown.clear();
    state->refreshFeaturesWithFullLoad(true);
    auto again = shownScreen();
    ASSERT_TRUE(again);
    EXPECT_NE(again, shown);
    ASSERT_TRUE(waitFor([&] { return !root->shown.empty(); }));
    EXPECT_FALSE(state->tempAppSelVC());
    EXPECT_FALSE(again->view()->superview());
    ASSERT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.requests()[2].query, "schema=client&pin=2468");
    EXPECT_FALSE(log->contains("2468"));
}

TEST_F(AppSelectionViewControllerFlowTest, AScreenReleasedWhileItsLoadRunsIsToldNothing) {
    auto state = StateManager::instance();
    state->loadFeatures();
    std::weak_ptr<Screen> first = shownScreen();
    server.route(documentPath("7"), Response::withStatus(404));
    startWithPin(first.lock(), "7", "1");

    // The state manager replaces the screen before the answer comes.
    state->loadFeatures();
    auto second = shownScreen();
    ASSERT_TRUE(second);
    EXPECT_TRUE(first.expired());

    ASSERT_TRUE(waitFor([&] { return log->contains("startWithAppId block failed"); }));
    runUntilIdle();
    EXPECT_TRUE(alertsTitled("Error").empty());
    EXPECT_EQ(shownScreen(), second);
    EXPECT_EQ(second->view()->superview(), root->view());
}

TEST_F(AppSelectionViewControllerFlowTest, StartingAnApplicationTakesTheScreenOffTheRoot) {
    for (bool legacy : {false, true}) {
        UserDefaults::standard().setBool("legacymode", legacy);
        StateManager::instance()->loadFeatures();
        auto shown = shownScreen();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->view()->superview(), root->view());
        auto application = Application::applicationFromDictionary(
            Dictionary{{"id", 21}, {"bottom_bars", Array{Dictionary{{"title", "One"}, {"target_url", "one.html"}}}}});
        ASSERT_TRUE(ApplicationManager::instance()->startWithApplication(*application)) << legacy;
        runUntilIdle();
        EXPECT_FALSE(shown->view()->superview()) << legacy;
        ApplicationManager::instance()->stopApplication();
        runUntilIdle();
    }
}

}  // namespace
}  // namespace kestrane::test

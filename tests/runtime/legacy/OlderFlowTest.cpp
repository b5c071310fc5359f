// The older flow end to end: the state manager with the real feature root, login
// overlay and app-selection screen, against a loopback server playing the older
// server and the client API.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/LoginViewController.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StateManager.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::UIControlEventTouchUpInside;
using platform::uikit::UIControlEventValueChanged;

class OlderFlowTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // The pages as the application's archives leave them.
        writePage("a/index.html", "page a");
        writePage("b/index.html", "page b");
        server.route("/norvalis/api/applications/7.json", Response::text(document(), "application/json"));
        server.route("/files/news-base.zip", Response::text("zip"));
        server.route("POST", "/client_api/sessions.json",
                     Response::text(writeJSON(Dictionary{{"id", 31},
                                                         {"api_login", "anon-login"},
                                                         {"api_password", "anon-password"},
                                                         {"links", Array{Dictionary{{"type", "anonymous"}}}}}),
                                    "application/json"));
        root = std::make_shared<RootViewController>();
        root->view();
        state()->setRoot(root);
    }

    void TearDown() override {
        state()->setRoot(nullptr);
        root.reset();
        LegacyTest::TearDown();
    }

    std::shared_ptr<StateManager> state() { return StateManager::instance(); }

    void writePage(const std::string& relative, const std::string& text) { writeApplicationPage(relative, text); }

    // An application that asks for a login of the maker's service or none, with two tabs.
    std::string document() const {
        return writeJSON(Dictionary{
            {"id", 7},
            {"authentication", Dictionary{{"link_types", Array{Dictionary{{"name", "anonymous"}},
                                                               Dictionary{{"name", "norvalis"}}}}}},
            {"features", Array{Dictionary{{"id", 1}, {"name", "news"}, {"base_zip_url", server.url("/files/news-base.zip")}}}},
            {"bottom_bars", Array{Dictionary{{"title", "A"}, {"target_url", "a/index.html"}},
                                  Dictionary{{"title", "B"}, {"target_url", "b/index.html"}}}},
            {"configuration", Dictionary{}}});
    }

    std::string tabIdentifier(size_t index) const {
        return *(*FeatureService::instance()->tabbarItems())[index]->identifier();
    }

    std::shared_ptr<HTML5ViewController> page(const std::string& identifier) const {
        auto it = root->controllers().find(RootViewController::Key(identifier));
        return it == root->controllers().end() ? nullptr : std::dynamic_pointer_cast<HTML5ViewController>(it->second);
    }

    void settle() { LegacyTest::settle(*root); }

    // The page of tab `index` is the one on screen, with its text loaded.
    void expectShown(size_t index, const std::string& text) {
        auto shown = page(tabIdentifier(index));
        ASSERT_TRUE(shown);
        ASSERT_FALSE(root->viewStack().empty());
        EXPECT_EQ(root->viewStack().back()->identifier(), tabIdentifier(index));
        EXPECT_EQ(shown->view()->superview(), root->contentView());
        EXPECT_NE(shown->webView()->documentText().find(text), std::string::npos) << shown->webView()->documentText();
    }

    bool loginShown() const {
        auto login = root->loginViewController();
        return login && login->view()->superview() == root->view();
    }

    std::shared_ptr<RootViewController> root;
};

TEST_F(OlderFlowTest, FromTheSelectionScreenThroughTheLoginToTheTabsRefreshAndLogout) {
    // The selection screen covers the root.
    state()->initialize();
    auto screen = std::dynamic_pointer_cast<AppSelectionViewController>(state()->tempAppSelVC());
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->view()->superview(), root->view());

    // Application 7 by id and PIN, on the server in use.
    screen->connectTypeSelectionSegment()->setSelectedSegmentIndex(AppSelectionViewController::LoginTypeAppIdAndPin);
    screen->connectTypeSelectionSegment()->sendActionsForControlEvents(UIControlEventValueChanged);
    screen->appIDField()->setText("7");
    screen->appPINField()->setText("2468");
    screen->startButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);

    // The application loads, the screen goes and the login check asks for a login.
    ASSERT_TRUE(waitFor([&] { return loginShown(); }));
    runUntilIdle();
    ASSERT_GE(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/norvalis/api/applications/7.json");
    EXPECT_NE(server.requests()[0].query.find("pin=2468"), std::string::npos);
    EXPECT_FALSE(state()->tempAppSelVC());
    EXPECT_FALSE(screen->view()->superview());
    auto login = root->loginViewController();
    EXPECT_FALSE(login->noLoginButton()->isHidden());
    EXPECT_FALSE(login->norvalisLoginButton()->isHidden());
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_FALSE(log->contains("2468"));

    // Going on without login: the anonymous session, then the features.
    server.clearRequests();
    login->noLoginButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return !root->viewStack().empty(); }));
    settle();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].path, "/client_api/sessions.json");
    EXPECT_TRUE(SessionService::instance()->isLinkedForType("anonymous"));
    EXPECT_FALSE(loginShown());
    ASSERT_TRUE(root->tabBar());
    ASSERT_EQ(root->tabBar()->items().size(), 2u);
    EXPECT_EQ(root->controllers().size(), 2u);
    expectShown(0, "page a");
    // The second tab's page was preloaded behind it.
    EXPECT_NE(page(tabIdentifier(1))->webView()->documentText().find("page b"), std::string::npos);

    // A tap on the second tab.
    root->tabBar()->tapItemAtIndex(1);
    settle();
    expectShown(1, "page b");
    EXPECT_FALSE(page(tabIdentifier(0))->view()->superview());
    ASSERT_EQ(root->viewStack().size(), 2u);

    // A partial refresh: the archives again, then the features from the first tab.
    server.clearRequests();
    auto before = page(tabIdentifier(0));
    state()->refreshFeaturesWithFullLoad(false);
    EXPECT_TRUE(root->controllers().empty());
    ASSERT_TRUE(state()->tempAppSelVC());
    ASSERT_TRUE(waitFor([&] { return !root->viewStack().empty(); }));
    settle();
    EXPECT_FALSE(state()->tempAppSelVC());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/files/news-base.zip");
    EXPECT_NE(page(tabIdentifier(0)), before);
    expectShown(0, "page a");
    EXPECT_EQ(root->viewStack().size(), 1u);

    // Logout: the session goes and the login check asks again.
    state()->logout();
    runUntilIdle();
    EXPECT_FALSE(SessionService::instance()->savedSession());
    EXPECT_TRUE(loginShown());
    EXPECT_NE(root->loginViewController(), login);

    // Nothing secret reached the log.
    for (const char* secret : {"anon-login", "anon-password", "2468", "api_login"})
        EXPECT_FALSE(log->contains(secret)) << secret;
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests the legacy StateManager singleton by installing a StateRecordingRoot as its root and
 * checking what the manager forwards to it: the login check, the feature start, navigation,
 * address building, loading by id, refreshes, loading views and the ApplicationManager's older
 * start and stop. The useApplication and linkSession helpers set the FeatureService current
 * application and the SessionService saved session that the manager reads before it decides
 * anything. Network work goes to the fixture's test server and log lines go to the fixture's
 * captured log. Asynchronous paths are awaited with waitFor, runUntilIdle or advance before any
 * assertion reads the recorded calls.
 */
#include "runtime/legacy/StateManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/foundation/Home.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLCache.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITabBar.h"
#include "runtime/core/Application.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/PictureFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::UIImageView;

// A page controller that remembers what it was asked to preload.
class PreloadRecordingPage : public BaseViewController {
public:
    PreloadRecordingPage() : BaseViewController("HTML5View") {}
    // Keeps every preload request in call order, empty optionals included, so a test can see
    // exactly which address each tab page was handed.
    void preloadURL(const std::optional<std::string>& url) override { preloaded.push_back(url); }
    std::vector<std::optional<std::string>> preloaded;
};

// A feature root that records what the state manager asks of it.
class StateRecordingRoot : public RootViewController {
public:
    // One recorded navigateToFeatureWithURL call; the defaulted equality lets whole vectors of
    // calls be compared with EXPECT_EQ.
    struct Navigation {
        std::string url;
        std::string identifier;
        bool operator==(const Navigation&) const = default;
    };

    // Creates a page only the first time an identifier is asked for and returns that same page
    // afterwards, so pages.size() counts distinct identifiers and a page's preload history
    // collects across requests.
    std::shared_ptr<BaseViewController> loadViewControllerForId(const std::string& identifier) override {
        auto& page = pages[identifier];
        if (!page) page = std::make_shared<PreloadRecordingPage>();
        return page;
    }
    void removeAllFeatures() override { removedAll++; }
    // Every asked feature is recorded, but it becomes currentFeature only while answer is true, so
    // a refused navigation leaves the earlier feature as current.
    bool navigateToFeature(const std::shared_ptr<NVFeature>& feature) override {
        askedFeatures.push_back(feature);
        if (answer) shownFeature = feature;
        return answer;
    }
    // The pair is recorded even when answer is false, so tests see the attempt as well as the
    // result.
    bool navigateToFeatureWithURL(const std::string& url, const std::string& identifier) override {
        navigations.push_back({url, identifier});
        return answer;
    }
    // Always reports success; tests only count how often the manager forwards a back step.
    bool goBack() override {
        backs++;
        return true;
    }
    std::shared_ptr<NVFeature> currentFeature() const override { return shownFeature; }
    void clearViewStack() override { clears++; }
    // The call count is kept apart from the stored items, so a call with nullopt shows up as
    // tabItemCalls 1 while tabItems stays empty.
    void setTabItems(const std::optional<FeatureService::TabItems>& items) override {
        tabItemCalls++;
        tabItems = items;
    }
    // Each pair is (visible, animated), recorded in call order.
    void setBottomBarVisible(bool visible, bool animated) override {
        bottomBar.push_back({visible, animated});
    }
    // Every dictionary the manager passes for the login screen is kept, which lets tests compare
    // its exact keys and values.
    void showLoginOptiosWithInfo(const Dictionary& info) override { logins.push_back(info); }
    void hideLoginView() override { loginHides++; }

    // Pages keyed by the identifier they were requested with, filled only by
    // loadViewControllerForId.
    std::map<std::string, std::shared_ptr<PreloadRecordingPage>> pages;
    std::vector<Navigation> navigations;
    std::vector<std::shared_ptr<NVFeature>> askedFeatures;
    std::shared_ptr<NVFeature> shownFeature;
    std::vector<std::pair<bool, bool>> bottomBar;
    std::vector<Dictionary> logins;
    std::optional<FeatureService::TabItems> tabItems;
    int tabItemCalls = 0;
    int loginHides = 0;
    int removedAll = 0;
    int backs = 0;
    int clears = 0;
    // Return value shared by both navigate overrides; tests set it to false to check that the
    // manager passes the root's refusal on.
    bool answer = true;
};

// Records how often the load failure arrives and on which thread the last call ran, so a test can
// require exactly one call on the test's own thread.
class CountingDelegate : public AppLoadingDelegate {
public:
    void appLoadingFailed() override {
        calls++;
        thread = std::this_thread::get_id();
    }
    int calls = 0;
    std::thread::id thread;
};

// The title is the identifier; target_url is added only when a URL is given, so tabItem("x",
// std::nullopt) builds a tab that has no target URL at all.
std::shared_ptr<NVTabItem> tabItem(const std::string& identifier, const std::optional<std::string>& url) {
    Dictionary entry{{"title", identifier}};
    if (url) entry["target_url"] = *url;
    auto item = std::make_shared<NVTabItem>(entry);
    item->setIdentifier(identifier);
    return item;
}

class StateManagerTest : public LegacyTest {
protected:
    // A fresh recording root for every test, installed after the base set-up, so all counters and
    // lists start empty and replace whatever root the singleton held before.
    void SetUp() override {
        LegacyTest::SetUp();
        root = std::make_shared<StateRecordingRoot>();
        state()->setRoot(root);
    }

    // Both accessors return the shared singletons, so anything a test changes through them is what
    // the manager reads.
    std::shared_ptr<StateManager> state() { return StateManager::instance(); }
    std::shared_ptr<FeatureService> features() { return FeatureService::instance(); }

    // The current application with these authentication link types (none: no "link_types").
    void useApplication(const std::optional<Array>& linkTypes, const Dictionary& configuration = {}) {
        // Without linkTypes the authentication dictionary stays empty, which is the no-link-types
        // case of the login check.
        Dictionary authentication;
        if (linkTypes) authentication["link_types"] = *linkTypes;
        // Id 7 matches the applications/7.json routes that the loading and refresh tests serve.
        features()->setCurrentApp(std::make_shared<NVApp>(
            Dictionary{{"id", 7}, {"authentication", authentication}, {"configuration", configuration}}));
        // Each call resets the tab list to the same two tabs, a.html then b.html, undoing any
        // change an earlier step made to it.
        features()->setTabbarItems(
            FeatureService::TabItems{tabItem("tab-a", "a.html"), tabItem("tab-b", "b.html")});
    }

    // Saves session id 5 with one link per type, each carrying a pin detail; with an empty list it
    // saves a session that has no links.
    void linkSession(const std::vector<std::string>& types) {
        Array links;
        for (const auto& type : types) links.push_back(Dictionary{{"type", type}, {"details", Dictionary{{"pin", "4711"}}}});
        SessionService::instance()->setSavedSession(
            Dictionary{{"id", 5}, {"api_login", "login-5"}, {"api_password", "password-5"}, {"links", links}});
    }

    // What the features' start did: the first tab shown.
    bool featuresStarted() const {
        // Only the most recent navigation is compared, so a start counts as done when the last
        // call showed the first tab set up by useApplication, whatever came before it.
        return !root->navigations.empty() && root->navigations.back() == StateRecordingRoot::Navigation{"a.html", "tab-a"};
    }

    // Builds the application document the test server returns: id 7, empty authentication, the
    // given features and one bottom bar A at a.html; the configuration text is parsed and
    // dereferenced, so it must be valid JSON.
    std::string documentFor(const std::string& configuration = "{}", const Array& features = {}) {
        return writeJSON(Dictionary{{"id", 7},
                                    {"authentication", Dictionary{}},
                                    {"features", features},
                                    {"bottom_bars", Array{Dictionary{{"title", "A"}, {"target_url", "a.html"}}}},
                                    {"configuration", *parseJSON(configuration)}});
    }

    std::shared_ptr<StateRecordingRoot> root;
};

// --- the login check --------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    // nullopt means the authentication dictionary has no link_types key, which differs from an
    // empty array only in how the log line reads.
    std::optional<Array> linkTypes;
    // Link types saved on the session before the start; an empty list leaves no session at all.
    std::vector<std::string> linked;
    enum Outcome { Login, AnonymousLogin, Features } outcome;
};

TEST_F(StateManagerTest, LinkTypesDecideBetweenLoginAnonymousLoginAndFeatures) {
    const Dictionary anonymous{{"name", "anonymous"}};
    const Dictionary facebook{{"name", "facebook"}, {"secret_key", "social-secret"}};
    const Dictionary maker{{"name", "norvalis"}};
    const Dictionary unknown{{"name", "carrier-pigeon"}};
    // Each row pairs the offered link types and the saved links with the expected result: the
    // login screen, an anonymous session post, or the features straight away.
    const LinkCase cases[] = {
        {"anonymous only, not linked", Array{anonymous}, {}, LinkCase::AnonymousLogin},
        {"anonymous only, linked", Array{anonymous}, {"anonymous"}, LinkCase::Features},
        {"anonymous and facebook, no facebook link", Array{anonymous, facebook}, {"anonymous"}, LinkCase::Login},
        {"anonymous and facebook, facebook linked", Array{anonymous, facebook}, {"facebook"}, LinkCase::Features},
        {"norvalis not linked", Array{maker}, {"facebook"}, LinkCase::Login},
        {"norvalis linked", Array{maker}, {"norvalis"}, LinkCase::Features},
        {"empty link types", Array{}, {}, LinkCase::Features},
        {"no link types", std::nullopt, {}, LinkCase::Features},
        {"entries without a text name", Array{Dictionary{{"name", 3}}, Value("facebook")}, {}, LinkCase::Features},
        // No login screen could offer an unknown type: it must not lock the application.
        {"unknown type only", Array{unknown}, {}, LinkCase::Features},
        {"unknown type and facebook, not linked", Array{unknown, facebook}, {}, LinkCase::Login},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The root outlives the loop, so its recordings and the server's request list are cleared
        // per case.
        root->logins.clear();
        root->navigations.clear();
        server.clearRequests();
        // The previous case's session would otherwise count as already linked.
        SessionService::instance()->setSavedSession(std::nullopt);
        if (!c.linked.empty()) linkSession(c.linked);
        useApplication(c.linkTypes);

        // The check takes a pointer, null for a missing list; only the Login outcome expects true,
        // so an anonymous-only application that is not linked is not counted as needing the login
        // screen.
        EXPECT_EQ(state()->isLoginRequired(c.linkTypes ? &*c.linkTypes : nullptr), c.outcome == LinkCase::Login);
        // runUntilIdle lets any posted session request or navigation finish before the outcome is
        // checked.
        state()->startApplication();
        runUntilIdle();
        switch (c.outcome) {
            case LinkCase::Login:
                ASSERT_EQ(root->logins.size(), 1u);
                // The login screen gets the whole authentication dictionary.
                EXPECT_EQ(root->logins[0], *features()->currentApp()->authentication());
                EXPECT_TRUE(root->navigations.empty());
                break;
            case LinkCase::AnonymousLogin:
                EXPECT_TRUE(root->logins.empty());
                EXPECT_TRUE(root->navigations.empty());
                // No route is set for the session post, so the one request is made and then
                // refused.
                ASSERT_TRUE(server.waitForRequests(1));
                EXPECT_EQ(server.requests()[0].path, "/client_api/sessions.json");
                EXPECT_EQ(parseJSONObject(server.requests()[0].body),
                          (Dictionary{{"session", Dictionary{{"type", "anonymous"}}}}));
                // The refused post is answered before the next case starts.
                ASSERT_TRUE(waitFor([&] { return log->contains("Getting session failed"); }));
                break;
            case LinkCase::Features:
                EXPECT_TRUE(root->logins.empty());
                EXPECT_TRUE(featuresStarted());
                EXPECT_EQ(server.requestCount(), 0u);
                break;
        }
    }
    // Checked once after the loop: the unknown-type row logged that no login screen exists for
    // that type.
    EXPECT_TRUE(log->contains("No login is offered for the link type carrier-pigeon"));
}

TEST_F(StateManagerTest, AnAnonymousOnlyApplicationStartsItsFeaturesOnceTheSessionIsPosted) {
    // The answered session carries an anonymous link, which is what makes the later
    // isLinkedForType check true.
    server.route("POST", "/client_api/sessions.json",
                 Response::text(writeJSON(Dictionary{{"id", 9},
                                                     {"api_login", "anon-login"},
                                                     {"api_password", "anon-password"},
                                                     {"links", Array{Dictionary{{"type", "anonymous"}}}}}),
                                "application/json"));
    useApplication(Array{Dictionary{{"name", "anonymous"}}});
    state()->startApplication();
    // The features start only after the posted session comes back, so this waits instead of
    // asserting at once.
    ASSERT_TRUE(waitFor([&] { return featuresStarted(); }));
    EXPECT_TRUE(SessionService::instance()->isLinkedForType("anonymous"));
    EXPECT_TRUE(root->logins.empty());
}

// A 500 answer to the anonymous post leads to the login screen offering just the anonymous type,
// rather than to the features.
TEST_F(StateManagerTest, AFailedAnonymousSessionOffersTheAnonymousWayInAgain) {
    server.route("POST", "/client_api/sessions.json", Response::withStatus(500));
    useApplication(Array{Dictionary{{"name", "anonymous"}}});
    state()->startApplication();
    ASSERT_TRUE(waitFor([&] { return !root->logins.empty(); }));
    EXPECT_TRUE(log->contains("Getting session failed with error"));
    EXPECT_FALSE(featuresStarted());
    // if_array gives null when link_types is missing or not an array, which the next assertion
    // catches.
    const Array* offered = root->logins.back().at("link_types").if_array();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(*offered, (Array{Dictionary{{"name", "anonymous"}}}));
}

TEST_F(StateManagerTest, TheAuthenticationLogLineNamesTheLinkTypesOnly) {
    linkSession({"facebook"});
    useApplication(Array{Dictionary{{"name", "anonymous"}}, Dictionary{{"name", "facebook"}, {"secret_key", "s3cr3t"}}});
    state()->startApplication();
    // Exactly one line for this start, naming only the link type names in order.
    EXPECT_EQ(log->count("authentication, link types: anonymous, facebook"), 1u);
    // Neither the secret key nor its key name, nor the session's login, password or pin from
    // linkSession, may appear in any line.
    for (const char* secret : {"s3cr3t", "secret_key", "login-5", "password-5", "4711", "api_login"})
        EXPECT_FALSE(log->contains(secret)) << secret;

    // An application without link_types logs the word none instead of an empty list.
    useApplication(std::nullopt);
    state()->startApplication();
    EXPECT_TRUE(log->contains("authentication, link types: none"));
}

TEST_F(StateManagerTest, TheSessionServiceShowsAndHidesTheLoginThroughTheManager) {
    // The built dictionary holds a one-entry link_types list, show_cancel_button set to its own
    // name and title only when a title is given.
    state()->showLoginViewWithLinkType("norvalis", std::string("Members"), std::nullopt);
    ASSERT_EQ(root->logins.size(), 1u);
    EXPECT_EQ(root->logins[0], (Dictionary{{"link_types", Array{Dictionary{{"name", "norvalis"}}}},
                                           {"show_cancel_button", "show_cancel_button"},
                                           {"title", "Members"}}));

    // The anonymous type cannot be shown as a login screen: nothing reaches the root and the
    // refusal is logged with the message's own wording.
    state()->showLoginViewWithLinkType("anonymous", std::nullopt, std::nullopt);
    EXPECT_EQ(root->logins.size(), 1u);
    EXPECT_TRUE(log->contains("Cannot display login view with linType: anonymous"));

    // A page's login request reaches the root through the hooks the manager gave the service.
    auto session = SessionService::instance();
    // The service's request arrives with its text under message rather than title; an empty
    // argument adds no key of its own.
    session->displayLoginWithType("facebook", "", "Please", {}, {});
    ASSERT_EQ(root->logins.size(), 2u);
    EXPECT_EQ(root->logins[1], (Dictionary{{"link_types", Array{Dictionary{{"name", "facebook"}}}},
                                           {"show_cancel_button", "show_cancel_button"},
                                           {"message", "Please"}}));
    // A cancel from the service reaches the root's hideLoginView exactly once.
    session->loginCancelled();
    EXPECT_EQ(root->loginHides, 1);
}

TEST_F(StateManagerTest, LogoutDropsTheSessionAndChecksTheLoginAgain) {
    linkSession({"norvalis"});
    useApplication(Array{Dictionary{{"name", "norvalis"}}});
    state()->startApplication();
    EXPECT_TRUE(featuresStarted());
    EXPECT_TRUE(root->logins.empty());

    // Logout clears both the in-memory and the stored session and then runs the login check again,
    // which shows the login once more because the required link is gone.
    state()->logout();
    EXPECT_FALSE(SessionService::instance()->savedSession());
    EXPECT_FALSE(SessionService::storedSession());
    EXPECT_EQ(root->logins.size(), 1u);
}

// --- starting the features ---------------------------------------------------------------------

TEST_F(StateManagerTest, FeaturesPreloadEveryTabAndShowTheFirst) {
    // An empty link-type list needs no login, so startFeatures can run on its own here.
    useApplication(Array{});
    state()->startFeatures();
    // Starting the features first hides any login screen.
    EXPECT_EQ(root->loginHides, 1);
    ASSERT_TRUE(root->tabItems);
    EXPECT_EQ(root->tabItems->size(), 2u);
    // One bottom-bar call, showing the bar without animation.
    EXPECT_EQ(root->bottomBar, (std::vector<std::pair<bool, bool>>{{true, false}}));
    // Each tab asks for its own page and that page is preloaded with its tab's address, both
    // before the first tab is shown.
    ASSERT_EQ(root->pages.size(), 2u);
    EXPECT_EQ(root->pages["tab-a"]->preloaded, (std::vector<std::optional<std::string>>{"a.html"}));
    EXPECT_EQ(root->pages["tab-b"]->preloaded, (std::vector<std::optional<std::string>>{"b.html"}));
    EXPECT_TRUE(log->contains("targetURL = a.html"));
    EXPECT_TRUE(log->contains("targetURL = b.html"));
    // Only the first tab is navigated to; the second is preloaded but not shown.
    EXPECT_EQ(root->navigations, (std::vector<StateRecordingRoot::Navigation>{{"a.html", "tab-a"}}));

    // A PIN in a tab's address stays out of the log.
    features()->setTabbarItems(FeatureService::TabItems{tabItem("tab-p", "http://127.0.0.1/p.html?pin=2468")});
    state()->startFeatures();
    EXPECT_FALSE(log->contains("2468"));
    EXPECT_TRUE(log->contains("targetURL = http://127.0.0.1/p.html?pin=<redacted>"));
}

TEST_F(StateManagerTest, AFullScreenApplicationShowsItsStartURLWithoutTabBar) {
    // Full-screen mode takes its start address from the configuration instead of the tab list.
    useApplication(Array{}, Dictionary{{"fullscreen", true}, {"fullscreen_start_url", "start.html"}});
    features()->setTabbarItems(std::nullopt);
    state()->startFeatures();
    // setTabItems is still called once, with nullopt, so the root drops any old tabs.
    EXPECT_EQ(root->tabItemCalls, 1);
    EXPECT_FALSE(root->tabItems);
    // The bottom bar is hidden without animation and no page is preloaded in this mode.
    EXPECT_EQ(root->bottomBar, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(root->pages.empty());
    // Full-screen navigation always uses the fixed identifier HARDCODED_TAB_IDENTIFIER.
    EXPECT_EQ(root->navigations,
              (std::vector<StateRecordingRoot::Navigation>{{"start.html", "HARDCODED_TAB_IDENTIFIER"}}));
}

TEST_F(StateManagerTest, AMissingStartURLIsLoggedAndNothingIsShown) {
    // Each case lacks the address the start would show and names the log line that reports it.
    struct Case {
        const char* name;
        Dictionary configuration;
        std::optional<FeatureService::TabItems> items;
        const char* line;
    } cases[] = {
        {"full screen without start URL", Dictionary{{"fullscreen", true}}, std::nullopt,
         "The full-screen application has no start URL"},
        {"no tab items", Dictionary{}, FeatureService::TabItems{}, "The application has no tab items"},
        {"no tab list at all", Dictionary{}, std::nullopt, "The application has no tab items"},
        {"first tab without URL", Dictionary{}, FeatureService::TabItems{tabItem("tab-a", std::nullopt)},
         "The first tab item has no target URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case so each expected line must come from its own start.
        log->clear();
        useApplication(Array{}, c.configuration);
        features()->setTabbarItems(c.items);
        state()->startFeatures();
        // navigations is never cleared in this loop, so it staying empty shows no case navigated
        // at all.
        EXPECT_TRUE(root->navigations.empty());
        EXPECT_TRUE(log->contains(c.line));
    }
}

TEST_F(StateManagerTest, WithoutRootEveryForwardDoesNothing) {
    // With a null root every forward below must return without effect and the getters must return
    // empty.
    state()->setRoot(nullptr);
    useApplication(Array{Dictionary{{"name", "norvalis"}}});
    auto feature = std::make_shared<NVFeature>(Dictionary{{"id", 1}, {"name", "news"}});
    state()->startApplication();
    state()->startFeatures();
    state()->showLoginViewWithLinkType("norvalis", std::nullopt, std::nullopt);
    state()->hideLoginView();
    // With no root to ask, feature navigation answers false.
    EXPECT_FALSE(state()->navigateToFeature(feature));
    state()->navigateToURL(std::string("a.html"), "tab-a");
    state()->tabWithIndexSelected(0);
    state()->goBack();
    state()->clearViewStack();
    state()->hideLoadingView(std::string());
    state()->setApplicationIsiPad(true);
    state()->loadFeatures();
    EXPECT_FALSE(state()->currentFeature());
    EXPECT_FALSE(state()->tempAppSelVC());
    // The root that was let go heard nothing.
    EXPECT_TRUE(root->navigations.empty());
    EXPECT_TRUE(root->logins.empty());
    EXPECT_EQ(root->tabItemCalls, 0);
}

// The real feature root, with recording pages in its cache.
class RootWithRecordingPages : public RootViewController {
protected:
    // Every page the real root builds is a recording page, whatever the index argument is.
    std::shared_ptr<BaseViewController> makeViewController(size_t) const override {
        return std::make_shared<PreloadRecordingPage>();
    }
};

TEST_F(StateManagerTest, OnTheFeatureRootTheFeaturesBuildTabsPagesAndHistoryAndTheStopDropsThem) {
    auto real = std::make_shared<RootWithRecordingPages>();
    real->view();
    state()->setRoot(real);
    useApplication(Array{});
    state()->startFeatures();
    // Two seconds of simulated time and an idle run let timed work finish before the root is
    // inspected.
    advance(platform::foundation::Seconds(2.0));
    runUntilIdle();

    ASSERT_TRUE(real->tabBar());
    EXPECT_EQ(real->tabBar()->items().size(), 2u);
    ASSERT_EQ(real->controllers().size(), 2u);
    // The root's page cache is keyed by RootViewController::Key of the tab identifier.
    auto first = std::dynamic_pointer_cast<PreloadRecordingPage>(real->controllers().at(RootViewController::Key("tab-a")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->preloaded, (std::vector<std::optional<std::string>>{"a.html"}));
    ASSERT_EQ(real->viewStack().size(), 1u);
    // The first page's view is placed inside the root's content view, and the history holds just
    // that page.
    EXPECT_EQ(first->view()->superview(), real->contentView());

    // A tap on the second tab comes back through the manager.
    state()->tabWithIndexSelected(1);
    advance(platform::foundation::Seconds(2.0));
    runUntilIdle();
    EXPECT_EQ(real->viewStack().size(), 2u);

    // Stopping through ApplicationManager empties both the page cache and the history of the
    // installed root.
    ApplicationManager::instance()->stopApplication();
    EXPECT_TRUE(real->controllers().empty());
    EXPECT_TRUE(real->viewStack().empty());
}

// --- navigation forwards -----------------------------------------------------------------------

TEST_F(StateManagerTest, TabSelectionNavigatesOnlyWithinTheTabItems) {
    useApplication(Array{});
    // Indices 1 and 0 navigate; 2 is past the end of two tabs and SIZE_MAX does not wrap around,
    // so both are ignored.
    state()->tabWithIndexSelected(1);
    state()->tabWithIndexSelected(0);
    state()->tabWithIndexSelected(2);
    state()->tabWithIndexSelected(SIZE_MAX);
    EXPECT_EQ(root->navigations, (std::vector<StateRecordingRoot::Navigation>{{"b.html", "tab-b"}, {"a.html", "tab-a"}}));

    // A tab without a URL and a missing tab list are both ignored, leaving the two earlier
    // navigations.
    features()->setTabbarItems(FeatureService::TabItems{tabItem("no-url", std::nullopt)});
    state()->tabWithIndexSelected(0);
    features()->setTabbarItems(std::nullopt);
    state()->tabWithIndexSelected(0);
    EXPECT_EQ(root->navigations.size(), 2u);
}

TEST_F(StateManagerTest, NavigationAnswersWhatTheRootAnswered) {
    auto news = std::make_shared<NVFeature>(Dictionary{{"id", 1}, {"name", "news"}});
    auto map = std::make_shared<NVFeature>(Dictionary{{"id", 2}, {"name", "map"}});
    // A successful navigation makes currentFeature report the feature the root now shows.
    EXPECT_TRUE(state()->navigateToFeature(news));
    EXPECT_EQ(state()->currentFeature(), news);
    root->answer = false;
    EXPECT_FALSE(state()->navigateToFeature(map));
    EXPECT_EQ(state()->currentFeature(), news);
    EXPECT_EQ(root->askedFeatures.size(), 2u);

    // A missing URL forwards nothing; only x.html with its identifier reaches the root.
    state()->navigateToURL(std::nullopt, "tab-a");
    state()->navigateToURL(std::string("x.html"), "tab-x");
    EXPECT_EQ(root->navigations, (std::vector<StateRecordingRoot::Navigation>{{"x.html", "tab-x"}}));
    state()->goBack();
    state()->clearViewStack();
    EXPECT_EQ(root->backs, 1);
    EXPECT_EQ(root->clears, 1);
    // Focus checks on a null view answer false.
    EXPECT_FALSE(state()->viewHasFocus(nullptr));
}

TEST_F(StateManagerTest, APadHidesTheBottomBar) {
    // Setting false leaves the bottom bar untouched; setting true hides it once, without
    // animation.
    state()->setApplicationIsiPad(false);
    EXPECT_TRUE(root->bottomBar.empty());
    state()->setApplicationIsiPad(true);
    EXPECT_TRUE(state()->applicationIsiPad());
    EXPECT_EQ(root->bottomBar, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

// --- addresses ---------------------------------------------------------------------------------

TEST_F(StateManagerTest, AddressesFollowTheFeatureServiceAndItsDefaults) {
    // The base address uses the test server's host and port with a scheme and a fixed path; the
    // auth address has no scheme.
    std::string port = std::to_string(server.port());
    EXPECT_EQ(state()->baseURL(), "http://127.0.0.1:" + port + "/norvalis/");
    EXPECT_EQ(state()->urlForAuth(), "127.0.0.1:" + port + "/client_api/");

    // A bundle that sets none of the older flow's addresses.
    Dictionary info = BundleFixture::defaultInfo();
    // Removing the scheme, host and port keys and clearing the feature service's host and port
    // makes both addresses fall back to their built-in defaults, port 80 included.
    for (const char* key : {FeatureService::kServerSchemeKey, FeatureService::kServerHostNameKey,
                            FeatureService::kServerPortKey, FeatureService::kClientAPISchemeKey,
                            FeatureService::kClientAPIHostKey})
        info.erase(key);
    bundle.info(info);
    bundle.install();
    features()->setServerHost(std::nullopt);
    features()->setServerPort(std::nullopt);
    EXPECT_EQ(state()->baseURL(), "http://preview.norvalis.com:80/norvalis/");
    EXPECT_EQ(state()->urlForAuth(), "client.norvalis.com/client_api/");
}

// --- loading an application by id ------------------------------------------------------------

TEST_F(StateManagerTest, ALoadFailureReachesTheDelegateOnceOnTheMainRunLoop) {
    // A 404 for the application document makes the load fail.
    server.route("/norvalis/api/applications/7.json", Response::withStatus(404));
    auto delegate = std::make_shared<CountingDelegate>();
    state()->startWithAppId("7", delegate);
    // The failure is not reported from inside startWithAppId; it arrives later on the run loop.
    EXPECT_EQ(delegate->calls, 0);
    ASSERT_TRUE(waitFor([&] { return delegate->calls > 0; }));
    runUntilIdle();
    // After a further idle run the count is still 1, so the failure is delivered once and on the
    // test's thread.
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->thread, std::this_thread::get_id());
    EXPECT_EQ(log->count("startWithAppId block failed"), 1u);
    // A failed load navigates nowhere.
    EXPECT_TRUE(root->navigations.empty());
}

TEST_F(StateManagerTest, ALoadFailureWithTheDelegateGoneOnlyLogs) {
    server.route("/norvalis/api/applications/7.json", Response::withStatus(500));
    auto delegate = std::make_shared<CountingDelegate>();
    state()->startWithAppId("7", delegate);
    // The weak pointer tracks the delegate after the test drops its own reference.
    std::weak_ptr<CountingDelegate> gone = delegate;
    delegate.reset();
    ASSERT_TRUE(waitFor([&] { return log->contains("startWithAppId block failed"); }));
    runUntilIdle();
    // The delegate is gone by the time the failure is handled, which shows the manager kept no
    // owning reference, and the failure is only logged, once.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(log->count("startWithAppId block failed"), 1u);
}

TEST_F(StateManagerTest, ALoadedApplicationReplacesTheSelectionScreenWithItsFeatures) {
    server.route("/norvalis/api/applications/7.json", Response::text(documentFor(), "application/json"));
    // loadFeatures shows a selection screen as a subview of the root's view and keeps it in
    // tempAppSelVC.
    state()->loadFeatures();
    auto screen = state()->tempAppSelVC();
    ASSERT_TRUE(std::dynamic_pointer_cast<AppSelectionViewController>(screen));
    EXPECT_EQ(screen->view()->superview(), root->view());

    state()->startWithAppId("7");
    ASSERT_TRUE(waitFor([&] { return !root->navigations.empty(); }));
    // A loaded application removes the selection screen from the view and clears tempAppSelVC.
    EXPECT_FALSE(state()->tempAppSelVC());
    EXPECT_FALSE(screen->view()->superview());
    ASSERT_EQ(root->navigations.size(), 1u);
    EXPECT_EQ(root->navigations[0].url, "a.html");
    // The navigation uses the first tab identifier from the loaded document's tab list.
    EXPECT_EQ(root->navigations[0].identifier, *(*features()->tabbarItems())[0]->identifier());
}

// --- refresh -----------------------------------------------------------------------------------

TEST_F(StateManagerTest, AFullRefreshEmptiesTheWholeDocumentsFolderAndStartsAgain) {
    server.route("/norvalis/api/applications/7.json", Response::text(documentFor(), "application/json"));
    useApplication(Array{});
    fs::path documents = Home::documents();
    // Files at several depths, each of which the full refresh must delete.
    writeFile(documents / "data" / "saved.json", "{\"kept\":true}");
    writeFile(documents / "other.txt", "gone");
    writeFile(documents / "database" / "x", "gone");
    writeFile(documents / "Application" / "application.json", "{}");
    // A link is removed, never followed.
    writeFile(home->path() / "outside" / "kept.txt", "outside");
    // The link points outside the documents folder; its target must survive the removal.
    fs::create_directory_symlink(home->path() / "outside", documents / "link");
    auto loading = std::make_shared<UIImageView>();
    root->setLoadingView(loading);
    // Baseline for the URL cache's clear count, so one refresh must add exactly one.
    int clears = platform::net::URLCache::sharedURLCache()->clearCount();

    // The steps checked next happen before the call returns: loading image hidden, features
    // removed, cache cleared once, selection screen shown and the documents folder emptied.
    state()->refreshFeaturesWithFullLoad(true);
    EXPECT_TRUE(loading->isHidden());
    EXPECT_EQ(root->removedAll, 1);
    EXPECT_EQ(platform::net::URLCache::sharedURLCache()->clearCount(), clears + 1);
    EXPECT_TRUE(state()->tempAppSelVC());
    // The saved data too ("data" itself is made again, empty, by the new start).
    for (const char* entry : {"data/saved.json", "other.txt", "database", "link"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(documents / entry))) << entry;
    EXPECT_EQ(readFile(home->path() / "outside" / "kept.txt"), "outside");

    // After emptying, the refresh loads application 7 again from the server and starts its
    // features.
    ASSERT_TRUE(waitFor([&] { return featuresStarted() || !root->navigations.empty(); }));
    EXPECT_EQ(server.requests()[0].path, "/norvalis/api/applications/7.json");
    EXPECT_FALSE(state()->tempAppSelVC());
    // The new start stored the application again.
    EXPECT_TRUE(fs::exists(documents / "Application" / "application.json"));
}

TEST_F(StateManagerTest, AFullRefreshThatCannotEmptyTheDocumentsDoesNotStartAgain) {
    useApplication(Array{});
    fs::path documents = Home::documents();
    // Replacing the folder with a plain file makes the emptying fail, so the refresh stops after
    // logging and sends no request.
    fs::remove_all(documents);
    // A file where the folder should be: it cannot be listed.
    writeFile(documents, "not a folder");
    state()->refreshFeaturesWithFullLoad(true);
    runUntilIdle();
    EXPECT_TRUE(log->contains("Cannot refresh: the documents folder could not be emptied"));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(root->navigations.empty());
}

TEST_F(StateManagerTest, ARefreshWithoutApplicationIsRefused) {
    // Both kinds of refresh with no current application are refused before anything is removed,
    // shown or requested.
    for (bool full : {true, false}) {
        log->clear();
        writeFile(Home::documents() / "other.txt", "stays");
        state()->refreshFeaturesWithFullLoad(full);
        runUntilIdle();
        EXPECT_TRUE(log->contains("Cannot refresh: no application is loaded"));
        EXPECT_EQ(root->removedAll, 0);
        EXPECT_FALSE(state()->tempAppSelVC());
        EXPECT_TRUE(fs::exists(Home::documents() / "other.txt"));
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST_F(StateManagerTest, APartialRefreshReloadsTheArchivesThenStartsTheFeatures) {
    // The zip route serves a feature archive for the partial refresh to fetch.
    server.route("/files/news-base.zip", Response::text("zip"));
    features()->setCurrentApp(std::make_shared<NVApp>(Dictionary{{"id", 7}}));
    server.route("/norvalis/api/applications/7.json",
                 Response::text(documentFor("{}", Array{Dictionary{{"id", 1},
                                                                   {"name", "news"},
                                                                   {"base_zip_url", server.url("/files/news-base.zip")}}}),
                                "application/json"));
    // The feature list comes from a loaded document.
    bool loaded = false;
    // The feature list the partial refresh works from comes from this loaded document.
    features()->loadApplicationAndFeaturesForAppId("7", [&](const std::string&) { loaded = true; }, {});
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // Requests are cleared so only those made by the refresh are counted.
    server.clearRequests();

    // A partial refresh removes the features and shows the selection screen right away, then
    // fetches only the archives, not the document, before starting the features.
    state()->refreshFeaturesWithFullLoad(false);
    EXPECT_EQ(root->removedAll, 1);
    EXPECT_TRUE(state()->tempAppSelVC());
    ASSERT_TRUE(waitFor([&] { return !root->navigations.empty(); }));
    EXPECT_FALSE(state()->tempAppSelVC());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/files/news-base.zip");
    EXPECT_EQ(root->navigations[0].url, "a.html");
}

TEST_F(StateManagerTest, AFailedPartialRefreshIsLoggedAndKeepsTheSelectionScreen) {
    features()->setCurrentApp(std::make_shared<NVApp>(Dictionary{{"id", 7}}));
    // The archive address has no route, so its download fails.
    server.route("/norvalis/api/applications/7.json",
                 Response::text(documentFor("{}", Array{Dictionary{{"id", 1},
                                                                   {"name", "news"},
                                                                   {"base_zip_url", server.url("/files/missing.zip")}}}),
                                "application/json"));
    bool loaded = false;
    features()->loadApplicationAndFeaturesForAppId("7", [&](const std::string&) { loaded = true; }, {});
    ASSERT_TRUE(waitFor([&] { return loaded; }));

    state()->refreshFeaturesWithFullLoad(false);
    // The failure log line carries the archive's address; no navigation happens and the selection
    // screen stays.
    ASSERT_TRUE(waitFor([&] { return log->contains("Failed loading: "); }));
    EXPECT_TRUE(log->contains("Failed loading: " + server.url("/files/missing.zip")));
    EXPECT_TRUE(root->navigations.empty());
    EXPECT_TRUE(state()->tempAppSelVC());
}

// --- loading views and initialize ------------------------------------------------------------

TEST_F(StateManagerTest, InitializePreparesTheLaunchImageAndShowsTheSelectionScreen) {
    // A 4 by 6 grey picture is installed as the launch image named in the bundle info.
    bundle.file("Default.png", pictures::greyPNG(4, 6));
    install(Dictionary{{"UILaunchImageFile", "Default"}});
    auto loading = std::make_shared<UIImageView>();
    root->setLoadingView(loading);
    // Disabled first, so the later check shows that initialize enables the shake gesture.
    state()->setShakeGestureEnabled(false);

    // initialize puts the launch image into the root's loading view, hides it and shows a
    // selection screen on the root's view.
    state()->initialize();
    ASSERT_TRUE(loading->image());
    EXPECT_EQ(loading->image()->size().width, 4);
    EXPECT_TRUE(loading->isHidden());
    EXPECT_TRUE(state()->shakeGestureIsEnabled());
    auto screen = state()->tempAppSelVC();
    ASSERT_TRUE(std::dynamic_pointer_cast<AppSelectionViewController>(screen));
    EXPECT_EQ(screen->view()->superview(), root->view());

    // A second screen replaces the first.
    state()->loadFeatures();
    EXPECT_NE(state()->tempAppSelVC(), screen);
    EXPECT_FALSE(screen->view()->superview());
}

TEST_F(StateManagerTest, HidingTheLoadingViewHidesTheRootsLoadingImage) {
    auto loading = std::make_shared<UIImageView>();
    root->setLoadingView(loading);
    // Hiding goes to the root's loading view; the argument does not change the result here.
    state()->hideLoadingView(std::string("fade"));
    EXPECT_TRUE(loading->isHidden());
    // Nothing was shown by the manager itself.
    state()->hideLoadingView();
    // The manager has no loading view of its own, since it only forwarded the hide.
    EXPECT_FALSE(state()->loadingView());
}

// --- the application manager's older start and its stop ---------------------------------------

TEST_F(StateManagerTest, TheOlderStartStartsTheFeaturesAndTheStopRemovesThem) {
    // With the legacymode default set, ApplicationManager's start takes the older path through the
    // state manager, as the recorded calls below show.
    UserDefaults::standard().setBool("legacymode", true);
    auto loading = std::make_shared<UIImageView>();
    root->setLoadingView(loading);
    // The dictionary defines one bottom bar, so one tab page is preloaded and shown.
    auto application = Application::applicationFromDictionary(
        Dictionary{{"id", 21}, {"bottom_bars", Array{Dictionary{{"title", "One"}, {"target_url", "one.html"}}}}});
    ASSERT_TRUE(ApplicationManager::instance()->startWithApplication(*application));
    EXPECT_TRUE(loading->isHidden());
    ASSERT_EQ(root->navigations.size(), 1u);
    EXPECT_EQ(root->navigations[0].url, "one.html");
    EXPECT_EQ(root->navigations[0].identifier, *(*features()->tabbarItems())[0]->identifier());
    EXPECT_EQ(root->pages.size(), 1u);

    // Counted from the current value, so only the stop's own removeAllFeatures call is checked.
    int before = root->removedAll;
    ApplicationManager::instance()->stopApplication();
    EXPECT_EQ(root->removedAll, before + 1);
}

TEST_F(StateManagerTest, TheOlderStartAndStopWithoutFeatureRootTouchNoRoot) {
    UserDefaults::standard().setBool("legacymode", true);
    // With no feature root, the older start still reports success, and neither start nor stop
    // touches the root the fixture still holds.
    state()->setRoot(nullptr);
    auto application = Application::applicationFromDictionary(
        Dictionary{{"id", 21}, {"bottom_bars", Array{Dictionary{{"title", "One"}, {"target_url", "one.html"}}}}});
    ASSERT_TRUE(ApplicationManager::instance()->startWithApplication(*application));
    ApplicationManager::instance()->stopApplication();
    EXPECT_TRUE(root->navigations.empty());
    EXPECT_EQ(root->removedAll, 0);
    EXPECT_EQ(root->tabItemCalls, 0);
}

}  // namespace
}  // namespace kestrane::test

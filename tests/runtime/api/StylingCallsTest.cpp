/*
 * Exercises the loadStyleTheme call for file names and for addresses, checking the answer, the bar
 * colours and the stylesheet the style engine holds. The fixture writes theme files inside the
 * application's native-styles folder and one outside it, then starts a two-tab application. It
 * loads light.css so every test starts from a known theme, and refused or dropped loads are
 * checked by expecting that theme unchanged. File names are answered at once. Addresses are
 * fetched from a loopback test server and answered later, so those tests wait on the loop.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <future>

#include "platform/net/HTTPClient.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/ui/UIColorHexString.h"
#include "support/TempDir.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Response = TestHTTPServer::Response;

// Colours are compared as the same hex parser builds them.
UIColor hex(const std::string& text) { return UIColorHexString::colorWithHexString(text); }

// The failure every refused theme gets, with both errorTitle and errorDescription.
Dictionary invalidTheme(const std::string& description) {
    return Dictionary{{"callback", "bad"},
                      {"parameters", Dictionary{{"errorTitle", "Invalid Theme"}, {"errorDescription", description}}}};
}

constexpr const char* kNoFile = "Theme file does not exists.";
constexpr const char* kOutside = "Theme file is outside the native-styles folder.";
constexpr const char* kBadURL = "Cloud not load Theme from the URL.";

// A theme the engine can use only in part: a rule whose element it does not know, one with a
// combinator it lacks, a value it cannot read; the rest is good.
const std::string kPartlyUsable = "toolbar { background-color: #FF0000; }\n"
                                  "tab-bar + navigation-bar { background-color: #FF0000; }\n"
                                  "navigation-bar { tint-color: nope; background-color: #123456; }\n"
                                  "tab-bar { background-color: #654321; }\n";

// A minimal theme that sets one background colour for each bar.
std::string sheet(const std::string& navigation, const std::string& tabBar) {
    return "navigation-bar { background-color: " + navigation + "; }\ntab-bar { background-color: " + tabBar + "; }\n";
}

// Two tabs; theme files in the application's native-styles folder and on a loopback server.
class StylingCallsTest : public RunningApplicationTest {
protected:
    void SetUp() override {
        RunningApplicationTest::SetUp();
        auto styles = appFolder() / "native-styles";
        std::filesystem::create_directories(styles);
        writeFile(styles / "light.css", sheet("#EEEEEE", "#DDDDDD"));
        writeFile(styles / "dark.css", sheet("#111111", "#222222"));
        writeFile(styles / "partly.css", kPartlyUsable);
        writeFile(styles / "themes/night.css", sheet("#010101", "#020202"));
        writeFile(appFolder() / "outside.css", sheet("#ABCDEF", "#ABCDEF"));
        // The files exist before the application starts. light.css is loaded last in SetUp, so
        // loaded is the stylesheet each expectLightTheme compares against.
        start(application());
        page = pageOfTab(0);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->navigationController());
        ASSERT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", "light.css"}}), ElementsAre(ok()));
        // Kept as a pointer, so expectLightTheme checks for the same stylesheet object, not just
        // one with equal colours.
        loaded = platform::style::StyleEngine::shared()->userStylesheet();
    }
    static Dictionary application() {
        return Dictionary{{"bottom_bars", Array{Dictionary{{"target_url", "globals.html"}},
                                                Dictionary{{"target_url", "second.html"}}}}};
    }
    // Runs the loop until the HTTP client has handed every end over (real time, bounded).
    bool waitForTheFetch() {
        auto client = platform::net::HTTPClient::instance();
        // Both counts must reach zero; otherwise a finished request whose end is still being
        // handed over would be missed.
        return loop().runUntil([&] { return client->requestsInFlight() == 0 && client->endsOnTheirWay() == 0; });
    }
    std::optional<UIColor> navigationColor() { return page->navigationController()->navigationBar()->barTintColor(); }
    std::optional<UIColor> tabBarColor() { return tabs()->tabBar()->barTintColor(); }
    void expectLightTheme() {
        EXPECT_EQ(platform::style::StyleEngine::shared()->userStylesheet(), loaded);
        EXPECT_EQ(navigationColor(), hex("#EEEEEE"));
        EXPECT_EQ(tabBarColor(), hex("#DDDDDD"));
    }
    // Sends and waits (real time, bounded) for the answer the fetch brings.
    std::vector<Dictionary> sendAndWait(const Dictionary& parameters) {
        auto socket = sendFrom(page, "loadStyleTheme", parameters);
        // An address is answered only when its fetch ends, so the socket is empty right after
        // sending.
        EXPECT_THAT(socket->answers(), IsEmpty());
        EXPECT_TRUE(loop().runUntil([&] { return !socket->answers().empty(); }));
        return socket->answers();
    }

    TestHTTPServer server;
    std::shared_ptr<WebViewController> page;
    std::shared_ptr<const platform::style::StyleSheet> loaded;
};

TEST_F(StylingCallsTest, AThemeFileRestylesBothBars) {
    expectLightTheme();
    EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", "dark.css"}}), ElementsAre(ok()));
    EXPECT_EQ(navigationColor(), hex("#111111"));
    EXPECT_EQ(tabBarColor(), hex("#222222"));
}

TEST_F(StylingCallsTest, AThemeInASubfolderLoads) {
    EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", "themes/night.css"}}), ElementsAre(ok()));
    EXPECT_EQ(navigationColor(), hex("#010101"));
    EXPECT_EQ(tabBarColor(), hex("#020202"));
}

TEST_F(StylingCallsTest, NamesThatAreNoFileOfTheFolderAreRefusedSayingWhy) {
    // A link inside the folder that points outside it counts as outside.
    std::filesystem::create_symlink(appFolder() / "outside.css", appFolder() / "native-styles/link.css");
    const std::string outside = (appFolder() / "outside.css").string();
    struct Case {
        const char* name;
        const char* refusal;
    } cases[] = {
        {"missing.css", kNoFile},      {"sub/dark.css", kNoFile},  {"..\\outside.css", kNoFile},
        {"", kNoFile},                 {"themes", kNoFile},        {"../outside.css", kOutside},
        {"themes/../../outside.css", kOutside}, {"..", kOutside},  {"link.css", kOutside},
    };
    // Names that lead to no file in the folder (a backslash path, an empty name, a folder) get
    // kNoFile. Names that lead outside it, through .. or the link, get kOutside. Each leaves the
    // light theme in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", c.name}}), ElementsAre(invalidTheme(c.refusal)));
        expectLightTheme();
    }
    // A text with a scheme but no host is a name, not an address: refused as one.
    for (const std::string& name : {"file://" + (appFolder() / "native-styles/dark.css").string(), "file:" + outside}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", name}}), ElementsAre(invalidTheme(kNoFile)));
        expectLightTheme();
    }
    // No theme, or one of the wrong kind.
    EXPECT_THAT(send(page, "loadStyleTheme"), ElementsAre(invalidTheme(kNoFile)));
    // A number as the theme is refused like a missing name.
    EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", 3}}), ElementsAre(invalidTheme(kNoFile)));
}

TEST_F(StylingCallsTest, WhatTheEngineCannotUseIsSkippedAndTheRestOfTheThemeApplies) {
    EXPECT_THAT(send(page, "loadStyleTheme", Dictionary{{"theme", "partly.css"}}), ElementsAre(ok()));
    EXPECT_EQ(navigationColor(), hex("#123456"));
    EXPECT_EQ(tabBarColor(), hex("#654321"));
    // Each skipped part is logged with its reason.
    EXPECT_TRUE(log->contains("unknown element toolbar"));
    EXPECT_TRUE(log->contains("the combinator '+' is not supported"));
    EXPECT_TRUE(log->contains("invalid value for tint-color"));

    // The same from an address.
    send(page, "loadStyleTheme", Dictionary{{"theme", "light.css"}});
    // light.css was loaded again just before, so the address load visibly changes the colours.
    server.route("/partly.css", Response::text(kPartlyUsable, "text/css"));
    EXPECT_THAT(sendAndWait(Dictionary{{"theme", server.url("/partly.css")}}), ElementsAre(ok()));
    EXPECT_EQ(navigationColor(), hex("#123456"));
    EXPECT_EQ(tabBarColor(), hex("#654321"));
}

TEST_F(StylingCallsTest, TheApplicationsOwnStylesheetAppliesWhatItCanAtStart) {
    // As at launch: bars are styled when they come into a window.
    platform::style::StyleEngine::initialize();
    writeFile(appFolder() / "native-styles/ios.css", kPartlyUsable);
    root->stopApplication();
    runUntilIdle();
    start(application());
    page = pageOfTab(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->navigationController()->navigationBar()->barTintColor(), hex("#123456"));
    EXPECT_EQ(tabBarColor(), hex("#654321"));
    // Skipped parts of the application's sheet are logged with the sheet's path.
    EXPECT_TRUE(log->contains("Skipped in the native css " + (appFolder() / "native-styles/ios.css").string()));
}

TEST_F(StylingCallsTest, AThemeAddressIsFetchedAndAnsweredWhenTheFetchEnds) {
    server.route("/dark.css", Response::text(sheet("#333333", "#444444"), "text/css"));
    auto answers = sendAndWait(Dictionary{{"theme", server.url("/dark.css")}});
    EXPECT_THAT(answers, ElementsAre(ok()));
    EXPECT_EQ(navigationColor(), hex("#333333"));
    EXPECT_EQ(tabBarColor(), hex("#444444"));
    // The engine's stylesheet records the address it came from.
    EXPECT_EQ(platform::style::StyleEngine::shared()->userStylesheet()->source(), server.url("/dark.css"));
}

TEST_F(StylingCallsTest, ThemeAddressesThatGiveNoStylesheetAreRefused) {
    server.route("/to-file.css", Response::redirect("file://" + (appFolder() / "native-styles/dark.css").string()));
    server.route("/large.css", Response::text(std::string(4096, ' '), "text/css"));
    StylesheetFetch::Limits limits;
    // A 1024-byte cap makes the 4096-byte body too large.
    limits.maxBytes = 1024;
    ApplicationManager::instance()->setStylesheetFetchLimits(limits);
    // A missing route, a redirect to a file, an oversized body and an ftp address each fail as a
    // load from the URL, and the light theme stays.
    for (const std::string& address : {server.url("/missing.css"),
                                       server.url("/to-file.css"), server.url("/large.css"),
                                       std::string("ftp://127.0.0.1/dark.css")}) {
        SCOPED_TRACE(address);
        EXPECT_THAT(sendAndWait(Dictionary{{"theme", address}}), ElementsAre(invalidTheme(kBadURL)));
        expectLightTheme();
    }
}

TEST_F(StylingCallsTest, APageThatDiesDuringTheFetchHearsNothingButTheThemeIsApplied) {
    server.route("/dark.css", Response::text(sheet("#333333", "#444444"), "text/css"));
    auto socket = sendFrom(page, "loadStyleTheme", Dictionary{{"theme", server.url("/dark.css")}});
    // The page dies while the fetch is still in flight.
    page->die();
    ASSERT_TRUE(waitForTheFetch());
    EXPECT_THAT(socket->answers(), IsEmpty());
    // The theme is the application's, not the page's: it stays and the tab bar shows it.
    EXPECT_EQ(platform::style::StyleEngine::shared()->userStylesheet()->source(), server.url("/dark.css"));
    EXPECT_EQ(tabBarColor(), hex("#444444"));
}

TEST_F(StylingCallsTest, AThemeThatArrivesAfterTheApplicationRestartedIsDropped) {
    // The server answers only once the application has started again.
    std::promise<void> restarted;
    // The server's handler blocks on this future, so its response cannot leave before the restart.
    std::shared_future<void> released = restarted.get_future().share();
    server.route("/dark.css", [released](const TestHTTPServer::Request&) {
        released.wait();
        return Response::text(sheet("#333333", "#444444"), "text/css");
    });
    auto socket = sendFrom(page, "loadStyleTheme", Dictionary{{"theme", server.url("/dark.css")}});
    root->stopApplication();
    runUntilIdle();
    start(application());
    // Released only after the new application has started, so the fetch ends in the new
    // application.
    restarted.set_value();
    page = pageOfTab(0);
    ASSERT_TRUE(waitForTheFetch());
    // One request only: the restart did not fetch again.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_THAT(socket->answers(), IsEmpty());
    // The late theme is neither installed nor shown.
    EXPECT_NE(platform::style::StyleEngine::shared()->userStylesheet()->source(), server.url("/dark.css"));
    EXPECT_NE(tabBarColor(), hex("#444444"));
}

TEST_F(StylingCallsTest, AStalledThemeServerIsGivenUpOnTheClock) {
    server.route("/stall.css", Response::stall());
    auto socket = sendFrom(page, "loadStyleTheme", Dictionary{{"theme", server.url("/stall.css")}});
    ASSERT_TRUE(server.waitForRequests(1));
    runUntilIdle();  // the client's start has reached the request: its quiet time runs from now
    auto quiet = ApplicationManager::instance()->stylesheetFetchLimits().connectSeconds;
    // Just under the connect limit nothing has been answered. 0.2 s more passes the limit, and the
    // load is refused.
    advance(Seconds(quiet - 0.1));
    EXPECT_THAT(socket->answers(), IsEmpty());
    advance(Seconds(0.2));
    EXPECT_THAT(socket->answers(), ElementsAre(invalidTheme(kBadURL)));
    expectLightTheme();
}

}  // namespace
}  // namespace kestrane::test

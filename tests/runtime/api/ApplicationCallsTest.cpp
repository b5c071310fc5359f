/*
 * Checks the application family of native API methods as a page reaches them. send() builds a
 * message from a method, its parameters and three callback names, hands its JSON to NVNativeAPI's
 * callWithMessage with a fake socket, and returns the answers that socket got, in order. result()
 * narrows that to the single success payload. Tests start the demo application through the API,
 * find screens and pages by index, and move the fake clock to time restarts. TearDown stops any
 * running application and drains the loop before the base class tears down. The last two tests
 * reach the same dispatcher over a real WebSocket and over a page's bridge.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/api/calls/UserLocale.h"
#include "runtime/core/BackupExclusionStore.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/NetworkService.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/StartPreviewController.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::UIApplication;
using ::testing::ElementsAre;

// A success answer through the 'ok' callback. With no argument, its parameters are the empty
// dictionary.
Dictionary ok(Dictionary parameters = {}) { return Dictionary{{"callback", "ok"}, {"parameters", std::move(parameters)}}; }
// A tab entry that also uses the page's URL as its title.
Dictionary tab(const std::string& url) { return Dictionary{{"target_url", url}, {"title", url}}; }

// Creates any missing parent folders first, because an ofstream does not. It replaces the text of
// an existing file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The application family as a page reaches it: messages into the dispatcher,
// answers read back from the socket.
class ApplicationCallsTest : public APITest {
protected:
    // The root is shown in the key window so that every start has a window to build its UI in.
    void SetUp() override {
        APITest::SetUp();
        showRootInKeyWindow();
    }
    // root may be null. Stopping the application first and then running the loop until idle lets
    // its pages finish tearing down before the base fixture goes.
    void TearDown() override {
        if (root) root->stopApplication();
        runUntilIdle();
        APITest::TearDown();
    }

    std::vector<Dictionary> send(const std::string& method, Dictionary parameters = {}) {
        auto socket = FakeWebSocket::create();
        // Every message names the callbacks 'ok', 'bad' and 'again', and the expected answers
        // below match them by name.
        Dictionary m{{"method", method},
                     {"parameters", std::move(parameters)},
                     {"callbacks", Dictionary{{"success", "ok"}, {"failure", "bad"}, {"recurring", "again"}}}};
        NVNativeAPI::instance()->callWithMessage(writeJSON(m), socket);
        // The answers are read once, right after the call returns, so only answers written during
        // callWithMessage are counted.
        return socket->answers();
    }
    // The one success payload of the call; an empty one (and a test failure) otherwise.
    Dictionary result(const std::string& method, Dictionary parameters = {}) {
        auto answers = send(method, std::move(parameters));
        EXPECT_EQ(answers.size(), 1u) << method;
        // A wrong count and a non-ok callback both end in an empty dictionary. Later comparisons
        // then fail as well, instead of reading an element that is not there.
        if (answers.size() != 1 || stringAtKeyPath(answers[0], "callback") != "ok") {
            ADD_FAILURE() << method << " answered " << (answers.empty() ? "nothing" : writeJSON(answers[0]));
            return {};
        }
        return *dictionaryAtKeyPath(answers[0], "parameters");
    }

    static Dictionary demo(Dictionary application) {
        // Overrides any path in `application` with kApplicationPath.
        application["path"] = kApplicationPath;
        return application;
    }
    // Starts the demo application through the API, as the start-preview page does.
    void startThroughAPI(Dictionary application) {
        // ASSERT_THAT in a void helper only returns from the helper, so the calling test goes on
        // after a failed start. Otherwise it waits until every page of the start has loaded.
        ASSERT_THAT(send("startApplication", Dictionary{{"application", demo(std::move(application))}}),
                    ElementsAre(ok()));
        waitForAllPages();
    }
    std::shared_ptr<ScreenController> screenAt(int index) {
        // Null when the controller at that index is not a ScreenController.
        return std::dynamic_pointer_cast<ScreenController>(root->viewControllerAtIndex(index));
    }
    static std::shared_ptr<WebViewController> pageOf(const std::shared_ptr<ScreenController>& screen, size_t layer = 0) {
        // Null when the screen is null, has no layer at `layer`, or that layer is not a
        // ContainerViewController. Otherwise it is that layer's main page.
        if (!screen || screen->viewControllers().size() <= layer) return nullptr;
        auto container = std::dynamic_pointer_cast<ContainerViewController>(screen->viewControllers()[layer]);
        return container ? container->mainWebViewController() : nullptr;
    }
};

// --- start, restart, the two stops ---------------------------------------------------------------

TEST_F(ApplicationCallsTest, StartApplicationStartsTheGivenApplicationAndKeepsTheServersEndpoint) {
    // The scanned folder must exist before the start, which is expected to mark it as excluded
    // from backup.
    fs::create_directories(Home::documents() / "applications" / "scanned");
    // Shake is turned on so the start can be seen turning it off.
    StateManager::instance()->setShakeGestureEnabled(true);
    ASSERT_THAT(send("startApplication",
                     Dictionary{{"application", demo(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}})},
                                {"server_host", "192.168.1.20"},
                                {"server_port", 8080}}),
                ElementsAre(ok()));
    waitForAllPages();

    ASSERT_TRUE(root->tabBarController());
    EXPECT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    // The second tab's page has loaded too, not just the first.
    EXPECT_EQ(eval(pageOf(screenAt(1)), "document.title"), "Second");
    EXPECT_EQ(ApplicationManager::instance()->currentApplication()->path(), kApplicationPath);
    EXPECT_FALSE(StateManager::instance()->shakeGestureIsEnabled());
    EXPECT_TRUE(BackupExclusionStore::instance()->isExcluded(Home::documents() / "applications" / "scanned"));
    EXPECT_EQ(result("getEndpointURL"), (Dictionary{{"endpointURL", "http://192.168.1.20:8080/norvalis/"}}));
    // The development server's pages may reach the native API.
    EXPECT_EQ(ApplicationManager::instance()->developmentServerOrigin(), "http://192.168.1.20:8080");

    // A scheme may come with the host, the port as text; a start without them goes back to the settings.
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    EXPECT_EQ(result("getEndpointURL"), (Dictionary{{"endpointURL", "http://127.0.0.1:9/norvalis/"}}));
    ASSERT_THAT(send("startApplication", Dictionary{{"application", demo({})},
                                                   {"server_host", "https://dev.example.test"},
                                                   {"server_port", "8443"}}),
                ElementsAre(ok()));
    // The origin below drops the '/norvalis/' path and keeps only scheme, host and port.
    EXPECT_EQ(result("getEndpointURL"), (Dictionary{{"endpointURL", "https://dev.example.test:8443/norvalis/"}}));
    EXPECT_EQ(ApplicationManager::instance()->developmentServerOrigin(), "https://dev.example.test:8443");
}

// The server's host and port go to the older flow as the page gives them.
TEST_F(ApplicationCallsTest, StartApplicationPassesTheServerOnAsGiven) {
    auto app = demo(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    struct Case {
        const char* what;
        Value host;
        Value port;
        const char* endpoint;
    };
    // Host and port are joined without any checks. A host with its own port gets a second one, a
    // trailing slash stays before the port, and numbers become text, so 80.5 stays 80.5.
    const Case cases[] = {
        {"an IPv6 literal", "[fe80::1]", 8080, "http://[fe80::1]:8080/norvalis/"},
        {"a host with its port", "dev.test:9000", "81", "http://dev.test:9000:81/norvalis/"},
        {"a trailing slash", "https://dev.test/", 443, "https://dev.test/:443/norvalis/"},
        {"an underscore", "build_box.local", 4567, "http://build_box.local:4567/norvalis/"},
        {"numbers as text", 10, 80.5, "http://10:80.5/norvalis/"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(send("startApplication", Dictionary{{"application", app}, {"server_host", c.host},
                                                        {"server_port", c.port}}),
                    ElementsAre(ok()))
            << c.what;
        // Every case still starts the application.
        EXPECT_TRUE(root->tabBarController()) << c.what;
        EXPECT_EQ(result("getEndpointURL"), (Dictionary{{"endpointURL", c.endpoint}})) << c.what;
    }
}

// Without an application dictionary an application without values starts, as any other.
TEST_F(ApplicationCallsTest, StartApplicationWithoutADictionaryStartsAnEmptyApplication) {
    // An application given as the text 'demo' is treated like an absent one.
    for (const auto& parameters : {Dictionary{{"server_host", "10.0.0.2"}}, Dictionary{{"application", "demo"}}}) {
        // A running application is started first each round, so the later start can be seen
        // replacing it.
        startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
        auto page = pageOf(screenAt(0));
        ASSERT_TRUE(page);
        EXPECT_THAT(send("startApplication", parameters), ElementsAre(ok())) << writeJSON(Value(parameters));
        waitForAllPages();
        // The page of the earlier application is torn down.
        EXPECT_TRUE(page->viewDestroyed());
        auto running = ApplicationManager::instance()->currentApplication();
        ASSERT_TRUE(running);
        // The new application has no path, and below, a tab bar with no tabs.
        EXPECT_FALSE(running->path());
        ASSERT_TRUE(root->tabBarController());
        EXPECT_TRUE(root->tabBarController()->viewControllers().empty());
    }
}

// The one refusal: a folder outside the documents folder. Nothing changes then.
TEST_F(ApplicationCallsTest, StartApplicationRefusesAFolderOutsideTheDocuments) {
    // Settings and shake are set first, so a refused start can be seen leaving each of them
    // untouched.
    FeatureService::instance()->setServerHost("http://10.0.0.1");
    FeatureService::instance()->setServerPort("81");
    StateManager::instance()->setShakeGestureEnabled(true);
    auto app = demo(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    struct Case {
        const char* what;
        Dictionary parameters;
    };
    // A relative path that climbs out and an absolute path are both refused, whatever server
    // values come with them.
    const Case cases[] = {
        {"a path outside documents", Dictionary{{"application", Dictionary{{"path", "../elsewhere"}}},
                                                {"server_host", "10.0.0.2"}}},
        {"an absolute path", Dictionary{{"application", Dictionary{{"path", "/etc"}}}, {"server_port", 82}}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(send("startApplication", c.parameters), ElementsAre(refused("Invalid application path"))) << c.what;
        EXPECT_FALSE(root->tabBarController()) << c.what;
        EXPECT_EQ(FeatureService::instance()->baseURL(), "http://10.0.0.1:81/norvalis/") << c.what;
        EXPECT_TRUE(StateManager::instance()->shakeGestureIsEnabled()) << c.what;
        // No development server origin is kept either.
        EXPECT_FALSE(ApplicationManager::instance()->developmentServerOrigin()) << c.what;
    }

    // The folder's settings file moves the path outside: the manager refuses, the server stays.
    writeFile(appFolder() / "__norvalis_settings.json", R"({"path": "../../outside"})");
    EXPECT_THAT(send("startApplication", Dictionary{{"application", app}, {"server_host", "10.0.0.2"}, {"server_port", 82}}),
                ElementsAre(refused("Invalid application path")));
    EXPECT_FALSE(root->tabBarController());
    EXPECT_EQ(FeatureService::instance()->baseURL(), "http://10.0.0.1:81/norvalis/");
    EXPECT_TRUE(StateManager::instance()->shakeGestureIsEnabled());
}

TEST_F(ApplicationCallsTest, RestartStartsTheSameApplicationOnceASecondLaterDrawersIncluded) {
    // Before any start: answered, the status bar hidden, and nothing to start again.
    ApplicationManager::instance()->setCurrentApplication(nullptr);
    // The status bar is shown first, so the call can be seen hiding it even with nothing running.
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    EXPECT_THAT(send("restartApplication"), ElementsAre(ok()));
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    // Two seconds pass with no current application, and nothing starts.
    advance(Seconds(2));
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(ApplicationManager::instance()->currentApplication());

    // A left drawer is part of this start, so the restart must bring it back.
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}},
                               {"drawers", Dictionary{{"left", Dictionary{{"id", "menu"}, {"location", "second.html"}}}}}});
    ASSERT_TRUE(root->leftDrawerWebViewController());
    // The background page is held so the test can see the restart put it on screen.
    auto background = StateManager::instance()->backgroundViewVC();
    ASSERT_TRUE(background);

    // Answered at once; the UI is down and the background page shows.
    EXPECT_THAT(send("restartApplication"), ElementsAre(ok()));
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(root->leftDrawerWebViewController());
    EXPECT_TRUE(background->view()->superview());

    // The start comes one second after the call: it has not happened at 0.99 s and is done by 1.01
    // s.
    advance(Seconds(0.99));
    EXPECT_FALSE(root->tabBarController());
    advance(Seconds(0.02));
    ASSERT_TRUE(root->tabBarController());
    waitForAllPages();
    ASSERT_TRUE(root->leftDrawerWebViewController());
    EXPECT_EQ(eval(root->leftDrawerWebViewController(), "document.title"), "Second");
    EXPECT_EQ(eval(pageOf(screenAt(0)), "document.title"), "Globals");
    auto tabs = root->tabBarController();
    // Three more seconds leave the same tab bar object in place, so the application started only
    // once.
    advance(Seconds(3));
    EXPECT_EQ(root->tabBarController(), tabs) << "started a second time";
}

TEST_F(ApplicationCallsTest, ASecondRestartInsideTheSecondReplacesThePendingStart) {
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    // The second call at 0.5 s replaces the first call's pending start. At 1.1 s nothing has
    // started, and the start comes by 1.51 s, one second after the second call.
    EXPECT_THAT(send("restartApplication"), ElementsAre(ok()));
    advance(Seconds(0.5));
    EXPECT_THAT(send("restartApplication"), ElementsAre(ok()));
    advance(Seconds(0.6));
    EXPECT_FALSE(root->tabBarController()) << "the first restart's start still ran";
    advance(Seconds(0.41));
    ASSERT_TRUE(root->tabBarController());
    auto tabs = root->tabBarController();
    advance(Seconds(3));
    EXPECT_EQ(root->tabBarController(), tabs) << "started a second time";
}

TEST_F(ApplicationCallsTest, ShowBackgroundWebViewAndShowApplicationSelectionStopTheApplication) {
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    auto page = pageOf(screenAt(0));
    // Both calls stop the running application, but they show different things: the background page
    // here and the start-preview controller below.
    EXPECT_THAT(send("showBackgroundWebView"), ElementsAre(ok()));
    EXPECT_FALSE(root->tabBarController());
    // No pages are left.
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    ASSERT_TRUE(StateManager::instance()->backgroundViewVC());
    EXPECT_TRUE(StateManager::instance()->backgroundViewVC()->view()->superview());

    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    EXPECT_THAT(send("showApplicationSelection"), ElementsAre(ok()));
    EXPECT_FALSE(root->tabBarController());
    auto preview = ApplicationManager::instance()->startPreviewController();
    ASSERT_TRUE(preview);
    // The preview becomes a child of the root.
    EXPECT_EQ(preview->parentViewController(), root);
}

TEST_F(ApplicationCallsTest, TheStartPreviewPageStartsAnApplicationOverItsBridge) {
    // As the start-preview page hands over what it received: its own page goes in the start.
    ApplicationManager::instance()->stopApplicationAndOpenStartPreview();
    auto preview = ApplicationManager::instance()->startPreviewController();
    ASSERT_TRUE(preview);
    waitForLoad(preview);
    ASSERT_EQ(preview->webView()->stringByEvaluatingJavaScriptFromString("typeof __JSCoreBridgeImpl"), "object");
    // This path 'apps/demo' is given by the page itself and is not set through demo().
    preview->webView()->stringByEvaluatingJavaScriptFromString(
        "__JSCoreBridgeImpl.send({method: 'startApplication', callbacks: {success: 'started'}, parameters: {"
        " application: {path: 'apps/demo', bottom_bars: [{target_url: 'second.html'}]}}})");
    runUntilIdle();
    waitForAllPages();
    ASSERT_TRUE(root->tabBarController());
    EXPECT_EQ(eval(pageOf(screenAt(0)), "document.title"), "Second");
    // The start removes the preview controller and drops its web view.
    EXPECT_FALSE(ApplicationManager::instance()->startPreviewController());
    EXPECT_FALSE(preview->webView()) << "the start-preview page was not torn down";
}

// --- device and flow -----------------------------------------------------------------------------

TEST_F(ApplicationCallsTest, WipeDeviceReadsKeepDataBeforeKeepUnderscoreData) {
    struct Case {
        const char* what;
        Dictionary parameters;
        bool kept;
    };
    // keepData is read first and decides alone when present. Only the boolean true or the exact
    // text 'true' keeps data, and keep_data counts only when keepData is absent. Other spellings,
    // numbers and dictionaries do not keep anything.
    const Case cases[] = {
        {"no parameters", {}, false},
        {"keep_data \"true\"", Dictionary{{"keep_data", "true"}}, true},
        {"keepData \"true\"", Dictionary{{"keepData", "true"}}, true},
        {"keepData true (JSON)", Dictionary{{"keepData", true}}, true},
        {"keep_data true (JSON)", Dictionary{{"keep_data", true}}, true},
        {"keepData \"false\" wins over keep_data \"true\"", Dictionary{{"keepData", "false"}, {"keep_data", "true"}}, false},
        {"keepData false (JSON) wins over keep_data \"true\"", Dictionary{{"keepData", false}, {"keep_data", "true"}},
         false},
        {"keepData \"TRUE\"", Dictionary{{"keepData", "TRUE"}}, false},
        {"keepData \"yes\"", Dictionary{{"keepData", "yes"}}, false},
        {"keepData 1", Dictionary{{"keepData", 1}}, false},
        {"keepData {}", Dictionary{{"keepData", Dictionary{}}}, false},
    };
    const fs::path documents = Home::documents();
    for (const auto& c : cases) {
        // Both files are written again each round, because each wipe may delete them.
        writeFile(documents / "data" / "keep.txt", "kept");
        writeFile(documents / "notes.txt", "gone");
        EXPECT_THAT(send("wipeDevice", c.parameters), ElementsAre(ok())) << c.what;
        EXPECT_EQ(fs::exists(documents / "data" / "keep.txt"), c.kept) << c.what;
        // Files outside the 'data' folder are deleted in every case.
        EXPECT_FALSE(fs::exists(documents / "notes.txt")) << c.what;
    }
}

TEST_F(ApplicationCallsTest, WipeDeviceInAStandAlonePackageKeepsTheApplicationLink) {
    Dictionary info = BundleFixture::defaultInfo();
    // With NVLocalBoot set to true, the installed bundle counts as a stand-alone package.
    info["NVLocalBoot"] = true;
    bundle->info(info).file("Application/build/index.html", "packaged");
    bundle->install();
    const fs::path documents = Home::documents();
    // Documents/Application is a link into the bundle. The wipe must delete what lies around the
    // link but keep the link itself.
    fs::create_symlink(bundle->path() / "Application/build", documents / "Application");
    writeFile(documents / "data" / "keep.txt", "kept");
    EXPECT_THAT(send("wipeDevice", Dictionary{{"keepData", "false"}}), ElementsAre(ok()));
    EXPECT_TRUE(fs::is_symlink(documents / "Application"));
    EXPECT_FALSE(fs::exists(documents / "data" / "keep.txt"));
    // The demo application's folder is gone too.
    EXPECT_FALSE(fs::exists(documents / kApplicationPath));
}

TEST_F(ApplicationCallsTest, EdgeModeIsStoredForTheNextStartAndAnsweredAsText) {
    // The answer is the text 'true' or 'false', not a JSON boolean, and it is 'true' before
    // anything is set.
    EXPECT_EQ(result("getEdgeMode"), (Dictionary{{"edgeMode", "true"}}));
    EXPECT_THAT(send("setEdgeMode", Dictionary{{"edgeMode", false}}), ElementsAre(ok()));
    EXPECT_EQ(result("getEdgeMode"), (Dictionary{{"edgeMode", "false"}}));
    // Written at once: a fresh read of the file sees it.
    EXPECT_TRUE(UserDefaults::standard().boolForKey("legacymode"));
    // Absent reads as false.
    EXPECT_THAT(send("setEdgeMode", Dictionary{{"edgeMode", true}}), ElementsAre(ok()));
    // Turning edge mode off stores legacymode as true, the inverse.
    EXPECT_EQ(result("getEdgeMode"), (Dictionary{{"edgeMode", "true"}}));
    // A call without edgeMode sets edge mode to false.
    EXPECT_THAT(send("setEdgeMode"), ElementsAre(ok()));
    EXPECT_EQ(result("getEdgeMode"), (Dictionary{{"edgeMode", "false"}}));
    // The next start takes the older flow: the root builds no tabs.
    ASSERT_THAT(send("startApplication", Dictionary{{"application", demo(Dictionary{{"bottom_bars", Array{tab("globals.html")}}})}}),
                ElementsAre(ok()));
    // With edge mode off, the start succeeds but builds no tab bar.
    EXPECT_FALSE(root->tabBarController());
    EXPECT_EQ(ApplicationManager::instance()->currentApplication()->path(), kApplicationPath);

    // The text 'true' is accepted as true as well.
    EXPECT_THAT(send("setEdgeMode", Dictionary{{"edgeMode", "true"}}), ElementsAre(ok()));
    EXPECT_EQ(result("getEdgeMode"), (Dictionary{{"edgeMode", "true"}}));
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    EXPECT_TRUE(root->tabBarController());
}

TEST_F(ApplicationCallsTest, EndpointURLIsRefusedInAStandAlonePackage) {
    // Before the bundle changes, the endpoint comes from the default settings.
    EXPECT_EQ(result("getEndpointURL"), (Dictionary{{"endpointURL", "http://127.0.0.1:9/norvalis/"}}));
    Dictionary info = BundleFixture::defaultInfo();
    info["NVLocalBoot"] = true;
    bundle->info(info);
    bundle->install();
    // The refusal follows the bundle info as installed, with no new application start in between.
    EXPECT_THAT(send("getEndpointURL"), ElementsAre(refused("This API is not supported in a stand alone build.")));
}

TEST_F(ApplicationCallsTest, ApplicationPathBeforeAndAfterAStart) {
    ApplicationManager::instance()->setCurrentApplication(nullptr);
    // With no current application, the call is refused.
    EXPECT_THAT(send("getApplicationPath"), ElementsAre(refused("Application not yet started")));
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    const std::string documents = Home::documents().string();
    // The full path joins the documents folder and kApplicationPath with '/'. The user files path
    // is empty, and its full path is the documents folder itself.
    EXPECT_EQ(result("getApplicationPath"), (Dictionary{{"applicationFullPath", documents + "/" + kApplicationPath},
                                                        {"applicationPath", kApplicationPath},
                                                        {"userFilesPath", ""},
                                                        {"userFilesFullPath", documents}}));
    // An application without a folder name: the empty text.
    ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary({}));
    EXPECT_EQ(stringAtKeyPath(result("getApplicationPath"), "applicationPath"), "");
}

TEST_F(ApplicationCallsTest, StateUserDefaultsAndAddress) {
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}});
    auto state = result("getApplicationState");
    // The answer equals what the manager reports and holds one entry per tab.
    EXPECT_EQ(state, ApplicationManager::instance()->getApplicationState());
    ASSERT_TRUE(arrayAtKeyPath(state, "tabs"));
    EXPECT_EQ(arrayAtKeyPath(state, "tabs")->size(), 2u);

    // An empty defaults store answers the empty dictionary. One key that is then set shows up as
    // it was stored.
    EXPECT_EQ(result("getNSUserDefaults"), Dictionary{});
    UserDefaults::standard().setObject("brovelid", "B-7");
    EXPECT_EQ(result("getNSUserDefaults"), (Dictionary{{"brovelid", "B-7"}}));

    auto address = result("getIPAddress");
    EXPECT_EQ(address, (Dictionary{{"ipAddress", NetworkService::instance()->getCurrentIPAddress()}}));
    // The address must not be empty.
    EXPECT_FALSE(stringAtKeyPath(address, "ipAddress", "").empty());
}

// --- the locale ----------------------------------------------------------------------------------

TEST_F(ApplicationCallsTest, UserLocaleDescribesTheInjectedLocale) {
    struct Case {
        const char* identifier;
        Dictionary expected;
    };
    // Each answer has 14 keys, all taken from the identifier's locale. The calendar key comes from
    // the '@calendar=' part when there is one.
    const Case cases[] = {
        {"en_US",
         Dictionary{{"localeIdentifier", "en_US"}, {"languageCode", "en"}, {"countryCode", "US"},
                    {"measurementSystem", "U.S."}, {"decimalSeparator", "."}, {"groupingSeparator", ","},
                    {"currencySymbol", "$"}, {"currencyCode", "USD"}, {"collatorIdentifier", "en-US"},
                    {"quotationBeginDelimiter", "\u201c"}, {"quotationEndDelimiter", "\u201d"},
                    {"alternateQuotationBeginDelimiter", "\u2018"}, {"alternateQuotationEndDelimiter", "\u2019"},
                    {"calendar", "gregorian"}}},
        {"de_DE",
         Dictionary{{"localeIdentifier", "de_DE"}, {"languageCode", "de"}, {"countryCode", "DE"},
                    {"measurementSystem", "Metric"}, {"decimalSeparator", ","}, {"groupingSeparator", "."},
                    {"currencySymbol", "\u20ac"}, {"currencyCode", "EUR"}, {"collatorIdentifier", "de-DE"},
                    {"quotationBeginDelimiter", "\u201e"}, {"quotationEndDelimiter", "\u201c"},
                    {"alternateQuotationBeginDelimiter", "\u201a"}, {"alternateQuotationEndDelimiter", "\u2018"},
                    {"calendar", "gregorian"}}},
        {"ja_JP@calendar=japanese",
         Dictionary{{"localeIdentifier", "ja_JP@calendar=japanese"}, {"languageCode", "ja"}, {"countryCode", "JP"},
                    {"measurementSystem", "Metric"}, {"decimalSeparator", "."}, {"groupingSeparator", ","},
                    {"currencySymbol", "\uffe5"}, {"currencyCode", "JPY"}, {"collatorIdentifier", "ja-JP"},
                    {"quotationBeginDelimiter", "\u300c"}, {"quotationEndDelimiter", "\u300d"},
                    {"alternateQuotationBeginDelimiter", "\u300e"}, {"alternateQuotationEndDelimiter", "\u300f"},
                    {"calendar", "japanese"}}},
    };
    for (const auto& c : cases) {
        // The identifier is set before each call, and the whole answer is compared.
        UserLocale::instance()->setCurrentIdentifier(c.identifier);
        EXPECT_EQ(result("getUserLocale"), c.expected) << c.identifier;
    }
}

TEST_F(ApplicationCallsTest, UserLocaleCalendarNames) {
    struct Case {
        const char* identifier;
        const char* calendar;
    };
    // Coptic and ethiopic have no name of their own here and fall back to 'gregorian'. th_TH and
    // fa_IR have no '@calendar=' part and still answer buddhist and persian.
    const Case cases[] = {
        {"en_US@calendar=coptic", "gregorian"},       {"ar_EG@calendar=ethiopic", "gregorian"},
        {"ar_SA@calendar=islamic-civil", "islamicCivil"}, {"ar_SA@calendar=islamic", "islamic"},
        {"zh_TW@calendar=roc", "republicOfChina"},     {"th_TH", "buddhist"},
        {"he_IL@calendar=hebrew", "hebrew"},           {"fa_IR", "persian"},
        {"hi_IN@calendar=indian", "indian"},           {"zh_CN@calendar=chinese", "chinese"},
    };
    for (const auto& c : cases) {
        UserLocale::instance()->setCurrentIdentifier(c.identifier);
        auto locale = result("getUserLocale");
        EXPECT_EQ(stringAtKeyPath(locale, "calendar", ""), c.calendar) << c.identifier;
        // Every answer carries all 14 keys.
        EXPECT_EQ(locale.size(), 14u) << c.identifier;
    }
    // A locale without a country still answers every key.
    UserLocale::instance()->setCurrentIdentifier("fr");
    auto locale = result("getUserLocale");
    EXPECT_EQ(locale.size(), 14u);
    // Without a country, countryCode is present as the empty text. The '?' fallback would show if
    // it were absent.
    EXPECT_EQ(stringAtKeyPath(locale, "countryCode", "?"), "");
    EXPECT_EQ(stringAtKeyPath(locale, "decimalSeparator", "?"), ",");
}

// --- scripts -------------------------------------------------------------------------------------

TEST_F(ApplicationCallsTest, EvaluateJavascriptFindsItsTargetOrRefuses) {
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}});
    // Tab two gets an upper layer, and the second that passes lets the push end.
    auto upper = screenAt(1)->pushLayerWithURL(pageURL("overwrite.html"), LayerOptions::create());
    waitForLoad(upper);
    advance(Seconds(1));
    struct Case {
        const char* what;
        Dictionary parameters;
        std::optional<std::string> title;
    };
    // target_screen, target_layer and target_view default to 0 and may be given as text. -1 and -2
    // name the start-preview and background pages, which are not open here, so they are refused.
    // So are a negative layer, indices past the end, and a value past any int.
    const Case cases[] = {
        {"no target keys: the first page of the first tab", Dictionary{}, "Globals"},
        {"the second tab", Dictionary{{"target_screen", 1}}, "Second"},
        {"the second tab's upper layer", Dictionary{{"target_screen", 1}, {"target_layer", 1}, {"target_view", 0}},
         eval(upper, "document.title")},
        {"indices as text", Dictionary{{"target_screen", "1"}, {"target_layer", "1"}}, eval(upper, "document.title")},
        {"screen 99", Dictionary{{"target_screen", 99}}, std::nullopt},
        {"screen -1, the start-preview page", Dictionary{{"target_screen", -1}}, std::nullopt},
        {"screen -2, the background page", Dictionary{{"target_screen", -2}}, std::nullopt},
        {"layer -1, no modal", Dictionary{{"target_layer", -1}}, std::nullopt},
        {"a layer past the stack", Dictionary{{"target_layer", 5}}, std::nullopt},
        {"a view past the layer's pages", Dictionary{{"target_view", 3}}, std::nullopt},
        {"an index beyond any int", Dictionary{{"target_screen", 4294967296.0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Dictionary parameters = c.parameters;
        parameters["javascript"] = "document.title";
        if (c.title) {
            EXPECT_THAT(send("evaluateJavascript", parameters), ElementsAre(ok(Dictionary{{"result", *c.title}}))) << c.what;
        } else {
            EXPECT_THAT(send("evaluateJavascript", parameters), ElementsAre(refused("Invalid target identification")))
                << c.what;
        }
    }
    // A script without a result answers the empty text.
    EXPECT_EQ(result("evaluateJavascript", Dictionary{{"javascript", "var ranHere = 1;"}}), (Dictionary{{"result", ""}}));
    // The script ran in the first tab's page, so its variable is there.
    EXPECT_EQ(eval(pageOf(screenAt(0)), "ranHere"), "1");
}

TEST_F(ApplicationCallsTest, BroadcastJavascriptRunsInEveryPage) {
    // The preload adds a page outside the tabs, so at least 3 pages must each count exactly one
    // run.
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}},
                               {"preloads", Array{Dictionary{{"id", "later"}, {"location", "overwrite.html"}}}}});
    EXPECT_THAT(send("broadcastJavascript", Dictionary{{"javascript", "window.heard = (window.heard || 0) + 1;"}}),
                ElementsAre(ok()));
    ASSERT_GE(root->allWebViewControllers().size(), 3u);
    // A counter of 1 in every page shows that no page ran the script twice.
    for (const auto& [id, page] : root->allWebViewControllers()) EXPECT_EQ(eval(page, "window.heard"), "1") << id;
}

// --- the system ----------------------------------------------------------------------------------

TEST_F(ApplicationCallsTest, OpenURLHandsTheURLUnchangedToTheSystemOrRefuses) {
    auto application = UIApplication::sharedApplication();
    // Valid URLs are passed on without being encoded again: '%20' stays as it is and the fragment
    // is kept.
    const std::vector<std::string> opened = {"mailto:someone@example.test?subject=Hi%20there",
                                             "http://127.0.0.1/page?x=1#top"};
    for (const auto& url : opened)
        EXPECT_THAT(send("openURL", Dictionary{{"url", url}}), ElementsAre(ok())) << url;
    ASSERT_EQ(application->openedURLs().size(), 2u);
    EXPECT_EQ(application->openedURLs()[0].absoluteString(), opened[0]);
    EXPECT_EQ(application->openedURLs()[1].absoluteString(), opened[1]);

    // An unknown scheme, a blank, shell text in a tel URL, the empty text, a number and null are
    // all refused. None of them reaches the system.
    for (const Value& url : {Value("unknown-scheme://x"), Value("http://127.0.0.1/page with blanks"),
                             Value("tel:+4930123;$(touch x)"), Value(""), Value(12), Value(nullptr)})
        EXPECT_THAT(send("openURL", Dictionary{{"url", url}}), ElementsAre(refused("Cannot open the specified URL")))
            << url;
    EXPECT_THAT(send("openURL"), ElementsAre(refused("Cannot open the specified URL")));
    EXPECT_EQ(application->openedURLs().size(), 2u);
    // No file named 'x' was created, so the text after ';' never ran as a command.
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(ApplicationCallsTest, PostNotificationPresentsTheBodyNowAndSleepDisabledSetsTheIdleTimer) {
    auto application = UIApplication::sharedApplication();
    EXPECT_THAT(send("postNotification", Dictionary{{"body", "Your download is ready"}}), ElementsAre(ok()));
    ASSERT_EQ(application->presentedLocalNotifications().size(), 1u);
    // One notification is presented at once, with the body as its alert text.
    EXPECT_EQ(application->presentedLocalNotifications()[0]->alertBody, "Your download is ready");

    EXPECT_THAT(send("setSleepDisabled", Dictionary{{"sleepDisabled", true}}), ElementsAre(ok()));
    EXPECT_TRUE(application->isIdleTimerDisabled());
    EXPECT_THAT(send("setSleepDisabled", Dictionary{{"sleepDisabled", false}}), ElementsAre(ok()));
    EXPECT_FALSE(application->isIdleTimerDisabled());
}

TEST_F(ApplicationCallsTest, RecordEventPostsTheEventToTheAnalyticsEndpoint) {
    TestHTTPServer server;
    server.route("POST", "/v1/events", TestHTTPServer::Response::text("{}", "application/json"));
    Dictionary info = BundleFixture::defaultInfo();
    // The analytics endpoint points at the local test server.
    info["NVAnalyticsEndpoint"] = "http://127.0.0.1:" + std::to_string(server.port());
    bundle->info(info);
    bundle->install();

    EXPECT_THAT(send("recordEvent", Dictionary{{"type", "article_read"},
                                               {"attributes", Dictionary{{"article", "42"}, {"seconds", 30}}}}),
                ElementsAre(ok()));
    // The post goes out after the call has answered, so the loop runs until the server has the one
    // request.
    ASSERT_TRUE(loop().runUntil([&] { return server.requests().size() == 1; }));
    auto body = parseJSONObject(server.requests()[0].body);
    ASSERT_TRUE(body);
    // The body nests the type under event.type and the attributes, unchanged, under event.data.
    EXPECT_EQ(stringAtKeyPath(*body, "event.type"), "article_read");
    ASSERT_TRUE(dictionaryAtKeyPath(*body, "event.data"));
    EXPECT_EQ(*dictionaryAtKeyPath(*body, "event.data"), (Dictionary{{"article", "42"}, {"seconds", 30}}));
}

TEST_F(ApplicationCallsTest, CloseContextMenu) {
    // With no menu open, the call is refused both before and after a start.
    EXPECT_THAT(send("closeContextMenu"), ElementsAre(refused("Context menu is not open")));
    startThroughAPI(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    EXPECT_THAT(send("closeContextMenu"), ElementsAre(refused("Context menu is not open")));

    // The gesture opens the context menu.
    root->handleContextMenuGesture();
    auto menu = root->contextMenuWebViewController();
    ASSERT_TRUE(menu->view()->superview());
    // A transition of the caller's screen comes first.
    screenAt(0)->setNavigationInProgress(true);
    // The screen, layer and view name the caller. Because the caller's screen is in a transition,
    // the close is refused and the menu stays up.
    EXPECT_THAT(send("closeContextMenu", Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}}),
                ElementsAre(refused("Cannot close context menu while another transition is in progress")));
    EXPECT_TRUE(menu->view()->superview());
    screenAt(0)->setNavigationInProgress(false);

    EXPECT_THAT(send("closeContextMenu", Dictionary{{"screen", 0}, {"layer", 0}, {"view", 0}}), ElementsAre(ok()));
    // The menu goes after its closing transition, and one second is enough for that.
    advance(Seconds(1));
    EXPECT_FALSE(menu->view()->superview());
    // A second close finds no open menu.
    EXPECT_THAT(send("closeContextMenu"), ElementsAre(refused("Context menu is not open")));
}

TEST_F(ApplicationCallsTest, PingAnswersPongWhateverTheParameters) {
    // The parameters are ignored, and each call answers 'pong'.
    for (Dictionary parameters : {Dictionary{}, Dictionary{{"message", "ping"}}, Dictionary{{"udid", 3}, {"x", Array{}}}})
        EXPECT_THAT(send("ping", parameters), ElementsAre(ok(Dictionary{{"message", "pong"}})));
}

// --- both transports -----------------------------------------------------------------------------

TEST_F(ApplicationCallsTest, AMethodOverARealWebSocket) {
    // The locale is set first, so the answer can be recognised by its German separator and
    // currency.
    UserLocale::instance()->setCurrentIdentifier("de_DE");

    WebSocketClientPool pool;
    // Starts the runtime's server on a random port and opens a client to it, or fails the test and
    // gives null.
    auto client = connectToWebSocketService(pool);
    ASSERT_TRUE(client);
    // Only a success callback is named, and the answer comes back under that name.
    client->sendText(R"({"method": "getUserLocale", "callbacks": {"success": "locale"}})");
    ASSERT_TRUE(loop().runUntil([&] { return client->messageCount() == 1; }));
    auto answer = parseJSONObject(client->messages()[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(stringAtKeyPath(*answer, "callback"), "locale");
    EXPECT_EQ(stringAtKeyPath(*answer, "parameters.decimalSeparator"), ",");
    EXPECT_EQ(stringAtKeyPath(*answer, "parameters.currencyCode"), "EUR");
    // The pool is stopped so that no client outlives the test.
    pool.stop();
}

TEST_F(ApplicationCallsTest, AMethodOverTheBridgeOfAPage) {
    auto page = openPage("globals.html");
    ASSERT_EQ(eval(page, "typeof __JSCoreBridgeImpl"), "object");
    // Three calls in one script: a set, a read of what was set, and a refused target. Their
    // answers must come back in that order.
    eval(page, "__JSCoreBridgeImpl.send({method: 'setEdgeMode', parameters: {edgeMode: false}, callbacks: {success: 'set'}});"
               "__JSCoreBridgeImpl.send({method: 'getEdgeMode', callbacks: {success: 'mode'}});"
               "__JSCoreBridgeImpl.send({method: 'evaluateJavascript', parameters: {target_screen: 99},"
               " callbacks: {failure: 'refused'}});");
    runUntilIdle();
    // The page side of the bridge keeps the answers in an array, which is read back as JSON.
    auto messages = parseJSON(eval(page, "JSON.stringify(kestrane.nativeBridge.messages)"));
    ASSERT_TRUE(messages && messages->is_array());
    // edgeMode comes back as the text 'false'. The refusal sent over the bridge carries only
    // errorDescription, with no errorTitle.
    EXPECT_THAT(messages->as_array(),
                ElementsAre(Value(Dictionary{{"callback", "set"}, {"parameters", Dictionary{}}}),
                            Value(Dictionary{{"callback", "mode"}, {"parameters", Dictionary{{"edgeMode", "false"}}}}),
                            Value(Dictionary{{"callback", "refused"},
                                             {"parameters", Dictionary{{"errorDescription", "Invalid target identification"}}}})));
}

}  // namespace
}  // namespace kestrane::test

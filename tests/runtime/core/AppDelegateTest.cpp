/*
 * Launches the application delegate on an installed fixture bundle and checks what each kind of
 * launch sets up. Stand-alone launches link and start the packaged application, and preview
 * launches show the start-preview page. LaunchTest installs the bundle with the info entries a
 * test passes, points analytics at a local test server and launches through the shared
 * application. Tests then drive status-bar, lifecycle, memory and notification events through that
 * application. OpenURLTest adds pages that count assignments to a global so that opened URLs can
 * be checked, and the last tests run the entry function and the per-device delegates.
 */
#include "support/RuntimeTest.h"

#include <filesystem>

#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPRequestQueue.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLProtocol.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/BridgeNotifications.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/app/DeviceFamilyAppDelegates.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/EventService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVHybridViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "runtime/ui/UIWindowTouchBypass.h"
#include "runtime/ui/WebViewController.h"
#include "support/BundleFixture.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {

using namespace platform::foundation;
using namespace platform::uikit;
namespace fs = std::filesystem;

namespace {

// Application file used by the launches: id 77 and the two bottom bars are checked, and the
// stand-alone launch replaces the path.
constexpr const char* kApplicationJSON = R"({
    "id": 77, "path": "ignored/by/stand-alone",
    "configuration": {"status_bar_style": "black"},
    "bottom_bars": [{"target_url": "a.html"}, {"target_url": "b.html"}]
})";

}  // namespace

class LaunchTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The settings file overlays the application's configuration, and its status bar style is
        // the one the stand-alone launch applies.
        bundle = std::make_unique<BundleFixture>();
        bundle->applicationJSON(kApplicationJSON).settingsJSON(R"({"configuration": {"status_bar_style": "light"}})");
        // The endpoint takes the posts, so that none is kept for a later retry.
        analytics.route("POST", "/v1/events", TestHTTPServer::Response::text("{}"));
    }

    // Installs the bundle with `info` entries added and launches.
    void launch(const Dictionary& extraInfo = {}) {
        Dictionary info = BundleFixture::defaultInfo();
        // Analytics posts go to the local test server, so tests can count them.
        info["NVAnalyticsEndpoint"] = analytics.baseURL();
        // The WebSocket server really listens: the fixed port may be held by a test running beside this one.
        info["NVWebsocketPortRandomized"] = true;
        // Extra entries override the defaults, key by key.
        for (const auto& entry : extraInfo) info[entry.key()] = entry.value();
        bundle->info(info);
        bundle->install();
        app = UIApplication::sharedApplication();
        delegate = AppDelegate::create();
        app->setDelegate(delegate);
        EXPECT_TRUE(app->launch());
    }
    void launchStandAlone(const Dictionary& extra = {}) {
        // NVLocalBoot true gives the stand-alone edition; launch without it gives the preview
        // edition.
        Dictionary info{{"NVLocalBoot", true}};
        for (const auto& entry : extra) info[entry.key()] = entry.value();
        launch(info);
    }

    std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }
    fs::path documents() { return Home::documents(); }

    // The start-preview page shown after a preview launch, its first load ended.
    std::shared_ptr<StartPreviewController> loadedStartPreviewPage() {
        auto preview = manager()->startPreviewController();
        // With no preview page or no web view, this records a failure and returns null, which
        // callers assert on.
        if (!preview || !preview->webView()) {
            ADD_FAILURE() << "no start-preview page with a web view";
            return nullptr;
        }
        // Waits for the first load to end, then lets the main loop run what the load posted.
        EXPECT_TRUE(loop().runUntil([&] { return !preview->webView()->isLoading(); })) << "the page never loaded";
        runUntilIdle();
        return preview;
    }
    static std::string evalInPage(const std::shared_ptr<StartPreviewController>& page, const std::string& script) {
        return page->webView()->stringByEvaluatingJavaScriptFromString(script);
    }
    // The links the page's boot.connect_by_link has received.
    static std::vector<std::string> receivedLinks(const std::shared_ptr<StartPreviewController>& page) {
        std::vector<std::string> links;
        auto parsed = parseJSON(evalInPage(page, "JSON.stringify(boot.links)"));
        // Anything but a JSON array gives no links, and an entry that is not text becomes ?.
        if (parsed && parsed->is_array()) {
            for (const auto& link : parsed->as_array()) links.push_back(stringValue(link).value_or("?"));
        }
        return links;
    }

    std::unique_ptr<BundleFixture> bundle;
    std::shared_ptr<UIApplication> app;
    std::shared_ptr<AppDelegate> delegate;
    // Receives the analytics posts of the launches.
    TestHTTPServer analytics;
};

TEST_F(LaunchTest, StandAloneLaunchLinksThePackagedApplicationAndStartsIt) {
    // A splash duration of 2.0 seconds, checked below at 1.9 and 2.1 seconds.
    launchStandAlone({{"NVSplashscreenDuration", 2.0}});

    fs::path link = documents() / "Application";
    ASSERT_TRUE(fs::is_symlink(link));
    // The link in Documents points at the packaged application's build folder.
    EXPECT_EQ(fs::read_symlink(link), bundle->path() / "Application/build");

    auto root = manager()->currentRootViewController();
    ASSERT_TRUE(root);
    EXPECT_EQ(delegate->window()->rootViewController(), root);
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->backgroundColor(), UIColor::grayColor());
    EXPECT_FALSE(manager()->startPreviewController());

    auto application = manager()->currentApplication();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->path(), "Application");  // forced, whatever the file says
    EXPECT_EQ(application->applicationId(), 77);
    // 1 is the style from the settings file, taken over black from application.json; with the
    // settings broken the style is 2, as a later test shows.
    EXPECT_EQ(application->statusBarStyle(), 1);  // the settings overlay won
    EXPECT_EQ(application->bottomBarsArray()->size(), 2u);

    // The launch posts one analytics event to the test server, naming application_start and id 77.
    ASSERT_TRUE(analytics.waitForRequests(1));
    auto event = parseJSONObject(analytics.requests()[0].body);
    ASSERT_TRUE(event);
    EXPECT_EQ(stringAtKeyPath(*event, "event.type"), "application_start");
    EXPECT_EQ(integerAtKeyPath(*event, "event.data.application_id"), 77);

    // Stand-alone leaves the idle timer enabled; the preview launch below disables it.
    EXPECT_FALSE(app->isIdleTimerDisabled());
    EXPECT_FALSE(UserDefaults::standard().boolForKey("legacymode"));
    // legacymode is stored as false instead of being left unset.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("legacymode").has_value());
    EXPECT_TRUE(NVHybridViewController::isSwizzled());
    EXPECT_TRUE(UIWindowTouchBypass::isInstalled());
    EXPECT_TRUE(log->contains("stand-alone package"));

    // Behind the splash: touches blocked and the status bar hidden until it goes.
    auto splash = manager()->currentSplashScreenView();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->superview());
    EXPECT_TRUE(app->isIgnoringInteractionEvents());
    EXPECT_TRUE(app->isStatusBarHidden());
    // At 1.9 seconds the splash is still up. Past 2.0 it goes, and interaction and the status bar
    // come back, in the style read at launch.
    advance(Seconds(1.9));
    EXPECT_TRUE(manager()->currentSplashScreenView());
    advance(Seconds(0.2));
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_FALSE(splash->superview());
    EXPECT_FALSE(app->isIgnoringInteractionEvents());
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_EQ(app->statusBarStyle(), 1);

    // Every alert shown after launch is announced to the pages.
    EXPECT_TRUE(UIAlertViewDissmissFromAnyWhere::isAttached());
    std::vector<Dictionary> shown;
    // The observer is added after launch; the alert hook installed at launch must post
    // screenAlertDidShow with the alert's title.
    NotificationCenter::defaultCenter().addObserver(
        NVEvent::screenAlertDidShow, [&shown](const Notification& n) { shown.push_back(n.userInfo); });
    auto alert = UIAlertView::create("Hello", "", {}, "OK");
    alert->show();
    runUntilIdle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(stringAtKeyPath(shown[0], "title"), "Hello");
    EXPECT_TRUE(UIAlertViewDissmissFromAnyWhere::hasAlertOpen());
}

TEST_F(LaunchTest, StandAloneLaunchReplacesAnEarlierLinkWithoutFollowingIt) {
    // A link left by an earlier launch points at a folder whose files must survive.
    TempDir elsewhere;
    elsewhere.write("index.html", "keep me");
    fs::create_symlink(elsewhere.path(), documents() / "Application");

    launchStandAlone();

    // Replacing the link removed only the link, not the files it pointed to.
    EXPECT_EQ(readFile(elsewhere / "index.html"), "keep me");
    EXPECT_EQ(fs::read_symlink(documents() / "Application"), bundle->path() / "Application/build");
}

TEST_F(LaunchTest, StandAloneLaunchReplacesAFolderOfThatName) {
    // A real folder named Application is replaced by the link too.
    writeFile(documents() / "Application" / "old.html", "old");
    launchStandAlone();
    EXPECT_TRUE(fs::is_symlink(documents() / "Application"));
}

// One unusable application.json: its text, or nullopt to delete the file, and the reason the log
// must give.
struct UnusableDictionaryCase {
    const char* name;
    std::optional<std::string> text;
    const char* logged;
};

class UnusableDictionaryTest : public LaunchTest, public ::testing::WithParamInterface<UnusableDictionaryCase> {};

TEST_P(UnusableDictionaryTest, StandAloneLaunchStartsNothing) {
    const auto& c = GetParam();
    // nullopt removes the file instead of writing text.
    if (c.text)
        bundle->applicationJSON(*c.text);
    else
        fs::remove(bundle->path() / "Application/application.json");
    launchStandAlone();
    // No application starts, no tab bar or pages are made and nothing is posted to analytics,
    // while the root still exists.
    EXPECT_FALSE(manager()->currentApplication());
    EXPECT_TRUE(log->contains(std::string("Cannot start the packaged application: ")));
    EXPECT_TRUE(log->contains(c.logged));
    auto root = manager()->currentRootViewController();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->tabBarController());
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_EQ(analytics.requestCount(), 0u);
}

// The case names become the suffixes of the test names.
INSTANTIATE_TEST_SUITE_P(Table, UnusableDictionaryTest,
                         ::testing::Values(UnusableDictionaryCase{"missing", std::nullopt, " cannot be read"},
                                           UnusableDictionaryCase{"notJSON", "{ not json", " is no JSON object"},
                                           UnusableDictionaryCase{"array", "[1, 2]", " is no JSON object"},
                                           UnusableDictionaryCase{"string", "\"Application\"", " is no JSON object"}),
                         [](const ::testing::TestParamInfo<UnusableDictionaryCase>& info) { return info.param.name; });

TEST_F(LaunchTest, StandAloneFilesThatBeginWithAByteOrderMarkAreRead) {
    // The same files with a UTF-8 byte order mark in front must be read as they are without one.
    const std::string mark = "\xEF\xBB\xBF";
    bundle->applicationJSON(mark + kApplicationJSON)
        .settingsJSON(mark + R"({"configuration": {"status_bar_style": "light"}})");
    launchStandAlone();
    auto application = manager()->currentApplication();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->applicationId(), 77);
    EXPECT_EQ(application->statusBarStyle(), 1);  // the settings overlay was read too
    auto root = manager()->currentRootViewController();
    ASSERT_TRUE(root && root->tabBarController());
    EXPECT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    EXPECT_FALSE(log->contains("Cannot start the packaged application"));
    EXPECT_FALSE(log->contains("loadNorvalisSettings: Error"));
}

TEST_F(LaunchTest, BrokenSettingsFileIsLoggedAndChangesNothing) {
    bundle->settingsJSON("{ broken");
    launchStandAlone();
    // With the overlay unreadable, the style from application.json applies, and it shows as 2.
    EXPECT_EQ(manager()->currentApplication()->statusBarStyle(), 2);
    EXPECT_TRUE(log->contains("loadNorvalisSettings: Error loading __norvalis_settings.json Error: "));
}

TEST_F(LaunchTest, PreviewLaunchShowsTheStartPreviewPage) {
    // A crash-report id in the bundle config is handed to the crash reporter.
    bundle->config(Dictionary{{"CrashReportAppId", "crash-123"}});
    // With this default set, the preview page opens with initial_start=true.
    UserDefaults::standard().setBool("NVAutoStartPreviousApp", true);
    launch();

    EXPECT_TRUE(app->isIdleTimerDisabled());
    EXPECT_EQ(platform::crash::CrashReporter::shared()->applicationId(), "crash-123");

    auto root = manager()->currentRootViewController();
    ASSERT_TRUE(root);
    auto preview = loadedStartPreviewPage();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentViewController(), root);
    EXPECT_EQ(preview->view()->superview(), root->view());
    // The preview page fills the root's view, and it is in a window.
    EXPECT_TRUE(preview->view()->fillsSuperview());
    EXPECT_EQ(preview->view()->frame(), root->view()->bounds());
    EXPECT_TRUE(preview->view()->window());

    // The bundle's start-preview page is shown, asked to start the previous application, and its script ran.
    std::string pageURL =
        URL::fileURLWithPath((bundle->path() / "StartPreview" / "startpreview.html").string()).absoluteString() +
        "?initial_start=true";
    EXPECT_EQ(preview->webView()->documentURL().absoluteString(), pageURL);
    EXPECT_FALSE(preview->lastLoadError());
    EXPECT_EQ(preview->webView()->documentTitle(), "Start preview");
    EXPECT_EQ(evalInPage(preview, "typeof boot.connect_by_link"), "function");
    EXPECT_EQ(evalInPage(preview, "String(boot.initialStart)"), "true");
    // The controller's flag is cleared once it has been put in the first URL.
    EXPECT_FALSE(preview->initialStart());  // spent by this first start URL
    EXPECT_TRUE(log->contains("Opening Start URL to app selection screen: " + pageURL));
    EXPECT_TRUE(log->contains("StartPreview webview did load"));

    EXPECT_FALSE(manager()->currentApplication());
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_EQ(app->statusBarStyle(), 0);
    // symlink_status is used so that even a dangling link would be noticed; the preview edition
    // makes no link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(documents() / "Application")));
    // No analytics post: none running or waiting, and none that reached the endpoint.
    EXPECT_EQ(EventNotificationService::instance()->requestQueue()->operationCount(), 0u);
    EXPECT_EQ(analytics.requestCount(), 0u);
    EXPECT_TRUE(log->contains("preview edition"));
}

TEST_F(LaunchTest, CrashReportsStayOffWithoutAnId) {
    // An empty CrashReportAppId leaves the reporter disabled.
    bundle->config(Dictionary{{"CrashReportAppId", ""}});
    launch();
    EXPECT_FALSE(platform::crash::CrashReporter::shared()->isEnabled());
}

TEST_F(LaunchTest, UserAgentIsBuiltFromThePlatformAgentAndDoesNotGrow) {
    launchStandAlone();
    auto first = UserDefaults::standard().stringForKey("UserAgent");
    ASSERT_TRUE(first);
    // The agent is the platform's agent followed by a fixed version part and the edition, each
    // ending in a space.
    EXPECT_EQ(*first, platform::web::UIWebView::platformUserAgent() +
                          " NorvalisKestrane/1.2.3 StandAlonePackage ");

    // A second launch of the process with the same home reads the same defaults file.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    // Reset and a manual clock again, so the second launch runs as if in a new process against the
    // same home and defaults file.
    Instances::reset();
    RunLoop::main().useManualClock();
    launch();  // the preview edition this time
    auto second = UserDefaults::standard().stringForKey("UserAgent");
    ASSERT_TRUE(second);
    // The second launch's agent replaces the first one: the edition changes and the first suffix
    // is not kept.
    EXPECT_EQ(*second, platform::web::UIWebView::platformUserAgent() + " NorvalisKestrane/1.2.3 Ostrel ");
}

TEST_F(LaunchTest, TwoLaunchesWithOneDefaultsFileGiveTheSameAgent) {
    launchStandAlone();
    auto first = UserDefaults::standard().stringForKey("UserAgent");
    Instances::reset();
    RunLoop::main().useManualClock();
    launchStandAlone();
    // A second stand-alone launch stores an equal agent instead of appending to the stored one.
    EXPECT_EQ(UserDefaults::standard().stringForKey("UserAgent"), first);
}

TEST_F(LaunchTest, ALaunchThatChangesNoDefaultsLeavesTheirFileAlone) {
    for (bool standAlone : {true, false}) {
        const char* edition = standAlone ? "stand-alone" : "preview";
        // A launch that stores something (the edition is part of the agent; at first
        // also the mode and the installation's identifier).
        RunLoop::main().useManualClock();
        // The first launch writes values that are not there yet, and its file stamp then serves as
        // the reference.
        standAlone ? launchStandAlone() : launch();
        fs::path file = UserDefaults::standard().file();
        ASSERT_TRUE(UserDefaults::standard().synchronize());
        Instances::reset();
        auto before = fileStamp(file);
        ASSERT_TRUE(before) << edition;

        // The same launch again stores the same values: no write, at launch or at exit.
        RunLoop::main().useManualClock();
        standAlone ? launchStandAlone() : launch();
        RunLoop::main().runUntilIdle();
        // Equal stamps after the second launch and after its exit mean nothing was written.
        EXPECT_EQ(fileStamp(file), before) << edition;
        EXPECT_TRUE(UserDefaults::standard().synchronize());
        Instances::reset();
        EXPECT_EQ(fileStamp(file), before) << edition;
    }
}

TEST_F(LaunchTest, LaunchSwitchesEdgeModeBackOn) {
    // legacymode true switches edge mode off before the launch, and the launch turns it back on.
    UserDefaults::standard().setBool("legacymode", true);
    EXPECT_FALSE(manager()->edgeModeEnabled());
    launchStandAlone();
    EXPECT_TRUE(manager()->edgeModeEnabled());
}

struct TranslucencyCase {
    CGRect frame;
    bool translucent;
    // Prints the frame in the parameter listing of a failed case.
    friend void PrintTo(const TranslucencyCase& c, std::ostream* out) { *out << c.frame; }
};

class TranslucencyTest : public LaunchTest, public ::testing::WithParamInterface<TranslucencyCase> {};

TEST_P(TranslucencyTest, StatusBarThicknessDecidesTranslucency) {
    // The status bar frame is set before launch, which reads it.
    UIApplication::sharedApplication()->changeStatusBarFrame(GetParam().frame);
    launch();
    EXPECT_EQ(manager()->statusBarTranslucent(), GetParam().translucent);
}

// The thinner side of the frame decides, whichever way the bar lies: 20 is translucent, 21 and 40
// are not, and a 20 by 667 bar counts as 20 thick.
INSTANTIATE_TEST_SUITE_P(Table, TranslucencyTest,
                         ::testing::Values(TranslucencyCase{CGRect(0, 0, 375, 20), true},
                                           TranslucencyCase{CGRect(0, 0, 20, 667), true},
                                           TranslucencyCase{CGRect(0, 0, 375, 40), false},
                                           TranslucencyCase{CGRect(0, 0, 375, 21), false}));

TEST_F(LaunchTest, StatusBarFrameChangeReshowsAnOpaqueBarAfterATenthOfASecond) {
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 40));
    launch();
    ASSERT_FALSE(manager()->statusBarTranslucent());
    ASSERT_FALSE(app->isStatusBarHidden());
    int frameChanges = 0;
    NotificationCenter::defaultCenter().addObserver(NVStatusBarFrameChanged,
                                                    [&](const Notification&) { ++frameChanges; });
    // The notification goes out at once and the opaque bar is hidden. It shows again only after a
    // tenth of a second, so it is hidden at 0.09 and shown at 0.11.
    app->changeStatusBarFrame(CGRect(0, 0, 375, 20));
    EXPECT_EQ(frameChanges, 1);
    EXPECT_TRUE(app->isStatusBarHidden());
    advance(Seconds(0.09));
    EXPECT_TRUE(app->isStatusBarHidden());
    advance(Seconds(0.02));
    EXPECT_FALSE(app->isStatusBarHidden());
}

TEST_F(LaunchTest, StatusBarFrameChangeLeavesATranslucentBarAlone) {
    launch();
    ASSERT_TRUE(manager()->statusBarTranslucent());
    int frameChanges = 0;
    NotificationCenter::defaultCenter().addObserver(NVStatusBarFrameChanged,
                                                    [&](const Notification&) { ++frameChanges; });
    // A translucent bar is not hidden on a frame change, though the notification is still posted.
    app->changeStatusBarFrame(CGRect(0, 0, 375, 40));
    EXPECT_EQ(frameChanges, 1);
    EXPECT_FALSE(app->isStatusBarHidden());
}

TEST_F(LaunchTest, LifecycleChangesArePostedInOrderAndTheServerFollowsThem) {
    launch();
    auto server = WebSocketService::instance();
    // Running the service by hand counts as its first run.
    server->runService();
    std::vector<std::string> names;
    NotificationCenter::defaultCenter().addObserver(NVAppLifeCycleNotification, [&](const Notification& n) {
        names.push_back(stringAtKeyPath(n.userInfo, "name", "?"));
    });
    // Resigning active leaves the server running. Only entering the background stops it, and
    // entering the foreground starts it again, for a second run.
    app->resignActive();
    EXPECT_TRUE(server->serviceRunning());
    app->enterBackground();
    EXPECT_FALSE(server->serviceRunning());
    EXPECT_TRUE(log->contains("Application did enter background"));
    app->enterForeground();
    EXPECT_TRUE(server->serviceRunning());
    EXPECT_EQ(server->runCount(), 2);
    EXPECT_TRUE(log->contains("Application will enter foreground"));
    app->becomeActive();
    app->terminate();
    // becomeActive posts no lifecycle name, so five calls give four names.
    EXPECT_EQ(names, (std::vector<std::string>{"applicationWillResignActive", "applicationDidEnterBackground",
                                               "applicationWillEnterForeground", "applicationWillTerminate"}));
}

TEST_F(LaunchTest, ServerIsRunningAgainWhenForegroundIsPosted) {
    launch();
    bool runningWhenPosted = false;
    NotificationCenter::defaultCenter().addObserver(NVAppLifeCycleNotification, [&](const Notification& n) {
        // Reads the server state inside the foreground notification, so the server must be
        // restarted before the notification is posted.
        if (stringAtKeyPath(n.userInfo, "name") == "applicationWillEnterForeground")
            runningWhenPosted = WebSocketService::instance()->serviceRunning();
    });
    app->enterBackground();
    app->enterForeground();
    EXPECT_TRUE(runningWhenPosted);
}

TEST_F(LaunchTest, MemoryWarningEmptiesTheSharedURLCache) {
    launch();
    auto cache = platform::net::URLCache::sharedURLCache();
    // Capacities are 8 MiB in memory and 32 MiB on disk, and a memory warning clears the cache
    // once.
    EXPECT_EQ(cache->memoryCapacity(), 8u * 1024 * 1024);
    EXPECT_EQ(cache->diskCapacity(), 32u * 1024 * 1024);
    EXPECT_EQ(cache->diskPath(), "nsurlcache");
    app->receiveMemoryWarning();
    EXPECT_EQ(cache->clearCount(), 1);
    EXPECT_TRUE(log->contains("Application did receive memory warning!"));
}

TEST_F(LaunchTest, LocalNotificationReachesTheBridgePlugins) {
    launch();
    std::shared_ptr<UILocalNotification> seen;
    NotificationCenter::defaultCenter().addObserver(
        platform::web::BridgeLocalNotification,
        [&](const Notification& n) { seen = n.objectAs<UILocalNotification>(); });
    auto notification = std::make_shared<UILocalNotification>();
    notification->alertBody = "Time";
    app->receiveLocalNotification(notification);
    EXPECT_EQ(seen, notification);
}

TEST_F(LaunchTest, TerminationClearsTheLocalStorageFolder) {
    launch();
    // A file in the temporary local-storage folder; termination removes the whole folder.
    writeFile(Home::caches() / "tempLocalStorage" / "cached", "x");
    app->terminate();
    EXPECT_FALSE(fs::exists(Home::caches() / "tempLocalStorage"));
}

// --- opened URLs -----------------------------------------------------------

class OpenURLTest : public LaunchTest {
protected:
    // A page in the root's registry whose global NV_KESTRANE_OSTREL_URL counts assignments.
    std::shared_ptr<WebViewController> addCountingPage() {
        // Made while the root exists, so it is in the registry; its view loads an empty document.
        auto page = WebViewController::controllerWithURL(URL::URLWithString("about:blank"));
        page->view();
        EXPECT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
        runUntilIdle();
        // The global is replaced by an accessor: each assignment increments assignments and stores
        // the value, which reading returns.
        page->stringByEvaluatingJavaScriptFromString(
            "var assignments = 0, lastURL = '';"
            "Object.defineProperty(this, 'NV_KESTRANE_OSTREL_URL', {configurable: true,"
            "  get: function () { return lastURL; },"
            "  set: function (v) { assignments++; lastURL = v; }});");
        return page;
    }
    int assignments(const std::shared_ptr<WebViewController>& page) {
        // Reads the counter back from the page as text and converts it to a number.
        return std::stoi(page->stringByEvaluatingJavaScriptFromString("assignments"));
    }
    std::vector<std::string> openURLNotifications;
    void observeOpenURL() {
        NotificationCenter::defaultCenter().addObserver(
            platform::web::BridgePluginHandleOpenURLNotification, [&](const Notification& n) {
                // A notification without a URL value is recorded as ?.
                auto url = n.valueAs<URL>();
                openURLNotifications.push_back(url ? url->absoluteString() : "?");
            });
    }
};

TEST_F(OpenURLTest, NothingOpenedAnswersNo) {
    launch();
    observeOpenURL();
    // receiveOpenURL with no URL answers false and posts nothing.
    EXPECT_FALSE(app->receiveOpenURL(std::nullopt));
    EXPECT_TRUE(openURLNotifications.empty());
}

TEST_F(OpenURLTest, PreviewLinkReachesTheStartPreviewPage) {
    launch();
    auto preview = loadedStartPreviewPage();
    ASSERT_TRUE(preview);
    // This launch did not ask for the previous application, so the page starts with initialStart
    // false.
    EXPECT_EQ(evalInPage(preview, "String(boot.initialStart)"), "false");
    // The second link carries quotes and a statement in its text. It must still arrive whole, as
    // one more link, without the links array being emptied.
    for (std::string text : {"norvalis://?id=5&hash=abc", "norvalis://?id=6&hash=it's');boot.links.length=0;//"}) {
        SCOPED_TRACE(text);
        auto link = URL::URLWithString(text);
        ASSERT_TRUE(link);
        size_t before = receivedLinks(preview).size();
        EXPECT_TRUE(app->receiveOpenURL(link));
        // A link reaches the page two seconds after it is opened: nothing at 1.9, and it has been
        // delivered by 2.0.
        advance(Seconds(1.9));
        EXPECT_EQ(receivedLinks(preview).size(), before);
        advance(Seconds(0.1));
        auto links = receivedLinks(preview);
        ASSERT_EQ(links.size(), before + 1);
        EXPECT_EQ(links.back(), link->absoluteString());
    }
    // The same link with another scheme is no preview link.
    EXPECT_FALSE(app->receiveOpenURL(URL::URLWithString("other://?id=5&hash=abc")));
    // After waiting as long again there are still two links, so the other scheme delivered
    // nothing.
    advance(Seconds(2.0));
    EXPECT_EQ(receivedLinks(preview).size(), 2u);
}

TEST_F(OpenURLTest, PreviewLinkIsRefusedInAStandAlonePackage) {
    launchStandAlone();
    EXPECT_FALSE(app->receiveOpenURL(URL::URLWithString("norvalis://?id=5&hash=abc")));
    EXPECT_FALSE(manager()->startPreviewController());
    EXPECT_TRUE(log->contains("Preview link refused"));
}

TEST_F(OpenURLTest, ListedSchemeIsBroadcastOncePerListingAndAlwaysNotified) {
    // myapp is listed twice, and a URL with that scheme is broadcast once per listing, so the
    // counter reaches 2.
    bundle->config(Dictionary{{"CustomURLSchemes", Array{"myapp", "other", "myapp"}}});
    launch();
    observeOpenURL();
    auto page = addCountingPage();

    // Listed or not, receiveOpenURL answers false here, and the notification is posted for both
    // URLs.
    EXPECT_FALSE(app->receiveOpenURL(URL::URLWithString("myapp://open?item=1")));
    EXPECT_EQ(assignments(page), 2);
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("NV_KESTRANE_OSTREL_URL"), "myapp://open?item=1");

    // An unlisted scheme is not broadcast to pages.
    EXPECT_FALSE(app->receiveOpenURL(URL::URLWithString("unlisted://x")));
    EXPECT_EQ(assignments(page), 2);
    EXPECT_EQ(openURLNotifications, (std::vector<std::string>{"myapp://open?item=1", "unlisted://x"}));
}

TEST_F(OpenURLTest, URLTextCannotEndTheLiteral) {
    bundle->config(Dictionary{{"CustomURLSchemes", Array{"myapp"}}});
    launch();
    auto page = addCountingPage();
    // The URL holds quotes, a percent-encoded quote, a backslash and a newline; the page must see
    // exactly one assignment of the whole text.
    std::string text = "myapp://open?q=');alert(1)//&d=%22&b=%5C&n=%0A";
    auto url = URL::URLWithString(text);
    ASSERT_TRUE(url) << "the test URL must parse";
    app->receiveOpenURL(url);
    EXPECT_EQ(assignments(page), 1);
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("NV_KESTRANE_OSTREL_URL"), url->absoluteString());
}

TEST_F(OpenURLTest, StatementSetsExactlyTheTextForAnyCharacters) {
    launch();
    auto page = addCountingPage();
    // Raw quotes, backslashes, newlines, line and paragraph separators and script tags: each
    // statement must set exactly the given text.
    for (std::string text : {std::string("a'b\\c\nd\"e"), std::string("x\u2028y\u2029z"),
                             std::string("</script><script>evil()</script>"), std::string("\\\\'\\'")}) {
        page->stringByEvaluatingJavaScriptFromString(AppDelegate::openedURLStatement(text));
        EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("NV_KESTRANE_OSTREL_URL"), text);
    }
    // Four statements give four assignments: each sets the global exactly once.
    EXPECT_EQ(assignments(page), 4);
}

TEST_F(OpenURLTest, StoredPreviewCredentialsOpenAnEncodedPreviewLink) {
    // The stored id and hash hold characters that have a meaning in a URL: a space, &, =, # and /.
    UserDefaults::standard().setString("ravuzizezid", "12 3&x=y");
    UserDefaults::standard().setString("ravuzizezhash", "h#a/sh");
    launch();
    auto preview = loadedStartPreviewPage();
    ASSERT_TRUE(preview);
    // The link is delivered after the two-second delay.
    advance(Seconds(2.0));
    auto links = receivedLinks(preview);
    ASSERT_EQ(links.size(), 1u);
    auto parsed = URL::URLWithString(links[0]);
    ASSERT_TRUE(parsed);
    auto url = *parsed;
    EXPECT_EQ(url.scheme(), "norvalis");
    auto items = url.queryItems();
    // Exactly two query items, with the stored texts back after decoding, so the encoding kept
    // them from splitting into more items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (URLQueryItem{"id", "12 3&x=y"}));
    EXPECT_EQ(items[1], (URLQueryItem{"hash", "h#a/sh"}));
}

TEST_F(OpenURLTest, OneStoredPreviewCredentialOpensNothing) {
    // With only the id stored, no link is made.
    UserDefaults::standard().setString("ravuzizezid", "12");
    launch();
    auto preview = loadedStartPreviewPage();
    ASSERT_TRUE(preview);
    advance(Seconds(2.0));
    EXPECT_TRUE(receivedLinks(preview).empty());
}

// --- the entry function --------------------------------------------------------

TEST_F(LaunchTest, EntryFunctionStartsServicesRegistersProtocolsAndRunsTheDelegate) {
    // The bundle is installed without NVLocalBoot, and with a random WebSocket port.
    Dictionary info = BundleFixture::defaultInfo();
    info["NVWebsocketPortRandomized"] = true;
    bundle->info(info);
    bundle->install();
    // Let the entry function's loop run the launch, then terminate.
    loop().post([] { RunLoop::main().post([] { UIApplication::sharedApplication()->terminate(); }); });
    // The entry function takes argc and argv, and the argv array ends with null, as a process's
    // own does.
    char name[] = "kestrane";
    char* argv[] = {name, nullptr};
    // It returns 0 once the posted terminate has ended its loop.
    EXPECT_EQ(KestraneMain(1, argv), 0);

    EXPECT_TRUE(WebSocketService::instance()->serviceRunning());
    EXPECT_TRUE(EventNotificationService::instance()->isRunning());
    // The protocols are registered in exactly this order.
    EXPECT_EQ(platform::net::URLProtocol::registeredClassNames(),
              (std::vector<std::string>{"WebSocketURLProtocol", "NVResponseHeaderURLProtocol", "NVURLProtocol"}));
    EXPECT_TRUE(platform::style::StyleEngine::shared()->isInitialized());
    EXPECT_TRUE(std::dynamic_pointer_cast<AppDelegate>(UIApplication::sharedApplication()->delegate()));
    EXPECT_TRUE(ApplicationManager::instance()->currentRootViewController());
}

}  // namespace kestrane::test

namespace kestrane::test {

TEST_F(LaunchTest, DeviceFamilyDelegatesTellTheStateManagerTheirFamily) {
    bundle->install();
    auto application = UIApplication::sharedApplication();
    // Each per-device delegate records its family in the state manager, and the last one to launch
    // decides the value.
    NorvalisAppDelegate_iPad pad;
    EXPECT_TRUE(pad.applicationDidFinishLaunchingWithOptions(*application, {}));
    EXPECT_TRUE(StateManager::instance()->applicationIsiPad());
    NorvalisAppDelegate_iPhone phone;
    EXPECT_TRUE(phone.applicationDidFinishLaunchingWithOptions(*application, {}));
    EXPECT_FALSE(StateManager::instance()->applicationIsiPad());
}

}  // namespace kestrane::test

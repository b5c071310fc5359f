/*
 * Drives ApplicationManager through start, stop, restart and the return to the start preview page,
 * using the ManagerTest fixture's root controller, its advance() clock and helpers such as
 * startAndLoad, backgroundPage, registeredPages and postedStarts. A start works on a copy of the
 * given application with the folder's settings file overlaid, builds tabs, preloads and a drawer,
 * and loads a hidden background page behind a splash. Starting while another application runs
 * stops it first, and a refused start leaves the running one untouched. Restart is modelled as
 * stopApplicationAndShowBackgroundWebView followed by a copy started 1.0 s later on the main run
 * loop. The older legacy-mode flow is checked through its FeatureService records.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/RoutingService.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/core/ManagerTest.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/ui/NVTabBarController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIApplication;

using ApplicationStartStopTest = ManagerTest;

TEST_F(ApplicationStartStopTest, FirstStartReplacesTheStartPreviewPageWithTheApplicationBehindTheSplash) {
    // As the preview edition's launch leaves it.
    auto preview = StartPreviewController::create();
    // The preview is linked to the manager, to root as a child controller and to a loaded web
    // view; each check after the start covers one of these links, so all of them must be cut.
    manager()->setStartPreviewController(preview);
    preview->start();
    root->addChildViewController(preview, preview->view());
    waitForLoad(preview);
    // Both files are written before the start because the start reads them from the application
    // folder: light becomes status bar style 1, and routes.json yields one route.
    writeAppFile("__norvalis_settings.json", R"({"configuration": {"status_bar_style": "light"}})");
    writeAppFile("routes.json", R"([{"method": "GET", "url": "/r", "target_url": "second.html"}])");

    auto given = demoApplication();
    ASSERT_TRUE(startAndLoad(*given));

    // The start-preview page is gone.
    EXPECT_FALSE(manager()->startPreviewController());
    EXPECT_FALSE(preview->webView());
    EXPECT_FALSE(preview->parentViewController());
    EXPECT_FALSE(preview->view()->superview());

    // The application runs as overlaid by its settings, as a copy of what was given.
    auto running = manager()->currentApplication();
    ASSERT_TRUE(running);
    // The running application is a separate object. The given one keeps style 0, so the settings
    // were overlaid on the copy only.
    EXPECT_NE(running.get(), given.get());
    EXPECT_EQ(running->statusBarStyle(), 1);
    EXPECT_EQ(given->statusBarStyle(), 0);
    ASSERT_TRUE(RoutingService::instance()->routeList());
    EXPECT_EQ(RoutingService::instance()->routeList()->size(), 1u);

    // Its UI is built and its pages loaded through the file protocol.
    ASSERT_TRUE(root->tabBarController());
    EXPECT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    // The first tab's page, the preload and the drawer page loaded without error; every loaded page ran.
    auto& preloads = root->preloadedWebViewControllers();
    // The first tab's target, the preload and the drawer page are all kept in
    // preloadedWebViewControllers under these keys. A non-empty documentURL shows that each page
    // actually loaded.
    for (const char* id : {"globals.html", "pre", "menu"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(preloads.count(id));
        auto page = preloads.at(id);
        ASSERT_TRUE(page->webView());
        EXPECT_FALSE(page->webView()->documentURL().absoluteString().empty());
        EXPECT_FALSE(page->lastLoadError());
    }
    EXPECT_EQ(preloads.at("pre")->webView()->documentURL().absoluteString(),
              pageURL("overwrite.html").absoluteString());
    EXPECT_FALSE(log->contains("Failed to load webpage"));

    // The background page loads, unseen.
    auto background = backgroundPage();
    ASSERT_TRUE(background);
    ASSERT_TRUE(background->webView());
    EXPECT_EQ(background->webView()->documentTitle(), "Background");
    // The background page has a loaded web view but no superview, so it runs without being shown.
    EXPECT_FALSE(background->view()->superview());

    EXPECT_TRUE(manager()->currentSplashScreenView());
    // postedStarts records one application id per completed start, here the default demo id 11.
    EXPECT_EQ(postedStarts(), std::vector<int64_t>{11});
}

TEST_F(ApplicationStartStopTest, StartWhileAnotherRunsStopsItFirstAndShowsNoSplash) {
    ASSERT_TRUE(startAndLoad(*demoApplication(11)));
    // The splash is waited out first, so the later check shows that the second start does not
    // bring it back.
    advance(Seconds(kSplashSeconds));  // the splash goes
    ASSERT_FALSE(manager()->currentSplashScreenView());
    // The first application's pages are captured before the second start, so the loops below can
    // prove that none of them survives or is reused.
    auto oldPages = registeredPages();
    auto oldBackground = backgroundPage();
    ASSERT_FALSE(oldPages.empty());

    ASSERT_TRUE(startAndLoad(*demoApplication(12)));
    EXPECT_FALSE(manager()->currentSplashScreenView());
    EXPECT_EQ(manager()->currentApplication()->applicationId(), 12);
    for (const auto& page : oldPages) EXPECT_FALSE(page->webView()) << "a page of the first application lives on";
    EXPECT_FALSE(oldBackground->webView());
    ASSERT_TRUE(backgroundPage());
    EXPECT_NE(backgroundPage(), oldBackground);
    for (const auto& page : registeredPages())
        EXPECT_TRUE(std::find(oldPages.begin(), oldPages.end(), page) == oldPages.end());
    EXPECT_EQ(postedStarts(), (std::vector<int64_t>{11, 12}));
}

TEST_F(ApplicationStartStopTest, ApplicationWhosePathLeavesTheDocumentsFolderIsRefusedAndNothingStops) {
    ASSERT_TRUE(startAndLoad(*demoApplication(11)));
    auto tabs = root->tabBarController();
    auto background = backgroundPage();
    struct Case {
        const char* name;
        std::string path;
        std::string settings;
    } cases[] = {
        {"its own path", "../outside", ""},
        {"an absolute path", "/etc", ""},
        {"a path its settings file gives", "apps/demo", R"({"path": "../../elsewhere"})"},
    };
    // The log is cleared per case so the refusal message must come from this attempt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // The third case keeps a valid path in the dictionary and puts the escaping path in the
        // settings file, so the check must also apply after the overlay.
        writeAppFile("__norvalis_settings.json", c.settings);
        auto dictionary = demoDictionary(99);
        dictionary["path"] = c.path;
        // The refusal comes before anything is stopped: id 11, its tab controller and its
        // background page are the same objects afterwards.
        EXPECT_FALSE(manager()->startWithApplication(*Application::applicationFromDictionary(dictionary)));
        EXPECT_TRUE(log->contains("Refusing to start the application"));
        EXPECT_EQ(manager()->currentApplication()->applicationId(), 11);
        EXPECT_EQ(root->tabBarController(), tabs);
        EXPECT_EQ(backgroundPage(), background);
    }
    // Refused starts add no record; only the first start of 11 is there.
    EXPECT_EQ(postedStarts(), std::vector<int64_t>{11});
}

TEST_F(ApplicationStartStopTest, ASettingsFileIsReadWhateverMarkItsEditorLeft) {
    const std::string settings = R"({"configuration": {"status_bar_style": "light"}})";
    // ASCII text as UTF-16 with its byte-order mark.
    auto utf16 = [&](bool bigEndian) {
        // FE FF is the big-endian byte-order mark and FF FE the little-endian one.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : settings) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + settings},
        {"UTF-16, little end first", utf16(false)},
        {"UTF-16, big end first", utf16(true)},
        {"no mark", settings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        writeAppFile("__norvalis_settings.json", c.bytes);
        // Each case starts again while the previous case's application still runs, so that one is
        // stopped first, as the earlier test shows.
        ASSERT_TRUE(startAndLoad(*demoApplication()));
        EXPECT_FALSE(log->contains("loadNorvalisSettings: Error"));
        // Style 1 is light, proving the file was decoded in each encoding rather than only read
        // without an error message.
        EXPECT_EQ(manager()->currentApplication()->statusBarStyle(), 1);
    }
}

TEST_F(ApplicationStartStopTest, StopLeavesNoPageAndKeepsTheApplication) {
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    auto pages = registeredPages();
    auto background = backgroundPage();
    // stop() empties root of every page, child and tab bar but keeps currentApplication, so a
    // restart can still copy it afterwards.
    manager()->stop();
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_TRUE(root->preloadedWebViewControllers().empty());
    EXPECT_TRUE(root->childViewControllers().empty());
    EXPECT_FALSE(root->tabBarController());
    for (const auto& page : pages) EXPECT_FALSE(page->webView());
    EXPECT_FALSE(backgroundPage());
    EXPECT_FALSE(background->webView());
    EXPECT_EQ(manager()->currentApplication()->applicationId(), 11);
}

// What the application API's restart does: the background page at once, a copy started 1.0 s later.
TEST_F(ApplicationStartStopTest, RestartShowsTheBackgroundPageAndStartsACopyOneSecondLater) {
    auto app = UIApplication::sharedApplication();
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    advance(Seconds(kSplashSeconds));
    ASSERT_TRUE(root->leftDrawerWebViewController());
    auto oldDrawer = root->leftDrawerWebViewController();
    auto background = backgroundPage();
    // The settings change after the start. The restarted copy reads the file again and gets black,
    // which is status bar style 2.
    writeAppFile("__norvalis_settings.json", R"({"configuration": {"status_bar_style": "black"}})");

    manager()->stopApplicationAndShowBackgroundWebView();
    // The copy is taken from the running, already overlaid application, and its start is posted
    // 1.0 s ahead, the way the restart does it.
    auto copy = Application::applicationFromApplication(*manager()->currentApplication());
    RunLoop::main().postAfter(Seconds(1.0), [this, copy] { manager()->startWithApplication(*copy); });

    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(oldDrawer->webView());
    EXPECT_EQ(backgroundPage(), background);
    // While stopped, the intermediate view holds exactly one subview, the surviving background
    // page's view.
    EXPECT_EQ(root->intermediateView()->subviews(),
              std::vector<std::shared_ptr<platform::uikit::UIView>>{background->view()});
    EXPECT_TRUE(app->isStatusBarHidden());

    // At 0.9 s nothing has started and no splash shows; the remaining 0.1 s reaches the posted
    // start at exactly 1.0 s.
    advance(Seconds(0.9));
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(manager()->currentSplashScreenView());
    advance(Seconds(0.1));
    waitForPages();
    ASSERT_TRUE(root->tabBarController());
    EXPECT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    ASSERT_TRUE(root->leftDrawerWebViewController());
    // The drawer is a new controller, not the old one reused.
    EXPECT_NE(root->leftDrawerWebViewController(), oldDrawer);
    EXPECT_EQ(root->leftDrawerWebViewController()->webView()->documentURL().absoluteString(),
              pageURL("second.html").absoluteString() + "?drawer=1");
    // Behind the splash again, with the settings file read again; the old background page went.
    EXPECT_TRUE(manager()->currentSplashScreenView());
    EXPECT_EQ(manager()->currentApplication()->statusBarStyle(), 2);
    // The background page shown during the stop is torn down by the new start, which creates its
    // own.
    EXPECT_FALSE(background->webView());
    EXPECT_FALSE(background->view()->superview());
    EXPECT_TRUE(backgroundPage());
    // Both starts record id 11 because the copy keeps the id.
    EXPECT_EQ(postedStarts(), (std::vector<int64_t>{11, 11}));

    // A return to the start page after another restart leaves only that page in the root.
    manager()->stopApplicationAndShowBackgroundWebView();
    // Opening the start preview straight after stopping to the background page must remove the
    // background view, leaving only the preview's view.
    manager()->stopApplicationAndOpenStartPreview();
    auto preview = manager()->startPreviewController();
    ASSERT_TRUE(preview);
    EXPECT_EQ(root->intermediateView()->subviews(),
              std::vector<std::shared_ptr<platform::uikit::UIView>>{preview->view()});
}

TEST_F(ApplicationStartStopTest, RestartOfAStandAlonePackageShowsNoBackgroundPage) {
    // The stand-alone launch builds the UI without the start step: there is no background page.
    manager()->setCurrentApplication(demoApplication());
    root->startApplication();
    waitForPages();
    ASSERT_FALSE(backgroundPage());

    manager()->stopApplicationAndShowBackgroundWebView();
    // With no background page, the stop leaves the intermediate view empty.
    EXPECT_TRUE(root->intermediateView()->subviews().empty());
    EXPECT_TRUE(root->allWebViewControllers().empty());

    auto copy = Application::applicationFromApplication(*manager()->currentApplication());
    RunLoop::main().postAfter(Seconds(1.0), [this, copy] { manager()->startWithApplication(*copy); });
    advance(Seconds(1.0));
    waitForPages();
    EXPECT_TRUE(root->tabBarController());
}

TEST_F(ApplicationStartStopTest, ReturnToTheStartPreviewPageStopsAndReplacesAnEarlierPage) {
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    manager()->stopApplicationAndOpenStartPreview();
    auto first = manager()->startPreviewController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_FALSE(backgroundPage());
    EXPECT_EQ(root->childViewControllers(), std::vector<std::shared_ptr<platform::uikit::UIViewController>>{first});
    // The preview loads its own page, and the status bar is shown again with style 0.
    waitForLoad(first);
    EXPECT_EQ(first->webView()->documentTitle(), "Start preview");
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), 0);

    // Opening the preview a second time stops the first preview controller and replaces it, rather
    // than reusing it.
    manager()->stopApplicationAndOpenStartPreview();
    auto second = manager()->startPreviewController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->webView());
    EXPECT_FALSE(first->parentViewController());
    EXPECT_EQ(root->childViewControllers(), std::vector<std::shared_ptr<platform::uikit::UIViewController>>{second});
}

TEST_F(ApplicationStartStopTest, OlderStartPageIsReopenedOverTheKeyWindow) {
    // The older start page is placed over the key window, so a window with root as its root
    // controller is made key first.
    auto window = platform::uikit::UIWindow::create(platform::uikit::CGRect{0, 0, 320, 480});
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto older = StartPreviewController::create();
    older->setInitialStart(true);
    // state() holds the older controller with initialStart set; showHTMLAppselectionView reopens
    // this very object, as the superview check shows.
    state()->setStartPreviewViewVC(older);
    ASSERT_TRUE(startAndLoad(*demoApplication()));

    manager()->showHTMLAppselectionView();
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_FALSE(backgroundPage());
    EXPECT_EQ(older->view()->superview(), window);
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    waitForLoad(older);
    EXPECT_EQ(older->webView()->documentTitle(), "Start preview");
    // The initialStart flag reaches the page's boot object as the JavaScript value true.
    EXPECT_EQ(older->webView()->stringByEvaluatingJavaScriptFromString("String(boot.initialStart)"), "true");
}

TEST_F(ApplicationStartStopTest, WithEdgeModeOffTheOlderStartPublishesTheApplicationAndMakesTheBackgroundPage) {
    // With legacymode set in UserDefaults, the start takes the older flow.
    UserDefaults::standard().setBool("legacymode", true);
    ASSERT_TRUE(manager()->startWithApplication(*demoApplication(21)));
    waitForPages();
    // The older flow's records: the application and one tab item per tab, each with its own identifier.
    auto features = FeatureService::instance();
    ASSERT_TRUE(features->currentApp());
    EXPECT_EQ(integerAtKeyPath(features->currentApp()->storage(), "id"), 21);
    ASSERT_TRUE(features->tabbarItems());
    ASSERT_EQ(features->tabbarItems()->size(), 2u);
    EXPECT_EQ((*features->tabbarItems())[0]->targetURL(), "globals.html");
    EXPECT_EQ((*features->tabbarItems())[1]->name(), "Two");
    // Each identifier is 36 characters, the length of a hyphenated UUID string, and the two tabs'
    // identifiers differ.
    EXPECT_EQ((*features->tabbarItems())[0]->identifier()->size(), 36u);
    EXPECT_NE((*features->tabbarItems())[0]->identifier(), (*features->tabbarItems())[1]->identifier());
    // The older flow builds no tabs in the root; the common start still ran with this application.
    EXPECT_FALSE(root->tabBarController());
    EXPECT_EQ(manager()->currentApplication()->applicationId(), 21);
    EXPECT_TRUE(backgroundPage());
    EXPECT_TRUE(manager()->currentSplashScreenView());
    EXPECT_EQ(postedStarts(), std::vector<int64_t>{21});
}

}  // namespace
}  // namespace kestrane::test

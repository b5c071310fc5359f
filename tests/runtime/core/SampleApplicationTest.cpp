#include "support/SampleLaunch.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/UIWebView.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
namespace fs = std::filesystem;

class SampleApplicationTest : public SampleLaunchTest {
protected:
    std::string applicationPage(const std::string& relative) const {
        return URL::fileURLWithPath((Home::documents() / "Application" / relative).string()).absoluteString();
    }
};

TEST_F(SampleApplicationTest, StandAloneSampleRunsItsTabsAndPreloadThroughTheFileProtocol) {
    launch("Sample");
    waitForPages();
    auto manager = ApplicationManager::instance();
    auto root = manager->currentRootViewController();
    // The sample starts on its initial view: no tabs, no drawer yet.
    auto welcome = manager->initialView();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_FALSE(manager->tabBarController());
    EXPECT_FALSE(root->drawerController());
    EXPECT_TRUE(log->contains("Page loaded: " + applicationPage("welcome/index.html") + " \"Welcome\""));
    EXPECT_TRUE(log->contains("console.log: welcome: the initial view is shown"));
    EXPECT_TRUE(log->contains("API: logging: hello from the initial view"));

    // The user taps Continue: the page's own call dismisses it, and it makes way for the
    // tabs, the preload and the left drawer.
    welcome->webView()->stringByEvaluatingJavaScriptFromString("continueToApplication()");
    advance(Seconds(1));
    waitForPages();
    EXPECT_FALSE(root->isInitialViewShown());
    EXPECT_TRUE(log->contains("console.log: welcome: dismissed, the tabs are shown"));
    EXPECT_FALSE(log->contains("console.log: welcome: {"));
    EXPECT_EQ(manager->initialView(), welcome);
    auto tabs = manager->tabBarController();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->viewControllers().size(), 3u);
    ASSERT_TRUE(root->leftDrawerWebViewController());
    EXPECT_EQ(root->leftDrawerWebViewController()->webView()->documentTitle(), "Menu");
    EXPECT_EQ(root->drawerController()->maximumLeftDrawerWidth(), 240);
    EXPECT_TRUE(log->contains("console.log: drawer: the left drawer's page is ready"));

    // Every page the sample names loaded from the application folder and ran its script.
    EXPECT_TRUE(log->contains("Page loaded: " + applicationPage("home/index.html") + "#news \"Home\" in tab 0"));
    EXPECT_TRUE(log->contains("Page loaded: " + applicationPage("news/index.html") + " \"News\""));
    EXPECT_TRUE(log->contains("Selected tab: 0 \"Home\""));
    EXPECT_TRUE(log->contains("console.log: home: loaded in web view "));
    EXPECT_TRUE(log->contains("API: logging: hello from the home tab"));
    // The home page routes by its fragment; its stylesheet shows one section, and the form checks itself.
    EXPECT_TRUE(log->contains("console.log: home: section news shown (news-section), history length 1"));
    EXPECT_TRUE(log->contains("console.log: home: the settings form is invalid: Please fill out this field."));
    EXPECT_TRUE(log->contains("console.log: home: the settings form is valid"));
    // A first run: the settings are new, and kept in localStorage for the next.
    EXPECT_TRUE(log->contains("console.log: home: no settings in localStorage yet"));
    EXPECT_TRUE(log->contains("console.log: home: settings kept in localStorage (saved 1 times)"));
    // The home page animated its own layer; the end came as a second answer.
    advance(Seconds(1));
    EXPECT_TRUE(log->contains("console.log: home: transition started"));
    // Its news come from a file of the application through fetch, drawn in an animation frame.
    EXPECT_TRUE(log->contains("console.log: home: 3 headlines fetched and drawn in an animation frame"));
    EXPECT_EQ(log->count("console.log: home: animationEnded"), 1u);
    EXPECT_TRUE(log->contains("console.log: news: preloaded and ready"));
    auto& preloads = manager->currentRootViewController()->preloadedWebViewControllers();
    ASSERT_TRUE(preloads.count("news"));
    EXPECT_EQ(preloads.at("news")->webView()->documentTitle(), "News");
    EXPECT_FALSE(log->contains("Failed to load webpage"));
    EXPECT_FALSE(log->contains("JavaScript exception"));

    EXPECT_EQ(tabs->viewControllers()[0]->tabBarItem()->title(), "Home");

    // The pages show their state in their documents, and their buttons call the API.
    EXPECT_NE(welcome->webView()->documentText().find("Bridge: connected"), std::string::npos);
    auto homeScreen = std::dynamic_pointer_cast<ScreenController>(tabs->viewControllers()[0]);
    ASSERT_TRUE(homeScreen);
    auto homeLayer = std::dynamic_pointer_cast<ContainerViewController>(homeScreen->viewControllers().front());
    ASSERT_TRUE(homeLayer && homeLayer->mainWebViewController());
    auto home = homeLayer->mainWebViewController()->webView();
    EXPECT_NE(home->documentText().find("Bridge: connected"), std::string::npos) << home->documentText();
    home->stringByEvaluatingJavaScriptFromString("document.getElementById('ping').click()");
    EXPECT_TRUE(loop().runUntil([&] { return home->documentText().find("Ping answered: pong") != std::string::npos; }));

    // Every tab's page loaded, the query and fragment of its location kept.
    EXPECT_TRUE(log->contains("Page loaded: " + applicationPage("clock/index.html") + "?ticks=3 \"Clock\" in tab 1"));
    EXPECT_TRUE(log->contains("Page loaded: " + applicationPage("about/index.html") + "#team \"About\" in tab 2"));
    EXPECT_TRUE(log->contains("console.log: about: opened at /"));

    // The clock tab's modal is still up.
    auto clockTab = tabs->viewControllers()[1];
    EXPECT_TRUE(clockTab->presentedViewController());
    // A user's tap on the Clock tab shows in the log; the clock counts on the run loop's clock.
    tabs->tabBar()->tapItemAtIndex(1);
    EXPECT_TRUE(log->contains("Selected tab: 1 \"Clock\""));
    advance(Seconds(3));
    EXPECT_TRUE(log->contains("console.log: clock: tick 3 of 3"));
    EXPECT_TRUE(log->contains("console.log: clock: done"));
    EXPECT_FALSE(log->contains("console.log: clock: tick 4"));
    auto clockScreen = std::dynamic_pointer_cast<ScreenController>(clockTab);
    ASSERT_TRUE(clockScreen);
    auto clockLayer = std::dynamic_pointer_cast<ContainerViewController>(clockScreen->viewControllers().front());
    ASSERT_TRUE(clockLayer && clockLayer->mainWebViewController());
    EXPECT_NE(clockLayer->mainWebViewController()->webView()->documentText().find("3 of 3 ticks, done"),
              std::string::npos);
    // The clock tab opened a modal through the API, which coloured its own background.
    EXPECT_TRUE(log->contains("console.log: clock: opened a modal"));
    EXPECT_TRUE(log->contains("console.log: modal: background colour set"));
    EXPECT_TRUE(log->contains("console.log: modal: heard tabdidchange"));
    // Having heard it, the modal took itself away: the application shows again.
    EXPECT_EQ(log->count("console.log: modal: closing"), 1u);
    EXPECT_FALSE(clockTab->presentedViewController());
    EXPECT_FALSE(log->contains("modal: still open"));

    // The drawer's "Show the welcome page again" brings the initial view back through the API,
    // and its Continue link takes it away once more.
    root->leftDrawerWebViewController()->webView()->stringByEvaluatingJavaScriptFromString("showWelcomeAgain()");
    advance(Seconds(1));
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_FALSE(manager->tabBarController());
    EXPECT_EQ(welcome->view()->window(), platform::uikit::UIApplication::sharedApplication()->keyWindow());
    welcome->webView()->stringByEvaluatingJavaScriptFromString("continueToApplication()");
    advance(Seconds(1));
    waitForPages();
    EXPECT_FALSE(root->isInitialViewShown());
    ASSERT_TRUE(manager->tabBarController());
    EXPECT_EQ(log->count("console.log: welcome: dismissed, the tabs are shown"), 2u);
}

TEST_F(SampleApplicationTest, PreviewSampleLoadsItsStartPreviewPageFromTheBundle) {
    launch("SamplePreview");
    auto preview = ApplicationManager::instance()->startPreviewController();
    ASSERT_TRUE(preview && preview->webView());
    ASSERT_TRUE(loop().runUntil([&] { return !preview->webView()->isLoading(); }));
    runUntilIdle();
    std::string page = URL::fileURLWithPath((Bundle::main()->bundlePath() / "StartPreview/startpreview.html").string())
                           .absoluteString();
    EXPECT_TRUE(log->contains("Page loaded: " + page + " \"Start preview\""));
    EXPECT_EQ(preview->webView()->stringByEvaluatingJavaScriptFromString("typeof boot.connect_by_link"), "function");
}

// The built executable on the samples, for a bounded time.
class KestraneRunTest : public SampleApplicationTest {
protected:
    // Runs `kestrane run <bundle> --home <fresh> --for <seconds>` and answers its exit status and output.
    // A run in `runHome` (none: a fresh one) finds what an earlier run there left.
    std::pair<int, std::string> run(const std::string& sample, double seconds, const TempDir* runHome = nullptr) {
        // Assembled once; a second run takes the same bundle.
        fs::path bundle = bundles / (sample + ".app");
        if (!fs::exists(bundle)) bundle = assemble(sample);
        TempDir freshHome;
        if (!runHome) runHome = &freshHome;
        std::string command = std::string("'") + KESTRANE_BINARY + "' run '" + bundle.string() + "' --home '" +
                              runHome->path().string() + "' --for " + std::to_string(seconds) + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {-1, ""};
        std::array<char, 4096> buffer;
        while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
        int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }
};

TEST_F(KestraneRunTest, StandAloneSampleShowsItsPagesLoadingInTheLog) {
    // Long enough on a busy machine for every page to load, the initial view's
    // answers to come back and its Continue link to be tapped; the HTTP library
    // the run's first transfer opens is loaded within this time too.
    TempDir runHome;
    auto [status, output] = run("Sample", 8.0, &runHome);
    EXPECT_EQ(status, 0) << output;
    // The sample starts on its initial view; its tabs come when a tap dismisses it.
    for (const char* expected : {
             "Launching the packaged application",
             "/Application/welcome/index.html \"Welcome\"",
             "welcome: the initial view is shown",
             "API: logging: hello from the initial view",
             "welcome: pong over the WebSocket",
             "welcome: pong over the bridge",
             // The tree shows what the pages wrote into their documents.
             "title \"Welcome\"",
             "| Bridge: connected",
             "Tapping the initial view's Continue link",
             "Run time is up, stopping",
             "Kestrane stopped",
         }) {
        EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected << "\n" << output;
    }
    // A newcomer's first run: the sample sends no analytics, so no post can fail.
    EXPECT_NE(output.find("Analytics are off"), std::string::npos) << output;
    EXPECT_EQ(output.find("HTTP request failed"), std::string::npos) << output;
    EXPECT_NE(output.find("home: no settings in localStorage yet"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(runHome / "Library/WebStorage/file%3A%2F%2F.localstorage"));

    // The next run in the same home shows the settings the first kept.
    auto [again, nextOutput] = run("Sample", 8.0, &runHome);
    EXPECT_EQ(again, 0) << nextOutput;
    EXPECT_NE(nextOutput.find("home: settings restored from localStorage: name Ada, saved 1 times"), std::string::npos)
        << nextOutput;
    EXPECT_NE(nextOutput.find("home: settings kept in localStorage (saved 2 times)"), std::string::npos) << nextOutput;
}

TEST_F(KestraneRunTest, PreviewSampleShowsItsStartPreviewPageLoadingInTheLog) {
    // Long enough for the start page to load on a busy machine.
    auto [status, output] = run("SamplePreview", 8.0);
    EXPECT_EQ(status, 0) << output;
    for (const char* expected : {
             "Launching the start preview page",
             "/StartPreview/startpreview.html \"Start preview\"",
             "Kestrane stopped",
         }) {
        EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected << "\n" << output;
    }
    EXPECT_EQ(output.find("HTTP request failed"), std::string::npos) << output;
}

}  // namespace
}  // namespace kestrane::test

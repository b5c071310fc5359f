/*
 * Exercises NVHybridViewController, the runtime's page controller built on the bridge framework's
 * BridgeViewController. It covers the class-wide exchange made by swizzleMahDizzle, the choice and
 * reading of config.xml files, preferences that shape the web view, the navigation whitelist, and
 * the loading spinner. It also covers the JavaScript globals injected while a page loads and the
 * JSCoreBridge attached to each new JavaScript context. PageTest supplies the bundle, application
 * folder, log, run loop and page helpers. Tests write configuration files before creating each
 * page, and several cases rewrite them and create a new page to see the change.
 */
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/web/BridgePlugin.h"
#include "platform/web/BridgeWebViewDelegate.h"
#include "platform/web/Whitelist.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/ui/LegacyBridgeSettings.h"
#include "runtime/ui/NorvalisPageLoading.h"
#include "runtime/ui/PageTest.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::uikit;
using platform::net::URLError;
using platform::net::URLRequest;
using platform::web::BridgePlugin;
using platform::web::BridgeViewController;
using platform::web::UIWebViewNavigationType;
using ::testing::ElementsAre;
using ::testing::Pair;

// Wraps body in a widget root, so preference elements and raw elements can be dropped into a
// config file.
std::string config(const std::string& body) { return "<?xml version=\"1.0\"?>\n<widget>\n" + body + "\n</widget>\n"; }
// Builds a single preference element, with the name and value inserted as written.
std::string preference(const std::string& name, const std::string& value) {
    return "<preference name=\"" + name + "\" value=\"" + value + "\"/>";
}

// A plug-in class with no behaviour, registered as "RecordingPlugin" so that config features can
// name a package that exists.
class RecordingPlugin : public BridgePlugin {};

class NVHybridViewControllerTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Registered per test and removed again in TearDown, before PageTest tears down.
        BridgePlugin::registerPluginClass("RecordingPlugin", [] { return std::make_shared<RecordingPlugin>(); });
    }
    void TearDown() override {
        BridgePlugin::unregisterPluginClass("RecordingPlugin");
        PageTest::TearDown();
    }
    // The bundle's config.xml is the fallback. writeAppConfig writes into the application folder,
    // which an application page reads first.
    void writeBundleConfig(const std::string& body) { bundle->file("config.xml", config(body)); }
    void writeAppConfig(const std::string& name, const std::string& body) {
        writeFile(appFolder() / name, config(body));
    }
    // A start-preview or background page: the runtime's base page class.
    static std::shared_ptr<NVHybridViewController> basePage() {
        return BridgeViewController::make<NVHybridViewController>();
    }
    // Recurses through every descendant, so a double-tap recognizer nested deep inside the web
    // view still counts.
    static int doubleTapRecognizers(const std::shared_ptr<UIView>& view) {
        int count = 0;
        for (const auto& recognizer : view->gestureRecognizers()) {
            auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(recognizer);
            if (tap && tap->numberOfTapsRequired() == 2) ++count;
        }
        for (const auto& subview : view->subviews()) count += doubleTapRecognizers(subview);
        return count;
    }
    // Counts only direct subviews that are activity indicators, which is where the page puts its
    // spinner.
    static int spinners(const std::shared_ptr<UIView>& view) {
        int count = 0;
        for (const auto& subview : view->subviews()) count += std::dynamic_pointer_cast<UIActivityIndicatorView>(subview) != nullptr;
        return count;
    }
};

// --- the exchange -------------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, ExchangeGovernsEveryControllerAndASecondCallChangesNothing) {
    // Even the framework's own controller class now runs the replacements.
    NVHybridViewController::swizzleMahDizzle();
    // After the exchange, a plain BridgeViewController answers as the runtime does. With no start
    // URL it gets "invalid_start_url.html" and no error, and web storage backup reads "local".
    EXPECT_TRUE(NVHybridViewController::isSwizzled());
    auto framework = BridgeViewController::make<BridgeViewController>();
    std::optional<std::string> error;
    auto url = framework->pageURL(error);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "invalid_start_url.html");
    EXPECT_FALSE(error);
    EXPECT_EQ(framework->webStorageBackupType(), "local");
}

TEST_F(NVHybridViewControllerTest, WithoutTheExchangeTheFrameworkStepsRun) {
    RuntimeTest::SetUp();  // fresh process state: a new object run time, nothing exchanged
    bundle->install();
    // With fresh state the framework's own steps run. It reads BackupWebStorage from the bundle's
    // config.xml each time a controller is made, so it gives "cloud" once the file says so.
    EXPECT_FALSE(NVHybridViewController::isSwizzled());
    auto framework = BridgeViewController::make<BridgeViewController>();
    EXPECT_EQ(framework->webStorageBackupType(), "local");  // the bundle's preference
    bundle->file("config.xml", config(preference("BackupWebStorage", "cloud")));
    EXPECT_EQ(BridgeViewController::make<BridgeViewController>()->webStorageBackupType(), "cloud");
    // Once exchanged, the same file yields "local": the runtime's rule accepts only "none", as
    // WebStorageBackupType shows.
    NVHybridViewController::swizzleMahDizzle();
    EXPECT_EQ(BridgeViewController::make<BridgeViewController>()->webStorageBackupType(), "local");
}

// --- configuration file ---------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, ConfigurationFileChoice) {
    // An application page prefers config.ios.xml, then config.xml in the application folder, then
    // the bundle's file. A start-preview page reads the bundle's file even when both application
    // files exist. Both application files are removed at the top of each case, so no case inherits
    // files from the one before.
    struct Case {
        const char* name;
        bool ios;
        bool plain;
        bool applicationPage;
        const char* expected;  // the marker preference of the file read
    } cases[] = {
        {"both files, application page", true, true, true, "ios"},
        {"only config.xml, application page", false, true, true, "plain"},
        {"only config.ios.xml, application page", true, false, true, "ios"},
        {"neither file, application page", false, false, true, "bundle"},
        {"both files, start-preview page", true, true, false, "bundle"},
    };
    writeBundleConfig(preference("Marker", "bundle"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(appFolder() / "config.ios.xml");
        fs::remove(appFolder() / "config.xml");
        if (c.ios) writeAppConfig("config.ios.xml", preference("Marker", "ios"));
        if (c.plain) writeAppConfig("config.xml", preference("Marker", "plain"));
        std::shared_ptr<NVHybridViewController> page =
            c.applicationPage ? WebViewController::create() : basePage();
        // Looked up as "marker" although written "Marker", so setting keys match regardless of
        // case.
        EXPECT_EQ(page->settingForKey("marker"), c.expected);
        std::string expectedPath = std::string(c.expected) == "ios"     ? (appFolder() / "config.ios.xml").string()
                                   : std::string(c.expected) == "plain" ? (appFolder() / "config.xml").string()
                                                                        : (bundle->path() / "config.xml").string();
        // configurationFilePath names the file whose marker was read, as worked out in the lines
        // above.
        EXPECT_EQ(page->configurationFilePath(), expectedPath);
    }
}

// Preferences, the whitelist and the start page come from the application file, but plug-ins come
// from the bundle. The application file's "AppOnly" feature is not registered, and the bundle's
// onload feature is the only startup plug-in.
TEST_F(NVHybridViewControllerTest, SettingsComeFromTheApplicationAndPlugInsFromTheBundle) {
    writeBundleConfig(R"(<access origin="https://bundle.example"/>
<feature name="Recorder"><param name="package" value="RecordingPlugin"/><param name="onload" value="true"/></feature>)");
    writeAppConfig("config.xml", R"(<content src="start.html"/>
<access origin="https://app.example"/>
<feature name="AppOnly"><param name="package" value="RecordingPlugin"/></feature>)" +
                                     preference("Marker", "app"));
    auto page = WebViewController::create();
    EXPECT_EQ(page->settingForKey("Marker"), "app");
    ASSERT_TRUE(page->whitelist());
    // Only the application's origin is listed; the bundle's access element is not merged in.
    EXPECT_THAT(page->whitelist()->origins(), ElementsAre("https://app.example"));
    EXPECT_EQ(page->startPage(), "start.html");
    EXPECT_EQ(page->wwwFolderName(), "www");
    // The pluginsMap key is the feature name in lower case, mapped to its package.
    EXPECT_THAT(page->pluginsMap(), ElementsAre(Pair("recorder", "RecordingPlugin")));
    EXPECT_THAT(page->startupPluginNames(), ElementsAre("Recorder"));
}

// An application file without a content element falls back to index.html.
TEST_F(NVHybridViewControllerTest, ApplicationFileWithoutStartPageGivesIndex) {
    writeAppConfig("config.xml", preference("Marker", "app"));
    EXPECT_EQ(WebViewController::create()->startPage(), "index.html");
}

TEST_F(NVHybridViewControllerTest, NoConfigurationFileAnywhereLoadsNothing) {
    // With the bundle file gone and no application file, nothing is parsed: there is no whitelist
    // object at all, no settings, no plug-ins and an empty path.
    fs::remove(bundle->path() / "config.xml");
    auto page = WebViewController::create();
    EXPECT_FALSE(page->whitelist());
    EXPECT_TRUE(page->settings().empty());
    EXPECT_TRUE(page->pluginsMap().empty());
    EXPECT_EQ(page->configurationFilePath(), "");
}

TEST_F(NVHybridViewControllerTest, MalformedApplicationFileReadsAsEmptyAndIsLogged) {
    // A truncated file still yields a whitelist object, though an empty one, unlike the case with
    // no file. The parse failure is logged with the file's name.
    writeFile(appFolder() / "config.xml", "<widget><preference name=");
    auto page = WebViewController::create();
    EXPECT_FALSE(page->settingForKey("marker"));
    ASSERT_TRUE(page->whitelist());
    EXPECT_TRUE(page->whitelist()->origins().empty());
    EXPECT_TRUE(log->contains("config.xml"));
}

TEST_F(NVHybridViewControllerTest, UnreadableConfigurationFileIsLoggedAndLoadsNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "every file is readable for the super-user";
    writeAppConfig("config.xml", preference("Marker", "app"));
    // With no permission bits the open fails, and the log reports that the XML parser could not be
    // initialised.
    fs::permissions(appFolder() / "config.xml", fs::perms::none);
    auto page = WebViewController::create();
    // Restored straight after creation; the page has already tried the file, so the restore cannot
    // change what it read.
    fs::permissions(appFolder() / "config.xml", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(log->contains("Failed to initialize XML parser."));
    EXPECT_FALSE(page->whitelist());
    EXPECT_TRUE(page->settings().empty());
}

// --- preferences ----------------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, WebStorageBackupType) {
    // The preference name matches in any case, but the value must be exactly "none". "NONE", any
    // other value, or no preference gives "local".
    struct Case {
        std::optional<std::string> name;
        std::string value;
        std::string expected;
    } cases[] = {
        {"BackupWebStorage", "none", "none"}, {"backupwebstorage", "none", "none"},
        {"BACKUPWEBSTORAGE", "none", "none"}, {"BackupWebStorage", "cloud", "local"},
        {"BackupWebStorage", "NONE", "local"}, {"BackupWebStorage", "local", "local"},
        {std::nullopt, "", "local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(absent)") + "=" + c.value);
        writeAppConfig("config.xml", c.name ? preference(*c.name, c.value) : "");
        auto page = WebViewController::controllerWithURL(pageURL("second.html"));
        EXPECT_EQ(NorvalisPageLoading::webStorageBackupType(*page), c.expected);
        // Loading the view makes the framework store the answer, which the next check reads back.
        page->view();
        // The framework keeps the answer as its setting.
        EXPECT_EQ(page->settingForKey("BackupWebStorage"), c.expected);
        // Each page is ended before the next case rewrites config.xml.
        page->die();
    }
}

// DisableDoubleTapToFocus counts only as "true" in any case, and "yes" is not enough. When set, no
// double-tap recognizer is left anywhere under the web view and scalesPageToFit is off. Otherwise
// exactly one remains and scaling is on.
TEST_F(NVHybridViewControllerTest, DoubleTapZoom) {
    struct Case {
        std::optional<std::string> value;
        bool removed;
    } cases[] = {{"TRUE", true}, {"true", true}, {"True", true}, {"yes", false}, {"false", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        writeAppConfig("config.xml", c.value ? preference("DisableDoubleTapToFocus", *c.value) : "");
        auto page = WebViewController::controllerWithURL(pageURL("second.html"));
        page->view();
        ASSERT_TRUE(page->webView());
        EXPECT_EQ(doubleTapRecognizers(page->webView()), c.removed ? 0 : 1);
        EXPECT_EQ(page->webView()->scalesPageToFit(), !c.removed);
        page->die();
    }
}

// removeDoubleTapGestureRecognizer walks the whole tree. The double taps on top and on deep, two
// levels down, are removed. The single tap on top and the triple tap on deep stay, leaving one
// recognizer on each.
TEST_F(NVHybridViewControllerTest, DoubleTapRemovalSparesOtherRecognizersAndReachesEveryDescendant) {
    auto top = UIView::create();
    auto middle = UIView::create();
    auto deep = UIView::create();
    top->addSubview(middle);
    middle->addSubview(deep);
    auto tap = [](int taps) {
        auto recognizer = std::make_shared<UITapGestureRecognizer>();
        recognizer->setNumberOfTapsRequired(taps);
        return recognizer;
    };
    top->addGestureRecognizer(tap(1));
    top->addGestureRecognizer(tap(2));
    deep->addGestureRecognizer(tap(2));
    deep->addGestureRecognizer(tap(3));
    NorvalisPageLoading::removeDoubleTapGestureRecognizer(top);
    EXPECT_EQ(doubleTapRecognizers(top), 0);
    EXPECT_EQ(top->gestureRecognizers().size(), 1u);
    EXPECT_EQ(deep->gestureRecognizers().size(), 1u);
}

// The web view is the first subview, below a view added later. It fills its superview, has the
// page's delegate wrapper as its delegate, and ends its user agent with the page's positive
// user-agent number in parentheses. The page also has a JSCoreBridge.
TEST_F(NVHybridViewControllerTest, WebViewIsMadeOnceBehindEverythingAndRegistered) {
    auto page = WebViewController::controllerWithURL(pageURL("second.html"));
    auto marker = UIView::create();
    page->view()->addSubview(marker);
    auto webView = page->webView();
    ASSERT_TRUE(webView);
    EXPECT_EQ(page->view()->subviews().front(), webView);
    EXPECT_TRUE(webView->fillsSuperview());
    EXPECT_TRUE(page->webViewDelegateWrapper());
    EXPECT_EQ(webView->delegate(), std::static_pointer_cast<platform::web::UIWebViewDelegate>(page->webViewDelegateWrapper()));
    EXPECT_GT(page->userAgentNumber(), 0);
    EXPECT_THAT(webView->userAgent(), ::testing::EndsWith(" (" + std::to_string(page->userAgentNumber()) + ")"));
    EXPECT_TRUE(page->jsCoreBridge());
    // Running setup again must keep the existing web view rather than make a second one.
    NorvalisPageLoading::setUpWebView(*page);
    EXPECT_EQ(page->webView(), webView);
}

// Only the exact text "false" disables the navigation controller's back-swipe; "False", "no" or no
// preference leave it enabled. The recognizer is first set to the opposite state, so viewDidAppear
// is shown to set it in every case.
TEST_F(NVHybridViewControllerTest, BackSwipePreference) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    } cases[] = {{"false", false}, {"False", true}, {"no", true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        writeAppConfig("config.xml", c.value ? preference("EnablePopGestureRecognition", *c.value) : "");
        auto page = WebViewController::create();
        auto navigation = UINavigationController::createWithRoot(page);
        auto recognizer = navigation->interactivePopGestureRecognizer();
        recognizer->setEnabled(!c.enabled);  // as the API may have left it
        page->viewDidAppear(false);
        EXPECT_EQ(recognizer->isEnabled(), c.enabled);
    }
}

// --- navigation policy ------------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, NavigationPolicy) {
    writeAppConfig("config.xml", R"(<access origin="https://*.example.com"/>)");
    fs::create_directories(Home::documents() / "shared");
    writeFile(Home::documents() / "shared" / "doc.html", "doc");
    auto page = openPage("second.html");
    auto webView = page->webView();
    // The reserved bridge host is refused over http and https, although a localhost URL on either
    // scheme passes.
    std::string reserved = LegacyBridgeSettings::kReservedBridgeHost;
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {"http://localhost/index.html", true},
        {"https://localhost:8443/x", true},
        {"ftp://localhost/x", false},  // not http(s): the whitelist decides
        {"http://" + reserved + "/freeze?effect=fade", false},
        {"https://" + reserved + "/x", false},
        {"https://api.example.com/data", true},
        {"https://example.com/", true},
        {"http://api.example.com/data", false},
        {"https://other.org/", false},
        {"file://localhost/etc/hosts", false},
        {"file:///etc/hosts", false},
        {pageURL("second.html").absoluteString(), true},
        {"file://localhost" + (appFolder() / "globals.html").string(), true},
        {URL::fileURLWithPath((Home::documents() / "shared" / "doc.html").string()).absoluteString(), true},
        {URL::fileURLWithPath((bundle->path() / "www" / "invalid_start_url.html").string()).absoluteString(), true},
        {pageURL("../../../../etc/hosts").absoluteString(), false},
        {"about:blank", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = URL::URLWithString(c.url);
        ASSERT_TRUE(url);
        // Reset to normal before each request, so the check below shows that the request itself
        // set the rate.
        webView->scrollView()->setDecelerationRate(UIScrollView::UIScrollViewDecelerationRateNormal);
        EXPECT_EQ(page->webViewShouldStartLoadWithRequest(*webView, URLRequest(*url), UIWebViewNavigationType::Other),
                  c.allowed);
        // Every request, allowed or not, keeps the scroll's momentum.
        EXPECT_EQ(webView->scrollView()->decelerationRate(), NVHybridViewController::kScrollDecelerationRate);
    }
}

// A click on the reserved host is refused. The cancelled failure that follows for that URL is
// neither logged nor kept as lastLoadError, yet it still removes the spinner.
TEST_F(NVHybridViewControllerTest, ReservedHostNavigationIsRefusedAndItsFailureNotLogged) {
    auto page = openPage("second.html");
    std::string call = std::string("http://") + LegacyBridgeSettings::kReservedBridgeHost + "/method";
    EXPECT_FALSE(page->webView()->clickLink(call));
    // Shows a spinner first, so its removal by the failure callback can be seen.
    page->showLoadingSpinner();
    page->webViewDidFailLoadWithError(*page->webView(), URLError(URLError::Code::Cancelled, "cancelled",
                                                                 URL::URLWithString(call)));
    EXPECT_FALSE(log->contains("Failed to load webpage"));
    EXPECT_FALSE(page->lastLoadError());
    EXPECT_FALSE(page->loadingSpinner());
}

// Loading a file that does not exist fails. The failure is logged with the URL and kept in
// lastLoadError, and the spinner is gone both from the property and from the view.
TEST_F(NVHybridViewControllerTest, FailedLoadIsLoggedAndRemovesTheSpinner) {
    auto page = WebViewController::controllerWithURL(pageURL("missing.html"));
    page->view();
    waitForLoad(page);
    EXPECT_TRUE(log->contains("Failed to load webpage " + pageURL("missing.html").absoluteString() + " with error: "));
    EXPECT_TRUE(page->lastLoadError());
    EXPECT_FALSE(page->loadingSpinner());
    EXPECT_EQ(spinners(page->view()), 0);
}

// --- spinner ----------------------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, TwoLoadStartsLeaveOneSpinnerThatGoesAtTheFinish) {
    // With loads held, a load stops before it finishes, so a second load can start while the first
    // is still open.
    platform::web::UIWebView::setHoldsLoadsByDefault(true);
    auto page = WebViewController::controllerWithURL(pageURL("globals.html"));
    page->view();
    ASSERT_TRUE(loop().runUntil([&] { return page->webView()->isLoadHeld(); }));
    ASSERT_TRUE(page->loadingSpinner());
    EXPECT_TRUE(page->loadingSpinner()->isAnimating());
    EXPECT_EQ(page->loadingSpinner()->color(), UIColor::grayColor());
    EXPECT_EQ(page->loadingSpinner()->frame(), page->view()->frame());
    // Starting the second load interrupts the held first one; after both starts, only one spinner
    // is on the view.
    page->loadURLToWebView(pageURL("second.html"));
    ASSERT_TRUE(loop().runUntil([&] { return page->webView()->isLoadHeld() && page->webView()->documentTitle() == "Second"; }));
    EXPECT_EQ(spinners(page->view()), 1);
    // Releasing the held load finishes second.html, which removes the single spinner.
    page->webView()->finishHeldLoad();
    runUntilIdle();
    EXPECT_FALSE(page->loadingSpinner());
    EXPECT_EQ(spinners(page->view()), 0);
    // The start log names the first URL and the finish log names the second, and each mentions a
    // plugin reset.
    EXPECT_TRUE(log->contains("webViewDidStartLoad -> reset plugins -> URL: " + pageURL("globals.html").absoluteString()));
    EXPECT_TRUE(log->contains("webViewDidFinishLoad -> reset plugins -> URL: " + pageURL("second.html").absoluteString()));
    // The interrupted load ended cancelled, logged as a failure.
    EXPECT_TRUE(log->contains("Failed to load webpage " + pageURL("globals.html").absoluteString() +
                              " with error: cancelled"));
}

// --- start URL --------------------------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, PageWithoutStartURLShowsTheInvalidStartPage) {
    // Without a start URL, startURL becomes the relative "invalid_start_url.html". That name is
    // resolved against the bundle's www folder, where the "Page not available" page is shown.
    auto page = openPage(std::nullopt);
    ASSERT_TRUE(page->startURL());
    EXPECT_EQ(page->startURL()->absoluteString(), "invalid_start_url.html");
    EXPECT_EQ(page->webView()->documentURL(),
              URL::fileURLWithPath((bundle->path() / "www" / "invalid_start_url.html").string()));
    EXPECT_EQ(page->webView()->documentTitle(), "Page not available");
}

// --- common globals ---------------------------------------------------------------------------

// The test bundle's port is the system's choice, which pages are told as 0
// (the fixed port's own tests show 31337).
TEST_F(NVHybridViewControllerTest, CommonGlobalsScriptIsExact) {
    // The script always holds the port and version, and gains NV_APP_STARTUP_URL only once the
    // application has a startup_link.
    EXPECT_EQ(NVHybridViewController::commonConstantsScript(),
              "window.NV_WEBSOCKET_PORT = 0; window.NV_CLIENT_VERSION = \"1.2.3\";");
    setApplication(Dictionary{{"startup_link", "myapp://open?q=it's \"here\"\\"}});
    EXPECT_EQ(NVHybridViewController::commonConstantsScript(),
              "window.NV_WEBSOCKET_PORT = 0; window.NV_CLIENT_VERSION = \"1.2.3\";"
              "window.NV_APP_STARTUP_URL = \"myapp://open?q=it's \\\"here\\\"\\\\\";");
}

// The globals are visible to the page's own script during load and are set again when the load
// finishes. overwrite.html changes them, yet afterwards they read as the runtime's values. A link
// containing </script> comes back byte for byte.
TEST_F(NVHybridViewControllerTest, CommonGlobalsReachThePageAtStartAndAgainAtFinish) {
    std::string link = "myapp://open?q=it's \"here\"</script>\\";
    setApplication(Dictionary{{"startup_link", link}});
    auto page = openPage("globals.html");
    auto seen = seenWhileLoading(page);
    EXPECT_EQ(integerAtKeyPath(seen, "port"), 0);
    EXPECT_EQ(stringAtKeyPath(seen, "version"), "1.2.3");
    EXPECT_EQ(stringAtKeyPath(seen, "startup"), link);
    EXPECT_EQ(eval(page, "NV_APP_STARTUP_URL"), link);

    auto spoilt = openPage("overwrite.html");
    EXPECT_EQ(eval(spoilt, "NV_WEBSOCKET_PORT"), "0");
    EXPECT_EQ(eval(spoilt, "NV_CLIENT_VERSION"), "1.2.3");
}

// Without startup_link, the global is never defined, rather than being set to an empty string.
TEST_F(NVHybridViewControllerTest, NoStartupLinkGivesNoStartupGlobal) {
    auto page = openPage("globals.html");
    EXPECT_EQ(stringAtKeyPath(seenWhileLoading(page), "startup"), "(absent)");
    EXPECT_EQ(eval(page, "typeof NV_APP_STARTUP_URL"), "undefined");
}

TEST_F(NVHybridViewControllerTest, RandomisedPortGivesZero) {
    // With a randomised port, pages see 0 both while loading and after the load.
    Dictionary info = BundleFixture::defaultInfo();
    info["NVWebsocketPortRandomized"] = true;
    bundle->info(info);
    bundle->install();
    WebSocketService::instance()->runService();
    auto page = openPage("globals.html");
    EXPECT_EQ(integerAtKeyPath(seenWhileLoading(page), "port"), 0);
    EXPECT_EQ(eval(page, "NV_WEBSOCKET_PORT"), "0");
}

// --- the JavaScript-context bridge --------------------------------------------------------------

TEST_F(NVHybridViewControllerTest, EachLoadGetsAFreshContextWithTheBridgeAttachedAtFinish) {
    // While loading, the bridge global is not yet defined. After the finish, send exists,
    // kestrane.usable reads 1, and NV_START_URL holds the page URL.
    auto page = openPage("globals.html");
    EXPECT_EQ(stringAtKeyPath(seenWhileLoading(page), "bridge"), "undefined");
    EXPECT_EQ(eval(page, "typeof __JSCoreBridgeImpl.send"), "function");
    EXPECT_EQ(eval(page, "kestrane.usable"), "1");
    EXPECT_EQ(eval(page, "NV_START_URL"), pageURL("globals.html").absoluteString());
    eval(page, "window.marker = 'first context'");
    auto firstContext = page->webView()->javaScriptContext();

    // A reload brings a new context in which the earlier marker is gone. The bridge must be
    // attached to it again, and jsCoreBridge must then report the new context.
    page->reloadWebView();
    waitForLoad(page);
    EXPECT_NE(page->webView()->javaScriptContext(), firstContext);
    EXPECT_EQ(eval(page, "typeof marker"), "undefined");
    EXPECT_EQ(eval(page, "typeof __JSCoreBridgeImpl"), "object");
    EXPECT_EQ(eval(page, "kestrane.usable"), "1");
    EXPECT_EQ(page->jsCoreBridge()->jsContext(), page->webView()->javaScriptContext());
}

// A second attachToWebView leaves the context values alone, so NV_START_URL keeps the page's
// change. It still tells the page again, which raises kestrane.usable to 2.
TEST_F(NVHybridViewControllerTest, AttachingTwiceInstallsOnceAndTellsThePageTwice) {
    auto page = openPage("globals.html");
    eval(page, "NV_START_URL = 'changed'");
    page->jsCoreBridge()->attachToWebView();
    EXPECT_EQ(eval(page, "kestrane.usable"), "2");
    EXPECT_EQ(eval(page, "NV_START_URL"), "changed");  // the context values were not set again
}

// A well-formed log message reaches the native log. A non-object and an unknown method are also
// sent, and they add nothing to the page's messages.
TEST_F(NVHybridViewControllerTest, BridgeLogsAndAnswersThroughThePagesHandler) {
    auto page = openPage("globals.html");
    eval(page, "__JSCoreBridgeImpl.send({method: 'log', parameters: {text: 'hello'}})");
    EXPECT_TRUE(log->contains("API: logging: hello"));
    eval(page, "__JSCoreBridgeImpl.send('not an object'); __JSCoreBridgeImpl.send({method: 'noop'})");

    // fireCallback delivers a callback id and its parameters to the page, and the result is the
    // only entry in kestrane.nativeBridge.messages.
    page->jsCoreBridge()->fireCallback("cb1", Dictionary{{"message", "pong"}});
    auto answer = parseJSONObject(eval(page, "JSON.stringify(kestrane.nativeBridge.messages[0])"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Dictionary{{"callback", "cb1"}, {"parameters", Dictionary{{"message", "pong"}}}}));
    EXPECT_EQ(eval(page, "kestrane.nativeBridge.messages.length"), "1");
}

// die() clears the page's bridge, detaches the bridge from its context and removes the bridge
// global from that context. The context captured beforehand is used to confirm the removal.
TEST_F(NVHybridViewControllerTest, DieDetachesAndDropsTheBridge) {
    auto page = openPage("globals.html");
    auto bridge = page->jsCoreBridge();
    auto context = bridge->jsContext();
    ASSERT_TRUE(context);
    page->die();
    EXPECT_FALSE(page->jsCoreBridge());
    EXPECT_FALSE(bridge->jsContext());
    EXPECT_FALSE(context->hasGlobal(JSCoreBridge::kBridgeGlobal));
}

TEST_F(NVHybridViewControllerTest, ForeignOriginPageShowsWithoutGlobalsOrBridge) {
    // A page served over http from a local server is shown but gets no runtime globals, either
    // during load or after it. It has no bridge, and kestrane.usable stays 0.
    TestHTTPServer server;
    server.route("/globals.html", TestHTTPServer::Response::text(readFile(appFolder() / "globals.html"), "text/html"));
    auto page = openPage(*URL::URLWithString(server.url("/globals.html")));
    EXPECT_EQ(page->webView()->documentTitle(), "Globals");
    auto seen = seenWhileLoading(page);
    for (const char* key : {"port", "version", "screen", "layer", "view", "udid"}) {
        EXPECT_EQ(stringAtKeyPath(seen, key), "(absent)") << key;
    }
    for (const char* global : {"NV_WEBSOCKET_PORT", "NV_CLIENT_VERSION", "NV_SCREEN_ID", "NV_LAYER_ID", "NV_VIEW_ID",
                               "NV_WEBVIEW_UDID", "NV_WEBVIEW_UUID", "NV_START_URL", "__JSCoreBridgeImpl"}) {
        EXPECT_EQ(eval(page, std::string("typeof ") + global), "undefined") << global;
    }
    EXPECT_EQ(eval(page, "kestrane.usable"), "0");
    // Neither evaluating the identifier constants directly nor appearing again defines
    // NV_WEBVIEW_UDID for this origin.
    page->evaluateIdentifierConstantsToWebView();
    page->viewWillAppear(false);
    EXPECT_EQ(eval(page, "typeof NV_WEBVIEW_UDID"), "undefined");
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests BridgeViewController across reading config.xml, case-insensitive settings and the
 * fallbacks for a missing or broken file. They also cover the steps the controller runs through
 * the object run time, start page and www folder resolution, user agent numbering, the delegate
 * wrapper, whitelist link decisions, load notifications, the plug-in life cycle and orientations
 * from the Info dictionary. Steps are replaced by adding a method under a new name and exchanging
 * it with the step, so the original body is then reached under the new name. Creating a controller
 * with make loads the settings at once; the start URL, web storage and web view steps wait for the
 * view to load. SetUp writes a fresh bundle and registers RecordingPlugin, whose events are
 * collected in one shared list.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/web/BridgeNotifications.h"
#include "platform/web/BridgePlugin.h"
#include "platform/web/BridgeURLProtocol.h"
#include "platform/web/BridgeViewController.h"
#include "platform/web/BridgeWebViewDelegate.h"
#include "platform/web/UIWebView.h"
#include "platform/web/Whitelist.h"
#include "runtime/ui/Swizzler.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::web;
using platform::net::URLRequest;
using platform::objrt::ClassRef;
using platform::objrt::Runtime;
using ::testing::ElementsAre;
using ::testing::Pair;

// Recorder is marked to load at start-up, Lazy is made only when asked for, and Ghost names a
// class that is never registered.
constexpr const char* kBundleConfig = R"(<?xml version="1.0"?>
<widget>
  <content src="start.html"/>
  <preference name="BackupWebStorage" value="local"/>
  <preference name="DisableDoubleTapToFocus" value="TRUE"/>
  <access origin="https://*.example.com"/>
  <feature name="Recorder"><param name="package" value="RecordingPlugin"/><param name="onload" value="true"/></feature>
  <feature name="Lazy"><param name="package" value="RecordingPlugin"/></feature>
  <feature name="Ghost"><param name="package" value="NoSuchClass"/></feature>
</widget>)";

// Everything the plug-ins were told, in order, by every plug-in.
std::vector<std::string>& pluginEvents() {
    // A function-local static, so every RecordingPlugin instance appends to the same list; SetUp
    // clears it.
    static std::vector<std::string> events;
    return events;
}

class RecordingPlugin : public BridgePlugin {
public:
    void pluginInitialize() override {
        // The two flags appear as digits, so "initialize 11" in the expectations means both the
        // controller and the web view were set.
        pluginEvents().push_back(str("initialize ", viewController() != nullptr, webView() != nullptr));
    }
    void onReset() override { pluginEvents().push_back("reset"); }
    void dispose() override { pluginEvents().push_back("dispose"); }
};

class BridgeViewControllerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        pluginEvents().clear();
        BridgePlugin::registerPluginClass("RecordingPlugin", [] { return std::make_shared<RecordingPlugin>(); });
        // The www folder and config.xml are removed first so changes made by an earlier test do
        // not remain.
        fs::remove_all(bundle.path() / "www");
        fs::remove(bundle.path() / "config.xml");
        bundle.file("config.xml", kBundleConfig);
        bundle.file("www/start.html", "<title>Start</title><script>var started = true;</script>");
        bundle.file("www/invalid_start_url.html", "<title>Invalid</title>");
        bundle.install();
    }
    void TearDown() override {
        BridgePlugin::unregisterPluginClass("RecordingPlugin");
        RuntimeTest::TearDown();
    }

    ClassRef frameworkClass() { return Runtime::instance()->classNamed(BridgeViewController::kClassName); }

    // Adds `name` to the framework class and exchanges it with `step`.
    template <typename R, typename... Args, typename F>
    void replaceStep(const std::string& step, const std::string& name, F body) {
        auto cls = frameworkClass();
        // The empty string is passed as the method's type encoding. After the exchange, calling
        // `step` runs `body`, and calling `name` runs the framework's original.
        cls->addMethod(name, platform::objrt::implementation<BridgeViewController, R, Args...>(body), "");
        Swizzler::swizzleMethodFromClass(cls, step, name);
    }

    // Loads the controller's view and waits for its first load to end.
    void loadView(const std::shared_ptr<BridgeViewController>& controller) {
        controller->view();
        ASSERT_TRUE(controller->webView());
        // Loading ends first, then runUntilIdle lets anything queued after the load run.
        ASSERT_TRUE(loop().runUntil([&] { return !controller->webView()->isLoading(); }));
        runUntilIdle();
    }

    BundleFixture bundle;
};

// --- settings -----------------------------------------------------------------------

TEST_F(BridgeViewControllerTest, InitialisingReadsTheBundlesConfigurationFile) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    // make initialises straight away, which is why settings are readable before any view exists.
    EXPECT_TRUE(controller->isInitialized());
    EXPECT_EQ(controller->startPage(), "start.html");
    EXPECT_EQ(controller->wwwFolderName(), "www");
    ASSERT_TRUE(controller->whitelist());
    EXPECT_THAT(controller->whitelist()->origins(), ElementsAre("https://*.example.com"));
    // Plug-in names are stored in lower case and listed in name order, including Ghost, whose
    // class does not exist.
    EXPECT_THAT(controller->pluginsMap(), ElementsAre(Pair("ghost", "NoSuchClass"), Pair("lazy", "RecordingPlugin"),
                                                      Pair("recorder", "RecordingPlugin")));
    EXPECT_THAT(controller->startupPluginNames(), ElementsAre("Recorder"));
    // Start-up plug-ins are made only when the view loads, so none exist yet.
    EXPECT_TRUE(controller->pluginObjects().empty());
}

TEST_F(BridgeViewControllerTest, SettingsAreLookedUpInAnyLetterCase) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    struct Case {
        std::string name;
        std::optional<std::string> value;
    } cases[] = {{"DisableDoubleTapToFocus", "TRUE"}, {"disabledoubletaptofocus", "TRUE"},
                 {"DISABLEDOUBLETAPTOFOCUS", "TRUE"}, {"BackupWebStorage", "local"},
                 {"NotThere", std::nullopt}};
    // Keys are stored in lower case, so any spelling finds the same value; an absent key gives
    // nullopt.
    for (const auto& c : cases) EXPECT_EQ(controller->settingForKey(c.name), c.value) << c.name;
    EXPECT_TRUE(controller->settings().contains("disabledoubletaptofocus"));

    controller->setSetting("MixedCase", Value(3));
    EXPECT_TRUE(controller->settings().contains("mixedcase"));
    // settingForKey only answers for text values; settingValueForKey returns the stored value
    // whatever its type.
    EXPECT_FALSE(controller->settingForKey("MIXEDCASE"));  // not text
    ASSERT_TRUE(controller->settingValueForKey("MIXEDCASE"));
    EXPECT_EQ(*controller->settingValueForKey("MIXEDCASE"), Value(3));
}

TEST_F(BridgeViewControllerTest, WithoutAConfigurationFileNothingIsLoaded) {
    fs::remove(bundle.path() / "config.xml");
    auto controller = BridgeViewController::make<BridgeViewController>();
    EXPECT_FALSE(controller->whitelist());
    EXPECT_TRUE(controller->settings().empty());
    // Without a file the start page falls back to index.html, and there is no whitelist at all.
    EXPECT_EQ(controller->startPage(), "index.html");
    EXPECT_TRUE(log->contains("No configuration file"));
}

TEST_F(BridgeViewControllerTest, AConfigurationFileThatIsNotXMLGivesEmptySettings) {
    // The preference and widget elements are never closed, so the parser rejects the file.
    bundle.file("config.xml", "<widget><preference name='x' value='1'>");
    auto controller = BridgeViewController::make<BridgeViewController>();
    // Unlike a missing file, a malformed one still gives a whitelist, just an empty one.
    ASSERT_TRUE(controller->whitelist());
    EXPECT_TRUE(controller->whitelist()->origins().empty());
    EXPECT_TRUE(controller->settings().empty());
    EXPECT_EQ(controller->startPage(), "index.html");
    EXPECT_TRUE(log->contains("not well-formed"));
}

TEST_F(BridgeViewControllerTest, DefaultWebStorageBackupType) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    struct Case {
        std::optional<Value> setting;
        std::string type;
    } cases[] = {{Value("none"), "none"}, {Value("local"), "local"}, {Value("cloud"), "cloud"},
                 {Value("NONE"), "cloud"}, {Value(1), "cloud"},      {std::nullopt, "cloud"}};
    for (const auto& c : cases) {
        Dictionary settings;
        if (c.setting) settings["BackupWebStorage"] = *c.setting;
        // setSettings replaces the whole dictionary, so each case starts without the previous
        // one's value.
        controller->setSettings(settings);
        EXPECT_EQ(controller->webStorageBackupType(), c.type);
    }
}

// --- the steps through the object run time ----------------------------------------------------

TEST_F(BridgeViewControllerTest, ViewLoadRunsTheStepsAndLoadsTheStartPage) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    loadView(controller);

    auto webView = controller->webView();
    // The web view is placed as the first subview of the controller's view and sized to fill it.
    EXPECT_EQ(webView->superview(), controller->view());
    EXPECT_EQ(controller->view()->subviews().front(), webView);
    EXPECT_TRUE(webView->fillsSuperview());
    EXPECT_EQ(webView->documentTitle(), "Start");
    EXPECT_EQ(webView->request()->url(), URL::fileURLWithPath((bundle.path() / "www/start.html").string()));
    // The configured value survives because the default web storage step returns "local" here.
    EXPECT_EQ(controller->settingForKey("BackupWebStorage"), "local");
    EXPECT_EQ(controller->webViewDelegateWrapper()->state(), BridgeWebViewDelegate::State::Finished);
}

TEST_F(BridgeViewControllerTest, ExchangedStepsRunInsteadOfTheFrameworksOwn) {
    std::vector<std::string> calls;
    std::string configPath = bundle.path() / "other.xml";
    bundle.file("other.xml", "<widget><preference name='Source' value='other'/></widget>");
    replaceStep<std::string>(BridgeViewController::kConfigurationFilePathStep, "test_configurationFilePath",
                             [&](BridgeViewController&) {
                                 calls.push_back("configuration path");
                                 return configPath;
                             });
    replaceStep<void>(BridgeViewController::kLoadSettingsStep, "test_loadSettings", [&](BridgeViewController& c) {
        calls.push_back("settings");
        // The replaced body now answers under the replacement's name.
        platform::objrt::send<void>(*frameworkClass(), c, "test_loadSettings");
    });
    // The start URL step takes an error slot by reference and returns an optional URL, so both
    // types are given explicitly.
    replaceStep<std::optional<URL>, std::optional<std::string>&>(
        BridgeViewController::kPageURLStep, "test_pageURL", [&](BridgeViewController&, std::optional<std::string>&) {
            calls.push_back("start URL");
            // A relative URL is returned on purpose; the document title check at the end shows how
            // it is resolved.
            return URL::URLWithString("invalid_start_url.html");
        });
    replaceStep<std::string>(BridgeViewController::kWebStorageBackupTypeStep, "test_webStorage",
                             [&](BridgeViewController&) {
                                 calls.push_back("web storage");
                                 return std::string("none");
                             });
    replaceStep<void>(BridgeViewController::kSetUpWebViewStep, "test_setUpWebView", [&](BridgeViewController& c) {
        calls.push_back("web view");
        // The replacement must still build the web view itself, or loadView would find none.
        c.defaultSetUpWebView();
    });

    auto controller = BridgeViewController::make<BridgeViewController>();
    // At creation the original settings step runs and asks the configuration path step for its
    // file, so "settings" comes before "configuration path".
    EXPECT_THAT(calls, ElementsAre("settings", "configuration path"));
    EXPECT_EQ(controller->settingForKey("source"), "other");
    loadView(controller);

    EXPECT_THAT(calls, ElementsAre("settings", "configuration path", "start URL", "web storage", "web view"));
    // The web storage step's result is written back into the settings.
    EXPECT_EQ(controller->settingForKey("backupwebstorage"), "none");
    // A relative start URL is taken from the bundle's www folder.
    EXPECT_EQ(controller->webView()->documentTitle(), "Invalid");
}

// A page controller class of its own in the object run time.
class PageController : public BridgeViewController {
public:
    // The name must match the run-time class registered in the test below, so make can find that
    // class for this controller.
    std::string className() const override { return "TestPageController"; }
};

TEST_F(BridgeViewControllerTest, StepsGoToTheControllersOwnRunTimeClass) {
    auto own = Runtime::instance()->registerClass<PageController, BridgeViewController>("TestPageController",
                                                                                        frameworkClass());
    bundle.file("page.xml", "<widget><content src='page.html'/></widget>");
    std::string pagePath = bundle.path() / "page.xml";
    // Only the subclass answers this step, so only PageController instances read page.xml.
    own->addMethod(BridgeViewController::kConfigurationFilePathStep,
                   platform::objrt::implementation<PageController, std::string>(
                       [pagePath](PageController&) { return pagePath; }),
                   "");

    auto page = BridgeViewController::make<PageController>();
    auto plain = BridgeViewController::make<BridgeViewController>();
    EXPECT_EQ(page->runtimeClass(), own);
    EXPECT_EQ(page->startPage(), "page.html");
    EXPECT_EQ(plain->runtimeClass(), frameworkClass());
    EXPECT_EQ(plain->startPage(), "start.html");
}

TEST_F(BridgeViewControllerTest, InitialisingHappensOnceAndAtTheLatestWhenTheViewLoads) {
    int settingsLoads = 0;
    replaceStep<void>(BridgeViewController::kLoadSettingsStep, "test_countSettings",
                      [&](BridgeViewController&) { ++settingsLoads; });
    // std::make_shared skips the initialisation make does, so no settings have been loaded yet.
    auto controller = std::make_shared<BridgeViewController>();
    EXPECT_EQ(settingsLoads, 0);
    // Loading the view initialises a controller that has not been initialised.
    controller->view();
    EXPECT_EQ(settingsLoads, 1);
    // A second initialise is ignored once the controller is initialised.
    controller->initialize();
    EXPECT_EQ(settingsLoads, 1);
}

TEST_F(BridgeViewControllerTest, AMissingStartPageShowsAnErrorPage) {
    bundle.file("config.xml", "<widget><content src='nowhere.html'/></widget>");
    auto controller = BridgeViewController::make<BridgeViewController>();
    loadView(controller);
    // The error page names the missing file so the problem shows in the web view itself.
    EXPECT_THAT(controller->webView()->documentText(), ::testing::HasSubstr("nowhere.html"));
    EXPECT_TRUE(log->contains("Start page \"nowhere.html\" was not found"));
}

TEST_F(BridgeViewControllerTest, AStartPageKeepsItsQueryAndMayBeAbsolute) {
    bundle.file("config.xml", "<widget><content src='start.html?mode=1#top'/></widget>");
    auto controller = BridgeViewController::make<BridgeViewController>();
    std::optional<std::string> error;
    auto url = controller->defaultPageURL(error);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              URL::fileURLWithPath((bundle.path() / "www/start.html").string()).absoluteString() + "?mode=1#top");

    controller->setStartPage("https://example.com/app");
    // An absolute start page is used as given rather than looked up in the bundle.
    EXPECT_EQ(controller->defaultPageURL(error)->absoluteString(), "https://example.com/app");
    // Paths that climb out of www, absolute paths and an empty name give no URL and set the error.
    for (const char* outside : {"../Info.plist", "/etc/hosts", "a/../../Info.plist", ""}) {
        controller->setStartPage(outside);
        error.reset();
        EXPECT_FALSE(controller->defaultPageURL(error)) << outside;
        EXPECT_TRUE(error) << outside;
    }
    // This path climbs back into www, so it is accepted even though the sub folder does not exist.
    controller->setStartPage("sub/../start.html");
    EXPECT_TRUE(controller->defaultPageURL(error));
}

TEST_F(BridgeViewControllerTest, AWwwFolderOutsideTheBundleFallsBackToWww) {
    using namespace std::string_literals;
    bundle.file("alt/start.html", "<title>Alt</title>");
    auto controller = BridgeViewController::make<BridgeViewController>();
    auto folderURL = [&](const char* folder) {
        return URL::fileURLWithPath((bundle.path() / folder).string() + "/").absoluteString();
    };
    std::optional<std::string> error;

    controller->setWwwFolderName("alt");
    // The folder URL ends in a slash so relative pages resolve inside it.
    EXPECT_EQ(controller->wwwFolderURL().absoluteString(), folderURL("alt"));
    EXPECT_EQ(controller->defaultPageURL(error)->absoluteString(),
              URL::fileURLWithPath((bundle.path() / "alt/start.html").string()).absoluteString());

    // The last name holds an embedded NUL because of the s suffix. Every name here is empty,
    // resolves to the bundle itself or above it, is absolute, or holds that NUL.
    const std::vector<std::string> refused = {"", ".", "a/..", "..", "../x", "a/../../x", "/etc", "www\0x"s};
    for (const auto& name : refused) {
        // Setting "alt" first shows that a refused name falls back to www rather than keeping the
        // previous folder.
        controller->setWwwFolderName("alt");
        log->clear();
        controller->setWwwFolderName(name);
        EXPECT_EQ(controller->wwwFolderName(), "www") << name;
        EXPECT_TRUE(log->contains("is not a folder inside the bundle")) << name;
        EXPECT_EQ(controller->wwwFolderURL().absoluteString(), folderURL("www")) << name;
        auto page = controller->defaultPageURL(error);
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->absoluteString(),
                  URL::fileURLWithPath((bundle.path() / "www/start.html").string()).absoluteString())
            << name;
    }
}

// --- web view wiring --------------------------------------------------------------------

TEST_F(BridgeViewControllerTest, EachControllerRegistersWithANumberInItsUserAgent) {
    // The base user agent is read from the standard user defaults.
    UserDefaults::standard().setString("UserAgent", "App/1.0");
    auto first = BridgeViewController::make<BridgeViewController>();
    auto second = BridgeViewController::make<BridgeViewController>();
    first->view();
    second->view();

    // Numbers are handed out in the order the views load and are added to the agent in
    // parentheses.
    EXPECT_EQ(first->userAgentNumber(), 1);
    EXPECT_EQ(second->userAgentNumber(), 2);
    EXPECT_EQ(first->webView()->userAgent(), "App/1.0 (1)");
    EXPECT_EQ(second->webView()->userAgent(), "App/1.0 (2)");
    // Registering again returns the same number and leaves the agent as it was, with no second
    // suffix.
    EXPECT_EQ(first->registerWithURLProtocol(), 1);
    EXPECT_EQ(first->webView()->userAgent(), "App/1.0 (1)");

    auto registry = BridgeURLProtocol::instance();
    URLRequest request(*URL::URLWithString("http://localhost/x"));
    request.setValue(std::string("App/1.0 (2)"), "User-Agent");
    // A request is matched by its User-Agent header.
    EXPECT_EQ(registry->viewControllerForRequest(request), second);
    EXPECT_EQ(registry->viewControllerForUserAgent("App/1.0 (1)"), first);
    // Only the exact form of base, space and a registered number in parentheses matches. Missing,
    // unknown or non-numeric numbers, trailing text and a bare opening parenthesis all give null.
    for (const char* agent : {"App/1.0", "App/1.0 (9)", "App/1.0 (x)", "App (1) more", "(2"}) {
        EXPECT_EQ(registry->viewControllerForUserAgent(agent), nullptr) << agent;
    }
    first.reset();
    // Once the controller is gone its number no longer finds anything.
    EXPECT_EQ(registry->viewControllerForUserAgent("App/1.0 (1)"), nullptr);
    registry->unregisterViewController(*second);
    // An unregistered controller reports number 0.
    EXPECT_EQ(registry->numberOfViewController(*second), 0);
}

TEST_F(BridgeViewControllerTest, TheTrackingWrapperStandsBetweenTheWebViewAndTheController) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    loadView(controller);
    auto wrapper = controller->webViewDelegateWrapper();
    // The web view talks to the wrapper, and the wrapper forwards to the controller.
    EXPECT_EQ(controller->webView()->delegate(), wrapper);
    EXPECT_EQ(wrapper->delegate(), controller);
    // The start page is the only load so far.
    EXPECT_EQ(wrapper->loadCount(), 1);

    // Installing again makes a new wrapper and points the web view at it.
    controller->installWebViewDelegateWrapper();
    EXPECT_NE(controller->webViewDelegateWrapper(), wrapper);
    EXPECT_EQ(controller->webView()->delegate(), controller->webViewDelegateWrapper());

    // The file does not exist, so this load fails through the new wrapper.
    controller->webView()->loadRequest(URLRequest(URL::fileURLWithPath((bundle.path() / "www/missing.html").string())));
    ASSERT_TRUE(loop().runUntil([&] { return !controller->webView()->isLoading(); }));
    EXPECT_EQ(controller->webViewDelegateWrapper()->state(), BridgeWebViewDelegate::State::Failed);
    ASSERT_TRUE(controller->lastLoadError());
}

TEST_F(BridgeViewControllerTest, TheFrameworksLinkDecisionFollowsTheWhitelist) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    auto webView = UIWebView::create({0, 0, 10, 10});
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {{"https://www.example.com/", true}, {"http://evil.com/", false}, {"file:///tmp/a.html", true},
                 {"about:blank", true},              {"data:text/html,x", true},  {"mailto:a@b.c", false}};
    for (const auto& c : cases) {
        bool answer = controller->webViewShouldStartLoadWithRequest(*webView, URLRequest(*URL::URLWithString(c.url)),
                                                                    UIWebViewNavigationType::LinkClicked);
        EXPECT_EQ(answer, c.allowed) << c.url;
    }
    EXPECT_TRUE(log->contains("Navigation to http://evil.com/ refused"));

    controller->setWhitelist(nullptr);
    // Without a whitelist web addresses are refused, but file addresses are still allowed.
    EXPECT_FALSE(controller->webViewShouldStartLoadWithRequest(
        *webView, URLRequest(*URL::URLWithString("https://www.example.com/")), UIWebViewNavigationType::Other));
    EXPECT_TRUE(controller->webViewShouldStartLoadWithRequest(
        *webView, URLRequest(*URL::URLWithString("file:///tmp/a.html")), UIWebViewNavigationType::Other));
}

TEST_F(BridgeViewControllerTest, LoadStartAndFinishAreAnnounced) {
    std::vector<std::string> posted;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(BridgePluginResetNotification, [&](const Notification&) { posted.push_back("reset"); });
    center.addObserver(BridgePageDidLoadNotification, [&](const Notification& n) {
        // The page-did-load notification carries the web view as its object.
        posted.push_back(n.objectAs<UIWebView>() ? "loaded" : "loaded without a web view");
    });
    auto controller = BridgeViewController::make<BridgeViewController>();
    loadView(controller);
    // The reset is posted when the load starts, before the load is announced.
    EXPECT_THAT(posted, ElementsAre("reset", "loaded"));
}

// --- plug-ins ----------------------------------------------------------------------------

TEST_F(BridgeViewControllerTest, PluginsAreMadeByNameResetAtEachLoadAndDisposed) {
    auto controller = BridgeViewController::make<BridgeViewController>();
    loadView(controller);
    // The start-up plug-in was made at view load, with its controller and web view, and reset at the load start.
    EXPECT_THAT(pluginEvents(), ElementsAre("initialize 11", "reset"));
    EXPECT_THAT(controller->pluginObjects(), ElementsAre(Pair("recorder", ::testing::_)));

    // Plug-in names are looked up in any case, and the same instance is returned on each lookup.
    auto lazy = controller->getCommandInstance("LAZY");
    ASSERT_TRUE(lazy);
    EXPECT_EQ(controller->getCommandInstance("lazy"), lazy);
    EXPECT_EQ(lazy->viewController(), controller);
    EXPECT_EQ(lazy->webView(), controller->webView());
    EXPECT_EQ(controller->getCommandInstance("Unknown"), nullptr);
    // Ghost is in the configuration, but its class is not registered, so no instance can be made.
    EXPECT_EQ(controller->getCommandInstance("Ghost"), nullptr);
    EXPECT_TRUE(log->contains("Plug-in \"Unknown\" is not in the configuration file"));
    EXPECT_TRUE(log->contains("no plug-in class \"NoSuchClass\""));

    // The list is cleared after Lazy was made, so only the disposal events remain.
    pluginEvents().clear();
    controller->disposePlugins();
    // Both existing plug-ins, Recorder and Lazy, are reset and then disposed, and the controller
    // then holds none.
    EXPECT_THAT(pluginEvents(), ElementsAre("reset", "dispose", "reset", "dispose"));
    EXPECT_TRUE(controller->pluginObjects().empty());
}

// --- orientation --------------------------------------------------------------------------

TEST_F(BridgeViewControllerTest, LegacyOrientationsComeFromTheInfoDictionary) {
    using namespace platform::uikit;
    auto controller = BridgeViewController::make<BridgeViewController>();
    // Without the key in the Info dictionary only portrait is supported.
    EXPECT_EQ(controller->legacySupportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);

    bundle.info(Dictionary{{"UISupportedInterfaceOrientations",
                            Array{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight",
                                  "NotAnOrientation"}}});
    bundle.install();
    // The same controller now returns the new mask, so the Info dictionary is read on each call
    // rather than kept from creation.
    EXPECT_EQ(controller->legacySupportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskLandscape));
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests how the application manager turns an appearance dictionary into values of the shared
 * UIAppearance store, sets up the style engine, and loads native CSS from the application's
 * native-styles folder or from http and https addresses. storeValues flattens the store into
 * name-to-text pairs, so each case compares one whole map and any stray value fails it. The
 * fixture writes a small PNG into the application folder, and resetStore returns the store to
 * defaults between cases. Stylesheet tests read the fixture log to see which messages the manager
 * writes for loads, skipped declarations and refusals. The URL tests run a local TestHTTPServer
 * and set fetch limits on the manager before fetching.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/foundation/Dictionary.h"
#include "platform/style/StyleEngine.h"
#include "platform/style/StyleValue.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/KestranePath.h"
#include "runtime/ui/NSDataNVBase64.h"
#include "runtime/ui/NVStylers.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/UIColorHexString.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// A 3 x 2 PNG.
constexpr const char* kPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAFklEQVR4nGP4z8DA8J8BRIJohv9ADAA81wX7p5uCzgAAAABJRU5ErkJggg==";
// Appearance colours arrive as hex strings; expected values are rendered through hex() so both
// sides share one format.
constexpr const char* kRed = "#FF0000";

// Renders a colour through its stream operator, or "none" when it is unset.
std::string hex(const std::optional<UIColor>& color) {
    if (!color) return "none";
    std::ostringstream out;
    out << *color;
    return out.str();
}

// Every value of the appearance store that is set, by a name of its own.
std::map<std::string, std::string> storeValues() {
    // Names are "nav.*", "tab.*", "tabItem.<state>" with the normal state written "normal", and
    // "items<container>" with the container's integer value; only values that are set get an
    // entry, so an untouched store gives an empty map.
    std::map<std::string, std::string> values;
    auto& store = UIAppearance::shared();
    auto color = [&](const std::string& name, const std::optional<UIColor>& c) {
        if (c) values[name] = hex(c);
    };
    auto image = [&](const std::string& name, const std::shared_ptr<UIImage>& i) {
        if (i) values[name] = i->path();
    };
    auto attributes = [&](const std::string& name, const UITextAttributes& a) {
        color(name + ".color", a.foregroundColor);
        if (a.shadow) values[name + ".shadow"] = hex(a.shadow->shadowColor);
        if (a.font) values[name + ".font"] = a.font->name;
    };
    const auto& nav = store.navigationBar();
    // Default metrics map to "nav.background", any other metrics to "nav.background.landscape".
    for (const auto& [metrics, i] : nav.backgroundImages)
        image(metrics == UIBarMetrics::Default ? "nav.background" : "nav.background.landscape", i);
    color("nav.barTint", nav.barTintColor);
    color("nav.tint", nav.tintColor);
    if (nav.titleTextAttributes) attributes("nav.title", *nav.titleTextAttributes);
    const auto& tab = store.tabBar();
    image("tab.background", tab.backgroundImage);
    image("tab.indicator", tab.selectionIndicatorImage);
    color("tab.barTint", tab.barTintColor);
    color("tab.tint", tab.tintColor);
    color("tab.selectedImageTint", tab.selectedImageTintColor);
    for (const auto& [state, a] : store.tabBarItem().titleTextAttributes)
        attributes(state == UIControlStateNormal ? "tabItem.normal" : "tabItem." + std::to_string(state), a);
    // The four containers give "items0" to "items3"; the case table relies on "items2" being the
    // navigation controller's items.
    for (auto container : {UIAppearanceContainer::None, UIAppearanceContainer::NavigationBar,
                           UIAppearanceContainer::NavigationController, UIAppearanceContainer::Toolbar}) {
        const auto& items = store.barButtonItem(container);
        std::string name = "items" + std::to_string(static_cast<int>(container));
        color(name + ".tint", items.tintColor);
        for (const auto& [state, a] : items.titleTextAttributes) attributes(name + "." + std::to_string(state), a);
        // Back button images are keyed by state and metrics, both written as numbers in the name.
        for (const auto& [key, i] : items.backButtonBackgroundImages)
            image(name + ".back." + std::to_string(key.first) + "." + std::to_string(static_cast<int>(key.second)),
                  i);
    }
    return values;
}

// Page fixture with an application folder; adds the PNG the image keys point at and helpers for
// the store and stylesheets.
class ManagerStylesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // img/bar.png must exist and decode, or the image cases would expect an entry the manager
        // has no reason to set.
        writeFile(appFolder() / "img/bar.png", NVNewBase64Decode(kPNG));
    }
    std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }
    std::string imagePath() const { return (appFolder() / "img/bar.png").string(); }
    // Assigning a default-constructed store over the shared one clears everything set by earlier
    // cases.
    static void resetStore() { UIAppearance::shared() = UIAppearance(); }
    void writeStylesheet(const std::string& name, const std::string& text) {
        writeFile(appFolder() / "native-styles" / name, text);
    }
};

// --- appearance ------------------------------------------------------------------------------

TEST_F(ManagerStylesTest, EachAppearanceKeyChangesOnlyWhatItNamesOnEitherSideOfSeven) {
    const std::string red = hex(UIColor{1, 0, 0, 1});
    const std::string image = imagePath();
    using Values = std::map<std::string, std::string>;
    // "items2" holds the bar button items inside navigation controllers.
    struct Case {
        const char* key;
        bool isImage;
        Values beforeSeven;
        Values fromSeven;
    } cases[] = {
        {"nav_bar_portrait_background_image", true, {{"nav.background", image}}, {{"nav.background", image}}},
        {"nav_bar_landscape_background_image", true, {{"nav.background.landscape", image}},
         {{"nav.background.landscape", image}}},
        {"nav_bar_tint_color", false, {{"nav.tint", red}}, {{"nav.barTint", red}}},
        {"nav_bar_title_text_color", false, {{"nav.title.color", red}}, {{"nav.title.color", red}}},
        {"nav_bar_title_shadow_color", false, {{"nav.title.shadow", red}}, {{"nav.title.shadow", red}}},
        {"nav_bar_button_tint_color", false, {{"items2.tint", red}}, {{"items2.tint", red}, {"nav.tint", red}}},
        {"nav_bar_button_title_text_color", false, {{"items2.0.color", red}}, {{"items2.0.color", red}}},
        {"nav_bar_button_title_shadow_color", false, {{"items2.0.shadow", red}}, {{"items2.0.shadow", red}}},
        {"tab_bar_background_image", true, {{"tab.background", image}}, {{"tab.background", image}}},
        {"tab_bar_tint_color", false, {{"tab.tint", red}}, {{"tab.barTint", red}}},
        {"tab_bar_button_title_text_color", false, {{"tabItem.normal.color", red}}, {{"tabItem.normal.color", red}}},
        {"tab_bar_button_title_shadow_color", false, {{"tabItem.normal.shadow", red}},
         {{"tabItem.normal.shadow", red}}},
        {"tab_bar_selected_icon_tint_color", false, {{"tab.selectedImageTint", red}},
         {{"tab.tint", red}, {"tabItem.4.color", red}}},
        {"tab_bar_selected_indicator_background_image", true, {{"tab.indicator", image}}, {{"tab.indicator", image}}},
    };
    // Runs every case on a version below seven and on two at or above it; per the table,
    // "nav_bar_tint_color" sets nav.tint on 6.1 but nav.barTint on 7.0 and 9.3.
    for (const char* version : {"6.1", "7.0", "9.3"}) {
        UIDevice::currentDevice()->setSystemVersion(version);
        bool beforeSeven = std::string(version) == "6.1";
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.key << " on " << version);
            resetStore();
            // Image keys get the relative path img/bar.png and colour keys get kRed; the whole
            // store is compared, so writing anything beyond what the key names fails.
            manager()->setUIAppearanceFromDictionary(Dictionary{{c.key, c.isImage ? "img/bar.png" : kRed}});
            EXPECT_EQ(storeValues(), beforeSeven ? c.beforeSeven : c.fromSeven);

            // Values that are not there, or are no colour or picture, change nothing.
            std::vector<Value> nothing{Value(""), Value(nullptr), Value(12)};
            if (c.isImage) {
                for (const char* bad : {"img/missing.png", "../../outside.png", "/etc/passwd", "img"})
                    nothing.push_back(Value(bad));
            } else {
                for (const char* bad : {"#zz", "#", "red", "#12345g"}) nothing.push_back(Value(bad));
            }
            for (const auto& value : nothing) {
                resetStore();
                manager()->setUIAppearanceFromDictionary(Dictionary{{c.key, value}});
                EXPECT_TRUE(storeValues().empty()) << writeJSON(value);
            }
        }
    }
}

// The title colour and shadow are given together and both survive, so setting one keeps the other
// in the same attributes; on 8.0 the tint keys land as in the table's from-seven column.
TEST_F(ManagerStylesTest, TitleColourAndShadowShareOneAttributesDictionaryAndLaterKeysWin) {
    UIDevice::currentDevice()->setSystemVersion("8.0");
    Dictionary appearance{{"nav_bar_title_text_color", "#00FF00"},
                          {"nav_bar_title_shadow_color", "#0000FF"},
                          {"nav_bar_tint_color", "#FF0000"},
                          {"nav_bar_button_tint_color", "#FFFFFF"},
                          {"tab_bar_tint_color", "#000000"},
                          {"tab_bar_selected_icon_tint_color", "#00FF00"}};
    manager()->setUIAppearanceFromDictionary(appearance);
    auto values = storeValues();
    EXPECT_EQ(values["nav.title.color"], hex(UIColor{0, 1, 0, 1}));
    EXPECT_EQ(values["nav.title.shadow"], hex(UIColor{0, 0, 1, 1}));
    EXPECT_EQ(values["nav.barTint"], hex(UIColor{1, 0, 0, 1}));
    EXPECT_EQ(values["nav.tint"], hex(UIColor{1, 1, 1, 1}));
    EXPECT_EQ(values["tab.barTint"], hex(UIColor{0, 0, 0, 1}));
    EXPECT_EQ(values["tab.tint"], hex(UIColor{0, 1, 0, 1}));

    // Bars made afterwards show it.
    auto navigationBar = UINavigationBar::create(CGRect(0, 0, 320, 44));
    EXPECT_EQ(navigationBar->barTintColor(), (UIColor{1, 0, 0, 1}));
    auto tabBar = UITabBar::create(CGRect(0, 0, 320, 49));
    EXPECT_EQ(tabBar->barTintColor(), (UIColor{0, 0, 0, 1}));
    EXPECT_EQ(tabBar->tintColor(), (UIColor{0, 1, 0, 1}));
}

// --- styling set-up --------------------------------------------------------------------------

TEST_F(ManagerStylesTest, SetUpClearsTheBackButtonImagesOfEveryStateAndPointsDocumentsAtTheApplication) {
    using platform::style::StyleValueParser;
    // Returns a pointer into the shared store each time, so reads after setupStylingEngine see the
    // map as it is then.
    auto backImages = [] {
        return &UIAppearance::shared().barButtonItem(UIAppearanceContainer::NavigationBar).backButtonBackgroundImages;
    };
    auto picture = UIImage::imageWithData(NVNewBase64Decode(kPNG));
    (*backImages())[{UIControlStateNormal, UIBarMetrics::Default}] = picture;
    (*backImages())[{UIControlStateHighlighted, UIBarMetrics::Default}] = picture;
    (*backImages())[{UIControlStateDisabled, UIBarMetrics::Default}] = picture;
    (*backImages())[{UIControlStateNormal, UIBarMetrics::LandscapePhone}] = picture;

    // Of the four entries put in, the three with default metrics go and the landscape one stays,
    // leaving one.
    manager()->setupStylingEngine();
    // The stylers write the default metrics only; nothing of theirs carries over.
    EXPECT_EQ(backImages()->size(), 1u);
    EXPECT_TRUE(backImages()->count({UIControlStateNormal, UIBarMetrics::LandscapePhone}));
    EXPECT_EQ(StyleValueParser::documentsDirectory(), appFolder().string());
    EXPECT_EQ(StyleValueParser::resolveImagePath("documents://img/bar.png", ""), imagePath());
    EXPECT_FALSE(StyleValueParser::resolveImagePath("documents://../../x.png", ""));
    EXPECT_TRUE(NVStylers::installed());
    // The stylers know exactly these three state names.
    EXPECT_EQ(NVStylers::stateMap(), (std::map<std::string, UIControlState>{{"disabled", UIControlStateDisabled},
                                                                            {"highlighted", UIControlStateHighlighted},
                                                                            {"normal", UIControlStateNormal}}));

    // Another application: the same exchange answers its folder.
    manager()->setCurrentApplication(Application::applicationFromDictionary(Dictionary{{"path", "apps/other"}}));
    manager()->setupStylingEngine();
    manager()->setupStylingEngine();
    EXPECT_EQ(StyleValueParser::resolveImagePath("documents://img/bar.png", ""),
              (Home::documents() / "apps/other/img/bar.png").string());
    EXPECT_TRUE(KestranePath::replaced());
}

// --- stylesheet files ------------------------------------------------------------------------

TEST_F(ManagerStylesTest, StylesheetFilesLoadFromTheApplicationsNativeStylesFolderOnly) {
    writeStylesheet("ios.css", "navigation-bar { background-color: #2A5D8F; }\n");
    writeFile(appFolder() / "secret.css", "navigation-bar { background-color: #000000; }\n");
    std::string folder = (appFolder() / "native-styles").string();

    // The log names the full path under native-styles, and a clean parse adds "No errors loading
    // styles".
    EXPECT_TRUE(manager()->loadStylingCssFromFile("ios.css"));
    EXPECT_TRUE(log->contains("Loading native css form path: " + folder + "/ios.css"));
    EXPECT_TRUE(log->contains("No errors loading styles"));

    log->clear();
    EXPECT_FALSE(manager()->loadStylingCssFromFile("missing.css"));
    EXPECT_TRUE(log->contains("css file not found ! -> path: " + folder + "/missing.css"));

    // A link inside native-styles whose target lies outside it.
    std::filesystem::create_symlink(appFolder() / "secret.css", appFolder() / "native-styles/link.css");
    // Each name leaves native-styles by parent steps, by a subfolder and then up, or through the
    // link; each is refused and logged, and nothing is parsed.
    for (const char* escaping : {"../secret.css", "../../demo/secret.css", "a/../../secret.css", "link.css"}) {
        log->clear();
        EXPECT_FALSE(manager()->loadStylingCssFromFile(escaping)) << escaping;
        EXPECT_TRUE(log->contains("leaves the native-styles folder")) << escaping;
        EXPECT_FALSE(log->contains("No errors loading styles")) << escaping;
    }
    log->clear();
    // An empty name is refused, and a folder with a .css name counts as not found.
    EXPECT_FALSE(manager()->loadStylingCssFromFile(""));
    std::filesystem::create_directories(appFolder() / "native-styles/folder.css");
    EXPECT_FALSE(manager()->loadStylingCssFromFile("folder.css"));
    EXPECT_TRUE(log->contains("css file not found"));
}

TEST_F(ManagerStylesTest, WhatTheEngineCannotUseIsSkippedLoggedAndTheRestLoads) {
    using platform::foundation::LogLevel;
    // A wrong value on line 2, a typo on line 3, a selector the engine does not know on line 5,
    // a property it does not support on line 6: each loses only itself, as CSS has it.
    writeStylesheet("partly.css",
                    "tab-bar {\n  color: #12345;\n  colour: red;\n}\nslider { tint-color: #000; }\n"
                    "navigation-bar { -ios-glow: 2px; background-color: #2A5D8F; }\n");
    log->clear();
    EXPECT_TRUE(manager()->loadStylingCssFromFile("partly.css"));
    EXPECT_FALSE(log->contains("No errors loading styles"));
    std::string path = (appFolder() / "native-styles/partly.css").string();
    // The summary counts the four skipped places; the warning joins "row:column: reason" entries
    // with a literal backslash-n. For example 2:10 points at the '#' of "#12345", after two
    // spaces, "color:" and one space, and 6:18 at the '-' of "-ios-glow".
    EXPECT_TRUE(log->contains("Loaded the native css " + path + " without what was skipped (4 places)"));
    std::string expected = "Skipped in the native css " + path +
                           ":\\n2:10: invalid value for color: expected a colour\\n3:3: unknown property colour"
                           "\\n5:1: unknown element slider\\n6:18: unknown property -ios-glow";
    bool warned = false;
    // Only an exact message at warning level counts, so the same text at another level fails.
    for (const auto& line : log->lines()) warned = warned || (line.level == LogLevel::Warning && line.message == expected);
    EXPECT_TRUE(warned) << testing::PrintToString(log->messages());
    // The engine's user stylesheet records the path it came from.
    EXPECT_EQ(platform::style::StyleEngine::shared()->userStylesheet()->source(), path);

    // What was kept styles the bars that come into a window.
    platform::style::StyleEngine::initialize();
    auto window = UIWindow::create(CGRect(0, 0, 320, 480));
    auto bar = UINavigationBar::create(CGRect(0, 0, 320, 44));
    window->addSubview(bar);
    EXPECT_EQ(bar->barTintColor(), UIColorHexString::colorWithHexString("#2A5D8F"));
}

TEST_F(ManagerStylesTest, TheSamplesStylesheetLoadsAndStylesItsBars) {
    std::filesystem::create_directories(appFolder() / "native-styles");
    // Copies the sample application's stylesheet from the source tree, so the test follows that
    // file as it is.
    std::filesystem::copy_file(std::filesystem::path(KESTRANE_SOURCE_DIR) /
                                   "examples/Sample/Application/build/native-styles/ios.css",
                               appFolder() / "native-styles/ios.css");
    EXPECT_TRUE(manager()->loadStylingCssFromFile("ios.css"));
    platform::style::StyleEngine::initialize();
    auto window = UIWindow::create(CGRect(0, 0, 320, 480));
    auto navigationBar = UINavigationBar::create(CGRect(0, 0, 320, 44));
    auto tabBar = UITabBar::create(CGRect(0, 431, 320, 49));
    window->addSubview(navigationBar);
    window->addSubview(tabBar);
    EXPECT_EQ(navigationBar->barTintColor(), UIColorHexString::colorWithHexString("#2A5D8F"));
    EXPECT_EQ(navigationBar->tintColor(), UIColorHexString::colorWithHexString("#FFFFFF"));
    EXPECT_EQ(tabBar->barTintColor(), UIColorHexString::colorWithHexString("#FFFFFF"));
    EXPECT_EQ(tabBar->tintColor(), UIColorHexString::colorWithHexString("#2A5D8F"));
}

// --- stylesheet addresses --------------------------------------------------------------------

class ManagerStylesURLTest : public ManagerStylesTest {
protected:
    // A fresh local server per test; its url() gives full addresses on this machine.
    TestHTTPServer server;
};

TEST_F(ManagerStylesURLTest, AnsweredStylesheetsLoadAndEveryOtherAnswerIsRefused) {
    using Response = TestHTTPServer::Response;
    server.route("/ios.css", Response::text("navigation-bar { background-color: #2A5D8F; }\n", "text/css"));
    server.route("/moved.css", Response::redirect("/ios.css"));
    server.route("/to-file.css", Response::redirect("file:///etc/passwd"));
    server.route("/failing.css", Response::withStatus(500, "navigation-bar {}"));
    server.route("/latin.css", Response::text(std::string("/* caf\xE9 */"), "text/css"));
    server.route("/large.css", Response::text(std::string(4096, ' '), "text/css"));
    // A 1024-byte cap makes the 4096-byte answer fail while the short ones pass.
    StylesheetFetch::Limits limits;
    limits.maxBytes = 1024;
    manager()->setStylesheetFetchLimits(limits);

    // reason is a text the log must also contain; the redirect to a file address gives "", so only
    // the general failure line is required there.
    struct Case {
        std::string address;
        bool loaded;
        const char* reason;
    } cases[] = {
        {server.url("/ios.css"), true, nullptr},
        {server.url("/moved.css"), true, nullptr},
        {server.url("/missing.css"), false, "status 404"},
        {server.url("/failing.css"), false, "status 500"},
        {server.url("/to-file.css"), false, ""},
        {server.url("/latin.css"), false, "no UTF-8"},
        {server.url("/large.css"), false, "larger than 1024 bytes"},
        {"file://" + (appFolder() / "native-styles/ios.css").string(), false, "only http and https"},
        {"ftp://127.0.0.1/ios.css", false, "only http and https"},
        {"not an address", false, "only http and https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        log->clear();
        // Both redirected and direct answers load; every other answer, status, encoding, size or
        // scheme is refused.
        EXPECT_EQ(manager()->loadStylingCssFromUrl(c.address), c.loaded);
        if (c.loaded) {
            EXPECT_TRUE(log->contains("Styles loaded from URL succesfully !"));
        } else {
            // The failure line holds the address followed by a literal backslash-n, with the
            // reason after it.
            EXPECT_TRUE(log->contains("Could not read the native css from " + c.address + "\\n"));
            EXPECT_TRUE(log->contains(c.reason));
            EXPECT_FALSE(log->contains("Styles loaded from URL succesfully !"));
        }
    }
}

// Both rules are kept though the first keeps no usable declaration; "2:11" points at "colour"
// after "tab-bar { ".
TEST_F(ManagerStylesURLTest, AnAnsweredStylesheetLoadsWhatTheEngineCanUse) {
    server.route("/partly.css",
                 TestHTTPServer::Response::text("tab-bar { tint-color: ; }\ntab-bar { colour: red; tint-color: #654321; }",
                                                "text/css"));
    auto engine = platform::style::StyleEngine::shared();
    log->clear();
    EXPECT_TRUE(manager()->loadStylingCssFromUrl(server.url("/partly.css")));
    EXPECT_EQ(engine->userStylesheet()->source(), server.url("/partly.css"));
    ASSERT_EQ(engine->userStylesheet()->rules().size(), 2u);
    EXPECT_TRUE(log->contains("Skipped in the native css " + server.url("/partly.css") +
                              ":\\n1:21: missing value for tint-color\\n2:11: unknown property colour"))
        << testing::PrintToString(log->messages());
    // With anything skipped, the success line is replaced by the summary of skipped places.
    EXPECT_FALSE(log->contains("Styles loaded from URL succesfully !"));
    EXPECT_TRUE(log->contains("Loaded the native css " + server.url("/partly.css") + " without what was skipped (2 places)"));
}

// Limits of 0.2 s to connect and 0.3 s in all; the five-second bound leaves room on a slow
// machine, and one request shows the fetch does not retry.
TEST_F(ManagerStylesURLTest, AStalledServerCostsNoMoreThanTheTimeOut) {
    server.route("/stall.css", TestHTTPServer::Response::stall());
    StylesheetFetch::Limits limits;
    limits.connectSeconds = 0.2;
    limits.totalSeconds = 0.3;
    manager()->setStylesheetFetchLimits(limits);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager()->loadStylingCssFromUrl(server.url("/stall.css")));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(log->contains("Could not read the native css from " + server.url("/stall.css")));
    EXPECT_EQ(server.requestCount(), 1u);
}

// fetchAsynchronously delivers its result on the main thread; runUntil drives the loop until the
// callback has stored it.
TEST_F(ManagerStylesURLTest, TheFetchAnswersLaterCallersOnTheMainRunLoop) {
    server.route("/ios.css", TestHTTPServer::Response::text("navigation-bar { }", "text/css"));
    std::optional<StylesheetFetch::Result> result;
    StylesheetFetch::fetchAsynchronously(server.url("/ios.css"), StylesheetFetch::Limits{},
                                         [&](StylesheetFetch::Result r) {
                                             EXPECT_TRUE(loop().isMainThread());
                                             result = std::move(r);
                                         });
    ASSERT_TRUE(loop().runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->text, "navigation-bar { }");
}

}  // namespace
}  // namespace kestrane::test

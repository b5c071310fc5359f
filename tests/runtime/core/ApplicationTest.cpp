/*
 * Checks how Application reads its JSON dictionary: which key lands in which property, how loose
 * values convert to booleans, integers and style numbers, how updateWithDictionary overlays
 * settings onto an existing application, and how applicationFromApplication copies one.
 * Dictionaries are parsed straight from JSON text with boost::json, and the parameterised tables
 * splice one raw JSON value into a fixed template per case. The overlay cases fix the merge rules:
 * absent or null keys keep their value, arrays replace, dictionaries merge one level deep, and
 * values of the wrong kind are ignored, or kept raw for text properties.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <functional>

#include "platform/foundation/Dictionary.h"
#include "runtime/core/Application.h"

using namespace platform::foundation;

namespace kestrane::test {

namespace {

// as_object throws for JSON that is not an object, so every text passed here must be an object at
// its top level.
Dictionary dict(std::string_view json) {
    // Nulls are kept here on purpose: the overlay must ignore them by itself.
    return boost::json::parse(json).as_object();
}

// Builds the application from the dictionary alone, with no settings overlay.
std::shared_ptr<Application> appWith(std::string_view json) {
    return Application::applicationFromDictionary(dict(json));
}

}  // namespace

// With only an id, flags are false, both styles are 0, the eval string is empty, and optional text
// and dictionaries are absent. bottomBars is then a null JSON value rather than an empty array.
TEST(ApplicationTest, DictionaryWithoutConfigurationGivesDefaults) {
    auto app = appWith(R"({"id": 3})");
    EXPECT_FALSE(app->isFullscreen());
    EXPECT_EQ(app->statusBarStyle(), 0);
    EXPECT_EQ(app->navigationBarStyle(), 0);
    EXPECT_EQ(app->initialEvalJavascriptString(), "");
    EXPECT_FALSE(app->path());
    EXPECT_FALSE(app->startupLink());
    EXPECT_TRUE(app->bottomBars().is_null());
    EXPECT_FALSE(app->drawers());
}

// Value kinds are mixed on purpose: "YES", 1 and "true" each read as true. Black becomes
// navigation style 1, and light becomes status style 1.
TEST(ApplicationTest, EveryKeyLandsInItsProperty) {
    auto app = appWith(R"({
        "id": 12, "path": "applications/12", "startup_link": "page.html?x=1",
        "livereload_host": "10.0.0.2:35729", "livereload_url": "http://10.0.0.2:35729/livereload.js",
        "configuration": {
            "fullscreen": true, "fullscreen_start_url": "start.html",
            "wait_for_document_ready_before_open": "YES", "open_clicked_links_in_new_layer": 1,
            "shake_gesture_enabled_during_development": "true",
            "navigation_bar_style": "black", "status_bar_style": "light",
            "initial_eval_js_string": "window.a = 1;", "background_eval_js_string": "window.b = 2;",
            "extra_response_headers": {"X-One": "1"}
        },
        "bottom_bars": [{"target_url": "a.html"}], "preloads": [{"id": "p", "location": "p.html"}],
        "hosts": [{"host": "example.com"}], "appearance": {"nav_bar_tint_color": "#fff"},
        "initialView": {"id": "iv", "location": "iv.html"}, "drawers": {"left": {"location": "l.html"}}
    })");
    EXPECT_EQ(app->applicationId(), 12);
    EXPECT_EQ(app->path(), "applications/12");
    EXPECT_EQ(app->startupLink(), "page.html?x=1");
    EXPECT_EQ(app->liveReloadHost(), "10.0.0.2:35729");
    EXPECT_EQ(app->liveReloadUrl(), "http://10.0.0.2:35729/livereload.js");
    EXPECT_TRUE(app->isFullscreen());
    EXPECT_EQ(app->fullscreenStartUrl(), "start.html");
    EXPECT_TRUE(app->willWaitForDocumentReady());
    EXPECT_TRUE(app->willOpenClickedLinksInNewLayer());
    EXPECT_TRUE(app->shakeGestureEnabled());
    EXPECT_EQ(app->navigationBarStyle(), 1);
    EXPECT_EQ(app->statusBarStyle(), 1);
    EXPECT_EQ(app->initialEvalJavascriptString(), "window.a = 1;");
    EXPECT_EQ(app->backgroundEvalJavascriptString(), "window.b = 2;");
    ASSERT_TRUE(app->extraResponseHeaders());
    EXPECT_EQ(stringAtKeyPath(*app->extraResponseHeaders(), "X-One"), "1");
    ASSERT_TRUE(app->bottomBarsArray());
    EXPECT_EQ(app->bottomBarsArray()->size(), 1u);
    ASSERT_TRUE(app->webViewsToPreloadArray());
    ASSERT_TRUE(app->hostsArray());
    EXPECT_EQ(stringAtKeyPath(app->hostsArray()->at(0).as_object(), "host"), "example.com");
    EXPECT_EQ(stringAtKeyPath(*app->appearance(), "nav_bar_tint_color"), "#fff");
    EXPECT_EQ(stringAtKeyPath(*app->initialView(), "id"), "iv");
    // stringAtKeyPath follows dotted paths, so left.location reaches into the nested drawer
    // dictionary.
    EXPECT_EQ(stringAtKeyPath(*app->drawers(), "left.location"), "l.html");
}

// expected is compared as a number in the integer table and as nonzero in the boolean table.
// PrintTo makes gtest show a failing case by its JSON text.
struct ConversionCase {
    const char* json;  // the value under test
    int64_t expected;
    friend void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.json; }
};

class BooleanConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BooleanConversionTest, FullscreenFlagFollowsTheBooleanConversion) {
    // The raw JSON text is spliced in, so each value keeps its JSON kind (number, string, array or
    // object).
    auto app = appWith(std::string(R"({"configuration": {"fullscreen": )") + GetParam().json + "}}");
    EXPECT_EQ(app->isFullscreen(), GetParam().expected != 0) << GetParam().json;
}

// Numbers are true when nonzero, so 0.5 is true and 0.0 false. Strings such as true, YES and t are
// true, while false and no are false. Numeric strings go by their value after leading spaces and
// sign: "  +0012" reads 12 and is true, while "000" and "-0" are false. "abc", the empty string,
// arrays and objects are false.
INSTANTIATE_TEST_SUITE_P(Table, BooleanConversionTest,
                         ::testing::Values(ConversionCase{"true", 1}, ConversionCase{"false", 0},
                                           ConversionCase{"1", 1}, ConversionCase{"0", 0},
                                           ConversionCase{"-3", 1}, ConversionCase{"0.5", 1},
                                           ConversionCase{"0.0", 0}, ConversionCase{R"("true")", 1},
                                           ConversionCase{R"("false")", 0}, ConversionCase{R"("YES")", 1},
                                           ConversionCase{R"("no")", 0}, ConversionCase{R"("t")", 1},
                                           ConversionCase{R"("  +0012")", 1}, ConversionCase{R"("000")", 0},
                                           ConversionCase{R"("-0")", 0}, ConversionCase{R"("abc")", 0},
                                           ConversionCase{R"("")", 0}, ConversionCase{"[1]", 0},
                                           ConversionCase{R"({"a": 1})", 0}));

class IntegerConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(IntegerConversionTest, IdFollowsTheIntegerConversion) {
    auto app = appWith(std::string(R"({"id": )") + GetParam().json + "}");
    // Every value yields an id, even one that does not convert, which becomes 0.
    ASSERT_TRUE(app->applicationId());
    EXPECT_EQ(*app->applicationId(), GetParam().expected) << GetParam().json;
}

// Strings parse a leading number: "  -7 apples" gives -7 and "+15" gives 15, but "x12" gives 0
// because no digit comes first. Doubles truncate toward zero, so 3.9 gives 3 and -3.9 gives -3.
// true gives 1 and an array gives 0.
INSTANTIATE_TEST_SUITE_P(Table, IntegerConversionTest,
                         ::testing::Values(ConversionCase{"42", 42}, ConversionCase{R"("42")", 42},
                                           ConversionCase{R"("  -7 apples")", -7}, ConversionCase{R"("+15")", 15},
                                           ConversionCase{R"("abc")", 0}, ConversionCase{R"("")", 0},
                                           ConversionCase{R"("x12")", 0}, ConversionCase{"3.9", 3},
                                           ConversionCase{"-3.9", -3}, ConversionCase{"true", 1},
                                           ConversionCase{"[]", 0}));

// One JSON value feeds both style keys, whose mappings differ.
struct StyleCase {
    const char* json;
    int64_t navigationBar;
    int64_t statusBar;
    friend void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.json; }
};

class StyleConversionTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleConversionTest, StylesCompareTheExactNames) {
    std::string json = std::string(R"({"configuration": {"navigation_bar_style": )") + GetParam().json +
                       R"(, "status_bar_style": )" + GetParam().json + "}}";
    auto app = appWith(json);
    EXPECT_EQ(app->navigationBarStyle(), GetParam().navigationBar) << GetParam().json;
    EXPECT_EQ(app->statusBarStyle(), GetParam().statusBar) << GetParam().json;
}

// Navigation bar: only the exact string black gives 1, and anything else gives 0. Status bar:
// black gives 2, light 1 and default 0. Any other value, including "Black", "dark", non-strings
// and the empty string, gives -1.
INSTANTIATE_TEST_SUITE_P(Table, StyleConversionTest,
                         ::testing::Values(StyleCase{R"("black")", 1, 2}, StyleCase{R"("light")", 0, 1},
                                           StyleCase{R"("default")", 0, 0}, StyleCase{R"("Black")", 0, -1},
                                           StyleCase{R"("dark")", 0, -1}, StyleCase{R"("")", 0, -1},
                                           StyleCase{"1", 0, -1}, StyleCase{"true", 0, -1},
                                           StyleCase{R"({"a": "black"})", 0, -1}));

// name becomes the gtest case name through the lambda at the end of the instantiation; settings is
// the overlay JSON.
struct OverlayCase {
    const char* name;
    const char* settings;
    // Checks run against the overlaid application.
    std::function<void(const Application&)> check;
    friend void PrintTo(const OverlayCase& c, std::ostream* out) { *out << c.settings; }
};

class OverlayTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayTest, SettingsChangeOnlyTheKeysTheyHold) {
    // The base has a two-entry appearance and an initialView with nested options, so each case can
    // tell a merge from a replacement.
    auto app = appWith(R"({
        "id": 7, "path": "apps/7",
        "configuration": {"status_bar_style": "black", "fullscreen": true, "navigation_bar_style": "black"},
        "bottom_bars": [{"target_url": "a.html"}, {"target_url": "b.html"}],
        "appearance": {"nav_bar_tint_color": "#111", "tab_bar_tint_color": "#222"},
        "initialView": {"id": "iv", "location": "iv.html", "options": {"a": 1, "b": 2}}
    })");
    auto settings = dict(GetParam().settings);
    // The overlay changes the application in place; check then inspects the same object.
    app->updateWithDictionary(settings);
    GetParam().check(*app);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlayTest,
    ::testing::Values(
        OverlayCase{"EmptySettingsChangeNothing", "{}",
                    [](const Application& a) {
                        EXPECT_EQ(a.statusBarStyle(), 2);
                        EXPECT_TRUE(a.isFullscreen());
                        EXPECT_EQ(a.bottomBarsArray()->size(), 2u);
                        EXPECT_EQ(a.path(), "apps/7");
                    }},
        OverlayCase{"OnlyTheStatusBarStyle", R"({"configuration": {"status_bar_style": "light"}})",
                    [](const Application& a) {
                        // Only the status bar style moves. Fullscreen and the navigation style
                        // from the same configuration block stay, so configuration is merged key
                        // by key.
                        EXPECT_EQ(a.statusBarStyle(), 1);
                        EXPECT_TRUE(a.isFullscreen());
                        EXPECT_EQ(a.navigationBarStyle(), 1);
                        EXPECT_EQ(a.applicationId(), 7);
                    }},
        OverlayCase{"NullLeavesTheValue",
                    R"({"configuration": {"status_bar_style": null, "fullscreen": null}, "path": null,
                        "bottom_bars": null, "appearance": null})",
                    [](const Application& a) {
                        // Explicit nulls at both levels leave every value as it was, including
                        // whole arrays and dictionaries.
                        EXPECT_EQ(a.statusBarStyle(), 2);
                        EXPECT_TRUE(a.isFullscreen());
                        EXPECT_EQ(a.path(), "apps/7");
                        EXPECT_EQ(a.bottomBarsArray()->size(), 2u);
                        EXPECT_EQ(a.appearance()->size(), 2u);
                    }},
        OverlayCase{"EmptyBottomBarsReplaceTheTabs", R"({"bottom_bars": []})",
                    [](const Application& a) {
                        ASSERT_TRUE(a.bottomBarsArray());
                        // An empty array replaces the old one instead of merging, so there are no
                        // tabs.
                        EXPECT_TRUE(a.bottomBarsArray()->empty());
                    }},
        OverlayCase{"AppearanceEntryIsAddedOrReplaced",
                    R"({"appearance": {"nav_bar_tint_color": "#999", "nav_bar_title_text_color": "#000"}})",
                    [](const Application& a) {
                        const auto& appearance = *a.appearance();
                        // Three entries: the two old ones with nav_bar_tint_color replaced, plus
                        // the new title color.
                        EXPECT_EQ(appearance.size(), 3u);
                        EXPECT_EQ(stringAtKeyPath(appearance, "nav_bar_tint_color"), "#999");
                        EXPECT_EQ(stringAtKeyPath(appearance, "tab_bar_tint_color"), "#222");
                        EXPECT_EQ(stringAtKeyPath(appearance, "nav_bar_title_text_color"), "#000");
                    }},
        OverlayCase{"MergeIsOneLevelDeep", R"({"initialView": {"options": {"c": 3}}})",
                    [](const Application& a) {
                        const auto& view = *a.initialView();
                        EXPECT_EQ(stringAtKeyPath(view, "id"), "iv");
                        // The nested options dictionary is replaced whole: a is gone and c is
                        // present, while id at the first level survives.
                        EXPECT_FALSE(valueAtKeyPath(view, "options.a"));
                        EXPECT_EQ(integerAtKeyPath(view, "options.c"), 3);
                    }},
        OverlayCase{"DictionaryStartsEmptyWhenAbsent", R"({"drawers": {"left": {"location": "l.html"}}})",
                    [](const Application& a) {
                        // With no drawers before, the overlay starts from an empty dictionary and
                        // ends holding only left.
                        ASSERT_TRUE(a.drawers());
                        EXPECT_EQ(a.drawers()->size(), 1u);
                    }},
        OverlayCase{"NonDictionaryForADictionaryChangesNothing", R"({"appearance": "blue", "initialView": [1]})",
                    [](const Application& a) {
                        // A string or array given for a dictionary property is ignored; both old
                        // dictionaries remain.
                        EXPECT_EQ(a.appearance()->size(), 2u);
                        EXPECT_EQ(stringAtKeyPath(*a.initialView(), "id"), "iv");
                    }},
        OverlayCase{"TextPropertyKeepsAValueOfAnotherKind", R"({"path": 5, "startup_link": ["x"]})",
                    [](const Application& a) {
                        // A number given for path is kept as a raw Value. The text accessor path()
                        // then reports none while pathValue() gives 5; startup_link holds an array
                        // the same way.
                        EXPECT_FALSE(a.path());
                        EXPECT_EQ(a.pathValue(), Value(5));
                        EXPECT_FALSE(a.startupLink());
                    }},
        OverlayCase{"ConfigurationThatIsNotADictionaryChangesNothing", R"({"configuration": "light"})",
                    [](const Application& a) {
                        EXPECT_EQ(a.statusBarStyle(), 2);
                        EXPECT_TRUE(a.isFullscreen());
                    }}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

TEST(ApplicationTest, NullDictionaryChangesNothing) {
    auto app = appWith(R"({"id": 1, "configuration": {"status_bar_style": "light"}})");
    // A null dictionary is accepted and leaves both top-level and configuration values as they
    // were.
    app->updateWithDictionary(nullptr);
    EXPECT_EQ(app->applicationId(), 1);
    EXPECT_EQ(app->statusBarStyle(), 1);
}

TEST(ApplicationTest, CopyHoldsEveryPropertyAndIsIndependent) {
    auto app = appWith(R"({
        "id": 9, "path": "apps/9", "startup_link": "s.html", "livereload_host": "h", "livereload_url": "u",
        "configuration": {"fullscreen": true, "fullscreen_start_url": "f.html",
                          "wait_for_document_ready_before_open": true, "open_clicked_links_in_new_layer": true,
                          "shake_gesture_enabled_during_development": true, "navigation_bar_style": "black",
                          "status_bar_style": "black", "initial_eval_js_string": "i",
                          "background_eval_js_string": "b", "extra_response_headers": {"X": "1"}},
        "bottom_bars": [{"target_url": "a.html"}], "preloads": [{"id": "p", "location": "p.html"}],
        "hosts": [{"host": "h"}], "appearance": {"k": "v"}, "initialView": {"id": "iv", "location": "l"},
        "drawers": {"left": {"location": "left.html", "id": "L"}}
    })");
    auto copy = Application::applicationFromApplication(*app);
    EXPECT_EQ(copy->applicationId(), 9);
    EXPECT_EQ(copy->path(), "apps/9");
    EXPECT_EQ(copy->startupLink(), "s.html");
    EXPECT_EQ(copy->liveReloadHost(), "h");
    EXPECT_EQ(copy->liveReloadUrl(), "u");
    EXPECT_TRUE(copy->isFullscreen());
    EXPECT_EQ(copy->fullscreenStartUrl(), "f.html");
    EXPECT_TRUE(copy->willWaitForDocumentReady());
    EXPECT_TRUE(copy->willOpenClickedLinksInNewLayer());
    EXPECT_TRUE(copy->shakeGestureEnabled());
    EXPECT_EQ(copy->navigationBarStyle(), 1);
    EXPECT_EQ(copy->statusBarStyle(), 2);
    EXPECT_EQ(copy->initialEvalJavascriptString(), "i");
    EXPECT_EQ(copy->backgroundEvalJavascriptString(), "b");
    // Container properties compare equal by value with the original's.
    EXPECT_EQ(copy->extraResponseHeaders(), app->extraResponseHeaders());
    EXPECT_EQ(copy->bottomBars(), app->bottomBars());
    EXPECT_EQ(copy->webViewsToPreload(), app->webViewsToPreload());
    EXPECT_EQ(copy->hosts(), app->hosts());
    EXPECT_EQ(copy->appearance(), app->appearance());
    EXPECT_EQ(copy->initialView(), app->initialView());
    ASSERT_TRUE(copy->drawers());
    EXPECT_EQ(stringAtKeyPath(*copy->drawers(), "left.id"), "L");

    // Overlaying the copy (as a restart does) leaves the original as it was.
    copy->updateWithDictionary(dict(R"({"drawers": {"right": {"location": "r.html"}}})"));
    EXPECT_EQ(copy->drawers()->size(), 2u);
    EXPECT_EQ(app->drawers()->size(), 1u);
}

}  // namespace kestrane::test

/*
 * Checks how LayerOptions reads its record from a Dictionary: the boolean flags, the push and pop
 * animation names, curves and durations, and the tab-bar rule for a full-screen application. Each
 * test builds a record through optionsFromDictionary or create and reads it back through the
 * accessors. The flag test walks a table of member-function pointers, so every boolean key runs
 * against the same conversion cases. The tab-bar test sets the shared ApplicationManager's current
 * application after the record exists, and the existing record's answer still changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/core/Application.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/LayerOptions.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// Empty fixture: each test runs between RuntimeTest's setup and teardown.
class LayerOptionsTest : public RuntimeTest {};

// The flag each boolean key sets.
struct FlagKey {
    const char* key;
    // Pointer to a const accessor, called as (*options.*read)(). The key "hidesTabBar" is read
    // through hidesBottomBar, so a key and its accessor need not share a name.
    bool (LayerOptions::*read)() const;
};
// Each key here runs through every case of BooleansFollowThePlatformsConversion, so a new boolean
// key needs only a new row.
const FlagKey kFlagKeys[] = {
    {"disableAnimation", &LayerOptions::disableAnimation},
    {"hidesNavigationBar", &LayerOptions::hidesNavigationBar},
    {"hidesTabBar", &LayerOptions::hidesBottomBar},
    {"keepTransitionHelper", &LayerOptions::keepTransitionHelper},
};

// The table shows the conversion. Any non-zero number, including 0.5 and -2, is true. Text is true
// when it starts with Y, y, T, t or a non-zero digit after leading blanks and zeros, so "  007" is
// true while "0", "NO", "false" and "" are false. Lists, dictionaries and null are false.
TEST_F(LayerOptionsTest, BooleansFollowThePlatformsConversion) {
    const struct {
        const char* what;
        Value value;
        bool expected;
    } cases[] = {
        {"true", true, true},
        {"false", false, false},
        {"one", 1, true},
        {"zero", 0, false},
        {"a fraction", 0.5, true},
        {"a negative number", -2, true},
        {"YES", "YES", true},
        {"yes", "yes", true},
        {"true as text", "true", true},
        {"T", "T", true},
        {"t", "t", true},
        {"a digit", "7", true},
        {"leading blanks and zeros", "  007", true},
        {"zero as text", "0", false},
        {"NO", "NO", false},
        {"false as text", "false", false},
        {"empty text", "", false},
        {"a list", Array{true}, false},
        {"a dictionary", Dictionary{{"a", true}}, false},
        {"null", nullptr, false},
    };
    for (const auto& flag : kFlagKeys) {
        for (const auto& c : cases) {
            auto options = LayerOptions::optionsFromDictionary(Dictionary{{flag.key, c.value}});
            // The record is dereferenced first and then the member pointer is applied. The message
            // names both the key and the case, so a failure points to its row.
            EXPECT_EQ((*options.*flag.read)(), c.expected) << flag.key << " = " << c.what;
        }
        // Absent: NO.
        EXPECT_FALSE((*LayerOptions::optionsFromDictionary({}).*flag.read)()) << flag.key << " absent";
    }
}

// Push and pop each carry their own name, duration and curve. A duration may be given as a number
// or as numeric text, and "1.25" reads as 1.25. allowedRotations is passed to show that the
// dictionary does not fill the orientation mask.
TEST_F(LayerOptionsTest, NamesAndDurationsOfPushAndPop) {
    auto options = LayerOptions::optionsFromDictionary(Dictionary{
        {"pushAnimation", "slideFromLeft"},
        {"pushAnimationDuration", 0.5},
        {"pushAnimationCurve", "easeIn"},
        {"popAnimation", "fade"},
        {"popAnimationDuration", "1.25"},
        {"popAnimationCurve", "linear"},
        {"allowedRotations", Array{"portrait"}},
    });
    EXPECT_EQ(options->pushTransitionString(), "slideFromLeft");
    EXPECT_DOUBLE_EQ(options->pushAnimationDuration(), 0.5);
    EXPECT_EQ(options->pushCurveString(), "easeIn");
    EXPECT_EQ(options->popTransitionString(), "fade");
    EXPECT_DOUBLE_EQ(options->popAnimationDuration(), 1.25);
    EXPECT_EQ(options->popCurveString(), "linear");
    // The modal API sets the orientations itself.
    EXPECT_EQ(options->allowedOrientationMask(), 0u);

    // With no keys at all, names and curves are absent rather than empty text, and both durations
    // are 0.
    auto empty = LayerOptions::optionsFromDictionary({});
    EXPECT_FALSE(empty->pushTransitionString());
    EXPECT_FALSE(empty->pushCurveString());
    EXPECT_FALSE(empty->popTransitionString());
    EXPECT_FALSE(empty->popCurveString());
    EXPECT_EQ(empty->pushAnimationDuration(), 0);
    EXPECT_EQ(empty->popAnimationDuration(), 0);
}

// Any scalar becomes text: the number 5 reads as "5", and empty text stays "" rather than absent.
// Lists, dictionaries and null give no name.
TEST_F(LayerOptionsTest, NamesOfOtherKindsAreTextOrAbsent) {
    const struct {
        Value value;
        std::optional<std::string> expected;
    } cases[] = {
        {"curlUp", "curlUp"},
        {"", ""},
        {5, "5"},
        {Array{"fade"}, std::nullopt},
        {Dictionary{}, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        auto options = LayerOptions::optionsFromDictionary(Dictionary{{"pushAnimation", c.value}});
        // writeJSON prints the input value, so a failure shows which case produced it.
        EXPECT_EQ(options->pushTransitionString(), c.expected) << writeJSON(c.value);
    }
}

// Durations come from a number or from text with a leading number, so "0.3s" gives 0.3. Negative,
// NaN and non-numeric input is floored at 0. Infinity is capped at
// AnimationService::kLongestDuration, including "1e400", which overflows a double when read as
// text.
TEST_F(LayerOptionsTest, DurationsThatAreNoNumberOrNotFiniteAreClamped) {
    const struct {
        const char* what;
        Value value;
        double expected;
    } cases[] = {
        {"a number", 0.75, 0.75},
        {"numeric text", "2", 2},
        {"text with a number first", "0.3s", 0.3},
        {"text without a number", "abc", 0},
        {"negative", -1, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infinity", std::numeric_limits<double>::infinity(), AnimationService::kLongestDuration},
        {"too large as text", "1e400", AnimationService::kLongestDuration},
        {"a list", Array{1}, 0},
    };
    for (const auto& c : cases) {
        auto options = LayerOptions::optionsFromDictionary(Dictionary{{"popAnimationDuration", c.value}});
        EXPECT_DOUBLE_EQ(options->popAnimationDuration(), c.expected) << c.what;
        // Checked apart from the value, so no case can leave NaN or infinity in the record.
        EXPECT_TRUE(std::isfinite(options->popAnimationDuration())) << c.what;
    }
}

// The dictionary says false, but once a full-screen application is current, both the record made
// earlier and a fresh one from create() report true. The accessor therefore consults the current
// application each time it is called, not at parse time.
TEST_F(LayerOptionsTest, AFullScreenApplicationAlwaysHidesTheTabBar) {
    auto options = LayerOptions::optionsFromDictionary(Dictionary{{"hidesTabBar", false}});
    EXPECT_FALSE(options->hidesBottomBar());
    Dictionary application{{"configuration", Dictionary{{"fullscreen", true}}}, {"path", "apps/demo"}};
    // Changes the shared ApplicationManager; the record created above is not rebuilt.
    ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(application));
    EXPECT_TRUE(options->hidesBottomBar());
    EXPECT_TRUE(LayerOptions::create()->hidesBottomBar());
}

// A record from create() has every flag false, no push name and an empty orientation mask.
TEST_F(LayerOptionsTest, ANewRecordIsEmpty) {
    auto options = LayerOptions::create();
    EXPECT_FALSE(options->disableAnimation());
    EXPECT_FALSE(options->hidesNavigationBar());
    EXPECT_FALSE(options->hidesBottomBar());
    EXPECT_FALSE(options->keepTransitionHelper());
    EXPECT_FALSE(options->pushTransitionString());
    EXPECT_EQ(options->allowedOrientationMask(), 0u);
}

}  // namespace
}  // namespace kestrane::test

/*
 * Checks the stylesheet parser from tokens up: selectors and their specificity, value forms such
 * as colours, and the errors and warnings each input gives, each with a 1-based line and column. A
 * table of cases goes through StyleSheet::parse and is compared through the text that describe
 * builds, so the order and place of every message matter. Other tests read the parsed rules and
 * declarations directly. The last two drive StyleEngine's user stylesheet, which each load
 * replaces and which reports what it had to skip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/style/StyleEngine.h"
#include "platform/style/StyleSheet.h"
#include "support/RuntimeTest.h"

namespace {

using platform::style::StyleEngine;
using platform::style::StyleError;
using platform::style::StyleSheet;
using platform::style::StyleValue;
using platform::uikit::UIColor;

// One row of the table: the input, the errors expected in order, the rules left after recovery,
// and the warnings, which default to none so most rows leave them out.
struct SheetCase {
    const char* name;
    const char* text;
    std::vector<StyleError> errors;
    size_t rules;                       // rules kept after recovery
    std::vector<StyleError> warnings{};  // unknown properties: dropped, but no errors
};

// Turns each message into one 'line:column message' line, so a failed comparison shows every
// difference and checks order as well as content; an empty list gives an empty string.
std::string describe(const std::vector<StyleError>& errors) {
    std::string out;
    for (const auto& e : errors) out += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message + "\n";
    return out;
}

// Each row must match errors, warnings and rule count exactly. Rows whose only selector is
// rejected expect 0 rules, while a bad value or a missing colon drops just that declaration and
// keeps its rule. Columns are 1-based and count characters: 'colour' in 'tab-bar { colour: red }'
// is at column 11 because 'tab-bar { ' is ten characters.
TEST(StyleSheetTest, StylesheetTable) {
    const std::vector<SheetCase> cases = {
        {"empty", "", {}, 0},
        {"one rule", "navigation-bar { background-color: #336699; }", {}, 1},
        {"comments, CDO/CDC and a selector list",
         "<!-- /* heading */ navigation-bar, tab-bar.dark /* x */ { tint-color: red } -->", {}, 1},
        {"at-rules are skipped with their block",
         "@media screen { navigation-bar { color: red } }\n@import \"x.css\";\ntab-bar { tint-color: blue }", {}, 1},
        {"escapes in names", "navigation-bar.d\\61rk { color: #fff }", {}, 1},
        {"strings with escaped newlines",
         "navigation-bar title { font-family: \"Helvetica\\\n Neue\" }", {}, 1},
        {"child, descendant, id and pseudo-class",
         "tab-bar > tab-bar-item#home:selected { color: rgb(255, 0, 0) }\n"
         "view navigation-bar bar-button-item:highlighted { color: hsl(120, 100%, 50%) }",
         {}, 2},
        {"important and the font shorthand",
         "bar-button-item { font: bold 14px Helvetica Neue !important; border: 1px solid black }", {}, 1},
        {"unterminated comment", "navigation-bar { color: red }\n/* never closed", {{2, 1, "unterminated comment"}}, 1},
        {"unterminated string",
         "navigation-bar title { font-family: \"Helvetica\n}\ntab-bar { color: red }",
         {{1, 37, "unterminated string"}},
         2},
        {"bad url", "tab-bar { background-image: url(a b.png) }\nnavigation-bar { color: red }",
         {{1, 29, "bad url(: white space inside the address"}},
         2},
        {"unknown element", "toolbar { color: red }\ntab-bar { color: red }", {{1, 1, "unknown element toolbar"}}, 1},
        {"unknown pseudo-class", "bar-button-item:hover { color: red }", {{1, 17, "bar-button-item has no pseudo-class :hover"}},
         0},
        {"pseudo-class before the end", "tab-bar:normal tab-bar-item { color: red }",
         {{1, 9, "a pseudo-class may only end a selector"}}, 0},
        {"sibling combinator", "tab-bar + navigation-bar { color: red }",
         {{1, 9, "the combinator '+' is not supported"}}, 0},
        {"attribute selector", "tab-bar[x] { color: red }", {{1, 8, "attribute selectors are not supported"}}, 0},
        {"dangling combinator", "tab-bar > { color: red }", {{1, 9, "the selector ends with a combinator"}}, 0},
        {"empty selector in a list", "tab-bar, { color: red }", {{1, 10, "empty selector"}}, 0},
        {"class without a name", "tab-bar. { color: red }", {{1, 8, "expected a class name after '.'"}}, 0},
        {"invalid id", "tab-bar#1x { color: red }", {{1, 8, "invalid id selector #1x"}}, 0},
        {"missing colon", "tab-bar {\n  tint-color red;\n  color: blue\n}",
         {{2, 14, "expected ':' after the property name tint-color"}}, 1},
        {"unknown property", "tab-bar { colour: red; color: blue }", {}, 1, {{1, 11, "unknown property colour"}}},
        {"unknown properties beside real errors",
         "tab-bar { -webkit-thing: 1; color: nope }\nview { zoom: 2 }",
         {{1, 36, "invalid value for color: expected a colour"}},
         2,
         {{1, 11, "unknown property -webkit-thing"}, {2, 8, "unknown property zoom"}}},
        {"invalid colour", "tab-bar { color: #12345 }",
         {{1, 18, "invalid value for color: expected a colour"}}, 1},
        {"invalid length", "view { border-width: 3em }",
         {{1, 22, "invalid value for border-width: expected a length in px or pt, not negative"}}, 1},
        {"missing value", "view { opacity: ; color: red }", {{1, 15, "missing value for opacity"}}, 1},
        {"opacity out of range", "view { opacity: 1.5 }", {{1, 17, "invalid value for opacity: expected a number from 0 to 1"}},
         1},
        {"not a declaration", "view { 12px; color: red }", {{1, 8, "expected a property name, found a number"}}, 1},
        {"block never closed", "view { color: red;\n", {{1, 6, "missing '}': the block opened here is never closed"}}, 1},
        {"selector without a block", "view { color: red }\ntab-bar", {{2, 1, "expected '{' after the selector, found the end of the stylesheet"}},
         1},
        {"several errors, each with its place",
         "tab-bar { color: nope }\n\ttoolbar { color: red }\nview { opacity: 0.5 }",
         {{1, 18, "invalid value for color: expected a colour"}, {2, 2, "unknown element toolbar"}},
         2},
        {"columns count characters, not bytes", "/* héllo */ view { colour: red }", {}, 1,
         {{1, 20, "unknown property colour"}}},
        {"CRLF counts one line", "view {\r\n\r\n  colour: red }", {}, 1, {{3, 3, "unknown property colour"}}},
    };
    for (const SheetCase& c : cases) {
        // All rows share one test, so the trace tags any failure with the row's name.
        SCOPED_TRACE(c.name);
        auto result = StyleSheet::parse(c.text, "test.css");
        EXPECT_EQ(describe(result.errors), describe(c.errors));
        EXPECT_EQ(describe(result.warnings), describe(c.warnings));
        // result.sheet is read on every row, including rows with errors, so parse must return a
        // sheet even when it reports errors.
        EXPECT_EQ(result.sheet->rules().size(), c.rules);
    }
}

// Of three declarations only the middle one, 'color: nope', fails; tint-color and background-color
// stay in text order, with red and #00f read as fully opaque colours.
TEST(StyleSheetTest, RecoveryKeepsTheGoodDeclarationsAroundABadOne) {
    auto result = StyleSheet::parse("tab-bar { tint-color: red; color: nope; background-color: #00f }", "x.css");
    ASSERT_EQ(result.errors.size(), 1u);
    ASSERT_EQ(result.sheet->rules().size(), 1u);
    const auto& decls = result.sheet->rules()[0].declarations;
    ASSERT_EQ(decls.size(), 2u);
    EXPECT_EQ(decls[0].property, "tint-color");
    EXPECT_EQ(decls[0].value.color, UIColor::colorWithRGBA(1, 0, 0, 1));
    EXPECT_EQ(decls[1].property, "background-color");
    EXPECT_EQ(decls[1].value.color, UIColor::colorWithRGBA(0, 0, 1, 1));
}

// Shorthands are stored as longhand declarations. font splits into weight, size and family, in
// that order, and all three carry its !important; a weight of 600 is stored as the text 'bold'.
// border gives a width and a colour only. text-shadow stays one declaration that holds the whole
// shadow, here with offsetY -1.
TEST(StyleSheetTest, ShorthandsStandAsTheirLonghands) {
    auto result = StyleSheet::parse(
        "bar-button-item { font: 600 13pt \"Avenir Next\" !important; border: dashed #fff; text-shadow: red 0 -1px }",
        "x.css");
    ASSERT_TRUE(result.errors.empty()) << describe(result.errors);
    const auto& d = result.sheet->rules().at(0).declarations;
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].property, "font-weight");
    EXPECT_EQ(d[0].value.text, "bold");
    EXPECT_TRUE(d[0].important);
    EXPECT_EQ(d[1].property, "font-size");
    EXPECT_EQ(d[1].value.number, 13);
    EXPECT_EQ(d[2].property, "font-family");
    EXPECT_EQ(d[2].value.text, "Avenir Next");
    EXPECT_EQ(d[3].property, "border-width");
    EXPECT_EQ(d[3].value.number, 1);  // no width given: 1
    EXPECT_FALSE(d[3].important);
    EXPECT_EQ(d[4].property, "border-color");
    EXPECT_EQ(d[4].value.color, UIColor::whiteColor());
    EXPECT_EQ(d[5].property, "text-shadow");
    EXPECT_EQ(d[5].value.shadow.offsetY, -1);
    EXPECT_EQ(d[5].value.shadow.color, UIColor::colorWithRGBA(1, 0, 0, 1));
}

// parseColor takes a whole value and fails unless all of it is one colour: trailing tokens, too
// few rgb arguments, a five-digit or non-hex hash, an unknown name and empty text all give
// nullopt. Names ignore case, as 'White' shows.
TEST(StyleSheetTest, ColourForms) {
    struct ColourCase {
        const char* text;
        // nullopt marks text that must not parse as a colour.
        std::optional<UIColor> colour;
    };
    const std::vector<ColourCase> cases = {
        {"#f00", UIColor::colorWithRGBA(1, 0, 0, 1)},
        // Four and eight digits carry alpha first, as the system's hex parser reads them.
        {"#8000ff00", UIColor::colorWithRGBA(0, 1, 0, 128 / 255.0)},
        {"#0f00", UIColor::colorWithRGBA(1, 0, 0, 0)},
        {"#336699", UIColor::colorWithRGBA(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1)},
        {"rgb(255, 128, 0)", UIColor::colorWithRGBA(1, 128 / 255.0, 0, 1)},
        {"rgba(0, 0, 255, 0.5)", UIColor::colorWithRGBA(0, 0, 1, 0.5)},
        {"rgb(100% 0% 0% / 25%)", UIColor::colorWithRGBA(1, 0, 0, 0.25)},
        {"hsl(240, 100%, 50%)", UIColor::colorWithRGBA(0, 0, 1, 1)},
        {"hsla(0deg, 0%, 100%, 1)", UIColor::colorWithRGBA(1, 1, 1, 1)},
        {"White", UIColor::colorWithRGBA(1, 1, 1, 1)},
        {"transparent", UIColor::clearColor()},
        {"#12345", std::nullopt},
        {"#ggg", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3) red", std::nullopt},
        {"blurple", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::style::StyleValueParser::parseColor(c.text), c.colour);
    }
}

// parseDeclarations reads a bare declaration list, with no selector or braces, into the caller's
// vectors. 'bogus' is a warning at column 13, and 'opacity: 2' is an error at column 61, where the
// value starts after 60 characters. Both are left out, so only color and tint-color remain.
TEST(StyleSheetTest, InlineDeclarationsReportTheirErrors) {
    std::vector<StyleError> errors;
    std::vector<StyleError> warnings;
    auto decls =
        StyleSheet::parseDeclarations("color: red; bogus: 1; tint-color: blue !important; opacity: 2", errors, warnings);
    ASSERT_EQ(decls.size(), 2u);
    EXPECT_EQ(decls[1].property, "tint-color");
    EXPECT_TRUE(decls[1].important);
    EXPECT_EQ(describe(errors), "1:61 invalid value for opacity: expected a number from 0 to 1\n");
    EXPECT_EQ(describe(warnings), "1:13 unknown property bogus\n");
}

// Only the first token is compared, yet at least two are required, so tokenizeStyle must emit
// something after each of these single-token inputs.
TEST(StyleSheetTest, TokensAsTheSyntaxReadsThem) {
    using platform::style::StyleToken;
    using Type = StyleToken::Type;
    struct TokenCase {
        const char* text;
        Type type;
        std::string value;
        // Numeric value for Number, Percentage and Dimension tokens, and 0 for the rest; 50% gives
        // 50, not 0.5.
        double number;
    };
    // value holds the unescaped name, unit, string body or address. An unquoted url( becomes a Url
    // token, but url( followed by a quoted string stays a Function named url. A Dimension keeps
    // its unit in value and its number, 1.5e2 = 150, in number.
    const std::vector<TokenCase> cases = {
        {"d\\61rk", Type::Ident, "dark", 0},
        {"\\e9t\\E9 ", Type::Ident, "\xc3\xa9t\xc3\xa9", 0},  // a hex escape eats one space after it
        {"-moz-x", Type::Ident, "-moz-x", 0},
        {"--custom", Type::Ident, "--custom", 0},
        {"1.5e2px", Type::Dimension, "px", 150},
        {"-.5", Type::Number, "", -0.5},
        {"50%", Type::Percentage, "", 50},
        {"#a1", Type::Hash, "a1", 0},
        {"'it\\'s'", Type::String, "it's", 0},
        {"url(  a/b.png  )", Type::Url, "a/b.png", 0},
        {"uRl(x\\)y)", Type::Url, "x)y", 0},
        {"url( 'q')", Type::Function, "url", 0},
        {"@media", Type::AtKeyword, "media", 0},
        {"<!--", Type::CDO, "", 0},
        {"-->", Type::CDC, "", 0},
        {"rgb(", Type::Function, "rgb", 0},
        {"/**/>", Type::Delim, ">", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<StyleError> errors;
        auto tokens = platform::style::tokenizeStyle(c.text, errors);
        EXPECT_TRUE(errors.empty());
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].type, c.type);
        EXPECT_EQ(tokens[0].value, c.value);
        EXPECT_DOUBLE_EQ(tokens[0].number, c.number);
    }
}

// Element names and pseudo-classes are lowercased, ids keep their case. Specificity is {ids,
// classes and pseudo-classes, elements}. The first selector has Main, then dark plus highlighted,
// then two elements, giving {1, 2, 2}. '*.a.b' gives {0, 2, 0} because '*' adds nothing, and 'view
// tab-bar' gives {0, 0, 2}.
TEST(StyleSheetTest, SelectorsAndTheirSpecificity) {
    auto result = StyleSheet::parse(
        "NAVIGATION-BAR.d\\61rk#Main > back-button:HIGHLIGHTED, *.a.b, view tab-bar { color: red }", "x.css");
    ASSERT_TRUE(result.errors.empty()) << describe(result.errors);
    const auto& selectors = result.sheet->rules().at(0).selectors;
    ASSERT_EQ(selectors.size(), 3u);
    const auto& first = selectors[0];
    ASSERT_EQ(first.compounds.size(), 2u);
    EXPECT_EQ(first.compounds[0].element, "navigation-bar");
    EXPECT_EQ(first.compounds[0].classes, std::vector<std::string>{"dark"});
    EXPECT_EQ(first.compounds[0].id, "Main");  // ids keep their case
    EXPECT_EQ(first.combinators[0], platform::style::StyleSelector::Combinator::Child);
    // subject() is the last compound; its isChild is set because '>' joins it to the compound
    // before it.
    EXPECT_TRUE(first.subject().isChild);
    EXPECT_EQ(first.subject().element, "back-button");
    EXPECT_EQ(first.subject().pseudoClass, "highlighted");
    EXPECT_EQ(first.specificity(), (platform::style::StyleSpecificity{1, 2, 2}));
    EXPECT_EQ(selectors[1].specificity(), (platform::style::StyleSpecificity{0, 2, 0}));
    EXPECT_EQ(selectors[2].combinators[0], platform::style::StyleSelector::Combinator::Descendant);
    EXPECT_EQ(selectors[2].specificity(), (platform::style::StyleSpecificity{0, 0, 2}));
}

// Uses the shared runtime base, whose setup the engine and file tests need, including the home
// directory written to below.
class UserStylesheetTest : public kestrane::test::RuntimeTest {};

// Each load replaces the engine's sheet with one named after the source argument. It returns every
// skipped item in text order, and unknown properties are in that list too. Of the four rules in
// second.css, 'nope' and the '+' selector are dropped whole, and the first and third rules each
// keep the one declaration that could be read.
TEST_F(UserStylesheetTest, WhatTheEngineCannotUseIsSkippedAndTheRestApplies) {
    auto engine = StyleEngine::shared();
    EXPECT_EQ(engine->userStylesheet(), nullptr);
    EXPECT_TRUE(engine->loadUserStylesheet("tab-bar { tint-color: red }", "first.css").empty());
    ASSERT_NE(engine->userStylesheet(), nullptr);
    EXPECT_EQ(engine->userStylesheet()->source(), "first.css");

    // A rule whose selector the engine lacks, a value it cannot read and an unknown property each
    // lose only themselves, as CSS has it; every one is told, in text order.
    auto skipped = engine->loadUserStylesheet(
        "tab-bar { colour: red; tint-color: blue }\n"
        "nope { tint-color: green }\n"
        "navigation-bar { tint-color: #ffff1; background-color: #00f }\n"
        "tab-bar + navigation-bar { tint-color: red }",
        "second.css");
    EXPECT_EQ(describe(skipped),
              "1:11 unknown property colour\n"
              "2:1 unknown element nope\n"
              "3:30 invalid value for tint-color: expected a colour\n"
              "4:9 the combinator '+' is not supported\n");
    auto sheet = engine->userStylesheet();
    ASSERT_EQ(sheet->source(), "second.css");
    ASSERT_EQ(sheet->rules().size(), 2u);
    ASSERT_EQ(sheet->rules()[0].declarations.size(), 1u);
    EXPECT_EQ(sheet->rules()[0].declarations[0].property, "tint-color");
    EXPECT_EQ(sheet->rules()[0].declarations[0].value.color, UIColor::colorWithRGBA(0, 0, 1, 1));
    ASSERT_EQ(sheet->rules()[1].declarations.size(), 1u);
    EXPECT_EQ(sheet->rules()[1].declarations[0].property, "background-color");

    // Empty text still installs a sheet with no rules; only clearUserStylesheet leaves the engine
    // with none.
    EXPECT_TRUE(engine->loadUserStylesheet("", "third.css").empty());
    EXPECT_EQ(engine->userStylesheet()->source(), "third.css");
    EXPECT_TRUE(engine->userStylesheet()->rules().empty());

    engine->clearUserStylesheet();
    EXPECT_EQ(engine->userStylesheet(), nullptr);
}

// loadUserStylesheetFromFile gives a result that tests false when nothing can be read, and
// otherwise the skipped items. A successful load records the file's directory as the sheet's base.
TEST_F(UserStylesheetTest, FileLoads) {
    auto engine = StyleEngine::shared();
    auto good = home->write("styles/good.css", "navigation-bar { tint-color: #fff }");
    auto bad = home->write("styles/bad.css", "navigation-bar { tint-color: #ffff1 }\ntab-bar { tint-color: red }");

    auto clean = engine->loadUserStylesheetFromFile(good.string());
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->empty());
    auto loaded = engine->userStylesheet();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->base(), (home->path() / "styles").string());

    auto skipped = engine->loadUserStylesheetFromFile(bad.string());
    ASSERT_TRUE(skipped);
    EXPECT_EQ(describe(*skipped), "1:30 invalid value for tint-color: expected a colour\n");
    // A sheet with errors still replaces the earlier one; the navigation-bar rule stays, with no
    // declarations, beside tab-bar.
    ASSERT_NE(engine->userStylesheet(), loaded);
    EXPECT_EQ(engine->userStylesheet()->rules().size(), 2u);
    loaded = engine->userStylesheet();

    // Nothing to read: nothing loaded, the stylesheet stays.
    EXPECT_FALSE(engine->loadUserStylesheetFromFile((home->path() / "styles/none.css").string()));
    // A directory fails the same way as a missing file.
    EXPECT_FALSE(engine->loadUserStylesheetFromFile((home->path() / "styles").string()));
    EXPECT_EQ(engine->userStylesheet(), loaded);
}

}  // namespace

/*
 * Checks the Value and Dictionary helpers: dotted key-path reads, writes and removals; conversions
 * of any Value kind to bool, integer, double and text; and reading and writing JSON. Key paths
 * step only through nested dictionaries, not arrays. The typed reads answer only for their own
 * kind, while the converting reads turn text and numbers into the asked type. Text conversions
 * take a leading number and stop at the first character that does not fit, with integers clamped
 * to the int64 range. Parsing drops null dictionary entries at every depth, and writing turns
 * non-finite numbers into null.
 */
#include "platform/foundation/Dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform::foundation;

namespace {

// Limits used as the expected results where conversions clamp.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// Parsed text, so its "nothing": null entry has already been dropped; tests that need a null add
// one in code.
Dictionary sample() {
    return parseJSONObject(R"({
        "name": "app",
        "parameters": {"url": "index.html", "count": "12", "nested": {"deep": true}},
        "list": [1, 2],
        "number": 3,
        "nothing": null
    })")
        .value();
}

// --- key paths -------------------------------------------------------------------

TEST(DictionaryTest, KeyPathReadsFollowNestedDictionaries) {
    Dictionary dict = sample();
    dict["explicitNull"] = nullptr;  // built in code, not parsed: nulls can exist

    ASSERT_NE(valueAtKeyPath(dict, "parameters.nested.deep"), nullptr);
    EXPECT_EQ(*valueAtKeyPath(dict, "parameters.nested.deep"), Value(true));
    EXPECT_EQ(stringAtKeyPath(dict, "parameters.url"), "index.html");
    EXPECT_EQ(stringAtKeyPath(dict, "name"), "app");

    // These cover stepping into a string, into an array and into a number, an empty path, and an
    // empty last or first key.
    const char* missing[] = {"absent", "parameters.absent", "parameters.url.more",
                             "list.0", "number.x", "", "parameters.", ".parameters"};
    for (const char* path : missing) {
        EXPECT_EQ(valueAtKeyPath(dict, path), nullptr) << path;
        EXPECT_FALSE(hasValueAtKeyPath(dict, path)) << path;
    }
    // An explicit null is returned by valueAtKeyPath, but hasValueAtKeyPath treats it as absent.
    EXPECT_NE(valueAtKeyPath(dict, "explicitNull"), nullptr);
    EXPECT_FALSE(hasValueAtKeyPath(dict, "explicitNull"));
    EXPECT_TRUE(hasValueAtKeyPath(dict, "parameters.nested"));
}

TEST(DictionaryTest, TypedReadsAnswerOnlyTheirKind) {
    Dictionary dict = sample();
    EXPECT_EQ(stringAtKeyPath(dict, "number"), std::nullopt);  // a number is no string
    EXPECT_EQ(stringAtKeyPath(dict, "number", "fallback"), "fallback");
    EXPECT_EQ(stringAtKeyPath(dict, "parameters.url", "fallback"), "index.html");

    ASSERT_NE(dictionaryAtKeyPath(dict, "parameters.nested"), nullptr);
    EXPECT_TRUE(dictionaryAtKeyPath(dict, "parameters.nested")->contains("deep"));
    EXPECT_EQ(dictionaryAtKeyPath(dict, "list"), nullptr);
    ASSERT_NE(arrayAtKeyPath(dict, "list"), nullptr);
    EXPECT_EQ(arrayAtKeyPath(dict, "list")->size(), 2u);
    EXPECT_EQ(arrayAtKeyPath(dict, "parameters"), nullptr);

    // The converting reads convert what is there and fall back only when nothing is.
    EXPECT_EQ(integerAtKeyPath(dict, "parameters.count"), 12);
    EXPECT_EQ(integerAtKeyPath(dict, "absent", 7), 7);
    EXPECT_DOUBLE_EQ(doubleAtKeyPath(dict, "number"), 3.0);
    EXPECT_DOUBLE_EQ(doubleAtKeyPath(dict, "absent", 2.5), 2.5);
    EXPECT_TRUE(boolAtKeyPath(dict, "parameters.nested.deep"));
    EXPECT_TRUE(boolAtKeyPath(dict, "absent", true));
    EXPECT_FALSE(boolAtKeyPath(dict, "name", true));  // "app" reads as false

    // A null counts as nothing, so each converting read returns its fallback, unlike the string
    // "app" above, which converted to false.
    Dictionary withNull{{"n", nullptr}};
    EXPECT_TRUE(boolAtKeyPath(withNull, "n", true));
    EXPECT_EQ(integerAtKeyPath(withNull, "n", 5), 5);
    EXPECT_DOUBLE_EQ(doubleAtKeyPath(withNull, "n", 1.5), 1.5);
}

// Missing steps are created as dictionaries and a scalar step is replaced by one. The expected
// text keeps replaced keys in place and puts the new key a after them.
TEST(DictionaryTest, SettingAKeyPathCreatesOrReplacesTheSteps) {
    Dictionary dict{{"name", "app"}, {"scalar", 1}};
    setValueAtKeyPath(dict, "a.b.c", 1);
    setValueAtKeyPath(dict, "a.b.d", "x");
    setValueAtKeyPath(dict, "scalar.inner", true);  // a non-dictionary step is replaced
    setValueAtKeyPath(dict, "name", "renamed");

    EXPECT_EQ(writeJSON(dict),
              R"({"name":"renamed","scalar":{"inner":true},"a":{"b":{"c":1,"d":"x"}}})");
}

// Removing the same path a second time returns false, as does a path through a missing key or
// through a string.
TEST(DictionaryTest, RemovingAKeyPathReportsWhetherSomethingWentAway) {
    Dictionary dict = sample();
    EXPECT_TRUE(removeValueAtKeyPath(dict, "parameters.nested.deep"));
    EXPECT_FALSE(removeValueAtKeyPath(dict, "parameters.nested.deep"));
    EXPECT_TRUE(dictionaryAtKeyPath(dict, "parameters.nested")->empty());
    EXPECT_FALSE(removeValueAtKeyPath(dict, "absent.key"));
    EXPECT_FALSE(removeValueAtKeyPath(dict, "name.key"));
    EXPECT_FALSE(removeValueAtKeyPath(dict, "absent"));
    EXPECT_TRUE(removeValueAtKeyPath(dict, "name"));
    EXPECT_FALSE(dict.contains("name"));
    EXPECT_TRUE(dict.contains("parameters"));
}

// --- conversions -------------------------------------------------------------------

TEST(DictionaryTest, BoolValueOfText) {
    // Text reads as true when, after leading whitespace, an optional sign and any zeros, the next
    // character is y, Y, t, T or a digit from 1 to 9. So 00y is true, while 0x10 stops at x and
    // 0.5 at the dot, both false. +- is false because a second sign is not skipped.
    const std::pair<const char*, bool> cases[] = {
        {"", false},        {" ", false},       {"yes", true},        {"YES", true},
        {"Yes", true},      {"y", true},        {"true", true},       {"TRUE", true},
        {"t", true},        {"Tom", true},      {"false", false},     {"FALSE", false},
        {"no", false},      {"NO", false},      {"nope", false},      {"0", false},
        {"-0", false},      {"+0", false},      {"000", false},       {"1", true},
        {"9", true},        {"-1", true},       {"0001", true},       {" +0012abc", true},
        {"   yes", true},   {"\t\n Y", true},   {"0x10", false},      {"0.5", false},
        {"00y", true},      {"+", false},       {"-", false},         {"+-1", false},
        {"abc", false},     {"on", false},      {"1e0", true},        {" 0 1", false},
    };
    // Each case runs on raw text and on a string Value, so boolValue must treat string Values the
    // same way.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(boolValueOfText(text), expected) << '"' << text << '"';
        EXPECT_EQ(boolValue(Value(text)), expected) << '"' << text << '"';
    }
}

TEST(DictionaryTest, BoolValueOfOtherKinds) {
    // Numbers are true when nonzero, so negative zero is false. Null is false, and so are
    // dictionaries and arrays even when not empty.
    const std::pair<Value, bool> cases[] = {
        {Value(true), true},
        {Value(false), false},
        {Value(0), false},
        {Value(2), true},
        {Value(-1), true},
        {Value(std::numeric_limits<uint64_t>::max()), true},
        {Value(0.0), false},
        {Value(-0.0), false},
        {Value(0.1), true},
        {Value(nullptr), false},
        {Value(Dictionary{{"a", 1}}), false},
        {Value(Array{1}), false},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(boolValue(value), expected) << value;
}

TEST(DictionaryTest, IntegerValueOfText) {
    // Whitespace, an optional sign, then digits up to the first non-digit: 3.99 gives 3 and 1e5
    // gives 1. A space or second sign after the sign gives 0, and word forms such as yes are not
    // read here. Leading zeros do not count toward overflow, while a value one past either int64
    // limit clamps to that limit.
    const std::pair<const char*, int64_t> cases[] = {
        {"", 0},
        {"42", 42},
        {" +0012abc", 12},
        {"-0", 0},
        {"-17", -17},
        {"  -17 apples", -17},
        {"\t\n 7", 7},
        {"yes", 0},
        {"Tom", 0},
        {"false", 0},
        {"0x10", 0},
        {"3.99", 3},
        {"-3.99", -3},
        {"1e5", 1},
        {"+", 0},
        {"- 5", 0},
        {"--5", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999", kMin},
        {"00000000000000000000000000042", 42},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(integerValueOfText(text), expected) << '"' << text << '"';
        EXPECT_EQ(integerValue(Value(text)), expected) << '"' << text << '"';
    }
}

TEST(DictionaryTest, IntegerValueOfOtherKinds) {
    // true gives 1. Unsigned values above kMax clamp to kMax, and doubles truncate toward zero, so
    // -3.9 gives -3. Doubles beyond int64 and infinities clamp to the nearer limit, while NaN,
    // null and containers give 0.
    const std::pair<Value, int64_t> cases[] = {
        {Value(true), 1},
        {Value(false), 0},
        {Value(-5), -5},
        {Value(kMax), kMax},
        {Value(kMin), kMin},
        {Value(static_cast<uint64_t>(kMax) + 1), kMax},
        {Value(std::numeric_limits<uint64_t>::max()), kMax},
        {Value(3.9), 3},
        {Value(-3.9), -3},
        {Value(9.0e18), 9000000000000000000},
        {Value(9.21e18), 9210000000000000000},
        {Value(-9.21e18), -9210000000000000000},
        {Value(1e19), kMax},
        {Value(-1e19), kMin},
        {Value(1e300), kMax},
        {Value(-1e300), kMin},
        {Value(kInf), kMax},
        {Value(-kInf), kMin},
        {Value(std::nan("")), 0},
        {Value(nullptr), 0},
        {Value(Dictionary{}), 0},
        {Value(Array{5}), 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(integerValue(value), expected) << value;
}

TEST(DictionaryTest, DoubleValueOfText) {
    // An optional fraction and exponent follow the digits. An exponent marker with no digits after
    // it is ignored, so 1e and 1e+ give 1, and text with no digit before the exponent, such as .
    // or e5, gives 0. The exponent combines with the digits' own scale: 123456789e305 is about
    // 1.2e313 and becomes infinity. 0.000123e-310 gives the subnormal 1.23e-314, which is kept,
    // while 0.000123e-330 underflows to 0.
    const std::pair<const char*, double> cases[] = {
        {"", 0},
        {"3.5", 3.5},
        {" +0012abc", 12},
        {"-0", 0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"1e", 1},
        {"1e+", 1},
        {"-2.5e-1x", -0.25},
        {"  7.25 px", 7.25},
        {"yes", 0},
        {"Tom", 0},
        {"0x10", 0},
        {".", 0},
        {"-", 0},
        {"e5", 0},
        {"1.5.5", 1.5},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"123456789e305", kInf},
        {"0.000123e-330", 0},
        {"0.000123e-310", 1.23e-314},
        {"1e-310", 1e-310},
        {"0.0000000000000000000000000000001e-300", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(doubleValueOfText(text), expected) << '"' << text << '"';
        EXPECT_EQ(doubleValue(Value(text)), expected) << '"' << text << '"';
    }
    // EXPECT_EQ treats -0 and 0 as equal, so the sign kept from "-0" is checked on its own.
    EXPECT_TRUE(std::signbit(doubleValueOfText("-0")));
}

TEST(DictionaryTest, DoubleValueOfOtherKinds) {
    EXPECT_EQ(doubleValue(Value(true)), 1.0);
    EXPECT_EQ(doubleValue(Value(false)), 0.0);
    EXPECT_EQ(doubleValue(Value(-7)), -7.0);
    // The literal rounds to the same double as the conversion, 2 to the 64th.
    EXPECT_EQ(doubleValue(Value(std::numeric_limits<uint64_t>::max())), 18446744073709551615.0);
    EXPECT_EQ(doubleValue(Value(2.25)), 2.25);
    EXPECT_EQ(doubleValue(Value(nullptr)), 0.0);
    EXPECT_EQ(doubleValue(Value(Dictionary{})), 0.0);
}

TEST(DictionaryTest, StringValueGivesTextOfScalarsOnly) {
    // Whole doubles print without a decimal point (3.0 gives 3), negative zero keeps its sign,
    // 1e21 uses exponent form, and bools give 1 or 0. Null and containers give nullopt rather than
    // empty text.
    const std::pair<Value, std::optional<std::string>> cases[] = {
        {Value("text"), "text"},
        {Value(""), ""},
        {Value(1), "1"},
        {Value(-20), "-20"},
        {Value(0), "0"},
        {Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {Value(kMin), "-9223372036854775808"},
        {Value(1.5), "1.5"},
        {Value(3.0), "3"},
        {Value(0.1), "0.1"},
        {Value(-0.0), "-0"},
        {Value(1e21), "1e+21"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(nullptr), std::nullopt},
        {Value(Dictionary{{"a", 1}}), std::nullopt},
        {Value(Array{1}), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(stringValue(value), expected) << value;
    // Integers, unsigned values and doubles count as numbers; bools and numeric text do not.
    EXPECT_TRUE(isNumber(Value(1)));
    EXPECT_TRUE(isNumber(Value(1.5)));
    EXPECT_TRUE(isNumber(Value(std::numeric_limits<uint64_t>::max())));
    EXPECT_FALSE(isNumber(Value(true)));
    EXPECT_FALSE(isNumber(Value("1")));
}

// --- JSON text ----------------------------------------------------------------------

TEST(DictionaryTest, ParsedDictionariesKeepNoNullsAtAnyDepth) {
    auto value = parseJSON(R"({
        "a": null,
        "b": {"c": null, "d": [null, {"e": null, "f": 1}, [{"g": null}]]},
        "h": "kept"
    })");
    ASSERT_TRUE(value);
    // Arrays keep their places; only dictionary entries go. (Entry order is not
    // kept when one goes, so compare values rather than text.)
    EXPECT_EQ(*value, parseJSON(R"({"b":{"d":[null,{"f":1},[{}]]},"h":"kept"})").value());

    // A top-level null is still returned as a value, and null array elements stay, so this list
    // writes as [{},null].
    auto top = parseJSON("null");
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->is_null());

    auto list = parseJSON(R"([{"x": null}, null])");
    ASSERT_TRUE(list);
    EXPECT_EQ(writeJSON(*list), R"([{},null])");
}

TEST(DictionaryTest, ParseFailuresSayWhy) {
    // Each text must fail both parsers and fill the error. The cases are empty text, an open
    // brace, a missing value, single quotes, a trailing comma, trailing text and a partial
    // literal.
    const char* bad[] = {"", "{", "{\"a\":}", "{'a':1}", "[1,]", "{\"a\":1} trailing", "nul"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(parseJSON(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(parseJSONObject(text)) << text;
    }
    std::string error;
    // Valid JSON whose top level is not an object fails parseJSONObject with this fixed message.
    EXPECT_FALSE(parseJSONObject("[1, 2]", &error));
    EXPECT_EQ(error, "JSON text is not a dictionary");
    EXPECT_FALSE(parseJSONObject("\"text\"", &error));

    // A null entry does not fail the parse; it is dropped, leaving only b.
    auto dict = parseJSONObject(R"({"a": null, "b": 2})", &error);
    ASSERT_TRUE(dict);
    EXPECT_EQ(*dict, (Dictionary{{"b", 2}}));
}

TEST(DictionaryTest, RemoveNullsCleansValuesBuiltInCode) {
    // Applies the parser's rule to a value built in code: dictionary nulls go at every depth,
    // while array nulls stay.
    Value value = Dictionary{{"a", nullptr}, {"b", Array{nullptr, Dictionary{{"c", nullptr}}}}};
    removeNulls(value);
    EXPECT_EQ(writeJSON(value), R"({"b":[null,{}]})");
}

TEST(DictionaryTest, WriteJSONRoundTrips) {
    const char* texts[] = {
        R"({"s":"quote \" backslash \\ newline \n tab \t","n":-3,"d":0.25,"b":false,"a":[1,"x",[]],"o":{}})",
        R"(["\u00e9\u20ac",18446744073709551615,-9223372036854775808])",
    };
    // Parsed values are compared rather than text, so the layout may differ but the values may
    // not.
    for (const char* text : texts) {
        auto value = parseJSON(text);
        ASSERT_TRUE(value) << text;
        auto again = parseJSON(writeJSON(*value));
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(*again, *value) << text;
        auto pretty = parseJSON(writeJSONPretty(*value));
        ASSERT_TRUE(pretty) << text;
        EXPECT_EQ(*pretty, *value) << text;
    }
}

TEST(DictionaryTest, LineSeparatorsAreWrittenAsEscapes) {
    // Keys and values, and the neighbours U+2027 and U+202A left as they are.
    const std::string ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
    const std::string before = "\xE2\x80\xA7", after = "\xE2\x80\xAA";
    // The separators appear in a key as well as in values, so escaping must cover both.
    const Value value = Dictionary{{"k" + ls, Array{ls + ps, "a" + before + after + "b"}}};
    const std::string compact = writeJSON(value);
    EXPECT_EQ(compact, "{\"k\\u2028\":[\"\\u2028\\u2029\",\"a" + before + after + "b\"]}");
    const std::string pretty = writeJSONPretty(value);
    // Neither form may contain the raw separator bytes, and both must parse back to the same
    // value.
    for (const std::string& text : {compact, pretty}) {
        EXPECT_EQ(text.find(ls), std::string::npos) << text;
        EXPECT_EQ(text.find(ps), std::string::npos) << text;
        EXPECT_EQ(parseJSON(text).value(), value) << text;
    }
    // A lone string Value is escaped the same way.
    EXPECT_EQ(writeJSON(Value(ls)), "\"\\u2028\"");
}

TEST(DictionaryTest, NumbersBeyondTheDoubleRangeAndNaNAreWrittenAsNull) {
    // 1e999 parses to infinity rather than failing, as the isinf check below shows; NaN cannot be
    // written in JSON text, so it is added in code.
    auto parsed = parseJSON(R"({"big": 1e999, "small": -1e999, "list": [1e999, -1e999, 0.5], "n": 2})");
    ASSERT_TRUE(parsed);
    Value value = *parsed;
    value.as_object()["nan"] = std::nan("");
    value.as_object()["deep"] = Dictionary{{"x", Array{std::nan(""), -kInf}}};
    ASSERT_TRUE(std::isinf(value.at("big").as_double()));

    const std::string compact = writeJSON(value);
    // 0.5 is written here as 5E-1, which still reads back as 0.5.
    EXPECT_EQ(compact, R"({"big":null,"small":null,"list":[null,null,5E-1],"n":2,"nan":null,"deep":{"x":[null,null]}})");
    const std::string pretty = writeJSONPretty(value);
    EXPECT_EQ(pretty.find("Infinity"), std::string::npos) << pretty;
    EXPECT_EQ(pretty.find("NaN"), std::string::npos) << pretty;
    // Both read back; the null entries of dictionaries drop out as for any JSON read.
    const Value expected = parseJSON(R"({"list": [null, null, 0.5], "n": 2, "deep": {"x": [null, null]}})").value();
    for (const auto& text : {compact, pretty}) {
        auto back = parseJSON(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, expected) << text;
    }
    // Finite numbers are left as they were; a lone non-finite number is null.
    EXPECT_EQ(writeJSON(Value(kInf)), "null");
    EXPECT_EQ(writeJSONPretty(Value(-kInf)), "null");
    // The largest finite double is checked against a parse of its text, so the test does not fix
    // how the writer formats it.
    EXPECT_EQ(writeJSON(Array{1.5, std::numeric_limits<double>::max()}), writeJSON(parseJSON("[1.5, 1.7976931348623157e308]").value()));
}

TEST(DictionaryTest, PrettyJSONIndentsByTwoBlanksWithSpacedColons) {
    Value value = parseJSON(R"({
        "name": "app \"one\"",
        "count": 3,
        "flags": [true, false],
        "nested": {"inner": {"x": "y"}, "list": [1, {"k": "v"}]},
        "emptyList": [],
        "emptyDict": {}
    })").value();
    // Keys keep the order of the source text. Each empty container still opens and closes on
    // separate lines, its closing bracket at the parent's indent.
    const char* expected =
        "{\n"
        "  \"name\" : \"app \\\"one\\\"\",\n"
        "  \"count\" : 3,\n"
        "  \"flags\" : [\n"
        "    true,\n"
        "    false\n"
        "  ],\n"
        "  \"nested\" : {\n"
        "    \"inner\" : {\n"
        "      \"x\" : \"y\"\n"
        "    },\n"
        "    \"list\" : [\n"
        "      1,\n"
        "      {\n"
        "        \"k\" : \"v\"\n"
        "      }\n"
        "    ]\n"
        "  },\n"
        "  \"emptyList\" : [\n"
        "  ],\n"
        "  \"emptyDict\" : {\n"
        "  }\n"
        "}";
    EXPECT_EQ(writeJSONPretty(value), expected);
    // An empty top-level dictionary still splits its braces across two lines; a top-level scalar
    // prints with no newline.
    EXPECT_EQ(writeJSONPretty(Value(Dictionary{})), "{\n}");
    EXPECT_EQ(writeJSONPretty(Value("text")), "\"text\"");
    EXPECT_EQ(writeJSONPretty(Value(5)), "5");
}

}  // namespace

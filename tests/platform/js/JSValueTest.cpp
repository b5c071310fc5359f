/*
 * Exercises JSValue, the native handle on a JavaScript value, through a fixture that owns one
 * JSContext and evaluates snippets in it. Each test gets its values either by evaluating script
 * through eval or from the JSValue factories and fromJSON. It then checks kind tests, conversions,
 * JSON round trips, property access, calls and copying against what JavaScript itself gives for
 * the same value. Conversions and setters that throw are expected to come back as fallback values
 * plus an entry in the fixture's log, never as C++ exceptions. A default-constructed, empty
 * JSValue is expected to read as undefined throughout.
 */
#include "support/RuntimeTest.h"

#include <boost/json.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/js/JSContext.h"

using namespace platform::js;

namespace kestrane::test {

class JSValueTest : public RuntimeTest {
protected:
    // Created anew for each test, because gtest builds a fresh fixture object for every TEST_F.
    std::shared_ptr<JSContext> context = JSContext::create();

    // Uses EXPECT_TRUE rather than ASSERT so the helper can still return a value. If the script
    // throws, the failure message names it and the test goes on.
    JSValue eval(std::string_view script) {
        JSResult result = context->evaluate(script);
        EXPECT_TRUE(result.ok()) << script;
        return result.value();
    }
};

TEST_F(JSValueTest, KindTestsMatchTheJavaScriptType) {
    struct Case {
        const char* script;
        std::vector<bool> kinds;  // undefined, null, boolean, number, string, object, array, function
    };
    // Each row lists the eight kind tests in the column order given on kinds. Boxed strings,
    // arrays, functions and classes all also count as objects, and NaN still counts as a number.
    const Case cases[] = {
        {"undefined", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"null", {0, 1, 0, 0, 0, 0, 0, 0}},
        {"false", {0, 0, 1, 0, 0, 0, 0, 0}},
        {"NaN", {0, 0, 0, 1, 0, 0, 0, 0}},
        {"''", {0, 0, 0, 0, 1, 0, 0, 0}},
        {"({})", {0, 0, 0, 0, 0, 1, 0, 0}},
        {"new String('boxed')", {0, 0, 0, 0, 0, 1, 0, 0}},
        {"[]", {0, 0, 0, 0, 0, 1, 1, 0}},
        {"Math.max", {0, 0, 0, 0, 0, 1, 0, 1}},
        {"(class Thing {})", {0, 0, 0, 0, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        JSValue value = eval(c.script);
        // Built in the same order as the Case comment, so one vector comparison reports the whole
        // row for the failing script.
        std::vector<bool> kinds = {value.isUndefined(), value.isNull(),   value.isBoolean(),
                                   value.isNumber(),    value.isString(), value.isObject(),
                                   value.isArray(),     value.isFunction()};
        EXPECT_EQ(kinds, c.kinds) << c.script;
    }
}

TEST_F(JSValueTest, ConversionsFollowJavaScript) {
    struct Case {
        const char* script;
        const char* text;
        double number;  // NaN compares by isnan
        bool truth;
    };
    // Rows follow JavaScript's ToString, ToNumber and ToBoolean. ' 12 ' keeps its spaces as text
    // but gives 12 as a number. [7] becomes '7' and then 7, while [1, 2] joins to '1,2', which is
    // NaN. The last row shows toString preferring toString() and toNumber preferring valueOf().
    const Case cases[] = {
        {"undefined", "undefined", NAN, false},
        {"null", "null", 0, false},
        {"true", "true", 1, true},
        {"0", "0", 0, false},
        {"-0.5", "-0.5", -0.5, true},
        {"1e21", "1e+21", 1e21, true},
        {"''", "", 0, false},
        {"' 12 '", " 12 ", 12, true},
        {"'abc'", "abc", NAN, true},
        {"[7]", "7", 7, true},
        {"[1, 2]", "1,2", NAN, true},
        {"({})", "[object Object]", NAN, true},
        {"({valueOf: function () { return 3; }, toString: function () { return 'three'; }})", "three", 3,
         true},
    };
    for (const auto& c : cases) {
        JSValue value = eval(c.script);
        EXPECT_EQ(value.toString(), c.text) << c.script;
        // NaN never compares equal to itself, so NaN rows need isnan instead of EXPECT_EQ.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(value.toNumber())) << c.script;
        } else {
            EXPECT_EQ(value.toNumber(), c.number) << c.script;
        }
        EXPECT_EQ(value.toBool(), c.truth) << c.script;
    }
}

// A conversion that throws does not escape into C++. toString on a Symbol gives an empty string, a
// throwing valueOf gives NaN, and each logs the JavaScript exception.
TEST_F(JSValueTest, ConversionThatThrowsIsReportedAndGivesAFallback) {
    JSValue symbol = eval("Symbol('s')");
    EXPECT_EQ(symbol.toString(), "");
    EXPECT_TRUE(log->contains("JavaScript exception: TypeError"));
    // Cleared so the second check cannot pass on the first conversion's log line.
    log->clear();
    JSValue hostile = eval("({valueOf: function () { throw new Error('no number'); }})");
    EXPECT_TRUE(std::isnan(hostile.toNumber()));
    EXPECT_TRUE(log->contains("JavaScript exception: Error: no number"));
}

// Expected texts are parsed before comparing, so their whitespace does not matter. Rows cover
// toJSON hooks, undefined, functions and non-finite numbers becoming null in arrays but dropped as
// object members, -0 printing as 0, and a lone surrogate coming out as U+FFFD.
TEST_F(JSValueTest, ToJSONFollowsStringifySemantics) {
    const std::pair<const char*, const char*> cases[] = {
        {"({b: [1, 2.5, 'x'], a: {n: null, t: true}})", R"({"b": [1, 2.5, "x"], "a": {"n": null, "t": true}})"},
        {"({toJSON: function () { return 'custom'; }})", R"("custom")"},
        {"[undefined, function () {}, NaN, Infinity]", "[null, null, null, null]"},
        {"({u: undefined, f: function () {}, s: Symbol('x'), kept: 1})", R"({"kept": 1})"},
        {"'\\u00e9\\ud83d\\ude00\\n'", "\"\u00e9\U0001F600\\n\""},
        {"'lone \\ud800 surrogate'", "\"lone \uFFFD surrogate\""},
        {"-0", "0"},
        {"9007199254740991", "9007199254740991"},
    };
    for (const auto& [script, json] : cases) {
        auto value = eval(script).toJSON();
        ASSERT_TRUE(value) << script;
        EXPECT_EQ(*value, boost::json::parse(json)) << script;
    }
    // Values that JSON.stringify itself turns into undefined, and an empty handle, give no value
    // at all rather than a JSON null.
    for (const char* nothing : {"undefined", "(function () {})", "Symbol('s')"}) {
        EXPECT_FALSE(eval(nothing).toJSON()) << nothing;
    }
    EXPECT_FALSE(JSValue().toJSON());
}

TEST_F(JSValueTest, ToJSONOfACycleGivesNothingAndIsReported) {
    // c refers to itself, so stringifying it throws a TypeError, which toJSON turns into no value
    // plus a log entry.
    JSValue cycle = eval("var c = {name: 'loop'}; c.self = c; c");
    EXPECT_FALSE(cycle.toJSON());
    EXPECT_TRUE(log->contains("JavaScript exception: TypeError"));
}

TEST_F(JSValueTest, FromJSONAndBackGivesTheSameValue) {
    // Includes a string with an embedded NUL and non-ASCII keys and values, so text must pass both
    // ways without truncation.
    const char* texts[] = {
        "null", "true", "0", "-12", "3.75", "\"\"", "\"x\\u0000y\"", "[]", "{}",
        R"({"a": [1, {"b": [true, null, "c"]}], "\u00fc": "\ud83d\ude00"})",
    };
    for (const char* text : texts) {
        auto json = boost::json::parse(text);
        JSValue value = JSValue::fromJSON(*context, json);
        EXPECT_EQ(value.toJSON(), json) << text;
    }
    JSValue array = JSValue::fromJSON(*context, boost::json::parse("[1, 2]"));
    EXPECT_TRUE(array.isArray());
    // Each conversion makes a fresh object.
    auto object = boost::json::parse(R"({"k": 1})");
    // strictEquals acts as === here, which for objects means identity.
    EXPECT_FALSE(JSValue::fromJSON(*context, object).strictEquals(JSValue::fromJSON(*context, object)));
}

// JSON has no infinities or NaN, so fromJSON maps those doubles to null at any depth while
// siblings keep their places. For example, the list [1, -inf, nan] reads back as [1, null, null].
TEST_F(JSValueTest, NonFiniteNumbersInsideAValueArriveAsNullAndTheRestStays) {
    boost::json::object json{{"big", std::numeric_limits<double>::infinity()},
                             {"list", boost::json::array{1, -std::numeric_limits<double>::infinity(), std::nan("")}},
                             {"name", "kept"}};
    JSValue value = JSValue::fromJSON(*context, json);
    EXPECT_EQ(value.toJSON(), boost::json::parse(R"({"big": null, "list": [1, null, null], "name": "kept"})"));
}

TEST_F(JSValueTest, FactoriesMakeTheirKinds) {
    EXPECT_TRUE(JSValue::undefined(*context).isUndefined());
    EXPECT_TRUE(JSValue::null(*context).isNull());
    EXPECT_TRUE(JSValue::fromBool(*context, true).toBool());
    EXPECT_EQ(JSValue::fromNumber(*context, 2.5).toNumber(), 2.5);
    // A non-ASCII UTF-8 string must survive the native-to-engine round trip byte for byte.
    EXPECT_EQ(JSValue::fromString(*context, "t\xC3\xA9xt").toString(), "t\xC3\xA9xt");
    EXPECT_TRUE(JSValue::newObject(*context).isObject());
    EXPECT_TRUE(JSValue::newArray(*context).isArray());
    JSValue error = JSValue::newError(*context, "made");
    context->setGlobal("made", error);
    // Checked from script through a global, so instanceof and message are judged by the engine
    // itself.
    EXPECT_EQ(context->evaluateToString("(made instanceof Error) + ' ' + made.message"), "true made");
}

TEST_F(JSValueTest, PropertiesByNameAndIndex) {
    JSValue object = JSValue::newObject(*context);
    EXPECT_TRUE(object.set("name", JSValue::fromString(*context, "value")));
    EXPECT_TRUE(object.set("nested", JSValue::fromJSON(*context, boost::json::parse(R"({"x": 1})"))));
    // Setting an empty JSValue still creates the property, reading as undefined, unlike an absent
    // name, which has() reports as missing.
    EXPECT_TRUE(object.set("empty", JSValue()));
    EXPECT_EQ(object.get("name").toString(), "value");
    EXPECT_EQ(object.get("nested").get("x").toNumber(), 1);
    EXPECT_TRUE(object.has("empty"));
    EXPECT_TRUE(object.get("empty").isUndefined());
    EXPECT_TRUE(object.get("absent").isUndefined());
    EXPECT_FALSE(object.has("absent"));
    EXPECT_TRUE(object.remove("name"));
    EXPECT_FALSE(object.has("name"));

    JSValue array = JSValue::newArray(*context);
    // Writing index 2 into an empty array leaves a hole at 1 and makes length 3, and toJSON writes
    // the hole as null.
    EXPECT_TRUE(array.set(0u, JSValue::fromNumber(*context, 10)));
    EXPECT_TRUE(array.set(2u, JSValue::fromString(*context, "c")));
    EXPECT_EQ(array.get("length").toNumber(), 3);
    EXPECT_EQ(array.get(0u).toNumber(), 10);
    EXPECT_TRUE(array.get(1u).isUndefined());
    EXPECT_EQ(array.toJSON(), boost::json::parse(R"([10, null, "c"])"));

    // Non-objects have no properties and take none.
    JSValue number = JSValue::fromNumber(*context, 1);
    // On a primitive, get gives an empty handle rather than undefined. Set on a primitive or on an
    // empty handle reports false.
    EXPECT_TRUE(number.get("x").isEmpty());
    EXPECT_FALSE(number.set("x", number));
    EXPECT_FALSE(JSValue().set("x", number));
    EXPECT_TRUE(JSValue().get(0u).isEmpty());
}

TEST_F(JSValueTest, SetterThatThrowsIsReported) {
    // Frozen under strict mode. The later set's result is not checked, only that kept stays 1.
    JSValue frozen = eval("'use strict'; Object.freeze({kept: 1})");
    JSValue guarded = eval("({set value(v) { throw new Error('read only'); }})");
    // A setter that throws makes set return false and logs the exception.
    EXPECT_FALSE(guarded.set("value", JSValue::fromNumber(*context, 2)));
    EXPECT_TRUE(log->contains("JavaScript exception: Error: read only"));
    frozen.set("kept", JSValue::fromNumber(*context, 2));
    EXPECT_EQ(frozen.get("kept").toNumber(), 1);
}

TEST_F(JSValueTest, CallPassesArgumentsAndThis) {
    // Joins this.tag with its arguments, so the output shows exactly what this and each argument
    // were.
    JSValue join = eval("(function () { return [this && this.tag].concat([].slice.call(arguments)).join('|'); })");
    JSResult plain = join.call({JSValue::fromNumber(*context, 1), JSValue::fromString(*context, "two"), JSValue()});
    ASSERT_TRUE(plain.ok());
    // The leading empty field is this.tag, undefined on the global object. The trailing one is the
    // empty JSValue argument, which arrives as undefined and joins as ''.
    EXPECT_EQ(plain.toString(), "|1|two|");

    JSValue target = JSValue::fromJSON(*context, boost::json::parse(R"({"tag": "me"})"));
    JSResult bound = join.callWithThis(target, {JSValue::fromBool(*context, false)});
    EXPECT_EQ(bound.toString(), "me|false");

    // Without a `this`, the engine passes the global object, also to strict code.
    JSValue strictThis = eval("(function () { 'use strict'; return this === globalThis; })");
    EXPECT_EQ(strictThis.call().toString(), "true");
    // Passing null as this is treated like passing no this, so the strict function still sees
    // globalThis.
    EXPECT_EQ(strictThis.callWithThis(JSValue::null(*context), {}).toString(), "true");
}

TEST_F(JSValueTest, CallThatThrowsOrOfANonFunctionGivesAnException) {
    JSResult thrown = eval("(function (m) { throw new Error(m); })").call({JSValue::fromString(*context, "bad")});
    ASSERT_TRUE(thrown.threw());
    EXPECT_EQ(thrown.exception()->message(), "Error: bad");

    // Calling a non-function gives a thrown result, not a crash, and the message names the value.
    JSResult notFunction = JSValue::fromNumber(*context, 3).call();
    ASSERT_TRUE(notFunction.threw());
    EXPECT_EQ(notFunction.exception()->message(), "Error: 3 is not a function");

    // An empty handle also gives a thrown result, checked through description() rather than
    // message().
    JSResult empty = JSValue().call();
    ASSERT_TRUE(empty.threw());
    EXPECT_EQ(empty.exception()->description(), "Cannot call an empty value");
}

TEST_F(JSValueTest, EmptyValueReadsAsAbsent) {
    JSValue empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isUndefined());
    EXPECT_TRUE(empty.isNullOrUndefined());
    EXPECT_FALSE(empty.isObject());
    EXPECT_EQ(empty.toString(), "undefined");
    EXPECT_TRUE(std::isnan(empty.toNumber()));
    EXPECT_FALSE(empty.toBool());
    EXPECT_EQ(empty.context(), nullptr);
    EXPECT_TRUE(empty.strictEquals(JSValue::undefined(*context)));
    EXPECT_FALSE(empty.strictEquals(JSValue::null(*context)));
    EXPECT_TRUE(empty.propertyNames().empty());
}

TEST_F(JSValueTest, CopiesAndMovesKeepTheValue) {
    JSValue original = eval("({id: 'x'})");
    JSValue copy = original;
    JSValue moved = std::move(copy);
    // Moving leaves the source empty, a defined state that can be reassigned just below.
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(moved.strictEquals(original));
    copy = moved;
    moved = JSValue();
    original = copy;
    EXPECT_EQ(original.get("id").toString(), "x");
    // Values stay alive across collections while held.
    JSGarbageCollect(context->raw());
    EXPECT_EQ(copy.get("id").toString(), "x");
}

// Invalid UTF-8 given to fromString comes back with its broken sequences replaced by U+FFFD, not
// dropped or rejected. The rows fix how many replacements each case yields.
TEST_F(JSValueTest, BrokenTextBecomesReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                    // stray byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"end\xE2\x80", "end\xEF\xBF\xBD\xEF\xBF\xBD"},       // cut short
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(JSValue::fromString(*context, in).toString(), out);
    }
    // Lone surrogates made by script come out as U+FFFD too.
    EXPECT_EQ(eval("'x\\udc00y\\ud800'").toString(), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

// The defineProperty member is non-enumerable by default, so only a and b are listed, in insertion
// order.
TEST_F(JSValueTest, PropertyNamesAreTheEnumerableOnes) {
    JSValue object = eval("var o = {a: 1, b: 2}; Object.defineProperty(o, 'hidden', {value: 3}); o");
    EXPECT_EQ(object.propertyNames(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace kestrane::test

/*
 * Exercises JSContext, a wrapper around a JavaScript engine, through a fixture that gives each
 * test a fresh context and a log it can search. Scripts go in through evaluate or evaluateToString
 * and come back as JSResult values or JSException reports. Uncaught failures reach an installed
 * exception handler, or the log when none is set. Native lambdas are exported as global functions
 * or object methods; they receive JSContext::Arguments and can return values, throw script errors
 * or call back into script. Other tests pin down lifetimes: values and closures keep their context
 * alive, contexts on one JSVirtualMachine share objects but not globals, and contexts may be used
 * from other threads.
 */
#include "support/RuntimeTest.h"

#include <boost/json.hpp>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/js/JSContext.h"

using namespace platform::js;

namespace kestrane::test {

class JSContextTest : public RuntimeTest {
protected:
    // Each test gets its own context from JSContext::create(), so globals never carry over between
    // tests; several tests reset this pointer to check lifetimes.
    std::shared_ptr<JSContext> context = JSContext::create();

    // Evaluates and answers the string conversion, failing the test on an exception.
    std::string run(std::string_view script) {
        JSResult result = context->evaluate(script);
        // EXPECT rather than ASSERT lets the helper still return; for a script that threw, the
        // string conversion is "", as the syntax error test shows.
        EXPECT_TRUE(result.ok()) << script << " threw "
                                 << (result.threw() ? result.exception()->description() : "");
        return result.toString();
    }
};

TEST_F(JSContextTest, EvaluateAnswersTheValueOfTheLastStatement) {
    struct Case {
        const char* script;
        const char* text;
        // Pointer to the JSValue predicate that must hold for the result, invoked through .* in
        // the loop.
        bool (JSValue::*kind)() const;
    };
    // The empty script has no last statement, so like void 0 it answers undefined.
    const Case cases[] = {
        {"1 + 2", "3", &JSValue::isNumber},
        {"'a' + 'b'", "ab", &JSValue::isString},
        {"var n = 4; n * n", "16", &JSValue::isNumber},
        {"[1, 'two', 3]", "1,two,3", &JSValue::isArray},
        {"({a: 1})", "[object Object]", &JSValue::isObject},
        {"(function named() {})", "function named() {}", &JSValue::isFunction},
        {"1 < 2", "true", &JSValue::isBoolean},
        {"null", "null", &JSValue::isNull},
        {"void 0", "undefined", &JSValue::isUndefined},
        {"", "undefined", &JSValue::isUndefined},
    };
    for (const auto& c : cases) {
        JSResult result = context->evaluate(c.script);
        ASSERT_TRUE(result.ok()) << c.script;
        EXPECT_TRUE((result.value().*c.kind)()) << c.script;
        EXPECT_EQ(result.toString(), c.text) << c.script;
    }
}

TEST_F(JSContextTest, SyntaxErrorIsAnExceptionWithMessageLineAndSource) {
    // The third argument is the number of the script's first line, so the error on the script's
    // second line is reported as 10 + 1 = 11.
    JSResult result = context->evaluate("var ok = 1;\nvar broken = ;", "app/main.js", 10);
    ASSERT_TRUE(result.threw());
    // A throwing result carries an empty value, and its string conversion is "".
    EXPECT_TRUE(result.value().isEmpty());
    EXPECT_EQ(result.toString(), "");
    const JSException& exception = *result.exception();
    EXPECT_EQ(exception.message(), "SyntaxError: Unexpected token ';'");
    EXPECT_EQ(exception.line(), 11);
    EXPECT_EQ(exception.sourceURL(), "app/main.js");
    EXPECT_EQ(exception.description(), "SyntaxError: Unexpected token ';' (app/main.js:11)");
    // Nothing of the broken script ran.
    EXPECT_TRUE(context->global("ok").isUndefined());
}

TEST_F(JSContextTest, ThrownErrorCarriesItsMessageLineAndStack) {
    JSResult result = context->evaluate(
        "function fail() {\n  throw new TypeError('boom: ' + 42);\n}\nfail();", "lib.js");
    ASSERT_TRUE(result.threw());
    const JSException& exception = *result.exception();
    EXPECT_EQ(exception.message(), "TypeError: boom: 42");
    EXPECT_EQ(exception.line(), 2);
    EXPECT_EQ(exception.sourceURL(), "lib.js");
    // Only the function@url:line fragment of the stack is checked; the rest of the trace is not
    // pinned.
    EXPECT_NE(exception.stack().find("fail@lib.js:2"), std::string::npos) << exception.stack();
    // value() is the thrown Error object itself, so its message property lacks the "TypeError: "
    // prefix that message() carries.
    EXPECT_EQ(exception.value().get("message").toString(), "boom: 42");
    EXPECT_EQ(exception.description(), "TypeError: boom: 42 (lib.js:2)");
}

TEST_F(JSContextTest, ThrownPlainValueIsAnExceptionWithoutPlace) {
    // A thrown non-Error object has no place: message() is its string conversion through the
    // custom toString, and description() adds no suffix.
    JSResult result = context->evaluate("throw {toString: function () { return 'custom'; }}");
    ASSERT_TRUE(result.threw());
    EXPECT_EQ(result.exception()->message(), "custom");
    // line() reads as false when the exception has no line.
    EXPECT_FALSE(result.exception()->line());
    EXPECT_EQ(result.exception()->description(), "custom");

    // throw 7 keeps the raw number as the exception value, and the description is its string form.
    result = context->evaluate("throw 7");
    ASSERT_TRUE(result.threw());
    EXPECT_TRUE(result.exception()->value().isNumber());
    EXPECT_EQ(result.exception()->description(), "7");
}

TEST_F(JSContextTest, ErrorWithoutSourceURLIsDescribedByLine) {
    JSResult result = context->evaluate("\n\nnull.property");
    ASSERT_TRUE(result.threw());
    EXPECT_EQ(result.exception()->line(), 3);
    EXPECT_NE(result.exception()->description().find("TypeError"), std::string::npos);
    EXPECT_NE(result.exception()->description().find("(line 3)"), std::string::npos)
        << result.exception()->description();
}

TEST_F(JSContextTest, EvaluateToStringAnswersTheStringConversion) {
    const std::pair<const char*, const char*> cases[] = {
        {"6 * 7", "42"},
        {"'text'", "text"},
        {"[1, [2, 3]]", "1,2,3"},
        {"null", "null"},
        {"({toString: function () { return 'mine'; }})", "mine"},
        {"'\\u00e9\\ud83d\\ude00'", "\xC3\xA9\xF0\x9F\x98\x80"},
    };
    for (const auto& [script, text] : cases) EXPECT_EQ(context->evaluateToString(script), text) << script;
    // Successful conversions must write no exception line to the log.
    EXPECT_FALSE(log->contains("JavaScript exception"));
}

TEST_F(JSContextTest, EvaluateToStringAnswersEmptyAndLogsWhenTheScriptThrows) {
    // A throwing script answers "", and the log gets "JavaScript exception: " followed by the same
    // text that description() builds.
    EXPECT_EQ(context->evaluateToString("throw new Error('nope')", "page.js"), "");
    EXPECT_TRUE(log->contains("JavaScript exception: Error: nope (page.js:1)"));
    // A syntax error takes the same path: empty answer plus a log line.
    EXPECT_EQ(context->evaluateToString("var = 1"), "");
    EXPECT_TRUE(log->contains("JavaScript exception: SyntaxError"));
}

TEST_F(JSContextTest, ExceptionHandlerReceivesExceptionsInsteadOfTheLog) {
    std::vector<std::string> seen;
    // Once a handler is set, every uncaught exception that reaches native code goes to it instead
    // of the log, whichever entry point raised it: evaluateToString, evaluate, call or get.
    context->setExceptionHandler([&](JSContext& ctx, const JSException& exception) {
        EXPECT_EQ(&ctx, context.get());
        seen.push_back(exception.description());
    });
    EXPECT_EQ(context->evaluateToString("throw new Error('one')"), "");
    EXPECT_TRUE(context->evaluate("throw 'two'").threw());
    JSValue thrower = context->evaluate("(function () { throw new RangeError('three'); })").value();
    EXPECT_TRUE(thrower.call().threw());
    // A getter that throws while native code reads the property.
    JSValue object = context->evaluate("({get bad() { throw new Error('four'); }})").value();
    // Reading a property whose getter throws answers an empty value and still reports the
    // exception.
    EXPECT_TRUE(object.get("bad").isEmpty());
    // Exceptions that the script catches itself never reach native code.
    EXPECT_TRUE(context->evaluate("try { null.x } catch (e) {}").ok());

    // Four reports, because the caught null.x never counts. Three and four are compared by prefix
    // only: rfind with position 0 matches only at the start, so their place suffix is left open.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "Error: one (line 1)");
    EXPECT_EQ(seen[1], "two");
    EXPECT_EQ(seen[2].rfind("RangeError: three", 0), 0u);
    EXPECT_EQ(seen[3].rfind("Error: four", 0), 0u);
    EXPECT_FALSE(log->contains("JavaScript exception"));
}

TEST_F(JSContextTest, ExceptionHandlerThatThrowsAgainDoesNotLoop) {
    int calls = 0;
    // The handler both raises a new script exception and throws a C++ exception; neither may
    // re-enter the handler or escape from evaluate.
    context->setExceptionHandler([&](JSContext& ctx, const JSException&) {
        ++calls;
        ctx.evaluate("throw new Error('from the handler')");
        throw std::runtime_error("handler broke");
    });
    EXPECT_TRUE(context->evaluate("throw new Error('first')").threw());
    // One call only: the exception raised inside the handler is logged rather than handed back to
    // it, and the C++ failure is logged too.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log->contains("JavaScript exception in the exception handler: Error: from the handler"));
    EXPECT_TRUE(log->contains("The JavaScript exception handler failed: handler broke"));
}

TEST_F(JSContextTest, GlobalJSONRoundTripsNestedValuesAndUnicode) {
    // Covers every JSON kind, escaped characters, deep nesting and an empty string.
    auto config = boost::json::parse(R"({
        "name": "K\u00e4str\u00e4ne \u6f22\u5b57 \ud83d\ude80",
        "count": 3,
        "ratio": 0.25,
        "negative": -17,
        "enabled": true,
        "missing": null,
        "list": [1, "two", [3, {"four": 4}], {}],
        "nested": {"deeper": {"deepest": ["\u2028", "\"quoted\"", "back\\slash", "</script>"]}},
        "empty": ""
    })");
    context->setGlobalJSON("config", config);
    // Deep equality of boost::json values: reading the global back must rebuild the same tree.
    EXPECT_EQ(context->globalJSON("config"), config);
    // The script sees the same structure.
    EXPECT_EQ(run("config.list[2][1].four + config.count"), "7");
    // Eight letters, a space, two BMP characters, a space and the two-unit pair make 14 UTF-16
    // units.
    EXPECT_EQ(run("config.name.length"), "14");  // the rocket is a surrogate pair
    EXPECT_EQ(run("config.nested.deeper.deepest[0] === '\\u2028'"), "true");
    // The && yields typeof config.missing, and typeof null is "object", so JSON null arrived as
    // null, not undefined.
    EXPECT_EQ(run("Array.isArray(config.list) && typeof config.missing"), "object");
    // And what the script builds comes back as JSON.
    run("var built = {when: new Date(0), list: [config.ratio, undefined, NaN], skip: undefined,"
        " f: function () {}};");
    // Reading back follows JSON.stringify rules: the Date becomes its ISO string, undefined and
    // NaN inside the array become null, and the undefined and function-valued properties are
    // dropped.
    EXPECT_EQ(context->globalJSON("built"),
              boost::json::parse(R"({"when": "1970-01-01T00:00:00.000Z", "list": [0.25, null, null]})"));
}

TEST_F(JSContextTest, GlobalScalarsRoundTrip) {
    // Each scalar, including the empty string and 1e300, must compare equal after a round trip.
    const boost::json::value cases[] = {nullptr, true, false, 0, -5, 2.5, 1e300, "", "text"};
    for (const auto& json : cases) {
        context->setGlobalJSON("scalar", json);
        EXPECT_EQ(context->globalJSON("scalar"), json) << json;
    }
    // An absent global reads as a false, empty answer, which differs from the nullptr case above,
    // where JSON null round-trips as a value.
    EXPECT_FALSE(context->globalJSON("neverSet"));
    EXPECT_FALSE(context->hasGlobal("neverSet"));
}

TEST_F(JSContextTest, GlobalStringsRoundTripExactly) {
    // The NUL entry is built with an explicit length of 11, because a plain literal would stop at
    // the first \0; it checks that strings are not cut at embedded NULs.
    const std::string texts[] = {
        "",
        "plain",
        "K\xC3\xA4stran\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97",
        "emoji \xF0\x9F\x98\x80 and family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
        std::string("nul\0inside\0", 11),
        "quotes \" ' ` and \\ backslash",
        "line\nbreaks\r\n\xE2\x80\xA8\xE2\x80\xA9",
    };
    for (const auto& text : texts) {
        context->setGlobalString("text", text);
        EXPECT_EQ(context->globalString("text"), text);
        // Each text must be stored as a real script string, not as some other kind.
        EXPECT_TRUE(context->global("text").isString());
    }
    // Lengths are counted in UTF-16 units by the script: the emoji is a pair.
    context->setGlobalString("text", "a\xF0\x9F\x98\x80");
    EXPECT_EQ(run("text.length"), "3");
    // Index 1 is the first unit of the pair, and codePointAt there combines both units into one
    // code point.
    EXPECT_EQ(run("text.codePointAt(1).toString(16)"), "1f600");
    // Absent globals read as "".
    EXPECT_EQ(context->globalString("absent"), "");
    // A non-string global is answered by its string conversion.
    context->setGlobal("number", JSValue::fromNumber(*context, 1.5));
    EXPECT_EQ(context->globalString("number"), "1.5");
}

TEST_F(JSContextTest, GlobalsSetByScriptAndNativeCodeAreTheSame) {
    run("var fromScript = 'hello';");
    EXPECT_EQ(context->globalString("fromScript"), "hello");
    // Both paths to a global must give the very same value, checked with strictEquals rather than
    // by text.
    EXPECT_TRUE(context->globalObject().get("fromScript").strictEquals(context->global("fromScript")));
    context->setGlobalString("fromNative", "there");
    // At the script's top level this is the global object, so a property set natively is visible
    // both as a bare name and through it.
    EXPECT_EQ(run("window = this; window.fromNative + ' ' + fromScript"), "there hello");
}

TEST_F(JSContextTest, RemovingAGlobalMakesItAbsent) {
    context->setGlobal("__JSCoreBridgeImpl", JSValue::newObject(*context));
    EXPECT_TRUE(context->hasGlobal("__JSCoreBridgeImpl"));
    EXPECT_EQ(run("typeof __JSCoreBridgeImpl"), "object");
    EXPECT_TRUE(context->removeGlobal("__JSCoreBridgeImpl"));
    EXPECT_FALSE(context->hasGlobal("__JSCoreBridgeImpl"));
    EXPECT_EQ(run("typeof __JSCoreBridgeImpl"), "undefined");
    // Removing what is not there is fine; `var` globals cannot be deleted.
    EXPECT_TRUE(context->removeGlobal("__JSCoreBridgeImpl"));
    run("var fixed = 1;");
    EXPECT_FALSE(context->removeGlobal("fixed"));
    EXPECT_EQ(run("fixed"), "1");
}

TEST_F(JSContextTest, NativeFunctionGetsArgumentsAndScriptUsesItsResult) {
    std::vector<std::string> kinds;
    // The ternary tests string, number, array, function, object, null and undefined in that order,
    // so arrays and functions are sorted before the generic object branch; boolean is the only
    // kind this call leaves for the last branch.
    context->exportFunction("describe", [&](JSContext& ctx, const JSContext::Arguments& arguments) {
        kinds.clear();
        for (const auto& argument : arguments) {
            kinds.push_back(argument.isString()   ? "string:" + argument.toString()
                            : argument.isNumber() ? "number:" + argument.toString()
                            : argument.isArray()  ? "array:" + std::to_string(argument.get("length").toNumber())
                            : argument.isFunction() ? std::string("function")
                            : argument.isObject() ? "object:" + argument.get("key").toString()
                            : argument.isNull()   ? std::string("null")
                            : argument.isUndefined() ? std::string("undefined")
                                                     : "boolean:" + argument.toString());
        }
        return JSValue::fromNumber(ctx, static_cast<double>(arguments.size()));
    });
    // Eight arguments come back as 8, which the script multiplies to 80.
    EXPECT_EQ(run("describe('s', 2, [1, 2], {key: 'v'}, null, undefined, true, function () {}) * 10"),
              "80");
    // std::to_string of a double prints six decimals, so the array length 2 reads as 2.000000.
    EXPECT_EQ(kinds, (std::vector<std::string>{"string:s", "number:2", "array:2.000000", "object:v",
                                               "null", "undefined", "boolean:true", "function"}));

    context->exportFunction("add", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        double sum = 0;
        for (const auto& argument : arguments) sum += argument.toNumber();
        return JSValue::fromNumber(ctx, sum);
    });
    EXPECT_EQ(run("add(1, 2, 3)"), "6");
    // An empty argument list sums to 0.
    EXPECT_EQ(run("add()"), "0");
}

TEST_F(JSContextTest, NativeFunctionBehavesLikeAFunctionInScript) {
    context->exportFunction("twice", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        // With no arguments the function answers -1 instead of indexing an empty list, as the last
        // case checks.
        return JSValue::fromNumber(ctx, arguments.empty() ? -1 : arguments[0].toNumber() * 2);
    });
    // The exported function must act like a script function: name, call, apply and bind work, it
    // has no enumerable own properties, and JSON.stringify drops it as a function-valued property.
    const std::pair<const char*, const char*> cases[] = {
        {"typeof twice", "function"},
        {"twice instanceof Function", "true"},
        {"twice.name", "twice"},
        {"twice.call(null, 4)", "8"},
        {"twice.apply(null, [5])", "10"},
        {"twice.bind(null, 6)()", "12"},
        {"[1, 2, 3].map(function (x) { return twice(x); }).join()", "2,4,6"},
        {"Object.keys(twice).length", "0"},
        {"JSON.stringify({f: twice})", "{}"},
        {"twice()", "-1"},
    };
    for (const auto& [script, text] : cases) EXPECT_EQ(run(script), text) << script;
    EXPECT_TRUE(context->global("twice").isFunction());
}

TEST_F(JSContextTest, NativeFunctionWithoutAResultAnswersUndefined) {
    int calls = 0;
    context->exportFunction("touch", [&](JSContext&, const JSContext::Arguments&) {
        ++calls;
        // An empty, default-constructed JSValue returned from the lambda reaches the script as
        // undefined.
        return JSValue();
    });
    EXPECT_EQ(run("typeof touch()"), "undefined");
    EXPECT_EQ(calls, 1);
}

TEST_F(JSContextTest, NativeFunctionCanThrowAJavaScriptError) {
    context->exportFunction("check", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        // throwError records a pending Error for this call, and returning its result ends the
        // native call so the script sees the throw.
        if (arguments.empty() || !arguments[0].isString()) return ctx.throwError("check needs a text");
        return JSValue::fromString(ctx, "checked " + arguments[0].toString());
    });
    EXPECT_EQ(run("check('a')"), "checked a");
    EXPECT_EQ(run("try { check(1); 'no throw' } catch (e) { (e instanceof Error) + ' ' + e.message }"),
              "true check needs a text");
    JSResult result = context->evaluate("check()");
    ASSERT_TRUE(result.threw());
    // Uncaught, the native error gets the same "Error: " prefix as a script Error.
    EXPECT_EQ(result.exception()->message(), "Error: check needs a text");
    // The next call starts clean.
    EXPECT_EQ(run("check('b')"), "checked b");
}

TEST_F(JSContextTest, NativeFunctionCanThrowAnyValue) {
    context->exportFunction("reject", [](JSContext& ctx, const JSContext::Arguments&) {
        // throwValue throws this object as it is, not wrapped in an Error, so the catch can read
        // its code field.
        JSValue reason = JSValue::fromJSON(ctx, boost::json::parse(R"({"code": 7})"));
        return ctx.throwValue(reason);
    });
    EXPECT_EQ(run("try { reject() } catch (e) { e.code }"), "7");
}

TEST_F(JSContextTest, CxxExceptionInANativeFunctionBecomesAJavaScriptError) {
    context->exportFunction("explode", [](JSContext&, const JSContext::Arguments&) -> JSValue {
        // A std::exception thrown by the lambda becomes a script Error carrying what(), and a log
        // line names the function.
        throw std::runtime_error("disk on fire");
    });
    context->exportFunction("explodeOddly", [](JSContext&, const JSContext::Arguments&) -> JSValue {
        throw 42;
    });
    EXPECT_EQ(run("try { explode() } catch (e) { (e instanceof Error) + ' ' + e.message }"),
              "true disk on fire");
    EXPECT_TRUE(log->contains("Native function 'explode' failed: disk on fire"));
    // A thrown value that is not a std::exception has no text, so the Error gets the generic
    // message and the log line only names the function.
    EXPECT_EQ(run("try { explodeOddly() } catch (e) { e.message }"), "Native function failed");
    EXPECT_TRUE(log->contains("Native function 'explodeOddly' failed"));
    // Uncaught, it ends the script like any JavaScript error.
    JSResult result = context->evaluate("explode(); 'not reached'");
    ASSERT_TRUE(result.threw());
    EXPECT_EQ(result.exception()->message(), "Error: disk on fire");
    // After an uncaught error of native origin, the context still runs scripts.
    EXPECT_EQ(run("'still usable'"), "still usable");
}

TEST_F(JSContextTest, ExceptionsOfNestedNativeCallsStayWithTheirOwnCall) {
    context->exportFunction("inner", [](JSContext& ctx, const JSContext::Arguments&) {
        return ctx.throwError("inner failed");
    });
    context->exportFunction("outer", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        // Calls back into the script, which calls `inner` and catches its error.
        JSResult result = arguments[0].call();
        EXPECT_TRUE(result.ok());
        return JSValue::fromString(ctx, "outer got " + result.toString());
    });
    EXPECT_EQ(run("outer(function () { try { inner() } catch (e) { return e.message } })"),
              "outer got inner failed");

    context->exportFunction("outerFails", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        // The pending exception belongs to outerFails' call and survives the nested call, so the
        // script sees it even though undefined is returned.
        ctx.throwError("outer failed");
        arguments[0].call();  // a clean nested call does not clear it
        return JSValue::undefined(ctx);
    });
    EXPECT_EQ(run("try { outerFails(function () { return inner.length }) } catch (e) { e.message }"),
              "outer failed");
}

TEST_F(JSContextTest, ThrowingOutsideANativeCallIsIgnored) {
    // With no native call in progress there is nothing to attach the error to; it is only logged,
    // and the next script runs normally.
    context->throwError("nowhere to go");
    EXPECT_TRUE(log->contains("outside any native call"));
    EXPECT_EQ(run("'fine'"), "fine");
}

TEST_F(JSContextTest, ObjectWithNativeSendCarriesMessagesFromScript) {
    std::vector<boost::json::value> messages;
    std::vector<std::string> ignored;
    // makeObject builds a plain object whose named members are native functions. send accepts only
    // non-array objects and records anything else by its string conversion, or as "nothing" when
    // called without arguments.
    JSValue bridge = context->makeObject({{"send", [&](JSContext& ctx, const JSContext::Arguments& arguments) {
        if (arguments.empty() || !arguments[0].isObject() || arguments[0].isArray()) {
            ignored.push_back(arguments.empty() ? "nothing" : arguments[0].toString());
            return JSValue::undefined(ctx);
        }
        messages.push_back(*arguments[0].toJSON());
        return JSValue::undefined(ctx);
    }}});
    EXPECT_TRUE(bridge.isObject());
    EXPECT_FALSE(bridge.isFunction());
    context->setGlobal("__JSCoreBridgeImpl", bridge);

    EXPECT_EQ(run("typeof __JSCoreBridgeImpl + ' ' + typeof __JSCoreBridgeImpl.send"), "object function");
    run("__JSCoreBridgeImpl.send({method: 'ping', parameters: {text: 'h\\u00e9'},"
        " callbacks: {success: 'cb1'}});");
    run("__JSCoreBridgeImpl.send('not an object'); __JSCoreBridgeImpl.send();");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], boost::json::parse(
                               R"({"method": "ping", "parameters": {"text": "h\u00e9"}, "callbacks": {"success": "cb1"}})"));
    EXPECT_EQ(ignored, (std::vector<std::string>{"not an object", "nothing"}));
    // send is the object's only own property name.
    EXPECT_EQ(bridge.propertyNames(), std::vector<std::string>{"send"});
}

TEST_F(JSContextTest, MakeObjectKeepsEveryFunctionAndItsOrder) {
    JSValue api = context->makeObject({
        {"first", [](JSContext& ctx, const JSContext::Arguments&) { return JSValue::fromString(ctx, "1"); }},
        {"second", [](JSContext& ctx, const JSContext::Arguments&) { return JSValue::fromString(ctx, "2"); }},
    });
    context->setGlobal("api", api);
    EXPECT_EQ(run("api.first() + api.second()"), "12");
    // propertyNames follows the order given to makeObject.
    EXPECT_EQ(api.propertyNames(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(JSContextTest, FunctionExportedOnAnObjectIsAMethodOfIt) {
    run("var kestrane = {nativeBridge: {}};");
    // This overload attaches the function as a property of the given object rather than of the
    // global object.
    context->exportFunction(context->global("kestrane").get("nativeBridge"), "version",
                            [](JSContext& ctx, const JSContext::Arguments&) {
                                return JSValue::fromString(ctx, "1.0");
                            });
    EXPECT_EQ(run("kestrane.nativeBridge.version()"), "1.0");
    EXPECT_FALSE(context->hasGlobal("version"));
    // Exporting onto something that is not an object is refused with a log line.
    context->exportFunction(JSValue::fromNumber(*context, 1), "lost",
                            [](JSContext& ctx, const JSContext::Arguments&) { return JSValue::null(ctx); });
    EXPECT_TRUE(log->contains("Could not export the native function 'lost'"));
}

TEST_F(JSContextTest, NativeFunctionCanCallBackIntoScript) {
    run("var received = []; function onMessage(m) { received.push(m.name); return received.length; }");
    context->exportFunction("deliver", [](JSContext& ctx, const JSContext::Arguments& arguments) {
        JSValue handler = ctx.global("onMessage");
        // fromJSON turns {name: ...} into a script object. The handler's return value, the length
        // of received, becomes deliver's result, so the second call answers 2.
        JSResult result = handler.call({JSValue::fromJSON(ctx, {{"name", arguments[0].toString()}})});
        return result.value();
    });
    EXPECT_EQ(run("deliver('a'); deliver('b')"), "2");
    EXPECT_EQ(run("received.join()"), "a,b");
}

TEST_F(JSContextTest, ClosuresAreFreedWhenTheContextGoes) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    std::weak_ptr<JSContext> contextWatch = context;
    // The token is captured by two closures, which the script then copies, one of them as a bound
    // function.
    context->exportFunction("keep", [token](JSContext& ctx, const JSContext::Arguments&) {
        return JSValue::fromNumber(ctx, *token);
    });
    context->setGlobal("bridge", context->makeObject({{"send", [token](JSContext& ctx, const JSContext::Arguments&) {
        return JSValue::undefined(ctx);
    }}}));
    run("var copies = [keep, keep.bind(null), bridge.send];");
    // Dropping the test's own reference leaves the closures as the only owners, so the token must
    // survive.
    token.reset();
    EXPECT_FALSE(watch.expired());

    // Releasing the last handle frees the context and every closure it owns, even though the
    // script's copies array still referred to them.
    context.reset();
    EXPECT_TRUE(contextWatch.expired());
    EXPECT_TRUE(watch.expired());
}

// Every JSValue holds a strong reference to its context.
TEST_F(JSContextTest, AValueKeepsItsContextAlive) {
    auto token = std::make_shared<int>(5);
    std::weak_ptr<int> watch = token;
    std::weak_ptr<JSContext> contextWatch = context;
    JSValue function = context->makeFunction("five", [token](JSContext& ctx, const JSContext::Arguments&) {
        return JSValue::fromNumber(ctx, *token);
    });
    token.reset();
    context.reset();
    // The function value alone keeps the context alive and callable.
    EXPECT_FALSE(contextWatch.expired());
    JSResult result = function.call();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().toNumber(), 5);

    // The result's number value also holds the context, so both it and the function must be
    // emptied before the context and its closure are freed.
    result = JSResult(JSValue());
    function = JSValue();
    EXPECT_TRUE(contextWatch.expired());
    EXPECT_TRUE(watch.expired());
}

TEST_F(JSContextTest, ContextDroppedDuringItsOwnScriptLivesUntilTheScriptEnds) {
    // evaluate goes through a raw pointer because drop resets the fixture's shared pointer while
    // the script is running.
    JSContext* raw = context.get();
    std::weak_ptr<JSContext> contextWatch = context;
    raw->exportFunction("drop", [this](JSContext& ctx, const JSContext::Arguments&) {
        context.reset();
        return JSValue::fromString(ctx, "dropped");
    });
    {
        // The running evaluation keeps the context alive after drop released the last shared
        // pointer, so typeof drop still sees the function.
        JSResult result = raw->evaluate("var r = drop(); r + ' ' + typeof drop");
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.toString(), "dropped function");
        EXPECT_FALSE(contextWatch.expired());  // the result still holds it
    }
    // Leaving the scope destroyed the result, the last holder of the context.
    EXPECT_TRUE(contextWatch.expired());
}

TEST_F(JSContextTest, ContextsOnOneMachineHaveTheirOwnGlobalsAndShareValues) {
    // An explicit machine shared by two contexts; the fixture's context sits on a different
    // machine.
    auto machine = JSVirtualMachine::create();
    auto first = JSContext::create(machine);
    auto second = JSContext::create(machine);
    EXPECT_EQ(first->virtualMachine(), second->virtualMachine());
    EXPECT_NE(context->virtualMachine(), first->virtualMachine());

    first->evaluate("var shared = {count: 1}; var onlyFirst = true;");
    EXPECT_EQ(second->evaluateToString("typeof onlyFirst"), "undefined");
    // A value from first can be stored in second because they share a machine; the update through
    // borrowed changes the same object, so first reads 2.
    second->setGlobal("borrowed", first->global("shared"));
    second->evaluate("borrowed.count += 1;");
    EXPECT_EQ(first->evaluateToString("shared.count"), "2");
}

TEST_F(JSContextTest, FunctionOfAContextThatIsGoneThrowsWhereItIsStillReachable) {
    auto machine = JSVirtualMachine::create();
    auto owner = JSContext::create(machine);
    auto user = JSContext::create(machine);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    // The function is made by owner but reachable only through user's global.
    user->setGlobal("foreign", owner->makeFunction("foreign", [token](JSContext& ctx, const JSContext::Arguments&) {
        return JSValue::fromString(ctx, "ran");
    }));
    token.reset();
    EXPECT_EQ(user->evaluateToString("foreign()"), "ran");

    owner.reset();
    // Once owner is released, calling the still-reachable function throws a script Error with this
    // message instead of running the closure.
    EXPECT_EQ(user->evaluateToString("try { foreign() } catch (e) { e.message }"),
              "The native function's context is gone");

    // With every context and the machine gone, the closure goes too.
    user.reset();
    machine.reset();
    EXPECT_TRUE(watch.expired());
}

// Each thread builds and uses only its own context; the latch holds both until they are ready, so
// their loops overlap.
TEST_F(JSContextTest, TwoThreadsEvaluateInTheirOwnContextsAtOnce) {
    constexpr int kRounds = 200;
    struct Outcome {
        std::vector<std::string> failures;
        double total = 0;
    };
    Outcome outcomes[2];
    std::latch start(2);
    auto work = [&](int index) {
        Outcome& outcome = outcomes[index];
        auto own = JSContext::create();
        // The seed is 1 or 2, and scale multiplies its argument by it.
        own->setGlobalJSON("seed", index + 1);
        own->exportFunction("scale", [](JSContext& ctx, const JSContext::Arguments& arguments) {
            return JSValue::fromNumber(ctx, arguments[0].toNumber() * ctx.global("seed").toNumber());
        });
        own->evaluate("var total = 0; var garbage = [];");
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            // Each round adds 100 * seed to total and allocates objects, emptying garbage past
            // 1000 entries so allocation keeps going while the other thread runs.
            JSResult result = own->evaluate(
                "for (var i = 0; i < 100; ++i) { total += scale(1); garbage.push({i: i, s: 'x' + i}); }"
                " if (garbage.length > 1000) garbage = []; total");
            if (result.threw()) outcome.failures.push_back(result.exception()->description());
        }
        outcome.total = own->global("total").toNumber();
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();
    // The streamed failures[0] is only evaluated when the expectation fails, that is when failures
    // is not empty.
    for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.failures.empty()) << outcome.failures[0];
    // 200 rounds of 100 calls give 20000 for seed 1 and 40000 for seed 2.
    EXPECT_EQ(outcomes[0].total, kRounds * 100 * 1);
    EXPECT_EQ(outcomes[1].total, kRounds * 100 * 2);
}

TEST_F(JSContextTest, AContextMayMoveToAnotherThread) {
    context->evaluate("var counter = 1;");
    // The other thread is joined before the main thread uses the context again, so the context
    // moves between threads without concurrent use.
    std::thread([&] { context->evaluate("counter += 1;"); }).join();
    EXPECT_EQ(run("counter"), "2");
}

}  // namespace kestrane::test

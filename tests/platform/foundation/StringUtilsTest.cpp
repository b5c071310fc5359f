/*
 * Tests the string helpers on tables of inputs and expected outputs, and checks jsStringLiteral
 * twice. The first check compares it with exact escaped text. The second evaluates the literal in
 * a fresh JavaScriptCore context and compares what the script reads back. split keeps empty parts,
 * so that join with the same separator restores the text. trim and the case helpers change only
 * ASCII bytes.
 */
#include "platform/foundation/StringUtils.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <memory>

using namespace platform::foundation;

namespace {

using Strings = std::vector<std::string>;

TEST(StringUtilsTest, SplitKeepsEmptyParts) {
    const std::tuple<std::string, char, Strings> cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {"a,,b", ',', {"a", "", "b"}},
        {",a,", ',', {"", "a", ""}},
        {"abc", ',', {"abc"}},
        {"/apps/a/index.html", '/', {"", "apps", "a", "index.html"}},
        {"a b", ' ', {"a", "b"}},
    };
    // n separators give n+1 parts, so "" gives one empty part and "," gives two.
    for (const auto& [text, separator, parts] : cases) {
        EXPECT_EQ(split(text, separator), parts) << text;
        // Joining with the same separator gives the text back.
        EXPECT_EQ(join(split(text, separator), std::string(1, separator)), text) << text;
    }
}

TEST(StringUtilsTest, JoinPutsTheSeparatorBetweenParts) {
    // join of no parts is empty, and the separator never lands at either end.
    const std::tuple<Strings, std::string, std::string> cases[] = {
        {{}, ",", ""},
        {{"a"}, ",", "a"},
        {{"a", "b"}, ", ", "a, b"},
        {{"", ""}, ",", ","},
        {{"a", "b", "c"}, "", "abc"},
    };
    for (const auto& [parts, separator, expected] : cases)
        EXPECT_EQ(join(parts, separator), expected) << expected;
}

TEST(StringUtilsTest, TrimRemovesBlanksAtBothEnds) {
    // trim removes space, tab, CR, LF, VT and FF, but leaves the UTF-8 no-break space bytes
    // untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"x", "x"},
        {"  a b \t\n", "a b"},
        {"\r\n\v\fx\v\f", "x"},
        {"inner  space", "inner  space"},
        {"\xC2\xA0nbsp\xC2\xA0", "\xC2\xA0nbsp\xC2\xA0"},  // only ASCII blanks
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(trim(text), expected) << '"' << text << '"';
}

TEST(StringUtilsTest, ReplaceAllReplacesEveryOccurrenceOnce) {
    // Matches are taken left to right without overlap: replacing "aa" in "aaa" gives "ba". An
    // empty search text changes nothing.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"aaa", "a", "b", "bbb"},
        {"aaa", "aa", "b", "ba"},
        {"aa", "a", "aa", "aaaa"},  // the replacement is not searched again
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"a.b.c", ".", "", "abc"},
        {"", "a", "b", ""},
        {"http://localhost/x?h=localhost", "localhost", "10.0.0.2:3000",
         "http://10.0.0.2:3000/x?h=10.0.0.2:3000"},
        {"/norvalis/contextmenu/norvalis/contextmenu/a.html", "/norvalis/contextmenu", "",
         "/a.html"},
        {"<p>URLGOESHERE</p>", "URLGOESHERE", "/missing", "<p>/missing</p>"},
    };
    for (const auto& [text, from, to, expected] : cases)
        EXPECT_EQ(replaceAll(text, from, to), expected) << text << " / " << from;
}

TEST(StringUtilsTest, PrefixSuffixAndCase) {
    // Prefix and suffix checks are case-sensitive, and an empty prefix or suffix matches.
    EXPECT_TRUE(hasPrefix("http://x", "http"));
    EXPECT_TRUE(hasPrefix("abc", ""));
    EXPECT_FALSE(hasPrefix("ht", "http"));
    EXPECT_FALSE(hasPrefix("HTTP://x", "http"));
    EXPECT_TRUE(hasSuffix("a.svg", ".svg"));
    EXPECT_FALSE(hasSuffix("a.SVG", ".svg"));
    EXPECT_FALSE(hasSuffix("vg", ".svg"));
    EXPECT_TRUE(hasSuffix("", ""));
    EXPECT_TRUE(contains("a://b", "://"));
    EXPECT_FALSE(contains("a:/b", "://"));
    EXPECT_EQ(toLower("MiXeD 1-Z"), "mixed 1-z");
    EXPECT_EQ(toUpper("post"), "POST");
    EXPECT_EQ(toLower("\xC3\x89"), "\xC3\x89");  // bytes outside ASCII are left alone
    EXPECT_TRUE(equalsIgnoringCase("Content-Type", "content-type"));
    EXPECT_FALSE(equalsIgnoringCase("Content-Type", "content-typ"));
    EXPECT_FALSE(equalsIgnoringCase("ab", "abc"));
}

TEST(StringUtilsTest, JsStringLiteralEscapesExactly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(back\slash)", R"("back\\slash")"},
        {"'single'", R"("'single'")"},
        {"line\nbreak", R"("line\nbreak")"},
        {"\r\t\b\f", R"("\r\t\b\f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {"\x0b", R"("\u000b")"},
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", R"("a\u2028b\u2029c")"},
        {"\xE2\x80\xA8", R"("\u2028")"},
        {"\xE2\x80\xAA", "\"\xE2\x80\xAA\""},  // a neighbour of U+2028 stays as it is
        {"</script><script>alert(1)</script>", R"("\u003c/script><script>alert(1)\u003c/script>")"},
        {"<b>", R"("<b>")"},
        {"<", R"("<")"},
        {"${x}`tpl`", R"("${x}`tpl`")"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\");alert(1);//", R"("\");alert(1);//")"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(jsStringLiteral(text), expected) << text;
}

// Evaluates `script` in a fresh JavaScript context and answers the result as
// text, or "exception" when it threw.
std::string evaluate(const std::string& script) {
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    // The unique_ptr releases the context on every return, the exception path included.
    std::unique_ptr<OpaqueJSContext, void (*)(JSGlobalContextRef)> owner(context,
                                                                         JSGlobalContextRelease);
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    // A thrown exception or a null result both give "exception", which none of the tested texts
    // equals.
    if (exception || !result) return "exception";
    JSStringRef text = JSValueToStringCopy(context, result, nullptr);
    std::string out(JSStringGetMaximumUTF8CStringSize(text), '\0');
    // The buffer is sized to the largest possible UTF-8 form, then cut to the count
    // JSStringGetUTF8CString returns less one for its terminating NUL.
    out.resize(JSStringGetUTF8CString(text, out.data(), out.size()) - 1);
    JSStringRelease(text);
    return out;
}

TEST(StringUtilsTest, JsStringLiteralReadsBackAsTheSameTextInAScript) {
    const std::string texts[] = {
        "plain",
        R"(quote " and backslash \ and \" both)",
        "lines\n\r\nand\ttabs\b\f\x0b\x1f\x7f",
        "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c",
        "</script>",
        "'); throw 1; ('",
        "\"); throw 1; (\"",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
        "${1+1}",
    };
    for (const auto& text : texts) {
        // As a statement of its own, as the runtime splices it.
        std::string script = "var value = " + jsStringLiteral(text) + ";\nvalue";
        EXPECT_EQ(evaluate(script), text) << text;
    }
    // A NUL cannot come back through a C string: check it in the script instead.
    std::string nul = jsStringLiteral(std::string("a\0b", 3));
    // Checks for length 3 with a zero code unit in the middle, which makes the script give the
    // text "true".
    EXPECT_EQ(evaluate("var v = " + nul + "; v.length === 3 && v.charCodeAt(1) === 0"), "true");
}

}  // namespace

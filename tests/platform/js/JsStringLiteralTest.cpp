/*
 * Checks jsStringLiteral, which quotes native text for splicing into script source. It evaluates
 * each literal in a JSContext and compares the result with the original text both natively and
 * inside JavaScript. The first test covers quotes, backslashes, control and separator characters,
 * markup and injection-shaped text. The second covers malformed UTF-8, which must still yield one
 * intact string expression.
 */
#include "support/RuntimeTest.h"

#include <string>
#include <vector>

#include "platform/foundation/StringUtils.h"
#include "platform/js/JSContext.h"

using namespace platform::js;
using platform::foundation::jsStringLiteral;

namespace kestrane::test {

class JsStringLiteralTest : public RuntimeTest {
protected:
    std::shared_ptr<JSContext> context = JSContext::create();
};

// Text spliced into a script through jsStringLiteral must come back byte for
// byte, and must never end the literal or the statement early.
TEST_F(JsStringLiteralTest, SplicedTextRoundTripsExactly) {
    // Every control character from 1 to 0x1f plus DEL. NUL is covered separately by the explicitly
    // sized strings below.
    std::string controls;
    for (char c = 1; c < 0x20; ++c) controls += c;
    controls += '\x7f';
    const std::vector<std::string> texts = {
        "",
        "plain words",
        "double \" quote",
        "single ' quote",
        "`back ${tick}`",
        "back\\slash",
        "ends with a backslash\\",
        "\\\"",
        "new\nline",
        "carriage\rreturn\r\n",
        "tab\tform\fback\bvertical\v",
        controls,
        "line separator \xE2\x80\xA8 here",
        "paragraph separator \xE2\x80\xA9 here",
        "\xE2\x80\xA8\xE2\x80\xA9",
        "</script><script>alert(1)</script>",
        "</SCRIPT>",
        "<!-- <script>",
        "]]>",
        std::string("nul\0inside", 10),
        std::string("\0", 1),
        "emoji \xF0\x9F\x98\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD flags \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
        "K\xC3\xA4stran\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA",
        "\xEF\xBB\xBF" "byte order mark",
        "\\u0041",
        "\\u{1F600}",
        "\\x41",
        "\\n is not a newline",
        "\\",
        "\\\\",
        "\"; alert(1); var y = \"",
        "'); alert(1); //",
        "*/ alert(1); /*",
        "\xE2\x80\x8B zero width \xEF\xBF\xBF nonchar",
    };
    for (const auto& text : texts) {
        std::string literal = jsStringLiteral(text);
        // Wrapped in a var statement, so a literal that ended early would either throw or leave x
        // different from text.
        JSResult result = context->evaluate("var x = " + literal + ";");
        ASSERT_TRUE(result.ok()) << "literal " << literal << " threw "
                                 << result.exception()->description();
        EXPECT_EQ(context->globalString("x"), text) << "literal " << literal;
        // Compared inside JavaScript too, independent of the native conversion.
        context->setGlobalString("expected", text);
        // setGlobalString carries the text without passing through script source, which gives a
        // reference the literal is measured against.
        EXPECT_EQ(context->evaluateToString("x === expected"), "true") << "literal " << literal;
        // The literal also stands as an argument in the middle of a statement.
        EXPECT_EQ(context->evaluateToString("[" + literal + ", 'after'].length"), "2")
            << "literal " << literal;
    }
}

TEST_F(JsStringLiteralTest, BrokenUTF8StaysInsideTheLiteral) {
    const std::vector<std::string> texts = {
        "stray \xFF byte",
        "cut short \xE2\x80",
        "\xE2\x80\"",
        "\xE2\"; alert(1); //",
        "overlong \xC0\xA2 quote",
    };
    for (const auto& text : texts) {
        std::string literal = jsStringLiteral(text);
        // typeof x confirms one string expression survived, even where a broken sequence sits
        // right before a quote.
        JSResult result = context->evaluate("var x = " + literal + "; typeof x");
        ASSERT_TRUE(result.ok()) << "literal " << literal;
        EXPECT_EQ(result.toString(), "string");
        // Whatever was broken became U+FFFD; the rest is intact.
        context->setGlobalString("expected", text);
        EXPECT_EQ(context->evaluateToString("x === expected"), "true") << "literal " << literal;
    }
}

}  // namespace kestrane::test

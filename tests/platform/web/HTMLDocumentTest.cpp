/*
 * Checks two static helpers of HTMLDocument: which script type strings count as JavaScript that
 * runs, and escaping text for HTML.
 */
#include <gmock/gmock.h>

#include "platform/web/HTMLDocument.h"

namespace kestrane::test {
namespace {

using platform::web::HTMLDocument;

TEST(HTMLDocumentTest, ScriptTypesThatAreRun) {
    struct Case {
        std::string type;
        bool runs;
    } cases[] = {
        {"", true},
        {"text/javascript", true},
        {" Application/JavaScript ; charset=utf-8", true},
        {"text/ecmascript", true},
        {"application/x-ecmascript", true},
        {"text/x-ecmascript", true},
        {"text/javascript1.0", true},
        {"text/JavaScript1.5", true},
        {"text/javascript1.6", false},
        {"text/vbscript", false},
        {"module", false},
        {"text/template", false},
        {"application/json", false},
    };
    // Matching ignores letter case, the spaces around the type and any parameters after a
    // semicolon, and an empty type runs. Versioned names run up to 1.5 but not 1.6. Each failure
    // prints the type in quotes.
    for (const auto& c : cases) EXPECT_EQ(HTMLDocument::isJavaScriptType(c.type), c.runs) << "\"" << c.type << "\"";
}

TEST(HTMLDocumentTest, EscapeMakesTextSafeInsideHTML) {
    // Each of <, >, &, double quote and single quote becomes an entity, and the & written in the
    // input comes out only once as &amp;.
    EXPECT_EQ(HTMLDocument::escape(R"(<a href="x">Tom & 'Jerry'</a>)"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    EXPECT_EQ(HTMLDocument::escape("plain"), "plain");
}

}  // namespace
}  // namespace kestrane::test

#include <gmock/gmock.h>

#include "platform/web/HTMLDocument.h"

namespace kestrane::test {
namespace {

using platform::web::HTMLDocument;
using ::testing::ElementsAre;

TEST(HTMLDocumentTest, FindsTitleScriptsTextAndLinksInDocumentOrder) {
    auto document = HTMLDocument::parse(
        "<html><head><title> A \n  title </title>\n"
        "<script>var a = 1;</script>\n"
        "<script src=' lib.js ' type='text/javascript'></script></head>\n"
        "<body><h1>Heading</h1><p>Some <i>text</i></p><style>p {}</style>"
        "<a href='next.html'>next</a><script>var b = 2;</script><title>second title</title></body></html>");

    EXPECT_EQ(document.title(), "A title");
    EXPECT_EQ(document.text(), "Heading Some text next second title");
    EXPECT_THAT(document.links(), ElementsAre("next.html"));
    ASSERT_EQ(document.scripts().size(), 3u);
    EXPECT_EQ(document.scripts()[0].text, "var a = 1;");
    EXPECT_FALSE(document.scripts()[0].src);
    EXPECT_EQ(document.scripts()[0].line, 3);
    EXPECT_EQ(document.scripts()[1].src, "lib.js");
    EXPECT_EQ(document.scripts()[1].text, "");
    EXPECT_EQ(document.scripts()[2].text, "var b = 2;");
}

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
    for (const auto& c : cases) {
        HTMLDocument::Script script;
        script.type = c.type;
        EXPECT_EQ(script.isJavaScript(), c.runs) << "\"" << c.type << "\"";
    }
}

TEST(HTMLDocumentTest, ScriptsTitlesAndLinksInTemplatesAndNoscriptAreNotTheDocuments) {
    // With scripting on, browsers read a noscript's content as text (in the head
    // too, where the parser would close it at the first script), and a
    // template's content stays out of the document.
    auto document = HTMLDocument::parse(
        "<html><head><noscript><script>noscriptHead()</script><title>Hidden</title></noscript>"
        "<script>first()</script><title>Shown</title></head><body>"
        "<template><script>template()</script><a href='in-template.html'>x</a></template>"
        "<noscript><p><script>noscriptBody()</script><a href='in-noscript.html'>y</a></p></noscript>"
        "<div><template><div><template><script>nested()</script></template></div></template></div>"
        "<noscript><!-- </noscript> --><script>afterNoscript()</script>"
        "<NOSCRIPT>text <script>upperCase()</script></NOSCRIPT x>"
        "<a href='shown.html'>z</a><script>last()</script></body></html>");

    std::vector<std::string> texts;
    for (const auto& script : document.scripts()) texts.push_back(script.text);
    EXPECT_THAT(texts, ElementsAre("first()", "afterNoscript()", "last()"));
    EXPECT_EQ(document.title(), "Shown");
    EXPECT_THAT(document.links(), ElementsAre("shown.html"));
}

TEST(HTMLDocumentTest, ALanguageAttributeGivesTheTypeOfAScriptWithoutOne) {
    auto document = HTMLDocument::parse(
        "<script language='vbscript'>a</script><script language='JavaScript'>b</script>"
        "<script type='' language='vbscript'>c</script><script language=''>d</script>");
    std::vector<std::string> types;
    for (const auto& script : document.scripts()) types.push_back(script.type);
    EXPECT_THAT(types, ElementsAre("text/vbscript", "text/JavaScript", "", ""));
}

TEST(HTMLDocumentTest, BrokenMarkupIsRepairedAsBrowsersDo) {
    auto document = HTMLDocument::parse("<p>unclosed <b>bold <script>var x = '</p>';</script> tail");
    ASSERT_EQ(document.scripts().size(), 1u);
    EXPECT_EQ(document.scripts()[0].text, "var x = '</p>';");
    EXPECT_EQ(document.text(), "unclosed bold tail");
    EXPECT_EQ(document.title(), "");

    auto empty = HTMLDocument::parse("");
    EXPECT_TRUE(empty.scripts().empty());
    EXPECT_EQ(empty.text(), "");
}

TEST(HTMLDocumentTest, PlainTextKeepsItsTextAndHasNoScripts) {
    auto document = HTMLDocument::plainText("<script>x</script>  as is ");
    EXPECT_EQ(document.text(), "<script>x</script>  as is ");
    EXPECT_TRUE(document.scripts().empty());
}

TEST(HTMLDocumentTest, EscapeMakesTextSafeInsideHTML) {
    EXPECT_EQ(HTMLDocument::escape(R"(<a href="x">Tom & 'Jerry'</a>)"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    EXPECT_EQ(HTMLDocument::escape("plain"), "plain");
}

}  // namespace
}  // namespace kestrane::test

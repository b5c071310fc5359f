/*
 * Checks what a WebDocument reads out of a source string: its title, visible text, links and
 * scripts, and how it parses broken, nested and plain-text sources. The fixture's make() builds
 * each document at one fixed URL. Its texts() helper turns the scripts into strings that can be
 * compared, so each test just builds a document and checks what it reports. Script and text
 * answers come from the document's own accessors, while a few checks run DOM queries through its
 * script context.
 */
#include <gmock/gmock.h>

#include "platform/foundation/URL.h"
#include "platform/web/WebDocument.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using platform::foundation::URL;
using platform::web::WebDocument;
using ::testing::ElementsAre;

// Documents made straight from their source, as a web view commits them.
class WebDocumentTest : public RuntimeTest {
protected:
    std::shared_ptr<WebDocument> make(std::string_view source, bool html = true) {
        return WebDocument::create(*URL::URLWithString("http://localhost/page.html"), source, html, "agent", nullptr,
                                   {});
    }
    static std::vector<std::string> texts(const std::vector<WebDocument::Script>& scripts) {
        std::vector<std::string> out;
        // An external script shows as "src:" plus its address and an inline one as its text, so
        // one list tells the two apart; the src ' lib.js ' comes out as "src:lib.js", trimmed.
        for (const auto& script : scripts) out.push_back(script.src ? "src:" + *script.src : script.text);
        return out;
    }
};

TEST_F(WebDocumentTest, FindsTitleScriptsTextAndLinksInDocumentOrder) {
    auto document = make(
        "<html><head><title> A \n  title </title>\n"
        "<script>var a = 1;</script>\n"
        "<script src=' lib.js ' type='text/javascript'></script></head>\n"
        "<body><h1>Heading</h1><p>Some <i>text</i></p><style>p {}</style>"
        "<a href='next.html'>next</a><script>var b = 2;</script><title>second title</title></body></html>");

    // The title's whitespace is collapsed and trimmed, and only the head's title counts, not the
    // second one in the body.
    EXPECT_EQ(document->title(), "A title");
    // Block elements give separate lines and the inline <i> stays inside "Some text"; the contents
    // of title, style and script elements give no line.
    EXPECT_THAT(document->textLines(), ElementsAre("Heading", "Some text", "next"));
    // text() is the lines joined by single spaces.
    EXPECT_EQ(document->text(), "Heading Some text next");
    EXPECT_THAT(document->links(), ElementsAre("next.html"));
    EXPECT_THAT(texts(document->scripts()), ElementsAre("var a = 1;", "src:lib.js", "var b = 2;"));
    // A document fresh from create() reports "loading".
    EXPECT_EQ(document->readyState(), "loading");
}

TEST_F(WebDocumentTest, ScriptsTitlesAndLinksInTemplatesAndNoscriptAreNotTheDocuments) {
    // With scripting on, browsers read a noscript's content as text (in the head
    // too, where the parser would close it at the first script), and a
    // template's content stays out of the document.
    auto document = make(
        "<html><head><noscript><script>noscriptHead()</script><title>Hidden</title></noscript>"
        "<script>first()</script><title>Shown</title></head><body>"
        "<template><script>template()</script><a href='in-template.html'>x</a></template>"
        "<noscript><p><script>noscriptBody()</script><a href='in-noscript.html'>y</a></p></noscript>"
        "<div><template><div><template><script>nested()</script></template></div></template></div>"
        "<noscript><!-- </noscript> --><script>afterNoscript()</script>"
        "<NOSCRIPT>text <script>upperCase()</script></NOSCRIPT x>"
        "<a href='shown.html'>z</a><script>last()</script></body></html>");

    // afterNoscript() counts because a noscript's content is raw text, so the "</noscript>" inside
    // the comment closes it; the upper-case NOSCRIPT is closed even by an end tag with an
    // attribute.
    EXPECT_THAT(texts(document->scripts()), ElementsAre("first()", "afterNoscript()", "last()"));
    EXPECT_EQ(document->title(), "Shown");
    EXPECT_THAT(document->links(), ElementsAre("shown.html"));
}

TEST_F(WebDocumentTest, ALanguageAttributeGivesTheTypeOfAScriptWithoutOne) {
    auto document = make(
        "<script language='vbscript'>a</script><script language='JavaScript'>b</script>"
        "<script type='' language='vbscript'>c</script><script language=''>d</script>");
    std::vector<std::string> types;
    for (const auto& script : document->scripts()) types.push_back(script.type);
    // With no type attribute the type becomes "text/" plus the language as written; an empty type
    // stays empty whatever the language, and an empty language gives an empty type.
    EXPECT_THAT(types, ElementsAre("text/vbscript", "text/JavaScript", "", ""));
}

TEST_F(WebDocumentTest, BrokenMarkupIsRepairedAsBrowsersDo) {
    auto document = make("<p>unclosed <b>bold <script>var x = '</p>';</script> tail");
    // Inside a script, '</p>' is only text, so the script ends at its own end tag.
    EXPECT_THAT(texts(document->scripts()), ElementsAre("var x = '</p>';"));
    // The unclosed p and b still give their text, and the text after the script joins the same
    // line.
    EXPECT_EQ(document->text(), "unclosed bold tail");
    EXPECT_EQ(document->title(), "");

    // An empty source still gives a document, with no scripts and no text.
    auto empty = make("");
    EXPECT_TRUE(empty->scripts().empty());
    EXPECT_EQ(empty->text(), "");
}

TEST_F(WebDocumentTest, ADocumentThatStoppedTheOlderParserIsRead) {
    // This document made the HTML parser used before stop the whole process on
    // an assertion of its own.
    auto document = make("<table><math><select><mi><template></template><tbody>");
    // The source parses, and all three named elements can be found through the document's script
    // context.
    EXPECT_EQ(document->context()->evaluateToString("document.querySelectorAll('math, table, template').length"), "3");
}

TEST_F(WebDocumentTest, PlainTextKeepsItsTextAndHasNoScripts) {
    auto document = make("<script>x</script>  as is ", false);
    // text() collapses and trims the whitespace, while the DOM's body keeps the source exactly;
    // the markup is never parsed, so there are no scripts.
    EXPECT_EQ(document->text(), "<script>x</script> as is");
    EXPECT_EQ(document->context()->evaluateToString("document.body.textContent"), "<script>x</script>  as is ");
    EXPECT_TRUE(document->scripts().empty());
}

TEST_F(WebDocumentTest, VisibleTextLeavesOutHiddenElementsScriptsAndStyles) {
    auto document = make(
        "<body><div>one <span hidden>hidden</span><span style='color: red; display:none'>gone</span>two</div>"
        "<ul><li>a</li><li>b<br>c</li></ul><style>x{}</style><script>y()</script><p>   </p>end</body>");
    // The hidden attribute and an inline display:none drop their text, <br> splits "b" from "c",
    // and a paragraph of only spaces gives no line.
    EXPECT_THAT(document->textLines(), ElementsAre("one two", "a", "b", "c", "end"));
}

}  // namespace
}  // namespace kestrane::test

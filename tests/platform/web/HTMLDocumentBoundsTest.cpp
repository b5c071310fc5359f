/*
 * Tests HTMLDocumentBounds, which measures a document's element nesting depth, its element count
 * and the largest attribute count in any one tag, all as an HTML parser would build them. measure
 * returns those three numbers and stops scanning once one of them passes its bound. check adds a
 * byte-size bound and turns any bound crossed into a URL error that names it, with the page's URL
 * as the failing URL.
 */
#include <gmock/gmock.h>

#include "platform/web/HTMLDocumentBounds.h"

namespace kestrane::test {
namespace {

using platform::foundation::URL;
using platform::net::URLError;
using platform::web::HTMLDocumentBounds;

std::string repeat(std::string_view part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

// ` a0=x a1="x" a2 ...`: `count` attributes of every form.
std::string attributes(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += " a" + std::to_string(i);
        if (i % 3 == 0) out += "=x";
        // Every third value is quoted and holds a space and a '>', which must not end the tag.
        if (i % 3 == 1) out += "=\"x y>\"";
    }
    return out;
}

// The depths are those of the tree the parser builds (open elements, leaves
// and the document's own html, head and body not counted).
TEST(HTMLDocumentBoundsTest, MeasuresNestingAsTheParserBuildsIt) {
    // elements counts the tags written in the source, while depth follows the built tree. For
    // example, in <table><td>a</table> two written tags give depth 4 because tbody and tr are put
    // in. Likewise <div/><div/> nests, and each x after </div> reopens the b, so 50 repeats reach
    // depth 51.
    struct Case {
        std::string html;
        size_t depth;
        size_t elements;
    } cases[] = {
        {"", 0, 0},
        {"<!DOCTYPE html><html><head><title>x</title></head><body><div><p>text</p></div></body></html>", 2, 6},
        // End tags left out.
        {"<ul><li>a<li>b<li>c</ul>", 2, 4},
        {"<p>a<p>b<div>c</div>", 1, 3},
        {"<dl><dt>a<dd>b<dt>c</dl>", 2, 4},
        {"<h1>a<h2>b", 1, 2},
        {"<select><option>a<option>b<optgroup><option>c</select>", 3, 5},
        {"<table><tr><td>a<td>b</table>", 4, 4},
        {"<table><td>a</table>", 4, 2},  // the parser puts in tbody and tr
        {"<form><form><div>", 2, 3},
        {"<span><div></span>x</div>", 2, 2},
        // Text only: raw text, comments, attribute values.
        {"<script><div><div></script><style><div></style><textarea><div></textarea><title><div></title>", 0, 4},
        {"<!-- <div><div> --><div title='<div>' data-x=\"<div>\">", 1, 1},
        {"<plaintext><div><div>", 1, 1},
        // Void elements, and "/>" where it closes (svg, math) and where it does not (HTML).
        {"<br><img><input><hr/>", 0, 4},
        {"<svg><path/><circle/><g><rect/></g></svg>", 2, 5},
        {"<math><mi><div/>x", 3, 3},
        {"<div/><div/>", 2, 2},
        // Formatting elements: reopened where text follows, so this nests deeper each time.
        {repeat("<div><b></div>x", 50), 51, 100},
        {repeat("<a href=1>one", 50), 1, 50},
        {repeat("<p><font>a</p>", 50), 5, 100},
        {repeat("<td><font>x</td>", 20), 20, 40},
        {"<b><b><b><b><b><div></b></b></b></b></b>", 6, 6},
        {"<b><p>a</b>b</p>", 2, 2},
    };
    // Each failure is labelled with at most 80 characters, since some inputs are long repeats.
    for (const auto& c : cases) {
        auto shape = HTMLDocumentBounds::measure(c.html);
        EXPECT_EQ(shape.depth, c.depth) << c.html.substr(0, 80);
        EXPECT_EQ(shape.elements, c.elements) << c.html.substr(0, 80);
    }
}

TEST(HTMLDocumentBoundsTest, CountsTheAttributesOfTheLargestTag) {
    struct Case {
        std::string html;
        size_t attributes;
    } cases[] = {
        {"<div><p>text</p></div>", 0},
        {"<p a=1 b=\"x y\" c d = 'e' =f>", 5},
        {"<p a=1></p x=1 y=2 z>", 3},
        {"<br a b/><svg><g c d e/></svg>", 3},
        // Text only: raw text, comments and attribute values hold no attributes.
        {"<script><p a b c d></script><!-- <p a b c d> --><p title='<p a b c d>'>", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(HTMLDocumentBounds::measure(c.html).attributes, c.attributes) << c.html;
}

TEST(HTMLDocumentBoundsTest, TheScanStopsOnceOverABound) {
    // The scan stops at the first div over the bound, so both counts end one past kMaximumDepth
    // rather than at 200000.
    auto deep = HTMLDocumentBounds::measure(repeat("<div>", 200'000));
    EXPECT_EQ(deep.depth, HTMLDocumentBounds::kMaximumDepth + 1);
    EXPECT_EQ(deep.elements, HTMLDocumentBounds::kMaximumDepth + 1);

    // Void elements add to the count but never nest, so depth stays 0.
    auto many = HTMLDocumentBounds::measure(repeat("<br>", 200'000));
    EXPECT_EQ(many.elements, HTMLDocumentBounds::kMaximumElements + 1);
    EXPECT_EQ(many.depth, 0u);
}

TEST(HTMLDocumentBoundsTest, ADocumentOverABoundGetsAnErrorNamingIt) {
    // The URL each error must hand back as failingURL.
    URL url = *URL::URLWithString("http://127.0.0.1/page.html");
    // A bound itself passes and one more fails. The depth, element and attribute bounds give
    // CannotParseResponse, and the byte bound gives DataLengthExceedsMaximum. In the 600-repeat
    // case every div is closed, yet the reopened b elements push depth past 256.
    struct Case {
        std::string html;
        std::optional<URLError::Code> code;
        const char* description;
    } cases[] = {
        {"<title>A page</title>" + repeat("<div><p>Some <b>text</b></p></div>\n", 1000), std::nullopt, ""},
        {repeat("<div>", HTMLDocumentBounds::kMaximumDepth), std::nullopt, ""},
        {repeat("<div>", HTMLDocumentBounds::kMaximumDepth + 1), URLError::Code::CannotParseResponse,
         "The document nests elements deeper than 256 levels, the web view's limit."},
        {repeat("<div><b></div>x", 600), URLError::Code::CannotParseResponse,
         "The document nests elements deeper than 256 levels, the web view's limit."},
        {repeat("<br>", HTMLDocumentBounds::kMaximumElements), std::nullopt, ""},
        {repeat("<br>", HTMLDocumentBounds::kMaximumElements + 1), URLError::Code::CannotParseResponse,
         "The document has more than 20000 elements, the web view's limit."},
        {std::string(HTMLDocumentBounds::kMaximumBytes, 'x'), std::nullopt, ""},
        {std::string(HTMLDocumentBounds::kMaximumBytes + 1, 'x'), URLError::Code::DataLengthExceedsMaximum,
         "The document is larger than 524288 bytes, the web view's limit."},
        // The parser compares each attribute's name with those before it in the tag.
        {"<p" + attributes(HTMLDocumentBounds::kMaximumAttributes) + ">", std::nullopt, ""},
        {"<p" + attributes(HTMLDocumentBounds::kMaximumAttributes + 1) + ">", URLError::Code::CannotParseResponse,
         "The document has a tag with more than 256 attributes, the web view's limit."},
        {"<p></p" + attributes(HTMLDocumentBounds::kMaximumAttributes + 1) + ">", URLError::Code::CannotParseResponse,
         "The document has a tag with more than 256 attributes, the web view's limit."},
    };
    for (const auto& c : cases) {
        auto error = HTMLDocumentBounds::check(c.html, url);
        SCOPED_TRACE(c.html.substr(0, 40));
        // An error is expected exactly when a code is given; ASSERT ends the case before a missing
        // error could be dereferenced.
        ASSERT_EQ(error.has_value(), c.code.has_value());
        if (!error) continue;
        EXPECT_EQ(error->code(), *c.code);
        EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_EQ(error->failingURL(), url);
    }
}

}  // namespace
}  // namespace kestrane::test

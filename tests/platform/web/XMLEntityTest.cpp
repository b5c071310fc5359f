// Entities in the XML a page hands to DOMParser: what they stand for is
// bounded, so markup of a few kilobytes cannot expand to gigabytes in native
// code; past the bound the page gets the document of a parse error.
#include <gmock/gmock.h>

#include "platform/web/XMLParsing.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

class XMLEntityTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        loadHTML("<p>xml</p>");
        // doc(entity, references, where): a document declaring entity "a" as
        // `entity` and "b" as `nested`, whose root holds `references` in its
        // content ("content") or in an attribute ("attribute").
        eval("function doc(entity, nested, references, where) {"
             "  var head = '<!DOCTYPE r [<!ENTITY a \"' + entity + '\"><!ENTITY b \"' + nested + '\">]>\\n';"
             "  return where === 'attribute' ? head + '<r v=\"' + references + '\"/>' : head + '<r>' + references + '</r>';"
             "}"
             "function parsed(text) {"
             "  var xml = new DOMParser().parseFromString(text, 'application/xml');"
             "  var error = xml.querySelector('parsererror');"
             "  if (error) return 'error: ' + error.querySelector('div').textContent.trim();"
             "  var root = xml.documentElement;"
             "  return (root.getAttribute('v') || root.textContent).length + ' ' + (root.getAttribute('v') || root.textContent).slice(0, 12);"
             "}");
    }
};

TEST_F(XMLEntityTest, EntitiesExpandWithinTheBoundAndPastItTheMarkupIsAnError) {
    const std::string bound = std::to_string(platform::web::kMaximumEntityExpansion);
    struct Case {
        const char* name;
        const char* script;
        std::string expected;
    };
    const Case cases[] = {
        {"in content", "parsed(doc('xy', '[&a;]', '&a;-&b;', 'content'))", "7 xy-[xy]"},
        {"in an attribute", "parsed(doc('xy', '[&a;]', '&a;-&b;&amp;', 'attribute'))", "8 xy-[xy]&"},
        {"many references, well within", "parsed(doc('x'.repeat(100), '', '&a;'.repeat(1000), 'attribute'))", "100000 xxxxxxxxxxxx"},
        // The cases: one entity referred to many times, 90 KB of markup.
        {"attribute, 30 million characters",
         "parsed(doc('x'.repeat(1000), '', '&a;'.repeat(30000), 'attribute'))",
         "error: error on line 2 at column 90008: Entities expand to more than " + bound +
             " characters, the web view's limit"},
        {"content, 30 million characters", "parsed(doc('x'.repeat(1000), '', '&a;'.repeat(30000), 'content'))",
         "error: error on line 2 at column 2890: Entities expand to more than " + bound +
             " characters, the web view's limit"},
        // Each reference to b stands for a hundred references to a.
        {"nested in content", "parsed(doc('x'.repeat(10000), '&a;'.repeat(100), '&b;'.repeat(10), 'content'))",
         "error: error on line 2 at column 7: Entities expand to more than " + bound +
             " characters, the web view's limit"},
        // libxml2 refuses this one itself, on its first look at b.
        {"nested in an attribute",
         "parsed(doc('x'.repeat(10000), '&a;'.repeat(100), '&b;'.repeat(10), 'attribute'))",
         "error: error on line 2 at column 10: Detected an entity reference loop"},
        // References to nothing cost something too.
        {"empty entities", "parsed(doc('', '&a;'.repeat(10000), '&b;'.repeat(100), 'content'))",
         "error: error on line 2 at column 19: Entities expand to more than " + bound +
             " characters, the web view's limit"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.name;
    // The page goes on, and the next parse is a parse of its own.
    EXPECT_EQ(eval("parsed(doc('ab', '', '&a;&a;', 'content'))"), "4 abab");
}

}  // namespace
}  // namespace kestrane::test

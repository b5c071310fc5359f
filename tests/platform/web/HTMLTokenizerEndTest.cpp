// The HTML tokenizer at the end of input, in each of its states: a document,
// markup handed to innerHTML and DOMParser's HTML, each cut short in that
// state, end with the tree the HTML standard gives (as Chromium builds it).
#include <gmock/gmock.h>

#include "platform/foundation/StringUtils.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using platform::foundation::jsStringLiteral;

// The document's children as text (doctypes with both identifiers, comments,
// the root's markup), then its mode: the end of input inside a doctype sets
// quirks.
constexpr const char* kSerializer =
    "function shown(d) { var out = [];"
    "  for (var n = d.firstChild; n; n = n.nextSibling) {"
    "    if (n.nodeType === 10) out.push('<!DOCTYPE ' + n.name + ' \"' + n.publicId + '\" \"' + n.systemId + '\">');"
    "    else if (n.nodeType === 8) out.push('<!--' + n.data + '-->');"
    "    else out.push(n.outerHTML);"
    "  }"
    "  return out.join('') + ' ' + d.compatMode; }";

// An empty subclass, so this suite can use PageFixture's loadHTML and eval under its own name.
class HTMLTokenizerEndTest : public PageFixture {};

// Each markup stops partway through a token, so what the tokenizer emits at the end of input
// decides the tree. Every case is checked through all three entry points: a loaded page, a
// DOMParser document and innerHTML. The state name in each failure message says which case and
// which path broke.
TEST_F(HTMLTokenizerEndTest, EveryStateCutAtTheEndOfInputEndsWithTheStandardsTree) {
    // Some states appear in more than one row, reached by different routes (a keyword cut short, a
    // newline, an attribute value), with the route after a comma in the name. Character reference
    // rows show the end-of-input rules: &notin matches the name not without its semicolon and
    // leaves in as text; a name with no match (&am) or a bare &# or &#x stays literal and
    // serializes with &amp;; a numeric reference cut before its semicolon still resolves, as &#65
    // gives A.
    struct Case {
        // The tokenizer state's name, used only in failure messages.
        const char* state;
        // Source that ends while the tokenizer is in that state. It is passed raw to loadHTML, and
        // as a JavaScript string literal to DOMParser and innerHTML.
        const char* markup;
        // Compared with the output of shown() for both the loaded page and the DOMParser document,
        // so it ends with a space and the compat mode.
        const char* document;  // the document made of the markup
        // Empty where the cut-off token leaves nothing in a fragment: an unfinished tag is
        // dropped, and doctypes are ignored inside a <div>.
        const char* fragment;  // innerHTML of a <div> given the markup
    };
    // Patterns across the rows: with no doctype a page is in quirks mode, hence BackCompat. A tag
    // cut short in its name or attributes emits nothing, leaving an empty body. A lone < or </
    // becomes text, serialized as &lt;. Text in <title> is serialized escaped, while <style>,
    // <script> and <plaintext> contents come out raw. A comment met before any element sits before
    // <html>. A cut-off doctype forces quirks except in the bogus DOCTYPE state, so that row
    // expects CSS1Compat for an html doctype with system identifier y.
    const Case cases[] = {
        {"data", "a", "<html><head></head><body>a</body></html> BackCompat", "a"},
        {"RCDATA", "<title>a", "<html><head><title>a</title></head><body></body></html> BackCompat", "<title>a</title>"},
        {"RCDATA less-than sign", "<title>a<", "<html><head><title>a&lt;</title></head><body></body></html> BackCompat", "<title>a&lt;</title>"},
        {"RCDATA end tag open", "<title>a</", "<html><head><title>a&lt;/</title></head><body></body></html> BackCompat", "<title>a&lt;/</title>"},
        {"RCDATA end tag name", "<title>a</ti", "<html><head><title>a&lt;/ti</title></head><body></body></html> BackCompat", "<title>a&lt;/ti</title>"},
        {"RAWTEXT", "<style>a", "<html><head><style>a</style></head><body></body></html> BackCompat", "<style>a</style>"},
        {"RAWTEXT less-than sign", "<style>a<", "<html><head><style>a<</style></head><body></body></html> BackCompat", "<style>a<</style>"},
        {"RAWTEXT end tag open", "<style>a</", "<html><head><style>a</</style></head><body></body></html> BackCompat", "<style>a</</style>"},
        {"RAWTEXT end tag name", "<style>a</st", "<html><head><style>a</st</style></head><body></body></html> BackCompat", "<style>a</st</style>"},
        {"script data", "<script>a", "<html><head><script>a</script></head><body></body></html> BackCompat", "<script>a</script>"},
        {"script data less-than sign", "<script>a<", "<html><head><script>a<</script></head><body></body></html> BackCompat", "<script>a<</script>"},
        {"script data end tag open", "<script>a</", "<html><head><script>a</</script></head><body></body></html> BackCompat", "<script>a</</script>"},
        {"script data end tag name", "<script>a</sc", "<html><head><script>a</sc</script></head><body></body></html> BackCompat", "<script>a</sc</script>"},
        {"script data escape start", "<script><!", "<html><head><script><!</script></head><body></body></html> BackCompat", "<script><!</script>"},
        {"script data escape start dash", "<script><!-", "<html><head><script><!-</script></head><body></body></html> BackCompat", "<script><!-</script>"},
        {"script data escaped", "<script><!--a", "<html><head><script><!--a</script></head><body></body></html> BackCompat", "<script><!--a</script>"},
        {"script data escaped dash", "<script><!--a-", "<html><head><script><!--a-</script></head><body></body></html> BackCompat", "<script><!--a-</script>"},
        {"script data escaped dash dash", "<script><!--a--", "<html><head><script><!--a--</script></head><body></body></html> BackCompat", "<script><!--a--</script>"},
        {"script data escaped less-than sign", "<script><!--a<", "<html><head><script><!--a<</script></head><body></body></html> BackCompat", "<script><!--a<</script>"},
        {"script data escaped end tag open", "<script><!--a</", "<html><head><script><!--a</</script></head><body></body></html> BackCompat", "<script><!--a</</script>"},
        {"script data escaped end tag name", "<script><!--a</sc", "<html><head><script><!--a</sc</script></head><body></body></html> BackCompat", "<script><!--a</sc</script>"},
        {"script data double escape start", "<script><!--<scr", "<html><head><script><!--<scr</script></head><body></body></html> BackCompat", "<script><!--<scr</script>"},
        {"script data double escaped", "<script><!--<script>a", "<html><head><script><!--<script>a</script></head><body></body></html> BackCompat", "<script><!--<script>a</script>"},
        {"script data double escaped dash", "<script><!--<script>a-", "<html><head><script><!--<script>a-</script></head><body></body></html> BackCompat", "<script><!--<script>a-</script>"},
        {"script data double escaped dash dash", "<script><!--<script>a--", "<html><head><script><!--<script>a--</script></head><body></body></html> BackCompat", "<script><!--<script>a--</script>"},
        {"script data double escaped less-than sign", "<script><!--<script>a<", "<html><head><script><!--<script>a<</script></head><body></body></html> BackCompat", "<script><!--<script>a<</script>"},
        {"script data double escape end", "<script><!--<script>a</scr", "<html><head><script><!--<script>a</scr</script></head><body></body></html> BackCompat", "<script><!--<script>a</scr</script>"},
        {"PLAINTEXT", "<plaintext>a", "<html><head></head><body><plaintext>a</plaintext></body></html> BackCompat", "<plaintext>a</plaintext>"},
        {"tag open", "<", "<html><head></head><body>&lt;</body></html> BackCompat", "&lt;"},
        {"end tag open", "</", "<html><head></head><body>&lt;/</body></html> BackCompat", "&lt;/"},
        {"tag name", "<di", "<html><head></head><body></body></html> BackCompat", ""},
        {"before attribute name", "<div ", "<html><head></head><body></body></html> BackCompat", ""},
        {"attribute name", "<div a", "<html><head></head><body></body></html> BackCompat", ""},
        {"after attribute name", "<div a ", "<html><head></head><body></body></html> BackCompat", ""},
        {"before attribute value", "<div a=", "<html><head></head><body></body></html> BackCompat", ""},
        {"attribute value (double-quoted)", "<div a=\"x", "<html><head></head><body></body></html> BackCompat", ""},
        {"attribute value (single-quoted)", "<div a='x", "<html><head></head><body></body></html> BackCompat", ""},
        {"attribute value (unquoted)", "<div a=x", "<html><head></head><body></body></html> BackCompat", ""},
        {"after attribute value (quoted)", "<div a=\"x\"", "<html><head></head><body></body></html> BackCompat", ""},
        {"self-closing start tag", "<div /", "<html><head></head><body></body></html> BackCompat", ""},
        {"bogus comment", "<?x", "<!--?x--><html><head></head><body></body></html> BackCompat", "<!--?x-->"},
        {"bogus comment, from an end tag", "</3", "<!--3--><html><head></head><body></body></html> BackCompat", "<!--3-->"},
        {"markup declaration open", "<!", "<!----><html><head></head><body></body></html> BackCompat", "<!---->"},
        {"markup declaration open, a keyword cut short", "<!DOC", "<!--DOC--><html><head></head><body></body></html> BackCompat", "<!--DOC-->"},
        {"comment start", "<!--", "<!----><html><head></head><body></body></html> BackCompat", "<!---->"},
        {"comment start dash", "<!---", "<!----><html><head></head><body></body></html> BackCompat", "<!---->"},
        {"comment", "<!--a", "<!--a--><html><head></head><body></body></html> BackCompat", "<!--a-->"},
        {"comment less-than sign", "<!--a<", "<!--a<--><html><head></head><body></body></html> BackCompat", "<!--a<-->"},
        {"comment less-than sign bang", "<!--a<!", "<!--a<!--><html><head></head><body></body></html> BackCompat", "<!--a<!-->"},
        {"comment less-than sign bang dash", "<!--a<!-", "<!--a<!--><html><head></head><body></body></html> BackCompat", "<!--a<!-->"},
        {"comment less-than sign bang dash dash", "<!--a<!--", "<!--a<!--><html><head></head><body></body></html> BackCompat", "<!--a<!-->"},
        {"comment end dash", "<!--a-", "<!--a--><html><head></head><body></body></html> BackCompat", "<!--a-->"},
        {"comment end", "<!--a--", "<!--a--><html><head></head><body></body></html> BackCompat", "<!--a-->"},
        {"comment end bang", "<!--a--!", "<!--a--><html><head></head><body></body></html> BackCompat", "<!--a-->"},
        {"DOCTYPE", "<!DOCTYPE", "<!DOCTYPE  \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"before DOCTYPE name", "<!DOCTYPE ", "<!DOCTYPE  \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"DOCTYPE name", "<!DOCTYPE ht", "<!DOCTYPE ht \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE name", "<!DOCTYPE html ", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE name, a newline", "<!DOCTYPE html\n", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE name, a keyword cut short", "<!DOCTYPE html P", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE public keyword", "<!DOCTYPE html PUBLIC", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"before DOCTYPE public identifier", "<!DOCTYPE html PUBLIC ", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"DOCTYPE public identifier (double-quoted)", "<!DOCTYPE html PUBLIC \"x", "<!DOCTYPE html \"x\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"DOCTYPE public identifier (single-quoted)", "<!DOCTYPE html PUBLIC 'x", "<!DOCTYPE html \"x\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE public identifier", "<!DOCTYPE html PUBLIC \"x\"", "<!DOCTYPE html \"x\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"between DOCTYPE public and system identifiers", "<!DOCTYPE html PUBLIC \"x\" ", "<!DOCTYPE html \"x\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE system keyword", "<!DOCTYPE html SYSTEM", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"before DOCTYPE system identifier", "<!DOCTYPE html SYSTEM ", "<!DOCTYPE html \"\" \"\"><html><head></head><body></body></html> BackCompat", ""},
        {"DOCTYPE system identifier (double-quoted)", "<!DOCTYPE html SYSTEM \"y", "<!DOCTYPE html \"\" \"y\"><html><head></head><body></body></html> BackCompat", ""},
        {"DOCTYPE system identifier (single-quoted)", "<!DOCTYPE html SYSTEM 'y", "<!DOCTYPE html \"\" \"y\"><html><head></head><body></body></html> BackCompat", ""},
        {"after DOCTYPE system identifier", "<!DOCTYPE html SYSTEM \"y\"", "<!DOCTYPE html \"\" \"y\"><html><head></head><body></body></html> BackCompat", ""},
        {"bogus DOCTYPE", "<!DOCTYPE html SYSTEM \"y\" z", "<!DOCTYPE html \"\" \"y\"><html><head></head><body></body></html> CSS1Compat", ""},
        {"CDATA section", "<svg><![CDATA[a", "<html><head></head><body><svg>a</svg></body></html> BackCompat", "<svg>a</svg>"},
        {"CDATA section bracket", "<svg><![CDATA[a]", "<html><head></head><body><svg>a]</svg></body></html> BackCompat", "<svg>a]</svg>"},
        {"CDATA section end", "<svg><![CDATA[a]]", "<html><head></head><body><svg>a]]</svg></body></html> BackCompat", "<svg>a]]</svg>"},
        {"character reference", "&", "<html><head></head><body>&amp;</body></html> BackCompat", "&amp;"},
        {"named character reference", "&notin", "<html><head></head><body>¬in</body></html> BackCompat", "¬in"},
        {"named character reference, no semicolon", "&amp", "<html><head></head><body>&amp;</body></html> BackCompat", "&amp;"},
        {"character reference end, no match", "&am", "<html><head></head><body>&amp;am</body></html> BackCompat", "&amp;am"},
        {"numeric character reference", "&#", "<html><head></head><body>&amp;#</body></html> BackCompat", "&amp;#"},
        {"hexadecimal character reference start", "&#x", "<html><head></head><body>&amp;#x</body></html> BackCompat", "&amp;#x"},
        {"hexadecimal character reference", "&#x4", "<html><head></head><body>\x04"  "</body></html> BackCompat", "\x04"  ""},
        {"decimal character reference", "&#65", "<html><head></head><body>A</body></html> BackCompat", "A"},
        {"named character reference in an attribute value", "<div a=\"&amp", "<html><head></head><body></body></html> BackCompat", ""},
        {"numeric character reference in an attribute value", "<div a=\"&#x4", "<html><head></head><body></body></html> BackCompat", ""},
    };
    // Every case loads its own page before checking it, so nothing from the previous case's
    // document carries over.
    for (const Case& c : cases) {
        // A page whose whole source is the markup.
        loadHTML(c.markup);
        // The markup is the entire source, so it is parsed as a document from the initial
        // insertion mode. No doctype means quirks, and comments met before any tag become children
        // of the document itself.
        EXPECT_EQ(eval(std::string(kSerializer) + "; shown(document)"), c.document) << "page load, " << c.state;
        // The same markup handed over by a page.
        loadHTML("<!DOCTYPE html><div id=d></div>");
        // Quoting the markup lets characters such as the double and single quotes and the newline
        // in one case survive being spliced into the eval source as a JavaScript string.
        const std::string markup = jsStringLiteral(c.markup);
        // DOMParser parses text/html into a separate new document, so it must match the page-load
        // column exactly, compat mode included. It must do so even though the page running the
        // script starts with <!DOCTYPE html>.
        EXPECT_EQ(eval(std::string(kSerializer) + "; shown(new DOMParser().parseFromString(" + markup + ", 'text/html'))"),
                  c.document)
            << "DOMParser, " << c.state;
        // Setting innerHTML parses the markup as a fragment in the div's context. Reading it back
        // serializes only the div's children, with none of the html, head or body wrapper.
        EXPECT_EQ(eval("var d = document.getElementById('d'); d.innerHTML = " + markup + "; d.innerHTML"), c.fragment)
            << "innerHTML, " << c.state;
    }
}

}  // namespace
}  // namespace kestrane::test

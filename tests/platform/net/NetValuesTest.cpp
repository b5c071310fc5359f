/*
 * Checks how the networking value types behave: header fields matched without regard to letter
 * case, the MIME type, text encoding and length that an HTTP response derives from its headers,
 * and MIME types looked up by file extension, both from a table file the test writes and from the
 * shared system table.
 */
#include <gtest/gtest.h>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/MIMETypeTable.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::net;

TEST(HTTPHeaderFieldsTest, NamesCompareWithoutLetterCaseAndKeepTheirOrder) {
    // The header names are stored as first given, so later calls that use other letter cases must
    // find and update these entries rather than add new ones.
    HTTPHeaderFields headers{{"Content-Type", "text/plain"}, {"X-One", "1"}};
    // set replaces the value, while add below appends to it, so "X-One" ends up holding both
    // values joined as "1, 2".
    headers.set("content-type", "text/html");
    headers.add("x-one", "2");
    // An empty value still counts as a field, so the header appears as the newest entry at the
    // back.
    headers.set("X-Two", "");
    EXPECT_EQ(headers.value("CONTENT-TYPE"), "text/html");
    EXPECT_EQ(headers.value("X-One"), "1, 2");
    // Changing a value keeps the field's original position and spelling, so the front is still
    // "Content-Type" in its first casing.
    EXPECT_EQ(headers.fields().front().first, "Content-Type");
    EXPECT_EQ(headers.fields().back().first, "X-Two");
    EXPECT_TRUE(headers.remove("x-two"));
    EXPECT_FALSE(headers.contains("X-Two"));
    // Two fields are left after "X-Two" is removed: "Content-Type" and "X-One".
    EXPECT_EQ(headers.size(), 2u);
}

TEST(HTTPURLResponseTest, MIMETypeEncodingAndLengthComeFromTheHeaders) {
    struct Case {
        HTTPHeaderFields headers;
        std::string mime;
        std::optional<std::string> encoding;
        int64_t length;
    } cases[] = {
        {{{"Content-Type", "Text/HTML; charset=\"UTF-8\""}, {"Content-Length", "12"}}, "text/html", "utf-8", 12},
        {{{"Content-Type", "application/json"}}, "application/json", std::nullopt, -1},
        {{{"Content-Length", "x"}}, "application/octet-stream", std::nullopt, -1},
    };
    // The first case lowers the type and strips the quotes from the charset, giving "text/html"
    // and "utf-8". The second has no charset, so the encoding is nullopt. The third has no
    // Content-Type, so the type falls back to "application/octet-stream", and its non-numeric
    // length gives -1, as an absent one does.
    for (const auto& c : cases) {
        HTTPURLResponse response(*URL::URLWithString("http://h/"), 200, "HTTP/1.1", c.headers);
        EXPECT_EQ(response.MIMEType(), c.mime);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
        EXPECT_EQ(response.expectedContentLength(), c.length);
    }
}

TEST(MIMETypeTableTest, TheFirstTypeOfAnExtensionIsPreferredWhateverTheLetterCase) {
    TempDir dir;
    auto file = dir.write("mime.types",
                          "# comment line\n"
                          "text/javascript\t\tjs mjs\n"
                          "application/x-javascript js\n"
                          "image/svg+xml svg svgz # trailing comment\n"
                          "application/no-extensions\n");
    // In the table, "#" starts a comment, a type may be followed by no extensions, and both tabs
    // and spaces separate the extensions.
    MIMETypeTable table(file);
    // "js" is listed for two types; the first line that names it wins, so the later
    // application/x-javascript is ignored.
    EXPECT_EQ(table.preferredMIMETypeForExtension("js"), "text/javascript");
    EXPECT_EQ(table.preferredMIMETypeForExtension("MJS"), "text/javascript");
    EXPECT_EQ(table.preferredMIMETypeForExtension("SVG"), "image/svg+xml");
    // "comment" appears only after "#" on the svg line, so it must not be taken as an extension.
    EXPECT_FALSE(table.preferredMIMETypeForExtension("comment"));
    EXPECT_FALSE(table.preferredMIMETypeForExtension(""));
    EXPECT_FALSE(table.preferredMIMETypeForExtension("unknown"));
}

// Reads the process-wide table rather than a test file, so only common web types that any system
// table lists are checked.
TEST(MIMETypeTableTest, TheSystemTableKnowsTheWebTypes) {
    auto table = MIMETypeTable::shared();
    EXPECT_EQ(table->preferredMIMETypeForExtension("html"), "text/html");
    EXPECT_EQ(table->preferredMIMETypeForExtension("png"), "image/png");
    EXPECT_EQ(table->preferredMIMETypeForExtension("json"), "application/json");
}

}  // namespace
}  // namespace kestrane::test

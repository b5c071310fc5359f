/*
 * Tests the URL helpers. URLWithUnencodedString percent-encodes the characters a URL cannot hold
 * while keeping valid escapes. NSURLParameters finds the query and fragment of a path string and
 * builds file URLs with or without them. Results are compared as absolute strings through text(),
 * which prints "(nil)" when no URL was made, so failures and nil cases read the same way.
 */
#include <gtest/gtest.h>

#include "runtime/ui/NSURLParameters.h"
#include "runtime/ui/NSURLWithUnencodedString.h"

namespace kestrane {
namespace {

std::string text(const std::optional<platform::foundation::URL>& url) {
    return url ? url->absoluteString() : std::string("(nil)");
}

// A "%" followed by two hex digits is kept as an escape ("%41"). Any other "%" is encoded as
// "%25", so "100%" becomes "100%25" and "%zz" becomes "%25zz". Multi-byte characters are encoded
// byte by byte. Empty text gives no URL, and so does port 99999, which is above 65535.
TEST(NSURLExtensionsTest, UnencodedStringsBecomeURLs) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"http://example.com/a/b.html?x=1#top", "http://example.com/a/b.html?x=1#top"},
        {"http://example.com/a b.html", "http://example.com/a%20b.html"},
        {"http://example.com/caf\xC3\xA9", "http://example.com/caf%C3%A9"},
        {"http://example.com/a|b{c}", "http://example.com/a%7Cb%7Bc%7D"},
        {"http://example.com/a%41.html", "http://example.com/a%41.html"},  // escapes are kept
        {"http://example.com/100%", "http://example.com/100%25"},          // a lone "%" is encoded
        {"http://example.com/%zz", "http://example.com/%25zz"},
        {"index.html?q=a b", "index.html?q=a%20b"},
        {"", "(nil)"},
        {"http://example.com:99999/", "(nil)"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(NSURLWithUnencodedString::URLWithUnencodedString(c.in)), c.out) << c.in;
}

// The range starts at whichever of "?" and "#" comes first and has length 1, so "/a#y?x" gives {2,
// 1}. No text at all gives {0, 0}, and text without either mark starts at notFound.
// getQueryStringAndFragment returns everything from that mark onward, or nothing.
TEST(NSURLExtensionsTest, QueryAndFragmentAreFoundAtTheFirstMark) {
    using Range = NSURLParameters::Range;
    EXPECT_EQ(NSURLParameters::findQueryStringAndFragment(std::nullopt), (Range{0, 0}));
    EXPECT_EQ(NSURLParameters::findQueryStringAndFragment("/a/b.html"), (Range{Range::notFound, 0}));
    EXPECT_EQ(NSURLParameters::findQueryStringAndFragment("/a/b.html?x#y"), (Range{9, 1}));
    EXPECT_EQ(NSURLParameters::findQueryStringAndFragment("/a#y?x"), (Range{2, 1}));
    EXPECT_EQ(NSURLParameters::getQueryStringAndFragment("/a/b.html?x=1#top"), "?x=1#top");
    EXPECT_EQ(NSURLParameters::getQueryStringAndFragment("/a/b.html#top?x"), "#top?x");
    EXPECT_FALSE(NSURLParameters::getQueryStringAndFragment("/a/b.html"));
}

// For a plain path, the part before the first "?" or "#" is taken literally, so each "%" in it
// becomes "%25". The part from the mark onward keeps its existing escapes and has its blanks
// encoded. An empty path gives no URL.
TEST(NSURLExtensionsTest, FileURLsKeepTheirParameters) {
    struct Case {
        std::string path, url;
    };
    const Case cases[] = {
        {"/apps/a/index.html?x=1#top", "file:///apps/a/index.html?x=1#top"},
        {"/apps/a/index.html", "file:///apps/a/index.html"},
        {"/apps/a/index.html#top", "file:///apps/a/index.html#top"},
        {"/apps/a/index.html?", "file:///apps/a/index.html?"},
        {"/apps/my app/index.html?q=a b", "file:///apps/my%20app/index.html?q=a%20b"},
        {"/apps/caf\xC3\xA9/index.html", "file:///apps/caf%C3%A9/index.html"},
        // A path is taken as written: "%41" in a name is three characters; the parameters keep their escapes.
        {"/apps/a%41/index.html?q=%41", "file:///apps/a%2541/index.html?q=%41"},
        {"/apps/a%20b.html", "file:///apps/a%2520b.html"},
        {"/apps/a%3Fb.html", "file:///apps/a%253Fb.html"},
        {"/apps/100%/index.html", "file:///apps/100%25/index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(NSURLParameters::fileURLWithPathAndParameters(c.path)), c.url) << c.path;

    // cleanFileUrlFromQueryAndFragments drops everything from the first mark onward. From a plain
    // path, path() still returns the literal "%41".
    EXPECT_EQ(text(NSURLParameters::cleanFileUrlFromQueryAndFragments("/apps/a/index.html?x=1#top")),
              "file:///apps/a/index.html");
    EXPECT_EQ(text(NSURLParameters::cleanFileUrlFromQueryAndFragments("/apps/a%41/b.html?x")),
              "file:///apps/a%2541/b.html");
    EXPECT_EQ(NSURLParameters::cleanFileUrlFromQueryAndFragments("/apps/a%41/b.html#f")->path(), "/apps/a%41/b.html");
    // A URL's own escapes are decoded into its path.
    EXPECT_EQ(text(NSURLParameters::cleanFileUrlFromQueryAndFragments("file:///apps/b.html?x")), "file:///apps/b.html");
    EXPECT_EQ(NSURLParameters::cleanFileUrlFromQueryAndFragments("file:///apps/a%41.html")->path(), "/apps/aA.html");
    EXPECT_EQ(text(NSURLParameters::fileURLWithPathAndParameters("")), "(nil)");
}

}  // namespace
}  // namespace kestrane

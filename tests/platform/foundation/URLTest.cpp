#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unordered_set>

using namespace platform::foundation;

namespace {

using Strings = std::vector<std::string>;

URL parse(std::string_view text) {
    auto url = URL::URLWithString(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(URL::fileURLWithPath("/"));
}

TEST(URLTest, AcceptsValidReferences) {
    const char* valid[] = {
        "http://example.com",
        "https://user:pw@example.com:8080/a/b?x=1#frag",
        "HTTP://EXAMPLE.COM/",
        "file:///tmp/a%20b/100%25.txt",
        "file://localhost/etc/hosts",
        "norvalis://?id=1&hash=x",
        "myapp:foo",
        "myapp:",
        "mailto:someone@example.com",
        "data:text/plain,hello%20there",
        "http://[::1]:8080/",
        "http://127.0.0.1/",
        "http://h/%E2%82%AC?q=%C3%A9#%20",
        "http://h:/empty-port",
        "http://h/?",
        "http://h/#",
        "http://h/a;p=1/b;q?x=y/z?w#f/g?h",
        "http://h/~user/_a-b.c!$&'()*+,;=:@",
        "index.html",
        "index.html?x=1#top",
        "/absolute/path",
        "../up",
        "?only-query",
        "#only-fragment",
        "//host/network-path",
        "http://localhost:65535/",
    };
    for (const char* text : valid) {
        auto url = URL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->absoluteString(), text);
    }
}

TEST(URLTest, RejectsTextThatIsNoURL) {
    const char* invalid[] = {
        "",
        " ",
        " http://example.com",
        "http://example.com ",
        "http://exa mple.com/",
        "http://h/a b",
        "http://h/a|b",
        "a|b",
        "http://h/{x}",
        "http://h/\"quoted\"",
        "http://h/<tag>",
        "http://h/back\\slash",
        "http://h/caret^",
        "http://h/`tick`",
        "http://h/\xC3\xA9",
        "http://\xC3\xA9xample.com/",
        "http://h/%zz",
        "http://h/%4",
        "http://h/100%",
        "%",
        "http://h/a#b#c",
        "http://h:99999/",
        "http://h:80a/",
        "http://[::1/",
        "http://h/\n",
        "http://h/\t",
        "://missing-scheme",
        "1http://digit-first-scheme",
    };
    for (const char* text : invalid) EXPECT_FALSE(URL::URLWithString(text)) << '"' << text << '"';
}

struct AccessorCase {
    std::string text;
    std::string scheme;
    std::string host;
    std::optional<int> port;
    std::string hostAndPort;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
    std::string encodedPath;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    Strings components;
    std::string last;
    std::string extension;
    bool isFile;
};

TEST(URLTest, AccessorsAnswerEachPartOfTheURL) {
    const AccessorCase cases[] = {
        {"HTTPS://us%20er:p%40ss@Example.com:8443/a/b%20c/d.tar.gz?x=1&y=a%20b#sec%201", "https",
         "Example.com", 8443, "Example.com:8443", "us er", "p@ss", "/a/b c/d.tar.gz",
         "/a/b%20c/d.tar.gz", "x=1&y=a%20b", "sec%201", {"/", "a", "b c", "d.tar.gz"}, "d.tar.gz",
         "gz", false},
        {"http://example.com", "http", "example.com", std::nullopt, "example.com", std::nullopt,
         std::nullopt, "", "", std::nullopt, std::nullopt, {}, "", "", false},
        {"http://user@example.com/?#", "http", "example.com", std::nullopt, "example.com", "user",
         std::nullopt, "/", "/", "", "", {"/"}, "/", "", false},
        {"http://h:/x/", "http", "h", std::nullopt, "h", std::nullopt, std::nullopt, "/x/", "/x/",
         std::nullopt, std::nullopt, {"/", "x"}, "x", "", false},
        {"file:///tmp/my%20dir/100%25.txt", "file", "", std::nullopt, "", std::nullopt,
         std::nullopt, "/tmp/my dir/100%.txt", "/tmp/my%20dir/100%25.txt", std::nullopt,
         std::nullopt, {"/", "tmp", "my dir", "100%.txt"}, "100%.txt", "txt", true},
        {"FILE:///apps/a/index.html?x=1#top", "file", "", std::nullopt, "", std::nullopt,
         std::nullopt, "/apps/a/index.html", "/apps/a/index.html", "x=1", "top",
         {"/", "apps", "a", "index.html"}, "index.html", "html", true},
        {"file:///a/b%2Fc//d/", "file", "", std::nullopt, "", std::nullopt, std::nullopt,
         "/a/b/c//d/", "/a/b%2Fc//d/", std::nullopt, std::nullopt, {"/", "a", "b/c", "d"}, "d", "",
         true},
        {"norvalis://?id=1&hash=x", "norvalis", "", std::nullopt, "", std::nullopt, std::nullopt,
         "", "", "id=1&hash=x", std::nullopt, {}, "", "", false},
        {"myapp:foo", "myapp", "", std::nullopt, "", std::nullopt, std::nullopt, "foo", "foo",
         std::nullopt, std::nullopt, {"foo"}, "foo", "", false},
        {"http://[::1]:8080/x/.profile", "http", "::1", 8080, "[::1]:8080", std::nullopt,
         std::nullopt, "/x/.profile", "/x/.profile", std::nullopt, std::nullopt,
         {"/", "x", ".profile"}, ".profile", "", false},
        {"http://127.0.0.1:0/archive.", "http", "127.0.0.1", 0, "127.0.0.1:0", std::nullopt,
         std::nullopt, "/archive.", "/archive.", std::nullopt, std::nullopt, {"/", "archive."},
         "archive.", "", false},
        {"http://www%2Droot.example.com/", "http", "www-root.example.com", std::nullopt,
         "www%2Droot.example.com", std::nullopt, std::nullopt, "/", "/", std::nullopt,
         std::nullopt, {"/"}, "/", "", false},
        {"index.html?x=1#top", "", "", std::nullopt, "", std::nullopt, std::nullopt, "index.html",
         "index.html", "x=1", "top", {"index.html"}, "index.html", "html", false},
        {"http://h/%E2%82%AC.png", "http", "h", std::nullopt, "h", std::nullopt, std::nullopt,
         "/\xE2\x82\xAC.png", "/%E2%82%AC.png", std::nullopt, std::nullopt,
         {"/", "\xE2\x82\xAC.png"}, "\xE2\x82\xAC.png", "png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        URL url = parse(c.text);
        EXPECT_EQ(url.absoluteString(), c.text);
        EXPECT_EQ(url.scheme(), c.scheme);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.hostAndPort(), c.hostAndPort);
        EXPECT_EQ(url.user(), c.user);
        EXPECT_EQ(url.password(), c.password);
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.percentEncodedPath(), c.encodedPath);
        EXPECT_EQ(url.query(), c.query);
        EXPECT_EQ(url.fragment(), c.fragment);
        EXPECT_EQ(url.pathComponents(), c.components);
        EXPECT_EQ(url.lastPathComponent(), c.last);
        EXPECT_EQ(url.pathExtension(), c.extension);
        EXPECT_EQ(url.isFileURL(), c.isFile);
    }
}

TEST(URLTest, QueryItemsAreDecodedInOrder) {
    EXPECT_EQ(parse("norvalis://?id=1&hash=x").queryItems(),
              (std::vector<URLQueryItem>{{"id", "1"}, {"hash", "x"}}));

    URL url = parse("http://h/p?a=1&flag&empty=&d=x%20y&e=a+b&n%26m=v%3Dw&a=2#f=3");
    EXPECT_EQ(url.queryItems(), (std::vector<URLQueryItem>{{"a", "1"},
                                                           {"flag", std::nullopt},
                                                           {"empty", ""},
                                                           {"d", "x y"},
                                                           {"e", "a+b"},
                                                           {"n&m", "v=w"},
                                                           {"a", "2"}}));
    EXPECT_EQ(url.queryItemValue("a"), "1");
    EXPECT_EQ(url.queryItemValue("empty"), "");
    EXPECT_EQ(url.queryItemValue("flag"), std::nullopt);
    EXPECT_EQ(url.queryItemValue("f"), std::nullopt);  // in the fragment, not the query
    EXPECT_EQ(url.queryItemValue("missing"), std::nullopt);

    EXPECT_TRUE(parse("http://h/p").queryItems().empty());
    EXPECT_TRUE(parse("http://h/p?").queryItems().empty());
    EXPECT_EQ(parse("http://h/p?a&&=b").queryItems(),
              (std::vector<URLQueryItem>{{"a", std::nullopt}, {"", std::nullopt}, {"", "b"}}));
}

TEST(URLTest, FileURLGivesTheOriginalPathBack) {
    const char* paths[] = {
        "/",
        "/tmp/plain.html",
        "/tmp/a b/c d.html",
        "/tmp/100%.txt",
        "/tmp/%20already-escaped",
        "/tmp/what?.html",
        "/tmp/a#b",
        "/tmp/q?x=1#top",
        "/tmp/\xC3\xBCn\xC3\xAF/\xE2\x82\xAC.txt",
        "/tmp/dir/",
        "/tmp/a//b",
        "/x;y=z@:+,&$!'()*~",
        "/tab\there/new\nline",
        "/[brackets]/{curly}|pipe\\back\"quote<>^`",
        "//double-leading",
        "/tmp/../up/./here",
        "/bytes/\xFF\xFE",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        URL url = URL::fileURLWithPath(path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), path);
        EXPECT_EQ(url.host(), "");
        EXPECT_EQ(url.query(), std::nullopt);
        EXPECT_EQ(url.fragment(), std::nullopt);
        // The text is a URL of its own that reads back the same.
        auto reparsed = URL::URLWithString(url.absoluteString());
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(*reparsed, url);
        EXPECT_EQ(reparsed->path(), path);
    }
}

TEST(URLTest, FileURLEscapesOnlyWhatAPathNeeds) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a b/100%.txt", "file:///tmp/a%20b/100%25.txt"},
        {"/a?b#c", "file:///a%3Fb%23c"},
        {"/apps/a/index.html", "file:///apps/a/index.html"},
        {"/\xE2\x82\xAC", "file:///%E2%82%AC"},
        {"/keep:@!$&'()*+,;=-._~", "file:///keep:@!$&'()*+,;=-._~"},
    };
    for (const auto& [path, text] : cases)
        EXPECT_EQ(URL::fileURLWithPath(path).absoluteString(), text) << path;
}

TEST(URLTest, RelativeFilePathIsTakenFromTheCurrentFolder) {
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(URL::fileURLWithPath("sub dir/a.txt").path(), cwd + "/sub dir/a.txt");
    EXPECT_EQ(URL::fileURLWithPath("").path(), cwd);
}

TEST(URLTest, ResolvesRelativeReferencesAgainstABase) {
    // The normal and abnormal examples of the URI standard, and the runtime's own cases.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
        {"http://a/b/c/d;p?q", "g;x", "http://a/b/c/g;x"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
        {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
        {"http://a/b/c/d;p?q#old", "", "http://a/b/c/d;p?q"},
        {"file:///apps/a/index.html", "img/x%20y.png", "file:///apps/a/img/x%20y.png"},
        {"file:///apps/a/index.html", "?x=1#top", "file:///apps/a/index.html?x=1#top"},
        {"file:///apps/a/index.html", "https://other.example/p", "https://other.example/p"},
        {"http://localhost:8080/dir/page.html", "/loading.html", "http://localhost:8080/loading.html"},
        {"norvalis://host/a", "b?id=1", "norvalis://host/b?id=1"},
    };
    for (const auto& [base, ref, expected] : cases) {
        SCOPED_TRACE(std::string(base) + " + " + ref);
        auto resolved = URL::URLWithString(ref, parse(base));
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), expected);
    }
}

TEST(URLTest, ResolvingFailsWithoutAUsableBaseOrReference) {
    URL http = parse("http://a/b/c");
    EXPECT_FALSE(URL::URLWithString("a b", http));
    EXPECT_FALSE(URL::URLWithString("%zz", http));
    EXPECT_FALSE(URL::URLWithString("http://h:70000/", http));

    URL relative = parse("dir/page.html");
    EXPECT_FALSE(URL::URLWithString("other.html", relative));
    // An absolute reference needs no base.
    auto absolute = URL::URLWithString("http://x/y", relative);
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->absoluteString(), "http://x/y");
}

TEST(URLTest, AppendingAPathComponentEscapesItAndKeepsQueryAndFragment) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://h", "a", "http://h/a"},
        {"http://h/", "a", "http://h/a"},
        {"http://h/dir", "a b", "http://h/dir/a%20b"},
        {"http://h/dir/", "a", "http://h/dir/a"},
        {"http://h/dir/?q=1#f", "x?y#z", "http://h/dir/x%3Fy%23z?q=1#f"},
        {"http://h/a", "/b", "http://h/a/b"},
        {"file:///tmp", "sub/file.txt", "file:///tmp/sub/file.txt"},
        {"file:///tmp", "100%", "file:///tmp/100%25"},
        {"file:///tmp", "\xE2\x82\xAC", "file:///tmp/%E2%82%AC"},
        {"myapp:foo", "bar", "myapp:foo/bar"},
        {"dir", "page.html", "dir/page.html"},
    };
    for (const auto& [base, component, expected] : cases) {
        SCOPED_TRACE(std::string(base) + " + " + component);
        URL url = parse(base).URLByAppendingPathComponent(component);
        EXPECT_EQ(url.absoluteString(), expected);
        EXPECT_TRUE(URL::URLWithString(url.absoluteString()));
    }
    URL file = URL::fileURLWithPath("/apps/my app").URLByAppendingPathComponent("a#1.html");
    EXPECT_EQ(file.path(), "/apps/my app/a#1.html");
    EXPECT_EQ(file.lastPathComponent(), "a#1.html");
    EXPECT_EQ(file.fragment(), std::nullopt);
}

TEST(URLTest, DeletingTheLastPathComponentKeepsTheFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/b", "http://h/a/"},
        {"http://h/a/b/", "http://h/a/"},
        {"http://h/a", "http://h/"},
        {"http://h/", "http://h/"},
        {"http://h", "http://h"},
        {"file:///tmp/x.txt?q=1#f", "file:///tmp/?q=1#f"},
        {"file:///tmp/a%20b/c", "file:///tmp/a%20b/"},
        {"myapp:foo", "myapp:"},
        {"a/b", "a/"},
        {"a", "./"},
        {"/a", "/"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse(text).URLByDeletingLastPathComponent().absoluteString(), expected) << text;
}

TEST(URLTest, AppendingAPathExtensionGoesOnTheLastComponent) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"file:///tmp/a", "txt", "file:///tmp/a.txt"},
        {"file:///tmp/a.tar", "gz", "file:///tmp/a.tar.gz"},
        {"http://h/dir/", "d", "http://h/dir.d/"},
        {"http://h/a?q=1#f", "b c", "http://h/a.b%20c?q=1#f"},
        {"http://h/a", "x/y", "http://h/a.x%2Fy"},
        {"http://h", "x", "http://h"},
        {"http://h/", "x", "http://h/"},
    };
    for (const auto& [text, extension, expected] : cases)
        EXPECT_EQ(parse(text).URLByAppendingPathExtension(extension).absoluteString(), expected)
            << text;
    EXPECT_EQ(parse("file:///tmp/a").URLByAppendingPathExtension("txt").pathExtension(), "txt");
}

TEST(URLTest, ReplacingQueryAndFragmentEscapesWhatCannotStandThere) {
    const std::tuple<const char*, std::optional<std::string>, const char*> queries[] = {
        {"http://h/p", "a=1&b=2", "http://h/p?a=1&b=2"},
        {"http://h/p?old=1#f", "x", "http://h/p?x#f"},
        {"http://h/p?old=1#f", std::nullopt, "http://h/p#f"},
        {"http://h/p", "", "http://h/p?"},
        {"http://h/p", "a b#c", "http://h/p?a%20b%23c"},
        {"http://h/p", "a%20b", "http://h/p?a%20b"},
        {"http://h/p", "100%", "http://h/p?100%25"},
        {"http://h/p", "%4x%", "http://h/p?%254x%25"},
        {"http://h/p", "q=\xC3\xA9", "http://h/p?q=%C3%A9"},
        {"http://h/p", "path=/a/b?c", "http://h/p?path=/a/b?c"},
        {"norvalis://", "id=1&hash=x", "norvalis://?id=1&hash=x"},
    };
    for (const auto& [text, query, expected] : queries) {
        SCOPED_TRACE(text);
        URL url = parse(text).withQuery(query);
        EXPECT_EQ(url.absoluteString(), expected);
        EXPECT_TRUE(URL::URLWithString(url.absoluteString()));
    }
    const std::tuple<const char*, std::optional<std::string>, const char*> fragments[] = {
        {"http://h/p?q", "top", "http://h/p?q#top"},
        {"http://h/p#old", std::nullopt, "http://h/p"},
        {"http://h/p#old", "", "http://h/p#"},
        {"http://h/p", "a#b c", "http://h/p#a%23b%20c"},
        {"http://h/p", "/route?x=1", "http://h/p#/route?x=1"},
        {"http://h/p", "50%", "http://h/p#50%25"},
    };
    for (const auto& [text, fragment, expected] : fragments) {
        SCOPED_TRACE(text);
        URL url = parse(text).withFragment(fragment);
        EXPECT_EQ(url.absoluteString(), expected);
        EXPECT_TRUE(URL::URLWithString(url.absoluteString()));
    }
}

TEST(URLTest, SchemeIsLowerCasedButTheTextIsKept) {
    URL url = parse("HtTp://Example.COM/Path");
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "Example.COM");
    EXPECT_EQ(url.absoluteString(), "HtTp://Example.COM/Path");
    EXPECT_TRUE(parse("File:///x").isFileURL());
}

TEST(URLTest, URLsAreValuesComparedByText) {
    URL a = parse("http://h/a");
    URL copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_NE(a, parse("http://h/b"));
    EXPECT_NE(a, parse("HTTP://h/a"));
    EXPECT_LT(a, parse("http://h/b"));

    std::set<URL> ordered{parse("http://h/b"), a, parse("http://h/b")};
    EXPECT_EQ(ordered.size(), 2u);
    std::unordered_set<URL> hashed{a, copy, parse("myapp:foo")};
    EXPECT_EQ(hashed.size(), 2u);

    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(), "http://h/a");
}

// --- percent codec -------------------------------------------------------------

TEST(URLTest, PercentEncodeKeepsEachSetsCharacters) {
    using enum URLAllowedCharacters;
    const std::tuple<std::string, URLAllowedCharacters, std::string> cases[] = {
        {"", QueryComponent, ""},
        {"a b", QueryComponent, "a%20b"},
        {"a+b=c&d", QueryComponent, "a%2Bb%3Dc%26d"},
        {"-._~AZaz09", QueryComponent, "-._~AZaz09"},
        {"!$'()*,;:@/?#[]%", QueryComponent, "%21%24%27%28%29%2A%2C%3B%3A%40%2F%3F%23%5B%5D%25"},
        {"http://x/?a=1", QueryComponent, "http%3A%2F%2Fx%2F%3Fa%3D1"},
        {"!$&'()*+,;=:@", PathSegment, "!$&'()*+,;=:@"},
        {"a/b", PathSegment, "a%2Fb"},
        {"a?b#c d%", PathSegment, "a%3Fb%23c%20d%25"},
        {"a/b", Path, "a/b"},
        {"/a?b#c", Path, "/a%3Fb%23c"},
        {"a?b/c#d", Fragment, "a?b/c%23d"},
        {"http://h/a b/\xC3\xA9?q=1 2#top", WholeURL, "http://h/a%20b/%C3%A9?q=1%202#top"},
        {"100%", WholeURL, "100%25"},
        {"\xE2\x82\xAC", Path, "%E2%82%AC"},
        {"\xE2\x82\xAC", QueryComponent, "%E2%82%AC"},
        {std::string("\0\x1f\x7f", 3), Path, "%00%1F%7F"},
    };
    for (const auto& [text, allowed, expected] : cases)
        EXPECT_EQ(percentEncode(text, allowed), expected) << text;
}

TEST(URLTest, UnencodedURLTextBecomesAURLWithItsPartsInPlace) {
    auto url = URL::URLWithString(percentEncode("/apps/my app/\xC3\xA9.html?x=1 2#top",
                                                URLAllowedCharacters::WholeURL));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/apps/my app/\xC3\xA9.html");
    EXPECT_EQ(url->query(), "x=1%202");
    EXPECT_EQ(url->fragment(), "top");
}

TEST(URLTest, PercentDecodeRefusesBadEscapes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"a+b", "a+b"},
        {"%e2%82%ac", "\xE2\x82\xAC"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%25", "%"},
        {"%2525", "%25"},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"abc%", std::nullopt},
        {"%g0", std::nullopt},
        {"a%20b%", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(percentDecode(text), expected) << text;
    EXPECT_EQ(percentDecode("%00"), std::string(1, '\0'));
}

TEST(URLTest, PercentCodecRoundTripsEveryByte) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::string texts[] = {everyByte, "a b+c", "100%", "%20", "\xF0\x9F\x98\x80 ok", ""};
    using enum URLAllowedCharacters;
    for (auto allowed : {PathSegment, Path, QueryComponent, Fragment, WholeURL}) {
        for (const auto& text : texts) {
            std::string encoded = percentEncode(text, allowed);
            EXPECT_EQ(percentDecode(encoded), text);
            // What comes out can stand in its place in a URL.
            std::string url = "http://h/";
            if (allowed == QueryComponent) url += "?k=";
            if (allowed == Fragment) url += "#";
            if (allowed == WholeURL) continue;  // a second "#" is no URL
            EXPECT_TRUE(URL::URLWithString(url + encoded)) << encoded;
        }
    }
}

}  // namespace

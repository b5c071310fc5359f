/*
 * Checks how Whitelist decides which URLs a web view may reach. Scheme names are compared without
 * case, and only the ones listed as allowed pass. Origin patterns match by scheme and host, or by
 * "*." plus a domain, which covers that domain and its subdomains under any allowed scheme. file:,
 * data: and content: URLs pass under any list. A "*" entry admits everything, and entries without
 * a host are kept but logged and match nothing.
 */
#include <gtest/gtest.h>

#include "platform/web/Whitelist.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using platform::foundation::URL;
using platform::web::Whitelist;

class WhitelistTest : public RuntimeTest {};

// The match needs the exact name apart from case: "HTTPS" passes, but "https2" and the empty
// string do not.
TEST_F(WhitelistTest, SchemeTest) {
    struct Case {
        std::string scheme;
        bool allowed;
    } cases[] = {{"http", true}, {"HTTPS", true}, {"ftp", true},     {"ftps", true},   {"file", false},
                 {"data", false}, {"mailto", false}, {"javascript", false}, {"", false}, {"https2", false}};
    for (const auto& c : cases) EXPECT_EQ(Whitelist::schemeIsAllowed(c.scheme), c.allowed) << c.scheme;
}

TEST_F(WhitelistTest, HostPatterns) {
    Whitelist list({"http://exact.example.com", "*.wild.org", "HTTPS://Secure.Example.NET:8443/path",
                    "myapp://deep.link", "ftp://*"});
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {"http://exact.example.com/page", true},
        {"http://EXACT.example.com", true},
        {"https://exact.example.com", false},  // the origin names http
        {"http://other.example.com", false},
        {"http://sub.exact.example.com", false},
        {"http://wild.org", true},
        {"https://a.wild.org/x", true},
        {"ftp://a.b.wild.org", true},
        {"http://notwild.org", false},
        {"http://wild.org.evil.com", false},
        {"javascript://a.wild.org", false},  // no scheme in the origin: the scheme test applies
        {"https://secure.example.net/other", true},
        {"http://secure.example.net", false},
        {"myapp://deep.link/open", true},
        {"ftp://anything.at.all", true},
        {"http://anything.at.all", false},
        {"file:///etc/hosts", true},
        {"data:text/plain,hi", true},
        {"content://provider/item", true},
    };
    for (const auto& c : cases) EXPECT_EQ(list.URLIsAllowed(*URL::URLWithString(c.url)), c.allowed) << c.url;
}

// "*" admits even mailto: and custom schemes, while an empty list refuses them and still lets
// file: through.
TEST_F(WhitelistTest, StarAllowsEverythingAndNoOriginsAllowOnlyLocalURLs) {
    Whitelist everything({"*"});
    Whitelist nothing({});
    for (const char* url : {"http://a.com", "mailto:x@y.z", "custom:thing"}) {
        EXPECT_TRUE(everything.URLIsAllowed(*URL::URLWithString(url))) << url;
        EXPECT_FALSE(nothing.URLIsAllowed(*URL::URLWithString(url))) << url;
    }
    EXPECT_TRUE(nothing.URLIsAllowed(*URL::URLWithString("file:///tmp/x.html")));
}

TEST_F(WhitelistTest, OriginsWithoutAHostAreIgnoredAndLogged) {
    Whitelist list({"", "http://", "*.", "https://ok.com"});
    EXPECT_EQ(list.origins().size(), 4u);
    EXPECT_TRUE(list.URLIsAllowed(*URL::URLWithString("https://ok.com")));
    EXPECT_FALSE(list.URLIsAllowed(*URL::URLWithString("http://example.com")));
    EXPECT_EQ(log->count("names no host"), 3u);
}

}  // namespace
}  // namespace kestrane::test

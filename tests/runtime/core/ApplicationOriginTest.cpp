/*
 * Checks which URLs ApplicationOrigin counts as the running application's own origin. The fixture
 * installs a bundle, makes an application with path apps/mine and the single host app.example.com
 * current, and writes a page under Documents. The first test judges a table of http, https, file
 * and other URLs against that setup. The second shows that the accepted hosts follow
 * ApplicationManager's current application, while localhost is accepted even with none.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Home.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

class ApplicationOriginTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        bundle.install();
        auto application = parseJSONObject(R"({"path": "apps/mine", "hosts": [{"host": "app.example.com"}]})");
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*application));
        home->write("Documents/apps/mine/index.html", "x");
    }

    // Builds expected file URLs through the same URL class the runtime uses, so their text matches
    // the form it produces.
    static std::string fileURL(const fs::path& path) { return URL::fileURLWithPath(path.string()).absoluteString(); }

    BundleFixture bundle;
};

TEST_F(ApplicationOriginTest, OwnAndForeignOrigins) {
    fs::path documents = Home::documents();
    // A real folder outside Documents, reached through a symlink inside it: the text of a URL
    // through link-out starts with the Documents path, yet the case below expects it to be
    // refused.
    fs::create_directories(home->path() / "outside");
    fs::create_directory_symlink(home->path() / "outside", documents / "link-out");
    // Going by the table, only http and https on localhost or the listed host count, with any port
    // or query, plus file URLs under Documents or the bundle. Subdomains, lookalike hosts, other
    // hosts on file URLs, .. escapes, symlinks out and a sibling folder sharing the Documents
    // prefix do not.
    struct Case {
        std::string url;
        bool own;
    } cases[] = {
        {"http://localhost/index.html", true},
        {"https://localhost:8443/a?b=c", true},
        {"http://app.example.com/page.html", true},
        {"https://app.example.com", true},
        {"ws://localhost/socket", false},
        {"ftp://localhost/x", false},
        {"http://example.com/", false},
        {"http://localhost.evil.com/", false},
        {"http://sub.app.example.com/", false},
        {fileURL(documents / "apps/mine/index.html"), true},
        {fileURL(documents / "apps/other/page.html"), true},
        {fileURL(documents), true},
        {fileURL(bundle.path() / "www/index.html"), true},
        {"file://localhost" + URL::fileURLWithPath((documents / "x.html").string()).path(), true},
        {"file:///etc/passwd", false},
        {"file://localhost/etc/passwd", false},
        {"file://elsewhere" + URL::fileURLWithPath((documents / "x.html").string()).path(), false},
        {fileURL(documents) + "/../../etc/passwd", false},
        {fileURL(documents) + "/link-out/secret.html", false},
        {fileURL(home->path() / "DocumentsAndMore/x.html"), false},
        {"data:text/html,hello", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.url);
        // Asserting the parse first means a URL the parser rejects is reported by its text instead
        // of being dereferenced.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(ApplicationOrigin::isApplicationOrigin(*url), c.own) << c.url;
    }
}

TEST_F(ApplicationOriginTest, TheApplicationsHostsFollowTheRunningApplication) {
    URL url = *URL::URLWithString("http://app.example.com/");
    EXPECT_TRUE(ApplicationOrigin::isApplicationHostURL(url));
    // With no current application, app.example.com is no longer accepted, but localhost still is.
    ApplicationManager::instance()->setCurrentApplication(nullptr);
    EXPECT_FALSE(ApplicationOrigin::isApplicationHostURL(url));
    EXPECT_TRUE(ApplicationOrigin::isApplicationHostURL(*URL::URLWithString("http://localhost/")));
}

}  // namespace
}  // namespace kestrane::test

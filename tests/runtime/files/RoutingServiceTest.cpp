/*
 * Checks how RoutingService reads the current application's routes file and picks a route for a
 * method and path. Each test writes Documents/app/routes.json through the fixture, calls
 * loadRoutesFromJSON, and then asks routeForMethod through target(). The file must be reloaded
 * after every write, because lookups use whatever list the last load produced. The tests cover how
 * a route is chosen, what a missing or unusable file leaves behind, and how the file's text
 * encoding is read.
 */
#include "platform/foundation/Home.h"
#include "runtime/core/RoutingService.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

class RoutingServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The "app" path set here is why writeRoutes puts the file under Documents/app.
        ApplicationManager::instance()->setCurrentApplication(
            Application::applicationFromDictionary(Dictionary{{"path", "app"}}));
    }
    void writeRoutes(const std::string& text) { home->write("Documents/app/routes.json", text); }
    // Gives nullopt when no route matches, so a case can expect "no route" and a target in the
    // same way.
    std::optional<std::string> target(const char* method, const char* path) {
        auto route = RoutingService::instance()->routeForMethod(method, path);
        if (!route) return std::nullopt;
        return stringAtKeyPath(*route, "target_url");
    }
};

TEST_F(RoutingServiceTest, TheFirstRouteWithTheExactMethodAndAPrefixOfThePathWins) {
    writeRoutes(R"([
        {"method": "POST", "url": "/api/", "target_url": "api.html"},
        {"method": "GET", "url": "/a", "target_url": "first.html"},
        {"method": "GET", "url": "/a", "target_url": "second.html"},
        {"url": "/nomethod", "target_url": "x.html"},
        {"method": "GET", "target_url": "nourl.html"},
        "not a route"
    ])");
    // The file still loads with the bare string entry and the routes that lack a method or url,
    // and the cases below show those routes never match.
    RoutingService::instance()->loadRoutesFromJSON();
    struct Case {
        const char* method;
        const char* path;
        std::optional<std::string> target;
    } cases[] = {
        {"POST", "/api/save", "api.html"},
        {"post", "/api/save", std::nullopt},
        {"GET", "/api/save", "first.html"},  // "/a" is a plain prefix of "/api/save"
        {"GET", "/abc.html", "first.html"},
        {"GET", "/nomethod", std::nullopt},
        {"PUT", "/a", std::nullopt},
        {"GET", "/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(target(c.method, c.path), c.target) << c.method << " " << c.path;
}

TEST_F(RoutingServiceTest, AMissingBrokenOrNonListFileLeavesNoRoutes) {
    // The three texts are a JSON object instead of a list, broken JSON, and an empty file.
    for (const char* text : {"{\"method\": \"GET\"}", "[{broken", ""}) {
        // A good list is loaded first, so an empty result below cannot come from a list left over
        // from an earlier pass.
        writeRoutes(R"([{"method": "GET", "url": "/", "target_url": "a.html"}])");
        RoutingService::instance()->loadRoutesFromJSON();
        ASSERT_TRUE(target("GET", "/x"));
        writeRoutes(text);
        RoutingService::instance()->loadRoutesFromJSON();
        EXPECT_FALSE(RoutingService::instance()->routeList()) << text;
        EXPECT_FALSE(target("GET", "/x")) << text;
    }
    std::filesystem::remove(home->path() / "Documents/app/routes.json");
    RoutingService::instance()->loadRoutesFromJSON();
    EXPECT_FALSE(RoutingService::instance()->routeList());
}

TEST_F(RoutingServiceTest, TheFileEncodingIsDetected) {
    std::string text = R"([{"method": "GET", "url": "/é", "target_url": "e.html"}])";
    // UTF-16, little end, with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII byte becomes a 16-bit unit with a zero high byte. The two UTF-8 bytes C3 A9
    // become the single unit E9 00, and i skips the second byte.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC3) {  // "é" is C3 A9 in UTF-8, U+00E9
            utf16 += '\xE9';
            utf16 += '\0';
            ++i;
        } else {
            utf16 += static_cast<char>(c);
            utf16 += '\0';
        }
    }
    writeRoutes(utf16);
    RoutingService::instance()->loadRoutesFromJSON();
    // "/é" is a prefix of "/é/x", so a match shows the accented path survived the UTF-16 reading.
    EXPECT_EQ(target("GET", "/é/x"), "e.html");

    // The single byte E9 is not valid UTF-8 here, and the lookup expects it to be read as "é".
    writeRoutes("[{\"method\": \"GET\", \"url\": \"/\xE9\", \"target_url\": \"latin.html\"}]");  // ISO Latin-1
    RoutingService::instance()->loadRoutesFromJSON();
    EXPECT_EQ(target("GET", "/é"), "latin.html");
}

}  // namespace
}  // namespace kestrane::test

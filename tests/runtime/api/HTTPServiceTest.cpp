/*
 * Drives the HTTP service end to end with a real Boost.Beast client over a fixture home folder.
 * That folder holds an application folder and, beside it, a file that no request should reach.
 * SetUp installs the bundle's merged bridge script and makes the application with path Application
 * current. It writes that application's files, runs the service on a free port and refreshes its
 * document root before reading the port; TearDown stops the service. Each request call opens its
 * own connection and returns the status, body and content type, or nothing when connecting,
 * writing or reading fails. Routes are given to the routing service as a JSON list.
 */
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/app/HTTPService.h"
#include "runtime/core/Application.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/core/RoutingService.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace platform::foundation;

// What a request keeps of a response. contentType is empty when the response has no Content-Type
// header.
struct Reply {
    int status = 0;
    std::string body;
    std::string contentType;
};

class HTTPServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        bundle.file("www/bridge.merged.js", "the merged bridge script");
        bundle.install();
        auto dictionary = parseJSONObject(R"({"path": "Application"})");
        // The application's path is Application, which is why appFile writes under
        // Documents/Application and those files are what the service serves.
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*dictionary));
        appFile("page.html", "<p>a page</p>");
        appFile("style.css", "p {}");
        appFile("folder/index.html", "folder index");
        // Beside the application folder: what a traversal would reach.
        home->write("Documents/secret.txt", "a secret");
        service = HTTPService::instance();
        // Any free port, so tests may run side by side.
        service->setPort(0);
        // runService alone leaves the service without a document root (see
        // WithoutADocumentRootEverythingIsNotFound), so refreshDocumentRoot must follow it before
        // any request is made.
        service->runService();
        service->refreshDocumentRoot();
        // With port 0 the server takes an ephemeral port, and listeningPort reports the one it
        // got. ASSERT_GT ends SetUp early if nothing was bound.
        port = service->httpServer()->listeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // Stops the server SetUp started, so no listener outlives the test.
        service->stopService();
        RuntimeTest::TearDown();
    }

    void appFile(const std::string& path, const std::string& text) { home->write("Documents/Application/" + path, text); }
    void routes(const std::string& json) {
        // The JSON must be an array, because the result of if_array is dereferenced directly.
        RoutingService::instance()->setRouteList(std::make_shared<const Array>(*parseJSON(json)->if_array()));
    }
    std::string ownHost() const { return "127.0.0.1:" + std::to_string(port); }

    // One request with a real client; nothing when the connection is refused.
    std::optional<Reply> request(const std::string& target, std::optional<std::string> host = std::nullopt,
                                 const std::string& address = "127.0.0.1", http::verb method = http::verb::get) {
        asio::io_context io;
        tcp::socket socket(io);
        boost::system::error_code error;
        // The error_code overloads turn a refused connection into nullopt instead of an exception,
        // which ItListensOnTheLoopbackAddressOnly relies on.
        socket.connect(tcp::endpoint(asio::ip::make_address(address), static_cast<unsigned short>(port)), error);
        if (error) return std::nullopt;
        // Version 11 is HTTP/1.1. The Host header is always set, to ownHost unless the caller
        // gives one, so an empty string sends an empty Host.
        http::request<http::empty_body> outgoing{method, target, 11};
        outgoing.set(http::field::host, host.value_or(ownHost()));
        http::write(socket, outgoing, error);
        if (error) return std::nullopt;
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> incoming;
        http::read(socket, buffer, incoming, error);
        if (error) return std::nullopt;
        return Reply{static_cast<int>(incoming.result_int()), incoming.body(),
                     std::string(incoming[http::field::content_type])};
    }

    BundleFixture bundle;
    std::shared_ptr<HTTPService> service;
    int port = 0;
};

// Query and fragment are ignored when looking up the file. A folder target answers its index.html,
// and a percent escape is decoded (/%70age.html finds page.html). A missing file gets the
// plain-text 404.
TEST_F(HTTPServiceTest, FilesOfTheApplicationFolderWithTheirTypes) {
    struct Case {
        std::string target;
        int status;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"/page.html", 200, "<p>a page</p>", "text/html"},
        {"/page.html?query=1#part", 200, "<p>a page</p>", "text/html"},
        {"/style.css", 200, "p {}", "text/css"},
        {"/folder/", 200, "folder index", "text/html"},
        {"/%70age.html", 200, "<p>a page</p>", "text/html"},
        {"/none.html", 404, "Not found.\n", "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        auto reply = request(c.target);
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, c.status) << c.target;
        EXPECT_EQ(reply->body, c.body) << c.target;
        EXPECT_EQ(reply->contentType, c.contentType) << c.target;
    }
    // The request line is logged as it arrived, without the query or the fragment.
    EXPECT_TRUE(log->contains("GOT REQUEST: GET /page.html"));
}

// Every %%CONTENT%% in the layout is filled with the target file in a single pass. The marker
// inside the inserted post is not expanded again, and an unknown marker and a lone %% stay as
// written.
TEST_F(HTTPServiceTest, ARouteWithALayoutAnswersTheLayoutWithItsMarkerReplacedOnce) {
    appFile("pages/post.html", "<p>post with %%CONTENT%% in it</p>");
    appFile("layouts/main.html", "<main>%%CONTENT%%</main><aside>%%CONTENT%%</aside>%%OTHER%% 100%%");
    appFile("scripts/app.js", "var app;");
    routes(R"([{"method": "GET", "url": "/blog/", "target_url": "pages/post.html", "layout": "layouts/main.html"},
               {"method": "GET", "url": "/code", "target_url": "scripts/app.js"},
               {"method": "POST", "url": "/posted", "target_url": "page.html"}])");

    // /blog/first-post matches the route /blog/ by prefix, just as /code/main matches /code below.
    auto reply = request("/blog/first-post");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body,
              "<main><p>post with %%CONTENT%% in it</p></main><aside><p>post with %%CONTENT%% in it</p></aside>"
              "%%OTHER%% 100%%");
    EXPECT_EQ(reply->contentType, "text/html; charset=utf-8");

    // Without a layout the target is served with the file protocol's type.
    reply = request("/code/main");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "var app;");
    EXPECT_EQ(reply->contentType, NVURLProtocol::MIMETypeForFilePath("app.js"));

    // Routes match by method.
    EXPECT_EQ(request("/posted")->status, 404);
    EXPECT_EQ(request("/posted", std::nullopt, "127.0.0.1", http::verb::post)->body, "<p>a page</p>");
}

// Each route reaches outside the application folder through .. in its target or layout, or names a
// missing target. An existing layout does not rescue a missing target, and every reply is a 404
// without the secret text.
TEST_F(HTTPServiceTest, RouteTargetsAndLayoutsStayInsideTheApplicationFolder) {
    appFile("pages/post.html", "post");
    routes(R"([{"method": "GET", "url": "/t1", "target_url": "../secret.txt"},
               {"method": "GET", "url": "/t2", "target_url": "pages/../../secret.txt"},
               {"method": "GET", "url": "/l1", "target_url": "pages/post.html", "layout": "../secret.txt"},
               {"method": "GET", "url": "/missing", "target_url": "pages/none.html", "layout": "page.html"}])");
    for (const char* target : {"/t1", "/t2", "/l1", "/missing"}) {
        auto reply = request(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->body.find("secret"), std::string::npos) << target;
    }
}

// leak.html and up resolve outside the application folder and are refused, both as URLs and as
// route targets or layouts. alias.html resolves inside and is served, so what counts is where a
// link leads, not that it is a link.
TEST_F(HTTPServiceTest, LinksOutOfTheApplicationFolderAreNotFollowed) {
    auto application = home->path() / "Documents/Application";
    std::filesystem::create_symlink(home->path() / "Documents/secret.txt", application / "leak.html");
    std::filesystem::create_directory_symlink(home->path() / "Documents", application / "up");
    std::filesystem::create_symlink(application / "page.html", application / "alias.html");
    routes(R"([{"method": "GET", "url": "/r1", "target_url": "leak.html"},
               {"method": "GET", "url": "/r2", "target_url": "page.html", "layout": "up/secret.txt"}])");
    for (const char* target : {"/leak.html", "/up/secret.txt", "/r1", "/r2"}) {
        auto reply = request(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->body.find("secret"), std::string::npos) << target;
    }
    // A link that stays inside is served.
    EXPECT_EQ(request("/alias.html")->body, "<p>a page</p>");
}

// The bridge script is found by file name in any folder, with or without a query. It comes from
// the bundle's www/bridge.merged.js, not from the application folder.
TEST_F(HTTPServiceTest, TheBridgeScriptUnderEitherNameInAnyFolder) {
    for (const char* target : {"/bridge.js", "/bridge-1.0.0.js", "/any/folder/bridge-1.0.0.js",
                               "/deep/er/bridge.js?v=2"}) {
        auto reply = request(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 200) << target;
        EXPECT_EQ(reply->body, "the merged bridge script") << target;
        EXPECT_EQ(reply->contentType, NVURLProtocol::MIMETypeForFilePath("bridge.js")) << target;
    }
    // A name that only ends like it is no script of the framework.
    EXPECT_EQ(request("/mybridge.js")->status, 404);
    EXPECT_TRUE(log->contains("HTTPService: sending "));
}

// Escaped dots and slashes in either case, a NUL escape and a malformed escape all end in the same
// plain 404. This holds even for /%00page.html, whose decoded name would otherwise be page.html.
TEST_F(HTTPServiceTest, TraversalURIsFindNothing) {
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/folder/%2E%2E/%2e%2e/secret.txt",
                               "/..%2fsecret.txt", "/folder/..%2F..%2Fsecret.txt", "/%00page.html", "/bad%zz"}) {
        auto reply = request(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->body, "Not found.\n") << target;
    }
}

TEST_F(HTTPServiceTest, WithoutADocumentRootEverythingIsNotFound) {
    // Running again replaces the server. The new one has no document root until
    // refreshDocumentRoot, so even the bridge script is 404, and its port has to be read again.
    service->runService();
    port = service->httpServer()->listeningPort();
    for (const char* target : {"/page.html", "/bridge.js"}) {
        auto reply = request(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404) << target;
    }
    service->refreshDocumentRoot();
    EXPECT_EQ(request("/page.html")->status, 200);
}

TEST_F(HTTPServiceTest, OnlyItsOwnHostNamesAreAnswered) {
    std::string portText = std::to_string(port);
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + portText, 200},
        {"localhost:" + portText, 200},
        {"attacker.example:" + portText, 403},
        {"attacker.example", 403},
        {"127.0.0.1", 403},
        {"127.0.0.1:1" + portText, 403},
        {"", 403},
    };
    for (const auto& c : cases) {
        auto reply = request("/page.html", c.host);
        ASSERT_TRUE(reply) << c.host;
        EXPECT_EQ(reply->status, c.status) << c.host;
        if (c.status != 200) {
            EXPECT_EQ(reply->body.find("a page"), std::string::npos) << c.host;
        }
    }
    // The refusal is logged with the Host value in quotes; the case without a port matches this
    // line.
    EXPECT_TRUE(log->contains("HTTP request refused for host \"attacker.example\""));
}

TEST_F(HTTPServiceTest, ItListensOnTheLoopbackAddressOnly) {
    EXPECT_TRUE(request("/page.html"));
    EXPECT_FALSE(request("/page.html", "127.0.0.2:" + std::to_string(port), "127.0.0.2"));
}

// Both runService and refreshService stop the running server and start a new one, so a kept
// httpServer pointer refers to a stopped server.
TEST_F(HTTPServiceTest, RunningAgainStopsTheServerThatRuns) {
    auto first = service->httpServer();
    service->runService();
    EXPECT_FALSE(first->isRunning());
    EXPECT_NE(service->httpServer(), first);
    EXPECT_TRUE(service->httpServer()->isRunning());
    auto second = service->httpServer();
    service->refreshService();
    EXPECT_FALSE(second->isRunning());
    EXPECT_TRUE(service->httpServer()->isRunning());
}

TEST_F(HTTPServiceTest, TheDefaultSettings) {
    EXPECT_EQ(HTTPService::kPort, 13101);
    EXPECT_STREQ(HTTPService::kInterface, "127.0.0.1");
    // replaced takes the text, the delimiter and names with their values. An inserted value is not
    // scanned again, so K becomes %%K%% and stays that way.
    EXPECT_EQ(HTTPDynamicFileResponse::replaced("a %%K%% b %%K%%", "%%", {{"K", "%%K%%"}}), "a %%K%% b %%K%%");
    // Only the trailing %%K%% is replaced, which leaves the leading %% and gives %%v.
    EXPECT_EQ(HTTPDynamicFileResponse::replaced("%%%%K%%", "%%", {{"K", "v"}}), "%%v");
    // A marker without its closing delimiter is left unchanged.
    EXPECT_EQ(HTTPDynamicFileResponse::replaced("%%K", "%%", {{"K", "v"}}), "%%K");
}

}  // namespace
}  // namespace kestrane::test

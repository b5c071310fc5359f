/*
 * Tests NVURLProtocol, the URL-loading protocol that answers requests for localhost and the
 * current application's hosts. It looks in the application folder, the documents folder, routes,
 * the bundle's ContextMenu and www folders, and a 404 page. Before each test the fixture installs
 * a bundle, registers the protocol and makes "Application" the current application. Helpers write
 * files and issue requests through load or startLoad, whose URLLoadRecorder keeps the status,
 * body, responses and order of events. RedirectTest adds a local HTTP server whose redirects lead
 * back to the application's hosts, with the response-header protocol optionally registered first.
 * LiveReloadTest points livereload_host at a test server, which is asked first; local files answer
 * when it cannot be reached or does not answer in time.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCache.h"
#include "runtime/core/FileService.h"
#include "runtime/core/NVResponseHeaderURLProtocol.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/core/RoutingService.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"
#include "support/URLLoadRecorder.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::net;

class NVURLProtocolTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        bundle.install();
        NVURLProtocol::registerToReceiveRequests();
        // The application is set last, so every test starts at path "Application". A test may call
        // runApplication again to replace it.
        runApplication(R"({"path": "Application"})");
    }

    void runApplication(const std::string& json) {
        auto dictionary = parseJSONObject(json);
        // In a void helper, ASSERT returns from the helper only. The test then goes on with the
        // application it had before.
        ASSERT_TRUE(dictionary) << json;
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(*dictionary));
    }
    void appFile(const std::string& path, const std::string& text) { home->write("Documents/Application/" + path, text); }
    void documentsFile(const std::string& path, const std::string& text) { home->write("Documents/" + path, text); }

    // Builds an http URL on the given host, GET and localhost by default, and returns only after
    // load has finished.
    std::shared_ptr<URLLoadRecorder> get(const std::string& pathAndQuery, const std::string& method = "GET",
                                         const std::string& host = "localhost") {
        URLRequest request(*URL::URLWithString("http://" + host + pathAndQuery));
        request.setHTTPMethod(method);
        return load(request);
    }
    // Expected bodies are read from the installed bundle, so they match it byte for byte.
    std::string bundleText(const std::string& path) { return readFile(bundle.path() / path); }

    BundleFixture bundle;
};

// --- resolution -------------------------------------------------------------------

TEST_F(NVURLProtocolTest, RequestsResolveThroughTheFoldersInOrder) {
    appFile("index.html", "app index");
    appFile("both.txt", "app both");
    documentsFile("both.txt", "documents both");
    documentsFile("docs-only.txt", "documents only");
    appFile("routed.html", "routed");
    appFile("bridge.js", "the application's own copy");
    appFile("sub/inner.txt", "x");
    bundle.file("www/www-only.js", "from www");
    bundle.file("www/bridge.merged.js", "merged bridge");
    RoutingService::instance()->setRouteList(std::make_shared<const Array>(
        *parseJSON(R"([{"method": "POST", "url": "/api/", "target_url": "routed.html"}])")->if_array()));

    struct Case {
        std::string path;
        std::string method;
        int status;
        std::string body;
    } cases[] = {
        {"/", "GET", 200, "app index"},
        {"/index.html?x=1", "GET", 200, "app index"},
        {"/both.txt", "GET", 200, "app both"},
        {"/docs-only.txt", "GET", 200, "documents only"},
        {"/api/save", "POST", 200, "routed"},
        {"/norvalis/contextmenu/contextmenu.html", "GET", 200, bundleText("ContextMenu/contextmenu.html")},
        {"/www-only.js", "GET", 200, "from www"},
        {"/bridge.js", "GET", 200, "merged bridge"},
        // A folder is found: an empty page, not the 404 page (only "/" means "index.html").
        {"/sub", "GET", 200, ""},
        {"/sub/", "GET", 200, ""},
    };
    for (const auto& c : cases) {
        auto answer = get(c.path, c.method);
        EXPECT_EQ(answer->status(), c.status) << c.method << " " << c.path;
        EXPECT_EQ(answer->data, c.body) << c.method << " " << c.path;
    }
    // A GET to the POST-only route finds no file, so it gets 404. So does a missing file inside an
    // existing folder.
    for (const char* missing : {"/api/save" /* GET: the route is for POST */, "/missing.html", "/sub/missing"})
        EXPECT_EQ(get(missing)->status(), 404) << missing;
}

TEST_F(NVURLProtocolTest, LocalFilesAnswerWithTheProtocolsHeadersAndTheApplicationsExtraHeaders) {
    // Extra header names match ours whatever their case, so "cache-control" replaces
    // Cache-Control. The number 5 is sent as the text "5".
    runApplication(R"({"path": "Application", "configuration": {"extra_response_headers":
        {"Access-Control-Allow-Origin": "*", "cache-control": "no-store", "X-Number": 5}}})");
    appFile("style.css", "body{}");
    auto answer = get("/style.css");
    auto response = answer->httpResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->httpVersion(), "HTTP/1.1");
    EXPECT_EQ(response->valueForHTTPHeaderField("Connection"), "keep-alive");
    EXPECT_EQ(response->valueForHTTPHeaderField("Content-Type"), "text/css");
    EXPECT_EQ(response->valueForHTTPHeaderField("Cache-Control"), "no-store") << "an extra header replaces ours";
    EXPECT_EQ(response->valueForHTTPHeaderField("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(response->valueForHTTPHeaderField("X-Number"), "5");
    // The response carries the URL that was requested.
    EXPECT_EQ(response->url().absoluteString(), "http://localhost/style.css");

    auto missing = get("/nothing.css")->httpResponse();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 404);
    // A 404 carries exactly these two headers: no Content-Type and none of the application's extra
    // headers.
    EXPECT_EQ(missing->allHeaderFields(),
              (HTTPHeaderFields{{"Connection", "keep-alive"}, {"Cache-Control", "public, max-age=0"}}));
}

TEST_F(NVURLProtocolTest, PagesLoadingAtOnceEachGetTheirOwnFilesWithTheirHeaders) {
    runApplication(R"({"path": "Application", "configuration": {"extra_response_headers": {"X-App": "yes"}}})");
    // Large ones are read on workers while the others wait; a FIFO is no page file.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 12; ++i) {
        std::string name = "/page" + std::to_string(i) + (i % 2 ? ".js" : ".html");
        // Every third file is 100 bytes. The others are 400 KiB plus i, so no two of those share a
        // size. Each body is filled with its own letter, so a mixed-up body would show.
        std::string body(i % 3 == 0 ? 100 : 400 * 1024 + i, static_cast<char>('a' + i));
        appFile(name.substr(1), body);
        files.emplace_back(name, body);
    }
    // Opening a FIFO for reading waits for a writer, and none comes. This one must still end in a
    // 404, and the other loads must finish.
    ASSERT_EQ(::mkfifo((home->path() / "Documents/Application/pipe.html").c_str(), 0600), 0);
    std::vector<std::shared_ptr<URLLoadRecorder>> answers;
    // Every load is started before any is awaited, so they are in flight together.
    for (const auto& [name, body] : files) answers.push_back(startLoad(URLRequest(*URL::URLWithString("http://localhost" + name))));
    auto pipe = startLoad(URLRequest(*URL::URLWithString("http://localhost/pipe.html")));
    for (const auto& answer : answers) ASSERT_TRUE(waitFor(*answer));
    ASSERT_TRUE(waitFor(*pipe));
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& answer = *answers[i];
        EXPECT_EQ(answer.events, (std::vector<std::string>{"response", "data", "finish"})) << files[i].first;
        EXPECT_EQ(answer.status(), 200) << files[i].first;
        // Plain == is used so that a mismatch does not print 400 KiB bodies.
        EXPECT_TRUE(answer.data == files[i].second) << files[i].first;
        EXPECT_EQ(answer.httpResponse()->valueForHTTPHeaderField("X-App"), "yes");
        EXPECT_EQ(answer.httpResponse()->valueForHTTPHeaderField("Content-Type"),
                  i % 2 ? "text/javascript" : "text/html");
    }
    EXPECT_EQ(pipe->status(), 404);
}

TEST_F(NVURLProtocolTest, NothingItAnswersIsStoredInTheURLCache) {
    appFile("index.html", "x");
    get("/");
    get("/missing");
    // Neither the found page nor the 404 adds anything to the shared cache.
    EXPECT_EQ(URLCache::sharedURLCache()->currentMemoryUsage(), 0u);
}

TEST_F(NVURLProtocolTest, The404PageShowsThePathAsText) {
    // %3C and %3E are < and >. The bundle's 404 page must show them escaped inside a code element.
    auto bundlePage = get("/a%3Cb%3E.html");
    EXPECT_EQ(bundlePage->status(), 404);
    EXPECT_NE(bundlePage->data.find("<code>/a&lt;b&gt;.html</code>"), std::string::npos) << bundlePage->data;

    // The application's own 404 page replaces the bundle's. Every URLGOESHERE marker becomes the
    // escaped path.
    appFile("norvalis/404.html", "<p>Missing: URLGOESHERE (URLGOESHERE)</p>");
    auto own = get("/x%26%22'%3Cscript%3E.html");
    EXPECT_EQ(own->status(), 404);
    // All five characters &, ", ', < and > are escaped in each place the path is inserted.
    EXPECT_EQ(own->data, "<p>Missing: /x&amp;&quot;&#39;&lt;script&gt;.html (/x&amp;&quot;&#39;&lt;script&gt;.html)</p>");
}

TEST_F(NVURLProtocolTest, MIMETypesFollowTheFixedRulesThenThePlatformTable) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/a/logo.svg", "image/svg+xml"},     {"/a/site.css", "text/css"},
        {"/a/movie.m4v", "video/x-m4v"},      {"/a/MOVIE.M4V", "video/mp4"},  // the table, not the fixed rule
        {"/a/LOGO.SVG", "image/svg+xml"},     {"/a/page.html", "text/html"},
        {"/a/data.json", "application/json"}, {"/a/archive.tar.gz", "application/gzip"},
        {"/a/noextension", "application/octet-stream"}, {"/a/file.unknownext", "application/octet-stream"},
        {"/a.d/.profile", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(NVURLProtocol::MIMETypeForFilePath(c.path), c.type) << c.path;
}

// --- which requests it takes -------------------------------------------------------------

TEST_F(NVURLProtocolTest, ItTakesLocalhostAndTheApplicationsHostsOnly) {
    // Entries without a "host" string, and entries that are not objects, are skipped.
    runApplication(R"({"path": "Application", "hosts": [{"host": "app.example"}, {"nohost": 1}, "x"]})");
    auto request = [](const std::string& text) { return URLRequest(*URL::URLWithString(text)); };
    URLRequest marked = request("http://localhost/index.html");
    // A request marked as a live-reload fetch is not taken again, so the fetch itself reaches the
    // network.
    URLProtocol::setProperty(true, NVURLProtocol::kLiveReloadFetchProperty, marked);
    struct Case {
        URLRequest request;
        bool taken;
    } cases[] = {
        {request("http://localhost/index.html"), true},
        {request("https://localhost:8443/index.html"), true},
        {request("ftp://localhost/x"), true},
        {request("http://app.example/index.html"), true},
        {request("http://other.example/index.html"), false},
        {request("http://localhost.example/"), false},
        {marked, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVURLProtocol::canInitWithRequest(c.request), c.taken) << c.request.url().absoluteString();

    appFile("page.html", "served for the host");
    auto answer = get("/page.html", "GET", "app.example");
    EXPECT_EQ(answer->data, "served for the host");

    // Hosts compare as the web compares them: a host configured with capitals answers the
    // lower-case host a browser sends, and the other way round.
    runApplication(R"({"path": "Application", "hosts": [{"host": "App.Mixed"}]})");
    EXPECT_EQ(get("/page.html", "GET", "app.mixed")->data, "served for the host");
    EXPECT_TRUE(NVURLProtocol::canInitWithRequest(request("http://APP.MIXED/page.html")));
    EXPECT_TRUE(NVURLProtocol::canInitWithRequest(request("http://LocalHost/page.html")));

    // With no application there are no configured hosts, and only localhost is still taken.
    ApplicationManager::instance()->setCurrentApplication(nullptr);
    EXPECT_FALSE(NVURLProtocol::canInitWithRequest(request("http://app.example/")));
    EXPECT_TRUE(NVURLProtocol::canInitWithRequest(request("http://localhost/")));
}

TEST_F(NVURLProtocolTest, PathsThatLeaveTheirFolderAreNotFound) {
    home->write("secret", "home secret");      // beside the documents folder
    bundle.file("secret", "bundle secret");    // in the bundle, beside its ContextMenu and www folders
    appFile("index.html", "app");
    // Encoded slashes, encoded dots and NUL bytes must not reach the home folder, the bundle's
    // root or its Info.plist. Each check looks for a marker of a file outside the served folders.
    for (const char* path : {"/..%2F..%2Fsecret", "/..%2Fsecret", "/norvalis/contextmenu/..%2F..%2Fsecret",
                             "/norvalis/contextmenu/..%2FInfo.plist", "/a%00b", "/index.html%00.png",
                             "/%2e%2e/%2e%2e/secret"}) {
        auto answer = get(path);
        EXPECT_EQ(answer->status(), 404) << path;
        EXPECT_EQ(answer->data.find("home secret"), std::string::npos) << path;
        EXPECT_EQ(answer->data.find("bundle secret"), std::string::npos) << path;
        EXPECT_EQ(answer->data.find("CFBundleIdentifier"), std::string::npos) << path;
    }
}

TEST_F(NVURLProtocolTest, TheStandAloneApplicationLinkIsServed) {
    fs::remove_all(Home::documents() / "Application");
    bundle.file("Application/build/index.html", "packaged index");
    // Documents/Application becomes a link into the bundle's build folder, and pages are read
    // through it. Climbing out from there is still a 404.
    ASSERT_TRUE(FileService::instance()->symbolicLinkFrom((bundle.path() / "Application/build").string(),
                                                          (Home::documents() / "Application").string()));
    EXPECT_EQ(get("/")->data, "packaged index");
    EXPECT_EQ(get("/..%2F..%2FInfo.plist")->status(), 404);
}

// --- redirects -----------------------------------------------------------------------------

class RedirectTest : public NVURLProtocolTest {
protected:
    void SetUp() override {
        NVURLProtocolTest::SetUp();
        // Adds app.example as a host, so redirects there are answered by the protocol.
        runApplication(R"({"path": "Application", "hosts": [{"host": "app.example"}]})");
        appFile("page.html", "the application's page");
    }
    // As at launch: the response-header protocol is asked before the file protocol.
    void registerAsAtLaunch() { NVResponseHeaderURLProtocol::registerToReceiveRequests(); }
    void TearDown() override {
        // Unregistering keeps the response-header protocol from reaching later tests.
        URLProtocol::unregisterClass(NVResponseHeaderURLProtocol::className);
        NVURLProtocolTest::TearDown();
    }
    static std::shared_ptr<URLLoadRecorder> fetch(const std::string& url) {
        return load(URLRequest(*URL::URLWithString(url)));
    }

    TestHTTPServer server;
};

TEST_F(RedirectTest, ARedirectToTheApplicationsHostsIsAnsweredFromItsFiles) {
    server.route("/to-localhost", TestHTTPServer::Response::redirect("http://localhost/page.html"));
    server.route("/to-host", TestHTTPServer::Response::redirect("http://app.example/page.html?x=1", 301));
    // A relative redirect, so /twice goes to /to-localhost and from there to localhost.
    server.route("/twice", TestHTTPServer::Response::redirect("/to-localhost", 307));
    // The second pass registers the response-header protocol, which stays registered for the rest
    // of the loop.
    for (bool headerProtocol : {false, true}) {
        if (headerProtocol) registerAsAtLaunch();
        struct Case {
            const char* path;
            std::string finalURL;
        } cases[] = {
            {"/to-localhost", "http://localhost/page.html"},
            {"/to-host", "http://app.example/page.html?x=1"},
            {"/twice", "http://localhost/page.html"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (headerProtocol ? " through the response-header protocol" : ""));
            server.clearRequests();
            std::shared_ptr<URLConnection> connection;
            // The connection is captured to check which protocol class answered the final request.
            auto answer = startLoad(URLRequest(*URL::URLWithString(server.url(c.path))), &connection);
            ASSERT_TRUE(waitFor(*answer));
            EXPECT_EQ(answer->events, (std::vector<std::string>{"response", "data", "finish"}));
            EXPECT_EQ(answer->status(), 200);
            EXPECT_EQ(answer->data, "the application's page");
            ASSERT_TRUE(answer->response());
            EXPECT_EQ(answer->response()->url().absoluteString(), c.finalURL);
            EXPECT_EQ(connection->protocolClassName(),
                      headerProtocol ? NVResponseHeaderURLProtocol::className : NVURLProtocol::className);
            // Nothing went to the network for the application's page.
            for (const auto& asked : server.requests()) EXPECT_NE(asked.path, "/page.html");
        }
    }
}

TEST_F(RedirectTest, MethodsBodiesAndCredentialsFollowTheRedirectAsBrowsersDo) {
    // 303 and 302 turn the POST into a GET and drop its body and Content-Type, while 307 keeps
    // them.
    server.route("POST", "/see-other", TestHTTPServer::Response::redirect("/echo", 303));
    server.route("POST", "/found", TestHTTPServer::Response::redirect("/echo", 302));
    server.route("POST", "/temporary", TestHTTPServer::Response::redirect("/echo", 307));
    // Another port is another origin.
    TestHTTPServer other;
    server.route("POST", "/elsewhere", TestHTTPServer::Response::redirect(other.url("/echo"), 307));
    auto echo = [](const TestHTTPServer::Request& r) {
        return TestHTTPServer::Response::text(r.method + " " + r.body + " " +
                                              r.header("Authorization").value_or("-") + " " +
                                              r.header("Content-Type").value_or("-"));
    };
    for (auto* host : {&server, &other}) {
        host->route("GET", "/echo", echo);
        host->route("POST", "/echo", echo);
    }
    struct Case {
        const char* path;
        std::string seen;
    } cases[] = {
        {"/see-other", "GET  Basic dXNlcjpwdw== -"},
        {"/found", "GET  Basic dXNlcjpwdw== -"},
        {"/temporary", "POST a=1 Basic dXNlcjpwdw== text/plain"},
        // Another origin: the body goes along, the credentials do not.
        {"/elsewhere", "POST a=1 - text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        URLRequest request(*URL::URLWithString(server.url(c.path)));
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::string("a=1"));
        request.setValue(std::string_view("Basic dXNlcjpwdw=="), "Authorization");
        request.setValue(std::string_view("text/plain"), "Content-Type");
        auto answer = load(request);
        EXPECT_EQ(answer->status(), 200);
        EXPECT_EQ(answer->data, c.seen);
    }
}

TEST_F(RedirectTest, RedirectsThatLeadNowhereAllowedFail) {
    server.route("/to-file", TestHTTPServer::Response::redirect("file:///etc/hosts"));
    server.route("/loop", TestHTTPServer::Response::redirect("/loop"));
    struct Case {
        const char* path;
        URLError::Code code;
    } cases[] = {{"/to-file", URLError::Code::UnsupportedURL}, {"/loop", URLError::Code::TooManyRedirects}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.clearRequests();
        auto answer = fetch(server.url(c.path));
        EXPECT_EQ(answer->events, std::vector<std::string>{"fail"});
        ASSERT_TRUE(answer->error);
        EXPECT_EQ(answer->error->code(), c.code);
    }
    // The first request and twenty redirects, then no more.
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(URLConnection::kMaximumRedirects) + 1);
}

// --- live reload ---------------------------------------------------------------------------

class LiveReloadTest : public NVURLProtocolTest {
protected:
    void SetUp() override {
        NVURLProtocolTest::SetUp();
        runApplication(R"({"path": "Application", "livereload_host": ")" + hostOf(server) + R"("})");
        appFile("index.html", "local index");
    }
    static std::string hostOf(const TestHTTPServer& s) { return "127.0.0.1:" + std::to_string(s.port()); }

    TestHTTPServer server;
};

TEST_F(LiveReloadTest, TheLiveHostsAnswerWins) {
    server.route("/index.html", TestHTTPServer::Response::text("live index", "text/html"));
    auto answer = get("/index.html");
    EXPECT_EQ(answer->data, "live index");
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->events, (std::vector<std::string>{"response", "data", "finish"}));
    // The test server was asked exactly once.
    EXPECT_EQ(server.requestCount(), 1u);
    // It answers in the page's place: the page's own URL (so its origin), the live host's headers.
    ASSERT_TRUE(answer->response());
    EXPECT_EQ(answer->response()->url().absoluteString(), "http://localhost/index.html");
    EXPECT_EQ(answer->response()->MIMEType(), "text/html");
}

TEST_F(LiveReloadTest, TheFetchIsAPlainGetWithTheHostReplacedEverywhere) {
    // A development server serves files: a page's POST to an application file gets the file, as
    // the packaged application answers it, not the server's refusal of the method.
    server.route("GET", "/index.html", TestHTTPServer::Response::text("live index"));
    server.route("POST", "/index.html", TestHTTPServer::Response::withStatus(405));
    URLRequest request(*URL::URLWithString("http://localhost/index.html?next=http://localhost/x"));
    request.setHTTPMethod("POST");
    request.setValue("yes", "X-Page");
    request.setHTTPBody("a=1");
    auto answer = load(request);
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->data, "live index");
    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    // The fetch is a GET with no body, and the page's own header is not passed on.
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->body, "");
    EXPECT_FALSE(seen->header("X-Page"));
    // localhost inside the query was also replaced by the live host.
    EXPECT_EQ(seen->query, "next=http://" + hostOf(server) + "/x");
}

// A loopback port that records the first bytes a client sends, then closes.
class FirstBytesListener {
public:
    FirstBytesListener() {
        // The address is zeroed, so its port is 0 and the system picks a free one. getsockname
        // reads that port back.
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket_, 1) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
        // One connection is accepted and read once for up to 16 bytes, which holds the two bytes
        // the TLS test checks. Then it is closed.
        thread_ = std::thread([this] {
            int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) return;
            char buffer[16];
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                bytes_.assign(buffer, static_cast<size_t>(n));
            }
            ::close(connection);
        });
    }
    // Join comes last, after the socket is shut down and closed, since the thread may still be
    // waiting in accept on it.
    ~FirstBytesListener() {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    std::string bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    // Mutable so that the const bytes() can lock it.
    mutable std::mutex mutex_;
    std::string bytes_;
};

TEST_F(LiveReloadTest, AHostThatNamesHttpsIsFetchedOverTLS) {
    FirstBytesListener tls;
    // Naming https in livereload_host makes the fetch speak TLS.
    std::string host = "https://127.0.0.1:" + std::to_string(tls.port());
    runApplication(R"({"path": "Application", "livereload_host": ")" + host + R"("})");
    auto answer = get("/index.html?from=http://localhost/");
    // The server's TLS port hears a TLS handshake (a handshake record, 0x16 0x03), not a plain request.
    std::string first = tls.bytes();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.substr(0, 2), std::string("\x16\x03", 2)) << first;
    EXPECT_TRUE(log->contains("Live Reload request failed -> " + host + "/index.html?from=http://127.0.0.1:" +
                              std::to_string(tls.port()) + "/"));
    // That server cannot finish the handshake: the local file answers.
    EXPECT_EQ(answer->data, "local index");
}

TEST_F(LiveReloadTest, AnErrorStatusOfTheLiveHostReachesThePage) {
    server.route("/index.html", TestHTTPServer::Response::withStatus(500, "live failure"));
    auto answer = get("/index.html");
    // An error status from the live host is passed on as it came, not replaced by the local file.
    EXPECT_EQ(answer->status(), 500);
    EXPECT_EQ(answer->data, "live failure");
}

TEST_F(LiveReloadTest, WhatNothingLocalAnswersIsFetchedToo) {
    server.route("/remote-only.js", TestHTTPServer::Response::text("remote"));
    // The file exists only on the live host and is fetched from there.
    EXPECT_EQ(get("/remote-only.js")->data, "remote");
}

TEST_F(LiveReloadTest, DocumentsWwwAndTheBridgeScriptAreServedLocally) {
    documentsFile("saved.json", "saved locally");
    bundle.file("www/lib.js", "www copy");
    bundle.file("www/bridge.merged.js", "merged bridge");
    // The prefix route would answer any path, so a request count of 0 shows that none of these was
    // asked of the server.
    server.routePrefix("/", [](const TestHTTPServer::Request&) { return TestHTTPServer::Response::text("live"); });
    EXPECT_EQ(get("/saved.json")->data, "saved locally");
    EXPECT_EQ(get("/lib.js")->data, "www copy");
    EXPECT_EQ(get("/bridge.js")->data, "merged bridge");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LiveReloadTest, AClosedPortFallsBackToTheLocalFile) {
    server.stop();
    auto answer = get("/index.html");
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->data, "local index");
    // A refused connection is followed by the local answer alone, with no failed live response
    // before it.
    EXPECT_EQ(answer->responses.size(), 1u);
    EXPECT_TRUE(log->contains("Live Reload request failed -> http://" + hostOf(server) + "/index.html"));
    EXPECT_TRUE(log->contains("It will try load the resource from localhost"));
}

TEST_F(LiveReloadTest, AHostThatDoesNotAnswerWithinASecondFallsBackToTheLocalFile) {
    server.route("/index.html", TestHTTPServer::Response::stall());
    auto answer = startLoad(URLRequest(*URL::URLWithString("http://localhost/index.html")));
    ASSERT_TRUE(server.waitForRequests(1));
    // The test clock moves 0.9 seconds, and the load must still be waiting.
    advance(Seconds(0.9));
    runUntilIdle();
    EXPECT_FALSE(answer->done);
    // The added 0.1 second reaches the one-second limit, and the local file answers.
    advance(Seconds(0.1));
    ASSERT_TRUE(waitFor(*answer));
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->data, "local index");
}

TEST_F(LiveReloadTest, AFailureAfterTheLiveResponseFailsTheLoadWithoutASecondResponse) {
    // The server closes after 20 of the 500 body bytes have gone out.
    server.route("/index.html", TestHTTPServer::Response::closeMidBody(std::string(500, 'L'), 20));
    auto answer = get("/index.html");
    ASSERT_TRUE(answer->error);
    // The live response has already been delivered, so the load fails instead of falling back, and
    // there is exactly one response.
    EXPECT_EQ(answer->responses.size(), 1u);
    EXPECT_EQ(answer->events.front(), "response");
    EXPECT_EQ(answer->events.back(), "fail");
    EXPECT_EQ(answer->data.find("local index"), std::string::npos);
}

}  // namespace
}  // namespace kestrane::test

// The bundle's start page with a development server on this machine: a link
// typed into it or handed over as a start link, the application dictionary
// fetched from the server and started, its pages served by the server.

#include "platform/foundation/Home.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/ManagerTest.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using Response = TestHTTPServer::Response;

// The application's one page, as a development server serves it.
Response homePage() {
    return Response::text("<!DOCTYPE html><html><head><title>Served home</title></head>"
                          "<body><p>From the development server</p></body></html>",
                          "text/html; charset=utf-8");
}

class StartPreviewPageTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        serveApplication(applicationDictionary());
        server.route("/home.html", homePage());
    }

    // What the server hands out: one tab, served from it through the runtime's live-reload host.
    static Dictionary applicationDictionary() {
        return Dictionary{{"id", 77},
                          {"path", "applications/served"},
                          {"bottom_bars", Array{Dictionary{{"title", "Home"}, {"target_url", "http://localhost/home.html"}}}}};
    }
    void serveApplication(const Value& dictionary) {
        server.route("/application.json", Response::text(writeJSON(dictionary), "application/json"));
    }

    // The user types `link` into the page's field and presses Connect.
    static void typeAndConnect(const std::shared_ptr<StartPreviewController>& page, const std::string& link) {
        ASSERT_TRUE(page->webView()->typeIntoElement("server-link", link));
        ASSERT_TRUE(page->webView()->tapElement("connect"));
    }
    // What the page shows its user.
    static std::string shown(const std::shared_ptr<StartPreviewController>& page) {
        return page->webView() ? page->webView()->documentText() : "(no page)";
    }

    // The selected tab's page once the application's UI is up.
    std::shared_ptr<WebViewController> firstTabPage() {
        auto tabs = root->tabBarController();
        auto screen = tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
        auto layer = screen ? screen->currentLayer() : nullptr;
        return layer ? layer->mainWebViewController() : nullptr;
    }
    // Waits until the application from the server shows its first page, loaded from the server.
    void expectServedApplicationShown(const std::shared_ptr<StartPreviewController>& page) {
        ASSERT_TRUE(loop().runUntil([&] {
            auto first = firstTabPage();
            return first && first->webView() && !first->webView()->isLoading() &&
                   first->webView()->documentTitle() == "Served home";
        })) << "the start page shows: " << shown(page);
        auto first = firstTabPage();
        EXPECT_EQ(first->webView()->documentURL().absoluteString(), "http://localhost/home.html");
        EXPECT_NE(first->webView()->documentText().find("From the development server"), std::string::npos);
        // Served in the page's place, it is of the application's origin: it has the bridge and its globals.
        EXPECT_EQ(first->stringByEvaluatingJavaScriptFromString("typeof __JSCoreBridgeImpl.send"), "function");
        EXPECT_EQ(first->stringByEvaluatingJavaScriptFromString("NV_WEBVIEW_UDID"), first->uniqueIdentifier());
    }

    size_t requestsFor(const std::string& path) const {
        size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == path;
        return count;
    }

    TestHTTPServer server;
};

TEST_F(StartPreviewPageTest, ALinkTypedIntoThePageStartsTheApplicationTheServerServes) {
    struct Case {
        const char* what;
        std::string link;
    };
    const std::string port = std::to_string(server.port());
    const Case cases[] = {
        {"the server's link", server.baseURL()},
        {"with a path and blanks around it", "  " + server.baseURL() + "/  "},
        {"without a scheme", "127.0.0.1:" + port},
        // The runtime answers "localhost" itself: the page asks 127.0.0.1.
        {"localhost", "http://localhost:" + port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        auto page = shownPage();
        auto webView = page->webView();
        typeAndConnect(page, c.link);
        expectServedApplicationShown(page);

        // The start page went with the start; the background page and the splash came.
        EXPECT_FALSE(manager()->startPreviewController());
        EXPECT_FALSE(page->webView());
        EXPECT_FALSE(webView->superview());
        EXPECT_TRUE(backgroundPage());
        EXPECT_TRUE(manager()->currentSplashScreenView());
        // The runtime runs what the server handed out, its pages fetched from the server.
        auto application = manager()->currentApplication();
        EXPECT_EQ(application->applicationId(), 77);
        EXPECT_EQ(application->liveReloadHost(), "127.0.0.1:" + port);
        EXPECT_EQ(requestsFor("/application.json"), 1u);
        EXPECT_GE(requestsFor("/home.html"), 1u);
        EXPECT_EQ(FeatureService::instance()->serverHost(), "http://127.0.0.1");
        EXPECT_EQ(FeatureService::instance()->serverPort(), port);
        manager()->stop();
    }
    EXPECT_EQ(postedStarts(), (std::vector<int64_t>{77, 77, 77, 77}));
}

TEST_F(StartPreviewPageTest, AStartLinkHandedToThePageStartsTheApplicationWithItsQuery) {
    auto page = shownPage();
    std::string link = "norvalis://127.0.0.1:" + std::to_string(server.port()) + "/?id=5&hash=ab";
    manager()->previewApplicationByURL(*URL::URLWithString(link));
    advance(Seconds(2));
    expectServedApplicationShown(page);
    ASSERT_EQ(requestsFor("/application.json"), 1u);
    EXPECT_EQ(server.requests().front().query, "id=5&hash=ab");
}

TEST_F(StartPreviewPageTest, ADictionaryThatNamesItsOwnLiveReloadHostKeepsIt) {
    // Another server answers for the pages: the one that handed out the dictionary does not.
    TestHTTPServer pages;
    pages.route("/home.html", homePage());
    Dictionary dictionary = applicationDictionary();
    dictionary["livereload_host"] = "127.0.0.1:" + std::to_string(pages.port());
    serveApplication(dictionary);
    auto page = shownPage();
    typeAndConnect(page, server.baseURL());
    expectServedApplicationShown(page);
    EXPECT_EQ(requestsFor("/home.html"), 0u);
    EXPECT_EQ(manager()->currentApplication()->liveReloadHost(), dictionary["livereload_host"].as_string());
}

TEST_F(StartPreviewPageTest, WhatCannotBeStartedIsToldOnThePageWhichStaysUsable) {
    struct Case {
        const char* what;
        std::function<void()> serve;
        std::string link;
        std::string told;
    };
    TestHTTPServer gone;
    std::string goneURL = gone.baseURL();
    gone.stop();
    Dictionary outside = applicationDictionary();
    outside["path"] = "../../outside";
    const Case cases[] = {
        {"nothing typed", {}, "   ", "Type the development server's link first."},
        {"another scheme", {}, "ftp://127.0.0.1/", "A development server link starts with http:// or https://."},
        {"a port out of range", {}, "http://127.0.0.1:70000/", "The link's port is not a port number."},
        {"no server there", {}, goneURL, "Cannot reach the development server at " + goneURL + "/."},
        {"no dictionary there", [&] { server.route("/application.json", Response::withStatus(404)); }, "",
         "The development server answered 404 Not Found for application.json."},
        {"not JSON", [&] { server.route("/application.json", Response::text("{\"id\":")); }, "",
         "The development server's application.json is no application dictionary (a JSON object)."},
        {"a JSON array", [&] { serveApplication(Array{1, 2}); }, "",
         "The development server's application.json is no application dictionary (a JSON object)."},
        {"a folder outside the documents", [&] { serveApplication(outside); }, "",
         "The runtime refused the application: Invalid application path."},
    };
    auto page = shownPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.serve) c.serve();
        typeAndConnect(page, c.link.empty() ? server.baseURL() : c.link);
        ASSERT_TRUE(loop().runUntil([&] { return shown(page).find(c.told) != std::string::npos; }))
            << "the page shows: " << shown(page);
        // Nothing started, nothing was taken down.
        EXPECT_EQ(manager()->startPreviewController(), page);
        EXPECT_FALSE(root->tabBarController());
        EXPECT_FALSE(backgroundPage());
    }
    // The page is still usable: the right dictionary now starts.
    serveApplication(applicationDictionary());
    typeAndConnect(page, server.baseURL());
    expectServedApplicationShown(page);
}

TEST_F(StartPreviewPageTest, TheLaunchsStoredLinkOffersTheLastServerConnectedTo) {
    const URL stored = *URL::URLWithString("norvalis://?id=5&hash=ab");
    auto fieldOf = [](const std::shared_ptr<StartPreviewController>& page) {
        return page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('server-link').value");
    };
    auto waitUntilShown = [&](const std::shared_ptr<StartPreviewController>& page, const std::string& text) {
        return loop().runUntil([&] { return shown(page).find(text) != std::string::npos; });
    };

    // Nothing remembered yet: the page asks for a link.
    auto page = shownPage();
    page->evaluateURLToWebView(stored);
    ASSERT_TRUE(waitUntilShown(page, "No development server was connected to from here yet")) << shown(page);
    EXPECT_EQ(fieldOf(page), "");

    // A server that handed out an application is remembered in the documents folder.
    typeAndConnect(page, server.baseURL());
    expectServedApplicationShown(page);
    EXPECT_EQ(parseJSONObject(readFile(Home::documents() / "StartPreview/last-server.json")),
              (Dictionary{{"link", server.baseURL() + "/"}}));

    // After a stop (as at the next launch) a start page offers it for the stored link, with its
    // query, and connects only when the user presses Connect.
    manager()->stop();
    server.clearRequests();
    auto next = shownPage();
    next->evaluateURLToWebView(stored);
    ASSERT_TRUE(waitUntilShown(next, "The last development server connected to is " + server.baseURL() + "/"))
        << shown(next);
    EXPECT_EQ(fieldOf(next), server.baseURL() + "/?id=5&hash=ab");
    EXPECT_EQ(requestsFor("/application.json"), 0u);
    ASSERT_TRUE(next->webView()->tapElement("connect"));
    expectServedApplicationShown(next);
    ASSERT_EQ(requestsFor("/application.json"), 1u);
    EXPECT_EQ(server.requests().front().query, "id=5&hash=ab");

    // A page opened for the previous application ("initial_start") offers it the same way.
    manager()->stop();
    auto initial = StartPreviewController::create();
    initial->setInitialStart(true);
    manager()->setStartPreviewController(initial);
    initial->start();
    root->addChildViewController(initial, initial->view());
    waitForLoad(initial);
    ASSERT_TRUE(waitUntilShown(initial, "The last development server connected to is " + server.baseURL() + "/"))
        << shown(initial);
    EXPECT_EQ(fieldOf(initial), server.baseURL() + "/");
}

}  // namespace
}  // namespace kestrane::test

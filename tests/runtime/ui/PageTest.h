#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/api/WebSocketURLProtocol.h"
#include "runtime/core/Application.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVHybridViewController.h"
#include "runtime/ui/WebViewController.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

// Pages of a running application: a bundle with the runtime's resources, an
// application in documents/apps/demo holding the fixture pages of
// tests/fixtures/pages (served through the file protocol), a root controller,
// the page-loading replacements installed and the WebSocket service running.
class PageTest : public RuntimeTest {
protected:
    static constexpr const char* kApplicationPath = "apps/demo";

    void SetUp() override {
        RuntimeTest::SetUp();
        bundle = std::make_unique<BundleFixture>();
        bundle->install();
        setApplication({});
        std::filesystem::create_directories(appFolder());
        std::filesystem::copy(std::filesystem::path(KESTRANE_TEST_FIXTURES) / "pages", appFolder(),
                              std::filesystem::copy_options::recursive);
        root = ApplicationViewController::create();
        ApplicationManager::instance()->setCurrentRootViewController(root);
        NVHybridViewController::swizzleMahDizzle();
        WebSocketService::instance()->runService();
    }

    // The running application: `dictionary` with the demo folder as its path.
    void setApplication(platform::foundation::Dictionary dictionary) {
        dictionary["path"] = kApplicationPath;
        ApplicationManager::instance()->setCurrentApplication(Application::applicationFromDictionary(dictionary));
    }

    std::filesystem::path appFolder() const { return platform::foundation::Home::documents() / kApplicationPath; }
    platform::foundation::URL pageURL(const std::string& name) const {
        return platform::foundation::URL::fileURLWithPath((appFolder() / name).string());
    }

    // The WebSocket server again, on a port of the system's choosing, with `extra` in the bundle's
    // Info.plist too; pages learn the port from the port query, as in a run.
    void serveOnAnyPort(platform::foundation::Dictionary extra = {}) {
        platform::foundation::Dictionary info = BundleFixture::defaultInfo();
        info["NVWebsocketPortRandomized"] = true;
        for (const auto& entry : extra) info[entry.key()] = entry.value();
        bundle->info(info);
        bundle->install();
        WebSocketService::instance()->runService();
        WebSocketURLProtocol::registerToReceiveRequests();
    }
    // The sample's page library at "lib/kestrane-api.js" in the application folder.
    void installPageLibrary() {
        std::filesystem::create_directories(appFolder() / "lib");
        std::ifstream library(std::string(KESTRANE_SOURCE_DIR) + "/examples/Sample/Application/build/lib/kestrane-api.js");
        std::ofstream(appFolder() / "lib/kestrane-api.js") << library.rdbuf();
    }

    // A key window showing the root, as the launch makes it.
    void showRootInKeyWindow() {
        window = platform::uikit::UIWindow::create(platform::uikit::UIScreen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    // Waits until the page's current load has finished or failed.
    void waitForLoad(const std::shared_ptr<NVHybridViewController>& page) {
        ASSERT_TRUE(page->webView()) << "the page has no web view";
        ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); })) << "the load never ended";
        runUntilIdle();
    }
    // Waits until no page of the root is loading, then a second more for the layer
    // events a start or a push sends after its loads.
    void waitForAllPages() {
        ASSERT_TRUE(loop().runUntil([&] {
            for (const auto& [id, page] : root->allWebViewControllers())
                if (page->webView() && page->webView()->isLoading()) return false;
            return true;
        }));
        advance(platform::foundation::Seconds(1));
    }
    // A page for `url`, its view loaded and its first load ended.
    std::shared_ptr<WebViewController> openPage(const std::optional<platform::foundation::URL>& url) {
        auto page = WebViewController::controllerWithURL(url);
        page->view();
        waitForLoad(page);
        return page;
    }
    std::shared_ptr<WebViewController> openPage(const std::string& name) { return openPage(pageURL(name)); }

    // What a torn-down page leaves: no web view (the old one out of the view tree), no plug-ins, no bridge,
    // and the old bridge without a context.
    static void expectTornDown(const std::shared_ptr<NVHybridViewController>& page,
                               const std::shared_ptr<platform::web::UIWebView>& oldWebView,
                               const std::shared_ptr<JSCoreBridge>& oldBridge) {
        EXPECT_FALSE(page->webView());
        EXPECT_FALSE(oldWebView->superview());
        EXPECT_TRUE(page->view()->subviews().empty());
        EXPECT_TRUE(page->pluginObjects().empty());
        EXPECT_FALSE(page->jsCoreBridge());
        EXPECT_FALSE(oldBridge->jsContext());
    }

    static std::string eval(const std::shared_ptr<WebViewController>& page, const std::string& script) {
        return page->stringByEvaluatingJavaScriptFromString(script);
    }
    // What the fixture page "globals.html" recorded while its scripts ran.
    static platform::foundation::Dictionary seenWhileLoading(const std::shared_ptr<WebViewController>& page) {
        return platform::foundation::parseJSONObject(eval(page, "seenWhileLoading")).value_or(
            platform::foundation::Dictionary{});
    }

    std::unique_ptr<BundleFixture> bundle;
    std::shared_ptr<platform::uikit::UIWindow> window;
    std::shared_ptr<ApplicationViewController> root;
};

}  // namespace kestrane::test

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/net/HTTPRequestQueue.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/StartPreviewController.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {

// Applications started through the manager: the fixture pages in
// documents/apps/demo, the bundle's runtime pages, and the analytics posts
// received by a server on this machine.
class ManagerTest : public PageTest {
protected:
    using Dictionary = platform::foundation::Dictionary;

    void SetUp() override {
        PageTest::SetUp();
        Dictionary info = BundleFixture::defaultInfo();
        info["NVAnalyticsEndpoint"] = analytics.baseURL();
        // The splash stays until a test moves the clock past it.
        info["NVSplashscreenDuration"] = kSplashSeconds;
        bundle->info(info);
        bundle->install();
        analytics.route("POST", "/v1/events", TestHTTPServer::Response::text("{}"));
        // The runtime's own pages on "localhost" (the context menu) are served as at launch.
        NVURLProtocol::registerToReceiveRequests();
    }

    static constexpr double kSplashSeconds = 5;

    std::shared_ptr<ApplicationManager> manager() { return ApplicationManager::instance(); }
    std::shared_ptr<StateManager> state() { return StateManager::instance(); }
    std::shared_ptr<BackgroundViewController> backgroundPage() { return state()->backgroundViewVC(); }

    // An application of the demo folder: two tabs, a preload, a left drawer.
    static Dictionary demoDictionary(int64_t id = 11) {
        using platform::foundation::Array;
        return Dictionary{
            {"id", id},
            {"path", kApplicationPath},
            {"bottom_bars", Array{Dictionary{{"title", "One"}, {"target_url", "globals.html"}},
                                  Dictionary{{"title", "Two"}, {"target_url", "second.html"}}}},
            {"preloads", Array{Dictionary{{"id", "pre"}, {"location", "overwrite.html"}}}},
            {"drawers", Dictionary{{"left", Dictionary{{"id", "menu"}, {"location", "second.html?drawer=1"}}}}},
        };
    }
    static std::shared_ptr<Application> demoApplication(int64_t id = 11) {
        return Application::applicationFromDictionary(demoDictionary(id));
    }

    // The start-preview page shown as the preview launch shows it, its load ended.
    std::shared_ptr<StartPreviewController> shownPage() {
        auto page = StartPreviewController::create();
        manager()->setStartPreviewController(page);
        page->start();
        root->addChildViewController(page, page->view());
        waitForLoad(page);
        return page;
    }

    // Waits until every registered page and the background page have ended their loads.
    void waitForPages() {
        ASSERT_TRUE(loop().runUntil([&] {
            for (const auto& [id, page] : root->allWebViewControllers())
                if (page->webView() && page->webView()->isLoading()) return false;
            auto background = backgroundPage();
            return !background || !background->webView() || !background->webView()->isLoading();
        })) << "a page never ended its load";
        runUntilIdle();
    }
    // Starts the application and waits for its pages.
    bool startAndLoad(const Application& application) {
        bool started = manager()->startWithApplication(application);
        waitForPages();
        return started;
    }

    // The ids of the "application_start" events posted so far, once every post has ended.
    std::vector<int64_t> postedStarts() {
        auto queue = EventNotificationService::instance()->requestQueue();
        EXPECT_TRUE(loop().runUntil([&] { return queue->operationCount() == 0; }));
        std::vector<int64_t> ids;
        for (const auto& request : analytics.requests()) {
            auto body = platform::foundation::parseJSONObject(request.body);
            if (!body || platform::foundation::stringAtKeyPath(*body, "event.type") != "application_start") continue;
            ids.push_back(platform::foundation::integerAtKeyPath(*body, "event.data.application_id", -1));
        }
        return ids;
    }

    // The pages now registered, kept so that a test can look at them after they died.
    std::vector<std::shared_ptr<WebViewController>> registeredPages() {
        std::vector<std::shared_ptr<WebViewController>> pages;
        for (const auto& [id, page] : root->allWebViewControllers()) pages.push_back(page);
        return pages;
    }

    void writeAppFile(const std::string& name, const std::string& contents) {
        test::writeFile(appFolder() / name, contents);
    }

    TestHTTPServer analytics;
};

}  // namespace kestrane::test

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/ui/APICallContext.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/ScreenController.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {

// Pages in tabs, and a method of the table that records each call it gets.
class APITest : public PageTest {
protected:
    // A name of the table whose family stands in for any method here: the
    // recorder takes its place for the test.
    static constexpr const char* kRecorded = "popLayer";

    struct Call {
        std::shared_ptr<ScreenController> screen;
        std::shared_ptr<ContainerViewController> layer;
        std::shared_ptr<WebViewController> page;
        std::shared_ptr<APICallContext> context;
    };

    // Every call of `kRecorded` lands in `calls`; the recorder answers nothing itself.
    void recordCalls() {
        APICalls::instance()->table().add(kRecorded, [this](const std::shared_ptr<APICallContext>& context) {
            calls.push_back(Call{context->screenController(), context->layerController(), context->webViewController(),
                                 context});
        });
    }

    void buildTabs(size_t count) {
        showRootInKeyWindow();
        container = std::make_shared<platform::uikit::UIViewController>();
        tabs = NVTabBarController::create();
        root->addChildViewController(container, container->view());
        container->addChildViewController(tabs);
        container->view()->addSubview(tabs->view());
        root->setTabBarController(tabs);
        std::vector<std::shared_ptr<platform::uikit::UIViewController>> list;
        for (size_t i = 0; i < count; ++i) {
            auto screen = ScreenController::create();
            screens.push_back(screen);
            list.push_back(screen);
        }
        tabs->setViewControllers(list);
    }
    // Pushes a page for `name` on `screen`, waits for its load and for the push to end.
    std::shared_ptr<WebViewController> pushPage(const std::shared_ptr<ScreenController>& screen, const std::string& name) {
        auto page = screen->pushLayerWithURL(pageURL(name), LayerOptions::create());
        waitForLoad(page);
        advance(platform::foundation::Seconds(platform::uikit::UINavigationController::kTransitionDuration));
        return page;
    }

    // Runs the runtime's WebSocket server on a free port and opens a client of
    // `pool` to it; none (and a test failure) when either does not come up.
    std::shared_ptr<WebSocketTestClient> connectToWebSocketService(WebSocketClientPool& pool) {
        platform::foundation::Dictionary info = BundleFixture::defaultInfo();
        info["NVWebsocketPortRandomized"] = true;
        bundle->info(info);
        bundle->install();
        auto service = WebSocketService::instance();
        service->runService();
        if (!service->serviceRunning()) {
            ADD_FAILURE() << "the WebSocket server did not start";
            return nullptr;
        }
        auto client = pool.open(static_cast<uint16_t>(std::stoi(service->listeningPortString())), "http://localhost");
        if (!loop().runUntil([&] { return client->isSettled(); }) || !client->isOpen()) {
            ADD_FAILURE() << "no WebSocket connection to the runtime";
            return nullptr;
        }
        return client;
    }

    std::vector<Call> calls;
    std::shared_ptr<platform::uikit::UIViewController> container;
    std::shared_ptr<NVTabBarController> tabs;
    std::vector<std::shared_ptr<ScreenController>> screens;
};

}  // namespace kestrane::test

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "platform/uikit/UINavigationController.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/ui/ContainerViewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIViewController;

// Many clients changing the UI at once: each selects a tab, opens a layer and
// closes one, over and over, and their calls fall between each other's and
// into the running transitions. What the calls make must not pile up while
// they come, and must all go once every tab is back to its first layer.
class NavigationInterleavingTest : public RunningApplicationTest {
protected:
    static constexpr size_t kTabs = 3;

    void SetUp() override {
        RunningApplicationTest::SetUp();
        start(Dictionary{{"bottom_bars", Array{Dictionary{{"target_url", "globals.html"}, {"title", "One"}},
                                               Dictionary{{"target_url", "second.html"}, {"title", "Two"}},
                                               Dictionary{{"target_url", "overwrite.html"}, {"title", "Three"}}}}});
        ASSERT_EQ(tabs()->viewControllers().size(), kTabs);
        UIViewController::forEachLiveController([&](UIViewController& c) { before.push_back(c.weak_from_this()); });
        pagesBefore = root->allWebViewControllers().size();
        webViewsBefore = platform::web::UIWebView::liveCount();
    }

    // A call from a client outside every page: it acts on the selected tab's screen.
    void call(const std::string& method, Dictionary parameters = {}) {
        parameters["udid"] = "a client of no page";
        Dictionary message{{"method", method},
                           {"parameters", std::move(parameters)},
                           {"callbacks", Dictionary{{"success", "ok"}, {"failure", "bad"}}}};
        auto socket = FakeWebSocket::create();
        NVNativeAPI::instance()->callWithMessage(writeJSON(message), socket);
        answers += socket->sent.size();
        noteNewControllers();
    }

    // Every controller (page, layer, screen) that did not exist before the calls.
    void noteNewControllers() {
        UIViewController::forEachLiveController([&](UIViewController& c) {
            auto is = [&](const std::weak_ptr<UIViewController>& w) { return w.lock().get() == &c; };
            if (std::none_of(before.begin(), before.end(), is) && std::none_of(made.begin(), made.end(), is))
                made.push_back(c.weak_from_this());
        });
    }

    // Pages whose layer no screen holds yet: layers waiting to be pushed.
    size_t waitingPages() const {
        size_t waiting = 0;
        for (const auto& [id, page] : root->allWebViewControllers()) {
            auto layer = page->containerViewController();
            if (layer && !layer->parentViewController()) ++waiting;
        }
        return waiting;
    }

    std::vector<std::string> liveMadeControllers() const {
        std::vector<std::string> live;
        for (const auto& weak : made)
            if (auto c = weak.lock()) live.push_back(c->debugDescription());
        return live;
    }

    std::vector<std::weak_ptr<UIViewController>> before;
    std::vector<std::weak_ptr<UIViewController>> made;
    size_t pagesBefore = 0;
    size_t webViewsBefore = 0;
    size_t answers = 0;
};

TEST_F(NavigationInterleavingTest, SelectingTabsBetweenOpeningAndClosingLayersKeepsNothing) {
    constexpr size_t kClients = 8;
    constexpr size_t kRounds = 30;
    // Many calls fall into each transition.
    const Seconds step(platform::uikit::UINavigationController::kTransitionDuration / 12);
    std::mt19937 random(37);
    std::vector<size_t> next(kClients, 0);
    size_t calls = 0;
    size_t mostWaiting = 0;
    // Each client's calls come in its order; whose call comes next is chance.
    for (size_t n = 0; n < kClients * kRounds * 3; ++n) {
        size_t client = random() % kClients;
        switch (next[client]++ % 3) {
            case 0: call("selectTab", Dictionary{{"index", int(random() % kTabs)}}); break;
            case 1: call("openLayer", Dictionary{{"url", "second.html"}}); break;
            default: call("popLayer"); break;
        }
        ++calls;
        advance(step);
        mostWaiting = std::max(mostWaiting, waitingPages());
    }
    EXPECT_EQ(answers, calls);
    // At most one layer per screen waits for its running transition.
    EXPECT_LE(mostWaiting, kTabs);

    // What still waits runs; then each tab goes back to its first layer.
    advance(Seconds(30));
    for (size_t i = 0; i < kTabs; ++i) {
        call("selectTab", Dictionary{{"index", int(i)}});
        call("popAllLayers");
        advance(Seconds(2));
    }
    runUntilIdle();
    for (size_t i = 0; i < kTabs; ++i) {
        EXPECT_EQ(screen(i)->viewControllers().size(), 1u) << "tab " << i;
        EXPECT_EQ(screen(i)->queuedRequestCount(), 0u) << "tab " << i;
    }
    EXPECT_FALSE(made.empty());
    EXPECT_THAT(liveMadeControllers(), ::testing::IsEmpty());
    EXPECT_EQ(root->allWebViewControllers().size(), pagesBefore);
    EXPECT_EQ(platform::web::UIWebView::liveCount(), webViewsBefore);
}

}  // namespace
}  // namespace kestrane::test

/*
 * Fixture for tests of the root controller. On top of the page fixture it shows the root in a key
 * window and records every notification whose name starts with "NV_", with its user info, in
 * arrival order. Helpers build tab and stack-entry dictionaries, start an application and wait for
 * all its pages, and filter the recorded events by name.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane::test {

// The root in a key window running an application, with the page events ("NV_...") recorded.
class RootTest : public PageTest {
protected:
    using Dictionary = platform::foundation::Dictionary;
    using Array = platform::foundation::Array;

    void SetUp() override {
        PageTest::SetUp();
        showRootInKeyWindow();
        // Subscribes under an empty name and filters by prefix in the handler. The token is kept
        // so TearDown can remove exactly this observer.
        observer = platform::foundation::NotificationCenter::defaultCenter().addObserver(
            "", [this](const platform::foundation::Notification& n) {
                if (n.name.rfind("NV_", 0) == 0) events.push_back({n.name, n.userInfo});
            });
    }
    void TearDown() override {
        // Stops the application and lets the loop run idle before clearing the events. Posts made
        // during shutdown then land before the clear and cannot reach the next test.
        if (root) root->stopApplication();
        runUntilIdle();
        events.clear();
        platform::foundation::NotificationCenter::defaultCenter().removeObserver(observer);
        PageTest::TearDown();
    }

    // The shape of a tab entry in an application dictionary: only its target URL.
    static Dictionary tab(const std::string& target) { return Dictionary{{"target_url", target}}; }
    static Dictionary entry(const std::string& id, const std::string& location) {
        return Dictionary{{"id", id}, {"location", location}};
    }

    // Starts the application and lets every page it made finish loading.
    void start(Dictionary application) {
        setApplication(std::move(application));
        root->startApplication();
        waitForAllPages();
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& [name, info] : events) names.push_back(name);
        return names;
    }
    std::vector<Dictionary> eventsNamed(const std::string& name) const {
        std::vector<Dictionary> found;
        for (const auto& [eventName, info] : events)
            if (eventName == name) found.push_back(info);
        return found;
    }
    // Null when there is no screen or it has no current layer.
    static std::shared_ptr<WebViewController> pageOf(const std::shared_ptr<ScreenController>& screen) {
        auto layer = screen ? screen->currentLayer() : nullptr;
        return layer ? layer->mainWebViewController() : nullptr;
    }

    std::vector<std::pair<std::string, Dictionary>> events;
    platform::foundation::NotificationCenter::Token observer;
};

}  // namespace kestrane::test

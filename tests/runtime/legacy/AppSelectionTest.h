#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/LegacyTest.h"

namespace kestrane::test {

// The app-selection screen in a window of its own, the older server played by
// loopback servers, and every alert the screen shows.
class AppSelectionTest : public LegacyTest {
protected:
    using UIAlertView = platform::uikit::UIAlertView;

    void SetUp() override {
        LegacyTest::SetUp();
        alerts = std::make_shared<std::vector<std::shared_ptr<UIAlertView>>>();
        std::weak_ptr<std::vector<std::shared_ptr<UIAlertView>>> weak = alerts;
        UIAlertView::addPresentationObserver([weak](UIAlertView& alert) {
            if (auto seen = weak.lock())
                seen->push_back(std::static_pointer_cast<UIAlertView>(alert.shared_from_this()));
        });
        screen = std::make_shared<AppSelectionViewController>();
        window = platform::uikit::UIWindow::create(screen->view()->frame());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        runUntilIdle();
    }

    void TearDown() override {
        window.reset();
        screen.reset();
        LegacyTest::TearDown();
    }

    // A small application document: no features, nothing to download.
    static std::string document(const std::string& appId) {
        return platform::foundation::writeJSON(platform::foundation::Dictionary{{"id", appId}});
    }
    static std::string documentPath(const std::string& appId) {
        return "/norvalis/api/applications/" + appId + ".json";
    }
    // `target` answers application `appId`.
    static void serve(TestHTTPServer& target, const std::string& appId) {
        target.route(documentPath(appId), Response::text(document(appId), "application/json"));
    }

    static void type(const std::shared_ptr<platform::uikit::UITextField>& field, const std::string& text) {
        field->setText(text);
    }

    // Application requests the feature service has started (it logs each as it starts it).
    size_t startedRequests() const { return log->count("Started request "); }

    // Runs until application `appId` is the current one.
    bool waitForLoaded(const std::string& appId) {
        bool loaded = waitFor([&] {
            auto app = FeatureService::instance()->currentApp();
            return app && app->appId() == appId;
        });
        runUntilIdle();
        return loaded;
    }
    // Runs until `count` "Error" alerts have been shown.
    bool waitForErrorAlerts(size_t count) {
        bool shown = waitFor([&] { return alertsTitled("Error").size() >= count; });
        runUntilIdle();
        return shown;
    }

    // The alerts shown with that title, oldest first.
    std::vector<std::shared_ptr<UIAlertView>> alertsTitled(const std::string& title) const {
        std::vector<std::shared_ptr<UIAlertView>> found;
        for (const auto& alert : *alerts)
            if (alert->title() == title) found.push_back(alert);
        return found;
    }

    std::shared_ptr<std::vector<std::shared_ptr<UIAlertView>>> alerts;
    std::shared_ptr<AppSelectionViewController> screen;
    std::shared_ptr<platform::uikit::UIWindow> window;
};

}  // namespace kestrane::test

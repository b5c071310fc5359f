#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

// The start-preview page, from which a developer connects to a development
// server and hands an application over.
class StartPreviewController : public platform::uikit::UIViewController {
public:
    static std::shared_ptr<StartPreviewController> create();

    // Set before `start`: the page is opened for an automatic start of the previous application.
    bool initialStart() const { return initialStart_; }
    void setInitialStart(bool value) { initialStart_ = value; }

    // Loads the start-preview page.
    void start();
    bool isStarted() const { return started_; }
    // Hands a preview link to the page.
    void previewApplicationByURL(const platform::foundation::URL& url);
    const std::optional<platform::foundation::URL>& pendingPreviewURL() const { return pendingPreviewURL_; }
    void die();
    bool isDead() const { return dead_; }

    std::string className() const override { return "StartPreviewController"; }

private:
    std::optional<platform::foundation::URL> pendingPreviewURL_;
    bool initialStart_ = false;
    bool started_ = false;
    bool dead_ = false;
};

}  // namespace kestrane

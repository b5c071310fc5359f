#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIViewController.h"

namespace platform::web {
class UIWebView;
}

namespace kestrane {

// The controller of one page: its web view, identity and page globals.
class WebViewController : public platform::uikit::UIViewController {
public:
    WebViewController();
    static std::shared_ptr<WebViewController> create();

    const std::string& uniqueIdentifier() const { return uniqueIdentifier_; }
    std::shared_ptr<platform::web::UIWebView> webView();

    // Runs a script in the page; answers its result as text.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The bridge framework's setting (lower-cased preference name).
    std::optional<std::string> settingForKey(const std::string& key) const;

    std::string className() const override { return "WebViewController"; }

private:
    std::string uniqueIdentifier_;
    std::shared_ptr<platform::web::UIWebView> webView_;
};

}  // namespace kestrane

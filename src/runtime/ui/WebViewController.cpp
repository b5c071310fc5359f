#include "runtime/ui/WebViewController.h"

#include <atomic>

#include "platform/uikit/UIScreen.h"
#include "platform/web/UIWebView.h"

namespace kestrane {

namespace {
std::string nextIdentifier() {
    static std::atomic<uint64_t> counter{0};
    return "webview-" + std::to_string(++counter);
}
}  // namespace

WebViewController::WebViewController() : uniqueIdentifier_(nextIdentifier()) {}

std::shared_ptr<WebViewController> WebViewController::create() { return std::make_shared<WebViewController>(); }

std::shared_ptr<platform::web::UIWebView> WebViewController::webView() {
    if (!webView_) webView_ = platform::web::UIWebView::create(platform::uikit::UIScreen::mainScreen()->bounds());
    return webView_;
}

std::string WebViewController::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return webView()->stringByEvaluatingJavaScriptFromString(script);
}

std::optional<std::string> WebViewController::settingForKey(const std::string&) const { return std::nullopt; }

}  // namespace kestrane

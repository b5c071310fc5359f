#include "platform/web/UIWebView.h"

#include "platform/foundation/UserDefaults.h"

namespace platform::web {

UIWebView::UIWebView(uikit::CGRect frame) : UIView(frame) {}

UIWebView::~UIWebView() = default;

std::string UIWebView::platformUserAgent() {
    return "Mozilla/5.0 (Linux; x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
}

std::string UIWebView::userAgent() const {
    auto registered = foundation::UserDefaults::standard().stringForKey("UserAgent");
    return registered ? *registered : platformUserAgent();
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string&) { return {}; }

void UIWebView::makeContext() {}

}  // namespace platform::web

#include "platform/web/UIWebView.h"

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/js/JSContext.h"

namespace platform::web {

UIWebView::UIWebView(uikit::CGRect frame) : UIView(frame) { makeContext(); }

UIWebView::~UIWebView() = default;

std::string UIWebView::platformUserAgent() {
    return "Mozilla/5.0 (Linux; x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
}

std::string UIWebView::userAgent() const {
    auto registered = foundation::UserDefaults::standard().stringForKey("UserAgent");
    return registered ? *registered : platformUserAgent();
}

void UIWebView::makeContext() {
    context_ = js::JSContext::create();
    context_->evaluate("var window = this; var navigator = {userAgent: " +
                       foundation::jsStringLiteral(userAgent()) + "};");
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return context_->evaluateToString(script);
}

}  // namespace platform::web

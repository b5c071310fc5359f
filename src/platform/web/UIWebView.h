#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

namespace platform::js {
class JSContext;
}

namespace platform::web {

// The platform's web view, headless. Each document gets a JavaScript context
// of its own whose global object is `window`.
class UIWebView : public uikit::UIView {
public:
    explicit UIWebView(uikit::CGRect frame);
    ~UIWebView() override;
    static std::shared_ptr<UIWebView> create(uikit::CGRect frame) { return std::make_shared<UIWebView>(frame); }

    // The engine's own agent, before any application registers one.
    static std::string platformUserAgent();
    // The agent this view sends: the user default "UserAgent" when registered, else the engine's own.
    std::string userAgent() const;

    // Runs a script in the current document synchronously and answers its
    // result as text (empty when it threw; the error is logged).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The current document's context.
    std::shared_ptr<js::JSContext> javaScriptContext() const { return context_; }

    std::string className() const override { return "UIWebView"; }

private:
    void makeContext();
    std::shared_ptr<js::JSContext> context_;
};

}  // namespace platform::web

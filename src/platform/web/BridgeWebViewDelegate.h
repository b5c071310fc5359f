#pragma once

#include <memory>

#include "platform/web/UIWebViewDelegate.h"

namespace platform::web {

// The bridge framework's page-load tracking wrapper: it stands as the web
// view's delegate, passes every question and callback on to its own delegate
// (the controller, held weakly) and keeps track of the page's load state.
// A load that another navigation replaced never ends; the next start counts
// as a new load.
class BridgeWebViewDelegate : public UIWebViewDelegate {
public:
    enum class State { Idle, Loading, Finished, Failed };

    explicit BridgeWebViewDelegate(std::weak_ptr<UIWebViewDelegate> delegate) : delegate_(std::move(delegate)) {}
    static std::shared_ptr<BridgeWebViewDelegate> create(std::weak_ptr<UIWebViewDelegate> delegate) {
        return std::make_shared<BridgeWebViewDelegate>(std::move(delegate));
    }

    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    State state() const { return state_; }
    bool isPageLoading() const { return state_ == State::Loading; }
    // Load starts seen so far.
    int loadCount() const { return loadCount_; }

    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const net::URLRequest& request,
                                           UIWebViewNavigationType type) override;
    void webViewDidCreateJavaScriptContext(UIWebView& webView,
                                           const std::shared_ptr<js::JSContext>& context) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const net::URLError& error) override;
    void webViewDidEndDocument(UIWebView& webView) override;
    std::optional<std::string> webViewRunJavaScriptDialog(UIWebView& webView, const JavaScriptDialog& dialog) override;

private:
    std::weak_ptr<UIWebViewDelegate> delegate_;
    State state_ = State::Idle;
    int loadCount_ = 0;
};

}  // namespace platform::web

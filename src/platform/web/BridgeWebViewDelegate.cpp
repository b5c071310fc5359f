/*
 * Forwards each web view question and callback to a weakly held delegate, locking it anew on every
 * call so a delegate that has gone away is skipped rather than kept alive. The three load
 * callbacks update `state_` (and, on start, `loadCount_`) before forwarding, so the bridge's
 * tracking holds whether or not a delegate remains.
 */
#include "platform/web/BridgeWebViewDelegate.h"

namespace platform::web {

bool BridgeWebViewDelegate::webViewShouldStartLoadWithRequest(UIWebView& webView, const net::URLRequest& request,
                                                              UIWebViewNavigationType type) {
    auto delegate = delegate_.lock();
    // With no delegate left, every navigation is allowed to start.
    return delegate ? delegate->webViewShouldStartLoadWithRequest(webView, request, type) : true;
}

void BridgeWebViewDelegate::webViewDidCreateJavaScriptContext(UIWebView& webView,
                                                              const std::shared_ptr<js::JSContext>& context) {
    if (auto delegate = delegate_.lock()) delegate->webViewDidCreateJavaScriptContext(webView, context);
}

void BridgeWebViewDelegate::webViewDidStartLoad(UIWebView& webView) {
    // Set before forwarding, so a delegate that reads `state()` during this callback already sees
    // Loading.
    state_ = State::Loading;
    ++loadCount_;
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(webView);
}

void BridgeWebViewDelegate::webViewDidFinishLoad(UIWebView& webView) {
    state_ = State::Finished;
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(webView);
}

void BridgeWebViewDelegate::webViewDidFailLoadWithError(UIWebView& webView, const net::URLError& error) {
    state_ = State::Failed;
    if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(webView, error);
}

void BridgeWebViewDelegate::webViewDidEndDocument(UIWebView& webView) {
    if (auto delegate = delegate_.lock()) delegate->webViewDidEndDocument(webView);
}

std::optional<std::string> BridgeWebViewDelegate::webViewRunJavaScriptDialog(UIWebView& webView,
                                                                             const JavaScriptDialog& dialog) {
    auto delegate = delegate_.lock();
    // With no delegate, no dialog is answered and the caller gets nullopt.
    return delegate ? delegate->webViewRunJavaScriptDialog(webView, dialog) : std::nullopt;
}

}  // namespace platform::web

#pragma once

#include <memory>

#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

namespace platform::js {
class JSContext;
}

namespace platform::web {

class UIWebView;

// Why a navigation happens, numbered as the platform numbers it.
enum class UIWebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// What a web view asks and tells its delegate, on the main thread. For one
// load: should-start (a NO ends the navigation silently), then, once the
// document has arrived and its new JavaScript context is made,
// didCreateJavaScriptContext and did-start, the document's scripts, and
// did-finish; or did-fail instead. Every answer defaults to the platform's.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(UIWebView&, const net::URLRequest&, UIWebViewNavigationType) {
        return true;
    }
    virtual void webViewDidCreateJavaScriptContext(UIWebView&, const std::shared_ptr<js::JSContext>&) {}
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    // The error's failing URL is the URL that could not be loaded.
    virtual void webViewDidFailLoadWithError(UIWebView&, const net::URLError&) {}
    // The document shown was ended (it passed the memory limit of
    // PageWatchdog.h): its context is over and the view shows an error page,
    // as a phone's web view whose content process died. What holds the old
    // context lets it go here.
    virtual void webViewDidEndDocument(UIWebView&) {}
};

}  // namespace platform::web

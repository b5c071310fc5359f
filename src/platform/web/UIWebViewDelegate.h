#pragma once

#include <memory>
#include <optional>
#include <string>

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

// A page's alert(), confirm() or prompt(), asked while its script waits.
struct JavaScriptDialog {
    enum class Kind { Alert, Confirm, Prompt };
    Kind kind = Kind::Alert;
    std::string message;
    // prompt's default text.
    std::string defaultText;
    // The origin of the document that asks ("http://localhost:8080"; "null" for an opaque one).
    std::string origin;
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
    // A page's dialog, while its script waits: the answer is what the user
    // gave with OK (confirm: any text; prompt: the field's text), nothing for
    // Cancel. A delegate that shows nothing answers at once as a phone's web
    // view without one: alert returns, confirm is false, prompt is null.
    virtual std::optional<std::string> webViewRunJavaScriptDialog(UIWebView&, const JavaScriptDialog&) {
        return std::nullopt;
    }
};

}  // namespace platform::web

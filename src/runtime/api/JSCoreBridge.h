#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/js/JSValue.h"

namespace platform::js {
class JSContext;
}
namespace platform::web {
class UIWebView;
}

namespace kestrane {

class NVHybridViewController;

// The native API's transport inside a page: the global object
// `__JSCoreBridgeImpl` whose `send` carries one API message, and the answers
// evaluated back into the page. A page controller owns one bridge for its web
// view and attaches it to each new document's context once it has loaded;
// the bridge goes only into documents of the application's own origin.
class JSCoreBridge : public std::enable_shared_from_this<JSCoreBridge> {
public:
    using Dictionary = platform::foundation::Dictionary;

    static constexpr const char* kBridgeGlobal = "__JSCoreBridgeImpl";
    static constexpr const char* kUsableScript = "kestrane.fireKestraneEvent('jsCoreBridgeUsable');";

    // The bridge of one page; both are held weakly.
    static std::shared_ptr<JSCoreBridge> initWithUIWebView(const std::shared_ptr<platform::web::UIWebView>& webView,
                                                           const std::shared_ptr<NVHybridViewController>& controller);
    // A bridge installed in a given context, with no web view and no controller.
    static std::shared_ptr<JSCoreBridge> initWithJSContext(std::shared_ptr<platform::js::JSContext> context);

    std::shared_ptr<NVHybridViewController> webViewController() const { return webViewController_.lock(); }
    std::shared_ptr<platform::web::UIWebView> webView() const { return webView_.lock(); }
    const std::shared_ptr<platform::js::JSContext>& jsContext() const { return jsContext_; }

    // Takes the web view's current context and installs the bridge there, when
    // the web view shows a document of the application's own origin; for any
    // other document the bridge lets its context go and installs nothing.
    void attachToWebView();
    // Installs `__JSCoreBridgeImpl` unless the context already holds this
    // bridge's own object (a global of that name the page made is replaced; the
    // controller then puts its values into the context), and tells the page's
    // `kestrane` object, when it has one, that the bridge is usable.
    void attachToJsContext();
    // Removes the global (only the bridge's own object) and lets the context go.
    void detachFromWebView();
    // Removes the global (only the bridge's own object) and keeps the context.
    void removeFromJSContext();
    // For a bridge made on a context (`initWithJSContext`): removes the global
    // and lets the context go, on the context's thread, so that nothing of the
    // context is released later on whichever thread drops the bridge.
    void detachFromJSContext();

    // One API message from the page (its JSON form); anything but an object is
    // ignored. "noop" and "log" are handled at once; a name of the API table runs
    // on a later turn of the main run loop, with the call context the controller
    // fills then, and its answers go back to the document that sent it.
    void send(const platform::foundation::Value& message);
    // The same, naming the document (its context) the message came from.
    void send(const platform::foundation::Value& message, const std::weak_ptr<platform::js::JSContext>& document);
    // "noop" and "log": handled here and never answered. True when it was one of them.
    bool handleSpecialApiMethods(const Dictionary& message);
    // Evaluates the callback message {"callback": name, "parameters": parameters}
    // in the web view; nothing without one.
    void fireCallback(const std::string& name, const Dictionary& parameters);
    // The same for an answer to `document`: dropped once the web view shows
    // another document, which never asked for it.
    void fireCallback(const std::string& name, const Dictionary& parameters,
                      const std::weak_ptr<platform::js::JSContext>& document);
    // The script `fireCallback` evaluates.
    static std::string callbackScript(const std::string& name, const Dictionary& parameters);

private:
    std::weak_ptr<NVHybridViewController> webViewController_;
    std::weak_ptr<platform::web::UIWebView> webView_;
    std::shared_ptr<platform::js::JSContext> jsContext_;
    // The object this bridge put into `jsContext_`: a global of the same name
    // that the page made itself is not the bridge.
    platform::js::JSValue installedObject_;
};

}  // namespace kestrane

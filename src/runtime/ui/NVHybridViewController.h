#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/web/BridgeViewController.h"

namespace platform::js {
class JSContext;
}
namespace platform::uikit {
class UIActivityIndicatorView;
}

namespace kestrane {

class APICallContext;
class JSCoreBridge;

// The runtime's layer over the bridge framework's web-view controller, the
// base of every page controller: the page's start URL, one JavaScript-context
// bridge per web view, the common page globals, the loading spinner, the
// navigation policy for the runtime's own hosts, failure logging, the
// back-swipe preference and the tear-down hook `die`.
//
// Make controllers with `BridgeViewController::make<T>()` (two-phase: the
// settings step asks `shouldUseApplicationConfigXML`, which a subclass answers).
// Page globals and the bridge go only into documents of the application's own
// origin (`ApplicationOrigin`); other documents load and show without them.
class NVHybridViewController : public platform::web::BridgeViewController {
public:
    // A scroll view keeps almost all of its momentum in every page.
    static constexpr double kScrollDecelerationRate = 0.9999999;

    // Exchanges the framework's five page-loading steps for the runtime's
    // (`NorvalisPageLoading`), on the framework's class: once per process, at
    // launch, before any page controller exists. A second call does nothing.
    static void swizzleMahDizzle();
    static bool isSwizzled();

    // The common page globals as one script: the WebSocket port (0 when the
    // port is chosen freely), the bundle's version and, when the running
    // application has one, its startup link.
    static std::string commonConstantsScript();

    const std::optional<platform::foundation::URL>& startURL() const { return startURL_; }
    void setStartURL(std::optional<platform::foundation::URL> url) { startURL_ = std::move(url); }
    const std::shared_ptr<JSCoreBridge>& jsCoreBridge() const { return jsCoreBridge_; }
    const std::shared_ptr<platform::uikit::UIActivityIndicatorView>& loadingSpinner() const { return loadingSpinner_; }

    // Whether the page reads the running application's configuration file
    // rather than the app bundle's. Pages of the application answer YES.
    virtual bool shouldUseApplicationConfigXML() const { return false; }

    // The framework makes the web view, then the page's bridge is made for it.
    std::shared_ptr<platform::web::UIWebView> createWebViewWithFrame(platform::uikit::CGRect frame) override;

    // The navigation policy: the older page bridge's host is refused, file URLs
    // only inside the application, documents or bundle folders, http(s) to
    // localhost always, anything else as the framework's whitelist decides.
    bool webViewShouldStartLoadWithRequest(platform::web::UIWebView& webView,
                                           const platform::net::URLRequest& request,
                                           platform::web::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::web::UIWebView& webView) override;
    // The application's own pages (served from localhost or its hosts) take
    // plug-in commands as well as what the whitelist lists.
    bool acceptsCommandsFromURL(const platform::foundation::URL& url) const override;
    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::web::UIWebView& webView,
                                     const platform::net::URLError& error) override;
    // The page's document was ended: the bridge lets its context go.
    void webViewDidEndDocument(platform::web::UIWebView& webView) override;
    // The page's alert, confirm and prompt: a native alert (PageDialog).
    std::optional<std::string> webViewRunJavaScriptDialog(platform::web::UIWebView& webView,
                                                          const platform::web::JavaScriptDialog& dialog) override;

    // Evaluates the common page globals in the web view (own-origin documents only).
    void evaluateCommonConstantsTo(platform::web::UIWebView& webView);

    // At most one spinner is shown.
    void showLoadingSpinner();
    void hideLoadingSpinner();

    // The bridge installed itself in a new context: "NV_START_URL".
    virtual void setupJSContext(const std::shared_ptr<platform::js::JSContext>& context);
    // Where an API call from this page comes from: nothing at this level.
    virtual void setupCallContext(APICallContext& context);
    // Detaches and drops the bridge.
    virtual void die();

    void viewDidAppear(bool animated) override;

    std::string className() const override { return "NVHybridViewController"; }

private:
    std::optional<platform::foundation::URL> startURL_;
    std::shared_ptr<JSCoreBridge> jsCoreBridge_;
    std::shared_ptr<platform::uikit::UIActivityIndicatorView> loadingSpinner_;
};

}  // namespace kestrane

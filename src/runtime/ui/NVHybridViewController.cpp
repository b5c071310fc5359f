/*
 * Extends the platform's bridge web view controller for application pages. It exchanges methods on
 * the bridge class for the page-loading replacements, injects global constants into pages of the
 * application origin, filters navigations, and shows a spinner while a page loads. It also ties a
 * script bridge from the upper-layer hooks to the life of the web view's document.
 * createWebViewWithFrame makes the bridge, webViewDidFinishLoad attaches it, and
 * webViewDidEndDocument and die detach it. The load callbacks inject the constants before handing
 * control to the base class.
 */
#include "runtime/ui/NVHybridViewController.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/js/JSContext.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/LegacyBridgeSettings.h"
#include "runtime/ui/NorvalisPageLoading.h"
#include "runtime/ui/PageDialog.h"
#include "runtime/ui/Swizzler.h"
#include "runtime/ui/UpperLayerHooks.h"

namespace kestrane {

using namespace platform::foundation;
using platform::web::BridgeViewController;
using platform::web::UIWebView;

namespace {

constexpr const char* kLocalhost = "localhost";

std::string urlText(const std::optional<URL>& url) { return url ? url->absoluteString() : std::string(); }

}  // namespace

// --- the exchange ------------------------------------------------------------------------

void NVHybridViewController::swizzleMahDizzle() {
    // The exchange happens at most once, judged by whether the replacements are already on the
    // class.
    if (isSwizzled()) return;
    auto framework = platform::objrt::Runtime::instance()->classNamed(BridgeViewController::kClassName);
    // Once this adds the replacement methods, isSwizzled reports true, so a later call skips the
    // exchanges below.
    NorvalisPageLoading::addReplacementsToClass(framework);
    for (const auto& [step, replacement] : NorvalisPageLoading::exchanges()) {
        Swizzler::swizzleMethodFromClass(framework, step, replacement);
    }
}

bool NVHybridViewController::isSwizzled() {
    auto framework = platform::objrt::Runtime::instance()->classNamed(BridgeViewController::kClassName);
    // Only the first exchange's replacement is checked, and a class that cannot be found counts as
    // not exchanged.
    return framework && framework->ownMethod(NorvalisPageLoading::exchanges().front().second) != nullptr;
}

// --- globals ---------------------------------------------------------------------------

std::string NVHybridViewController::commonConstantsScript() {
    const Value* version = Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion");
    // Text values go through jsStringLiteral so their contents cannot end the literal. The port is
    // written bare.
    std::string script = str("window.NV_WEBSOCKET_PORT = ", upperLayerHooks().webSocketPort(),
                             "; window.NV_CLIENT_VERSION = ",
                             jsStringLiteral(version ? stringValue(*version).value_or("") : std::string()), ";");
    auto application = ApplicationManager::instance()->currentApplication();
    // The startup URL is set only when the application has one; otherwise that global is left
    // unset.
    if (auto link = application ? application->startupLink() : std::nullopt) {
        script += str("window.NV_APP_STARTUP_URL = ", jsStringLiteral(*link), ";");
    }
    return script;
}

void NVHybridViewController::evaluateCommonConstantsTo(UIWebView& webView) {
    // Only documents of the application origin get the constants, so other pages never see the
    // port or the version.
    if (!ApplicationOrigin::isApplicationOrigin(webView.documentURL())) return;
    webView.stringByEvaluatingJavaScriptFromString(commonConstantsScript());
}

// --- web view and policy -------------------------------------------------------------------

std::shared_ptr<UIWebView> NVHybridViewController::createWebViewWithFrame(platform::uikit::CGRect frame) {
    auto webView = BridgeViewController::createWebViewWithFrame(frame);
    auto self = std::static_pointer_cast<NVHybridViewController>(shared_from_this());
    // The bridge is made for this new web view and kept for the attach and detach calls that
    // follow. A second call replaces it.
    jsCoreBridge_ = upperLayerHooks().makeBridge(webView, self);
    return webView;
}

bool NVHybridViewController::webViewShouldStartLoadWithRequest(UIWebView& webView,
                                                              const platform::net::URLRequest& request,
                                                              platform::web::UIWebViewNavigationType type) {
    // This runs on each navigation request and resets the deceleration rate on every scroll view
    // directly under the web view.
    for (const auto& subview : webView.subviews()) {
        if (auto scrollView = std::dynamic_pointer_cast<platform::uikit::UIScrollView>(subview)) {
            scrollView->setDecelerationRate(kScrollDecelerationRate);
        }
    }
    const URL& url = request.url();
    // Calls of the older page bridge are refused before any other check.
    // webViewDidFailLoadWithError skips logging for the same host.
    if (url.host() == LegacyBridgeSettings::kReservedBridgeHost) return false;
    if (url.isFileURL() && !ApplicationOrigin::isApplicationFileURL(url)) {
        Log::warning(str("Navigation to ", url, " refused: a file outside the application, documents and bundle folders"));
        return false;
    }
    std::string scheme = url.scheme();
    // Local http and https servers skip the base class's policy. File URLs reach this point only
    // when they lie inside the application folders.
    if ((scheme == "http" || scheme == "https") && url.host() == kLocalhost) return true;
    return BridgeViewController::webViewShouldStartLoadWithRequest(webView, request, type);
}

// --- load callbacks ------------------------------------------------------------------------

bool NVHybridViewController::acceptsCommandsFromURL(const platform::foundation::URL& url) const {
    // Either check is enough, so pages of the application origin are accepted even if the base
    // class would refuse them.
    return ApplicationOrigin::isApplicationOrigin(url) || BridgeViewController::acceptsCommandsFromURL(url);
}

void NVHybridViewController::webViewDidStartLoad(UIWebView& webView) {
    // Constants are injected both at the start and at the finish of a load, each time only if the
    // document has the application origin then.
    evaluateCommonConstantsTo(webView);
    BridgeViewController::webViewDidStartLoad(webView);
    // The spinner is shown after the base class has run, and showLoadingSpinner replaces any
    // spinner still up.
    showLoadingSpinner();
    Log::info(str("webViewDidStartLoad -> reset plugins -> URL: ", urlText(startURL_)));
}

void NVHybridViewController::webViewDidFinishLoad(UIWebView& webView) {
    evaluateCommonConstantsTo(webView);
    BridgeViewController::webViewDidFinishLoad(webView);
    // The bridge is attached only after the base class has finished its own load handling.
    if (jsCoreBridge_) upperLayerHooks().attachBridge(*jsCoreBridge_);
    hideLoadingSpinner();
    std::optional<URL> current;
    if (webView.request()) current = webView.request()->url();
    Log::info(str("webViewDidFinishLoad -> reset plugins -> URL: ", urlText(current)));
}

void NVHybridViewController::webViewDidFailLoadWithError(UIWebView& webView, const platform::net::URLError& error) {
    const std::optional<URL>& failing = error.failingURL();
    // Refused calls of the older page bridge end here; they are no failures.
    if (!failing || failing->host() != LegacyBridgeSettings::kReservedBridgeHost) {
        Log::error(str("Failed to load webpage ", urlText(failing), " with error: ", error.localizedDescription()));
        BridgeViewController::webViewDidFailLoadWithError(webView, error);
    }
    // The spinner goes whether or not the failure was logged.
    hideLoadingSpinner();
}

void NVHybridViewController::webViewDidEndDocument(UIWebView&) {
    if (jsCoreBridge_) upperLayerHooks().detachBridge(*jsCoreBridge_);
    hideLoadingSpinner();
}

std::optional<std::string> NVHybridViewController::webViewRunJavaScriptDialog(
    UIWebView&, const platform::web::JavaScriptDialog& dialog) {
    return PageDialog::run(dialog);
}

// --- spinner --------------------------------------------------------------------------------

void NVHybridViewController::showLoadingSpinner() {
    // Hiding first keeps at most one spinner over the view, even when a load starts twice without
    // finishing.
    hideLoadingSpinner();
    auto root = view();
    auto spinner = platform::uikit::UIActivityIndicatorView::create(root->frame());
    spinner->setColor(platform::uikit::UIColor::grayColor());
    spinner->startAnimating();
    root->addSubview(spinner);
    loadingSpinner_ = std::move(spinner);
}

void NVHybridViewController::hideLoadingSpinner() {
    if (!loadingSpinner_) return;
    loadingSpinner_->removeFromSuperview();
    loadingSpinner_.reset();
}

// --- bridge, call context, tear-down -----------------------------------------------------------

void NVHybridViewController::setupJSContext(const std::shared_ptr<platform::js::JSContext>& context) {
    // Nothing is set when there is no context or no start URL.
    if (context && startURL_) context->setGlobalString("NV_START_URL", startURL_->absoluteString());
}

void NVHybridViewController::setupCallContext(APICallContext&) {}

void NVHybridViewController::die() {
    // The bridge is detached and dropped, so a later call finds none and returns.
    if (!jsCoreBridge_) return;
    upperLayerHooks().detachBridge(*jsCoreBridge_);
    jsCoreBridge_.reset();
}

void NVHybridViewController::viewDidAppear(bool animated) {
    if (auto navigation = navigationController()) {
        // The back-swipe gesture is turned off only when the setting equals "false"; any other
        // value keeps it on.
        navigation->interactivePopGestureRecognizer()->setEnabled(settingForKey("enablepopgesturerecognition") !=
                                                                  "false");
    }
    BridgeViewController::viewDidAppear(animated);
}

}  // namespace kestrane

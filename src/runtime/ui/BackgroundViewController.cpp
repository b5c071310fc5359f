/*
 * Runs a hidden page for the current application. create sets the start URL to the background page
 * with a timestamp query and an optional live-reload URL, then forces the view to load. After a
 * load, the application's background script runs before the base handler. Shake motions forward
 * kShakeScript when the application enables shaking. Removal tears down subviews, plugin objects
 * and the web view around the base removal.
 */
#include "runtime/ui/BackgroundViewController.h"

#include <chrono>

#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/StringUtils.h"
#include "platform/uikit/UIEvent.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/NSURLParameters.h"

namespace kestrane {

using namespace platform::foundation;
using platform::web::BridgeViewController;

namespace {

// The older page-context form numbers this page as screen -2.
constexpr int kContextScreen = -2;

// Wall-clock seconds since the Unix epoch, fraction included.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<BackgroundViewController> BackgroundViewController::create() {
    auto controller = BridgeViewController::make<BackgroundViewController>();
    Log::info("Initializing background webview");
    auto application = ApplicationManager::instance()->currentApplication();
    controller->setStartURL(backgroundURL(application.get(), secondsSince1970()));
    // Loading the view loads the page, although nothing shows it.
    controller->view();
    return controller;
}

// The "cachebust" query takes the seconds passed in, so each call yields a different URL. If
// NSURLParameters cannot form a URL from the text, a plain file URL without any query is returned.
URL BackgroundViewController::backgroundURL(const Application* application, double seconds) {
    std::string text = ApplicationPaths::joinPath(ApplicationPaths::instance()->backgroundPath(), kPageFileName);
    text += "?cachebust=" + platform::foundation::sixDecimalText(seconds);
    if (application) {
        if (auto liveReload = application->liveReloadUrl())
            text += "&livereload_url=" + percentEncode(*liveReload, URLAllowedCharacters::QueryComponent);
    }
    if (auto url = NSURLParameters::fileURLWithPathAndParameters(text)) return *url;
    return URL::fileURLWithPath(ApplicationPaths::joinPath(ApplicationPaths::instance()->backgroundPath(),
                                                           kPageFileName));
}

// Always returns "-2/0/0".
std::string BackgroundViewController::fullContextIdentifier() const { return str(kContextScreen, "/0/0"); }

void BackgroundViewController::webViewDidFinishLoad(platform::web::UIWebView& webView) {
    auto application = ApplicationManager::instance()->currentApplication();
    if (application) {
        auto script = application->backgroundEvalJavascriptString();
        // An empty script is skipped. The base handler runs after the script, so it sees the page
        // the script has already changed.
        if (script && !script->empty()) webView.stringByEvaluatingJavaScriptFromString(*script);
    }
    NVHybridViewController::webViewDidFinishLoad(webView);
}

void BackgroundViewController::motionEnded(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) {
    (void)motion;
    // Only motion events count, and the subtype is ignored. Shaking needs an application with
    // shaking enabled and a live web view.
    if (event.type() != platform::uikit::UIEventType::Motion) return;
    auto application = ApplicationManager::instance()->currentApplication();
    if (!application || !application->shakeGestureEnabled()) return;
    if (auto view = webView()) view->stringByEvaluatingJavaScriptFromString(kShakeScript);
}

void BackgroundViewController::removeFromParentViewController() {
    if (auto root = viewIfLoaded()) {
        auto subviews = root->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
    }
    resetPluginObjects();
    if (auto view = webView()) {
        view->stopLoading();
        view->removeFromSuperview();
        // Clearing the delegate after stopLoading keeps the web view from calling back into this
        // controller while it is torn down.
        view->setDelegate({});
    }
    NVHybridViewController::removeFromParentViewController();
    // The bridge leaves the page's context before the web view goes.
    die();
    setWebView(nullptr);
}

void BackgroundViewController::viewDidLoad() {
    Log::info("Background webview did load");
    NVHybridViewController::viewDidLoad();
}

void BackgroundViewController::viewDidUnload() {
    Log::info("Background webview did unload");
    NVHybridViewController::viewDidUnload();
}

void BackgroundViewController::viewDidAppear(bool animated) {
    Log::info("Background webview did appear");
    NVHybridViewController::viewDidAppear(animated);
}

void BackgroundViewController::viewDidDisappear(bool animated) {
    Log::info("Background webview will disappear");
    NVHybridViewController::viewDidDisappear(animated);
}

}  // namespace kestrane

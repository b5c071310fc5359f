/*
 * Drives the start preview page: it picks the page's start URL and passes preview links into the
 * page as a script call. The URL gets the simulator query when the bundle's boot flag is set;
 * otherwise the first start gets the initial-start query and later starts get none. Links that
 * arrive before the page has finished loading wait in a list, and each is scheduled after a fixed
 * delay once the load finishes; a new load start makes later links wait again. After die(), links
 * are dropped and the web view is torn down.
 */
#include "runtime/ui/StartPreviewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/ApplicationPaths.h"

namespace kestrane {

using namespace platform::foundation;
using platform::web::BridgeViewController;

namespace {

// The older page-context form numbers this page as screen -1.
constexpr int kContextScreen = -1;

// A missing key counts as false; a present value is read through boolValue.
bool simulatorBoot() {
    const Value* value = Bundle::main()->objectForInfoDictionaryKey(StartPreviewController::kSimulatorBootKey);
    return value && boolValue(*value);
}

}  // namespace

std::shared_ptr<StartPreviewController> StartPreviewController::create() {
    return BridgeViewController::make<StartPreviewController>();
}

URL StartPreviewController::startPreviewFileURL() {
    return URL::fileURLWithPath(
        ApplicationPaths::joinPath(ApplicationPaths::instance()->startPreviewPath(), kPageFileName));
}

// The query is appended verbatim to the file URL's text, so an empty query leaves the plain file
// URL.
void StartPreviewController::setStartURLWithQuery(const char* query) {
    std::string text = startPreviewFileURL().absoluteString() + query;
    setStartURL(URL::URLWithString(text));
}

void StartPreviewController::start() {
    if (simulatorBoot())
        openSimulatorStartURLToScreen();
    else
        openStartURLToScreen();
}

void StartPreviewController::openSimulatorStartURLToScreen() {
    setStartURLWithQuery(kSimulatorStartQuery);
    Log::info(str("Opening Simulator Start URL to app selection screen: ", startURL()->absoluteString()));
}

void StartPreviewController::openStartURLToScreen() {
    // Only the first non-simulator start carries the initial-start query, because the flag is
    // cleared here.
    if (initialStart_) {
        initialStart_ = false;
        setStartURLWithQuery(kInitialStartQuery);
    } else {
        setStartURLWithQuery("");
    }
    Log::info(str("Opening Start URL to app selection screen: ", startURL()->absoluteString()));
}

void StartPreviewController::previewApplicationByURL(const URL& url) {
    if (dead_) return;
    // A fresh page needs its script before the link can reach it.
    if (finishedLoading_)
        scheduleLink(url);
    else
        pendingLinks_.push_back(url);
}

void StartPreviewController::scheduleLink(const URL& url) {
    // Only a weak reference goes into the delayed block, so a controller that is destroyed or
    // killed during the delay evaluates nothing.
    std::weak_ptr<StartPreviewController> weakSelf =
        std::static_pointer_cast<StartPreviewController>(shared_from_this());
    RunLoop::main().postAfter(Seconds(kPreviewDelay), [weakSelf, url] {
        auto self = weakSelf.lock();
        if (self && !self->dead_) self->evaluateURLToWebView(url);
    });
}

void StartPreviewController::webViewDidStartLoad(platform::web::UIWebView& webView) {
    finishedLoading_ = false;
    NVHybridViewController::webViewDidStartLoad(webView);
}

void StartPreviewController::webViewDidFinishLoad(platform::web::UIWebView& webView) {
    NVHybridViewController::webViewDidFinishLoad(webView);
    // A dead controller does not mark itself loaded and schedules nothing, though the base class
    // still saw the load finish.
    if (dead_) return;
    finishedLoading_ = true;
    // The links are taken out before scheduling and keep their order; the clear is needed because
    // a moved-from vector's contents are unspecified.
    auto links = std::move(pendingLinks_);
    pendingLinks_.clear();
    for (const auto& link : links) scheduleLink(link);
}

std::string StartPreviewController::connectByLinkScript(const std::string& link) {
    // The project's one literal helper writes double quotes; the page receives the same text.
    return "boot.connect_by_link(" + jsStringLiteral(link) + ");";
}

void StartPreviewController::evaluateURLToWebView(const URL& url) {
    if (auto view = webView()) view->stringByEvaluatingJavaScriptFromString(connectByLinkScript(url.absoluteString()));
}

// Yields "-1/0/0": the screen number followed by two fixed zeros.
std::string StartPreviewController::fullContextIdentifier() const { return str(kContextScreen, "/0/0"); }

void StartPreviewController::die() {
    // The flag is set first so that delayed links and later load callbacks already in flight do
    // nothing.
    dead_ = true;
    pendingLinks_.clear();
    if (auto root = viewIfLoaded()) {
        auto subviews = root->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
    }
    resetPluginObjects();
    // The bridge leaves the page's context while the web view is still there.
    NVHybridViewController::die();
    deallocWebView();
}

void StartPreviewController::deallocWebView() {
    auto view = webView();
    if (!view) return;
    view->stopLoading();
    view->removeFromSuperview();
    // With the delegate cleared, the stopped view sends no further load callbacks to this
    // controller.
    view->setDelegate({});
    setWebView(nullptr);
}

void StartPreviewController::viewDidLoad() {
    Log::info("StartPreview webview did load");
    NVHybridViewController::viewDidLoad();
}

void StartPreviewController::viewDidUnload() {
    Log::info("StartPreview webview did unload");
    NVHybridViewController::viewDidUnload();
}

}  // namespace kestrane

// The application manager's screen-wide state: status bar, splash, scripts in
// every page and status-bar taps.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/js/JSContext.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/EventService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIApplication;

namespace {
// Info-dictionary key for the number of seconds the splash stays up before its timer hides it.
constexpr const char* kSplashDurationKey = "NVSplashscreenDuration";
// Page setting that, when exactly "false", leaves hiding the splash to a later hideSplash call.
constexpr const char* kAutoHideSplashSetting = "autohidesplashscreen";
}  // namespace

// --- status bar ----------------------------------------------------------------------------

void ApplicationManager::setStatusBarStyle(int64_t style) {
    UIApplication::sharedApplication()->setStatusBarStyle(static_cast<int>(style));
}

void ApplicationManager::showStatusBarWithStyle(int64_t style) {
    // Outside edge mode this does nothing at all, and a style of -1 means hide instead of show.
    if (!edgeModeEnabled()) return;
    if (style == -1) {
        hideStatusBar();
        return;
    }
    auto app = UIApplication::sharedApplication();
    app->setStatusBarHidden(false, true);
    setStatusBarStyle(style);
    // The root controller keeps its own copy of style and visibility, which its appearance update
    // reads.
    if (auto root = currentRootViewController_) {
        root->setCurrentStatusBarStyle(style);
        root->setCurrentStatusBarHidden(false);
        root->setNeedsStatusBarAppearanceUpdate();
    }
    NotificationCenter::defaultCenter().post(NVStatusBarVisibilityChanged);
}

void ApplicationManager::showStatusBarByApplicationSetting() {
    auto application = currentApplication();
    // With no current application the style is 0.
    showStatusBarWithStyle(application ? application->statusBarStyle() : 0);
}

void ApplicationManager::hideStatusBar() {
    UIApplication::sharedApplication()->setStatusBarHidden(true, true);
    if (auto root = currentRootViewController_) {
        root->setCurrentStatusBarHidden(true);
        root->setNeedsStatusBarAppearanceUpdate();
    }
    NotificationCenter::defaultCenter().post(NVStatusBarVisibilityChanged);
}

// --- splash --------------------------------------------------------------------------------

void ApplicationManager::showSplash() {
    // Only one splash at a time: a second call while one is up changes nothing.
    if (currentSplashScreenView_) return;
    auto splash = SplashScreenView::create();
    currentSplashScreenView_ = splash;
    auto app = UIApplication::sharedApplication();
    // Remembered for hideSplash, which outside edge mode shows the bar again only if it was
    // visible before.
    statusBarHiddenBeforeSplash_ = app->isStatusBarHidden();
    hideStatusBar();
    // The splash fills the key window's first subview; without one it is never added, but touches
    // are still blocked below.
    if (auto window = app->keyWindow(); window && !window->subviews().empty()) {
        auto host = window->subviews().front();
        host->addSubview(splash);
        host->addFillConstraintsForSubview(splash);
    }
    app->beginIgnoringInteractionEvents();
    // Marks that the blocking belongs to the splash, so hideSplash ends only this one.
    splashBlocksTouches_ = true;
    Log::info(splash->image() ? "Splash screen shown" : "Splash screen shown (no picture)");

    // Pages may keep the splash up themselves.
    std::optional<std::string> autoHide;
    // Only the first page in the map is asked for the setting.
    if (auto root = currentRootViewController_; root && !root->allWebViewControllers().empty())
        autoHide = root->allWebViewControllers().begin()->second->settingForKey(kAutoHideSplashSetting);
    if (autoHide && *autoHide == "false") return;

    const Value* duration = Bundle::main()->objectForInfoDictionaryKey(kSplashDurationKey);
    // A missing key gives 0, and so does a negative or NaN value, which the negated comparison
    // catches: -2 becomes 0, and the splash is hidden by the timer with no delay.
    double seconds = duration ? doubleValue(*duration) : 0;
    if (!(seconds >= 0)) seconds = 0;
    // The timer hides this splash only: a later one keeps its own time.
    std::weak_ptr<ApplicationManager> weakSelf = shared_from_this();
    std::weak_ptr<SplashScreenView> weakSplash = splash;
    splashTimer_ = RunLoop::main().postAfter(Seconds(seconds), [weakSelf, weakSplash] {
        auto self = weakSelf.lock();
        auto shown = weakSplash.lock();
        // Nothing happens if the manager is gone or a different splash is now current.
        if (!self || !shown || self->currentSplashScreenView_ != shown) return;
        // Cleared first so hideSplash does not cancel the timer that is running it.
        self->splashTimer_ = 0;
        self->hideSplash();
    });
}

void ApplicationManager::hideSplash() {
    // The member is emptied before any other work, so a nested or repeated call finds no splash
    // and returns.
    auto splash = std::move(currentSplashScreenView_);
    currentSplashScreenView_.reset();
    if (!splash) return;
    // A pending timer is cancelled so it does not fire after the splash is gone.
    if (splashTimer_) RunLoop::main().cancel(splashTimer_);
    splashTimer_ = 0;
    splash->removeFromSuperview();
    auto app = UIApplication::sharedApplication();
    // A page's own freeze stays: only the splash's blocking ends here.
    if (splashBlocksTouches_ && app->isIgnoringInteractionEvents()) app->endIgnoringInteractionEvents();
    splashBlocksTouches_ = false;
    // In edge mode the bar follows the application's setting, which may keep it hidden.
    if (edgeModeEnabled()) {
        showStatusBarByApplicationSetting();
    } else if (!statusBarHiddenBeforeSplash_) {
        // The older flow never shows the bar by the application's setting: put back what the splash hid.
        app->setStatusBarHidden(false, true);
        if (auto root = currentRootViewController_) {
            root->setCurrentStatusBarHidden(false);
            root->setNeedsStatusBarAppearanceUpdate();
        }
        NotificationCenter::defaultCenter().post(NVStatusBarVisibilityChanged);
    }
    Log::info("Splash screen hidden");
}

// --- scripts -------------------------------------------------------------------------------

void ApplicationManager::broadcastToAllWebviews(const std::string& script) {
    auto root = currentRootViewController_;
    // Without a root controller no page is reached.
    if (!root) return;
    // A snapshot: a script may make pages die, and a dead page gets nothing.
    auto pages = root->allWebViewControllers();
    for (auto& [id, page] : pages) {
        if (page->viewDestroyed()) continue;
        page->stringByEvaluatingJavaScriptFromString(script);
    }
}

// --- status-bar taps -----------------------------------------------------------------------

void ApplicationManager::addStatusBarTapHandler(StatusBarTapHandler handler,
                                                const std::shared_ptr<WebViewController>& page) {
    // An empty handler, or one for a page whose view is destroyed, is never stored.
    if (!handler) return;
    if (page && page->viewDestroyed()) return;
    // An empty page identifier marks a handler that belongs to no page, which isCurrent keeps.
    TapHandlerEntry entry{std::move(handler), page ? page->uniqueIdentifier() : std::string(), page, {}, false};
    if (page) {
        if (auto view = page->webView()) {
            // The document is recorded only if the page already had a JavaScript context;
            // otherwise ofDocument stays false and the handler outlives document changes.
            entry.document = view->javaScriptContext();
            entry.ofDocument = !entry.document.expired();
        }
        // The observers are installed when the first page-bound handler is added.
        observePageUnloads();
    }
    statusBarTapCallbackList_.push_back(std::move(entry));
}

// Current when the handler has no page; stale when its page is gone or destroyed; otherwise, if a
// document was recorded, current only while the page's web view still has that same context.
bool ApplicationManager::TapHandlerEntry::isCurrent() const {
    if (pageIdentifier.empty()) return true;
    auto owner = page.lock();
    if (!owner || owner->viewDestroyed()) return false;
    if (!ofDocument) return true;
    auto registered = document.lock();
    auto view = owner->webView();
    return registered && view && view->javaScriptContext() == registered;
}

std::vector<ApplicationManager::StatusBarTapHandler> ApplicationManager::statusBarTapCallbackList() const {
    std::vector<StatusBarTapHandler> handlers;
    // Handlers only, in registration order.
    for (const auto& entry : statusBarTapCallbackList_) handlers.push_back(entry.handler);
    return handlers;
}

void ApplicationManager::handleStatusBarTouchEvent() {
    // Pruning here as well means a handler of a replaced document is not called even if no
    // notification pruned it.
    dropStatusBarTapHandlersOfEarlierDocuments();
    // A copy: a handler may add or drop handlers.
    auto handlers = statusBarTapCallbackList();
    // Each handler is called with an empty dictionary.
    for (auto& handler : handlers) handler(Dictionary{});
}

void ApplicationManager::observePageUnloads() {
    // Guards against adding the two observers twice.
    if (observingPageUnloads_) return;
    observingPageUnloads_ = true;
    std::weak_ptr<ApplicationManager> weakSelf = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    pageUnloadObserver_ = center.addObserver(NVEvent::webViewUnloaded, [weakSelf](const Notification& n) {
        auto self = weakSelf.lock();
        if (!self) return;
        // An empty identifier is skipped, because dropping by it would also remove every handler
        // that has no page.
        std::string uuid = stringAtKeyPath(n.userInfo, "webview.uuid", "");
        if (!uuid.empty()) self->dropStatusBarTapHandlersOf(uuid);
    });
    // A page's new document never asked for the handlers of the one before.
    newDocumentObserver_ = center.addObserver(
        platform::web::UIWebView::UIWebViewDidCreateJavaScriptContextNotification, [weakSelf](const Notification&) {
            // Any page's new context prunes the whole list, not only that page's handlers.
            if (auto self = weakSelf.lock()) self->dropStatusBarTapHandlersOfEarlierDocuments();
        });
}

void ApplicationManager::dropStatusBarTapHandlersOfEarlierDocuments() {
    std::erase_if(statusBarTapCallbackList_, [](const TapHandlerEntry& entry) { return !entry.isCurrent(); });
}

void ApplicationManager::dropStatusBarTapHandlersOf(const std::string& pageIdentifier) {
    // Only handlers whose page identifier matches exactly are removed, and the rest keep their
    // order.
    std::erase_if(statusBarTapCallbackList_,
                  [&](const TapHandlerEntry& entry) { return entry.pageIdentifier == pageIdentifier; });
}

}  // namespace kestrane

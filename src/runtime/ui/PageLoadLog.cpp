/*
 * Logs what the user sees by observing page-load and tab-change notifications. Each observer holds
 * the shared instance only weakly, so it does nothing once the log is gone, and the destructor
 * removes both observers. A load logs its URL, title and tab, then reports the selected tab. That
 * report repeats nothing: it is logged only when its text differs from the last one logged.
 */
#include "runtime/ui/PageLoadLog.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/web/BridgeNotifications.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

// The tab whose screen shows the page, if any.
std::optional<int> tabOfWebView(const platform::web::UIWebView& webView) {
    // Nothing is returned when there is no root controller, when the matching page has no screen,
    // or when the root does not list that screen.
    auto root = ApplicationManager::instance()->currentRootViewController();
    if (!root) return std::nullopt;
    for (const auto& [id, page] : root->allWebViewControllers()) {
        // Pages are matched by the identity of their web view object, not by URL, so two pages
        // showing the same document stay apart.
        if (page->webView().get() != &webView) continue;
        auto screen = page->screenController();
        if (!screen) return std::nullopt;
        int index = root->indexOfViewController(screen);
        // A negative index means the root does not hold the screen, and counts as no tab.
        return index >= 0 ? std::optional<int>(index) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<PageLoadLog> PageLoadLog::instance() { return Instances::get<PageLoadLog>(); }

PageLoadLog::~PageLoadLog() {
    // Only an existing center is asked, so teardown does not make a new one just to remove the
    // observers.
    if (auto center = Instances::existing<NotificationCenter>()) {
        center->removeObserver(loadToken_);
        center->removeObserver(tabToken_);
    }
}

void PageLoadLog::install() {
    // A set load token marks the log as installed.
    if (loadToken_) return;
    auto& center = NotificationCenter::defaultCenter();
    // A weak reference, so the center's observers do not keep the log alive.
    std::weak_ptr<PageLoadLog> weakSelf = instance();
    loadToken_ = center.addObserver(platform::web::BridgePageDidLoadNotification, [weakSelf](const Notification& n) {
        auto self = weakSelf.lock();
        // A notification whose object is not a web view is ignored.
        auto webView = n.objectAs<platform::web::UIWebView>();
        if (self && webView) self->pageDidLoad(webView);
    });
    tabToken_ = center.addObserver(NVEvent::tabDidChange, [weakSelf](const Notification&) {
        if (auto self = weakSelf.lock()) self->reportSelectedTab();
    });
}

std::string PageLoadLog::describeLoad(const platform::web::UIWebView& webView) {
    // The title is written as JSON, so a page titled Home gives "Page loaded: <url> "Home"", and
    // quotes inside a title come out escaped.
    std::string text = str("Page loaded: ", webView.documentURL().absoluteString(), " ",
                           writeJSON(Value(webView.documentTitle())));
    if (auto tab = tabOfWebView(webView)) text += str(" in tab ", *tab);
    return text;
}

void PageLoadLog::pageDidLoad(const std::shared_ptr<platform::web::UIWebView>& webView) {
    Log::info(describeLoad(*webView));
    // A load can change what a tab shows, so the selection is checked again; the duplicate check
    // below keeps this quiet when nothing changed.
    reportSelectedTab();
}

void PageLoadLog::reportSelectedTab() {
    auto tabs = ApplicationManager::instance()->tabBarController();
    // Without a tab bar, or with one that holds no tabs, nothing is logged.
    if (!tabs || tabs->viewControllers().empty()) return;
    size_t index = tabs->selectedIndex();
    // A selected index past the last tab is skipped rather than read.
    if (index >= tabs->viewControllers().size()) return;
    auto item = tabs->viewControllers()[index]->tabBarItem();
    // A tab without an item is logged with an empty title, "".
    std::string text = str("Selected tab: ", index, " ", writeJSON(Value(item ? item->title() : std::string())));
    // The first report always logs, because reportedTab_ starts empty; later reports log only on a
    // change, e.g. "Selected tab: 1 "News"" twice in a row logs once.
    if (reportedTab_ == text) return;
    reportedTab_ = text;
    Log::info(text);
}

}  // namespace kestrane

/*
 * Builds and tears down the visible user interface of the current application, and is the root
 * into which every screen view is placed. startApplication prepares the styles and then builds one
 * of two things: an initial view, or the tab bar of screens with the drawer and the preloaded
 * pages. stopApplication takes all of this down again in a fixed order. Pages are shared through
 * preloadedWebViewControllers_, keyed by preload id, tab target or full-screen start text, so a
 * page preloaded under a tab's target can become that tab's first layer. The tab bar controller is
 * also registered with the manager, and its delegate callbacks pass the source and target tabs
 * from the "should select" step to the "did select" event.
 */
#include "runtime/ui/ApplicationViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventService.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewControllerInternal.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/UpperLayerHooks.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace rootsupport;

ApplicationViewController::ApplicationViewController() = default;

ApplicationViewController::~ApplicationViewController() = default;

std::shared_ptr<ApplicationViewController> ApplicationViewController::create() {
    // The controller must be owned by a shared_ptr, because self() relies on shared_from_this().
    auto controller = std::make_shared<ApplicationViewController>();
    controller->setNeedsStatusBarAppearanceUpdate();
    return controller;
}

std::shared_ptr<ApplicationViewController> ApplicationViewController::self() {
    return std::static_pointer_cast<ApplicationViewController>(shared_from_this());
}

// --- structure -------------------------------------------------------------------------------

std::shared_ptr<UIView> ApplicationViewController::intermediateView() {
    // The holder view is created on first use and re-attached whenever it is not a subview of the
    // root view. Fill constraints are added only on that re-attachment, so repeated calls do not
    // stack constraints.
    if (!intermediateView_) intermediateView_ = UIView::create();
    auto root = view();
    if (intermediateView_->superview() != root) {
        root->addSubview(intermediateView_);
        root->addFillConstraintsForSubview(intermediateView_);
    }
    return intermediateView_;
}

void ApplicationViewController::addSubview(const std::shared_ptr<UIView>& subview) {
    // Every child view fills the holder view, so children lie on top of one another and the last
    // one added is uppermost.
    auto holder = intermediateView();
    holder->addSubview(subview);
    holder->addFillConstraintsForSubview(subview);
}

void ApplicationViewController::addChildViewController(const Controller& child,
                                                       const std::shared_ptr<UIView>& subview) {
    UIViewController::addChildViewController(child);
    addSubview(subview);
}

void ApplicationViewController::removeAllChildViewControllers() {
    // The list is copied because removing a child changes childViewControllers() while it is being
    // walked.
    auto children = childViewControllers();
    for (auto& child : children) {
        child->removeFromParentViewController();
        // The isViewLoaded check keeps view() from loading a view only in order to remove it.
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
    }
}

void ApplicationViewController::cleanUpControllers() {
    // Only controllers are detached here; their views stay until cleanUpViews, which the full
    // build runs right after this.
    auto children = childViewControllers();
    for (auto& child : children) child->removeFromParentViewController();
}

void ApplicationViewController::cleanUpViews() {
    // intermediateView() may create or re-attach the holder, so the subviews copied here are
    // always those of the attached holder.
    auto subviews = intermediateView()->subviews();
    for (auto& subview : subviews) subview->removeFromSuperview();
}

// --- start -----------------------------------------------------------------------------------

void ApplicationViewController::startApplication() {
    auto application = manager()->currentApplication();
    if (!application) {
        Log::error("Cannot start the application UI: there is no current application");
        return;
    }
    // The styling setup must come before ios.css, because it erases the back-button images and
    // advances the counter that invalidates older fetches.
    manager()->setupStylingEngine();
    manager()->loadStylingCssFromFile("ios.css");
    initializeTransitionHelperWebViewController();
    // The status bar style comes from the application before any screen exists, so the first
    // screen already shows it.
    currentStatusBarStyle_ = application->statusBarStyle();
    setNeedsStatusBarAppearanceUpdate();
    generateUIFromApplication(*application);
    initializeContextMenuWebViewController();
    manager()->setupModalNotificationsWatcher();
}

void ApplicationViewController::generateUIFromApplication(const Application& application) {
    const auto& initialView = application.initialView();
    // An initial view is used only when its configuration has both "location" and "id" as strings.
    // Otherwise the whole application UI is built at once.
    if (initialView && isValidWebViewConfig(Value(*initialView))) {
        generateInitialViewUIFromApplication(application);
    } else {
        generateActualApplicationUIFromApplication(application);
    }
}

void ApplicationViewController::generateActualApplicationUIFromApplication(const Application& application) {
    // Clearing first lets this run again, as after an initial view, without leaving earlier
    // controllers or views behind.
    cleanUpControllers();
    cleanUpViews();
    loadScreensFromApplication(application);
    setupDrawerWithApplication(application);
    addDrawerToViewStack();
}

// --- preloads --------------------------------------------------------------------------------

bool ApplicationViewController::isValidWebViewConfig(const Value& entry) {
    const auto* dictionary = entry.if_object();
    // A non-object entry, or one whose "location" or "id" is not a string, is invalid.
    return dictionary && stringAtKeyPath(*dictionary, "location") && stringAtKeyPath(*dictionary, "id");
}

void ApplicationViewController::preloadWebViewsFromApplication(const Application& application) {
    const auto* preloads = application.webViewsToPreloadArray();
    if (!preloads) return;
    for (const auto& entry : *preloads) {
        if (!isValidWebViewConfig(entry)) {
            Log::error(str("Invalid preload entry in the application configuration file: ",
                           platform::foundation::writeJSON(entry)));
            continue;
        }
        const auto& dictionary = entry.as_object();
        auto identifier = *stringAtKeyPath(dictionary, "id");
        // A duplicate id keeps the first page, as does an id already registered by a tab's target
        // or a full-screen start text.
        if (preloadedWebViewControllers_.count(identifier)) continue;
        preloadWebView(*stringAtKeyPath(dictionary, "location"), identifier);
    }
}

std::shared_ptr<WebViewController> ApplicationViewController::preloadWebView(const std::string& location,
                                                                             const std::string& identifier) {
    auto url = ApplicationPaths::instance()->URLWithApplicationResourceString(location);
    // An unresolvable location registers nothing and fires no event.
    if (!url) return nullptr;
    auto page = WebViewController::controllerWithURL(url);
    // Asking for the view loads it now, so the page starts loading before it is ever shown.
    page->view();
    page->setPreloadingViewController(self());
    // A direct call replaces any page already stored under this identifier; only the preload loop
    // checks for duplicates first.
    preloadedWebViewControllers_[identifier] = page;
    EventService::instance()->fireEvent(NVEvent::webViewPreloaded,
                                        platform::foundation::Dictionary{{"webview", page->getEventContext()}});
    return page;
}

std::optional<platform::foundation::URL> ApplicationViewController::startURLFromStartString(
    const std::string& startString) const {
    auto lower = platform::foundation::toLower(startString);
    if (platform::foundation::hasPrefix(lower, "http://") || platform::foundation::hasPrefix(lower, "https://")) {
        auto url = platform::foundation::URL::URLWithString(startString);
        if (!url) Log::error(str("Refusing the location \"", startString, "\": it is not a URL"));
        return url;
    }
    // Anything else is a path in the application folder; the leading "./" keeps
    // text that merely looks like another scheme ("x://y") a path.
    return ApplicationPaths::instance()->URLWithApplicationResourceString("./" + startString);
}

// --- stop ------------------------------------------------------------------------------------

void ApplicationViewController::killPages(const WebViewControllerMap& pages) {
    for (const auto& [key, page] : pages) {
        page->removeFromParentViewController();
        page->die();
    }
}

void ApplicationViewController::stopApplication() {
    // Keeps this controller alive until teardown ends, even if it is released from inside one of
    // the steps below.
    auto keep = self();
    auto application = manager()->currentApplication();
    // With no current application, the status bar style falls back to 0.
    currentStatusBarStyle_ = application ? application->statusBarStyle() : 0;
    setNeedsStatusBarAppearanceUpdate();

    // Modals are dismissed first, while their screens can still be reached through
    // allWebViewControllers_.
    closeAllModals();
    killTabs();
    if (auto initialView = manager()->initialView()) {
        auto initialScreen = initialView->screenController();
        initialView->removeFromParentViewController();
        initialView->die();
        manager()->setInitialView(nullptr);
        // Showing the initial view again puts its screen on the window before it
        // makes it a child: a stop in between takes that screen down here.
        auto screenView = initialScreen ? initialScreen->viewIfLoaded() : nullptr;
        if (screenView && screenView->superview() == intermediateView() && initialScreen->parentViewController() != keep) {
            screenView->removeFromSuperview();
            initialScreen->removeFromParentViewController();
        }
    }
    // The member is emptied before die() runs, so nothing can reach the dying helper page through
    // it.
    if (auto transitionPage = std::move(transitionHelperWebViewController_)) transitionPage->die();
    // A dismissal or showing of the initial view still waiting ends here.
    ++initialViewGeneration_;
    initialViewBusy_ = false;
    // The menu goes at once and its gesture with it: nothing is left on the window.
    hideContextMenu(false);
    removeContextMenuGestureRecognizer();
    contextMenuHoldsDrawerGestures_ = false;
    if (auto contextMenu = std::move(contextMenuWebViewController_)) contextMenu->die();
    initializeAllEventListeners();
    killDrawer();
    // The initial view is already gone, so no page is kept.
    killPreloadedWebViews(false);

    // The killing runs over a copy, and the member is cleared only after every page has died.
    auto pages = allWebViewControllers_;
    killPages(pages);
    allWebViewControllers_.clear();
    manager()->removeModalNotificationsWatcher();

    auto children = childViewControllers();
    for (auto& child : children) {
        auto grandChildren = child->childViewControllers();
        for (auto& grandChild : grandChildren) grandChild->removeFromParentViewController();
        child->removeFromParentViewController();
        // viewIfLoaded() avoids loading a view that was never shown just to remove it.
        if (auto childView = child->viewIfLoaded()) childView->removeFromSuperview();
    }
    // The common runtime is moved out of the member before it is stopped, and it is the last thing
    // stopped.
    if (auto runtime = std::move(commonRuntime_)) upperLayerHooks().stopCommonRuntime(*runtime);
}

// A screen that is itself presented, and whatever a screen presents, are gathered once each. They
// are then dismissed without animation from the deepest down.
void ApplicationViewController::closeAllModals() {
    // The presented side of each presentation, once, whichever screen named it.
    std::vector<Controller> modals;
    auto remember = [&](const Controller& modal) {
        if (modal && std::find(modals.begin(), modals.end(), modal) == modals.end()) modals.push_back(modal);
    };
    auto pages = allWebViewControllers_;
    for (const auto& [key, page] : pages) {
        auto screen = page->screenController();
        if (!screen) continue;
        if (screen->presentingViewController()) remember(screen);
        remember(screen->presentedViewController());
    }
    // The deepest first: a modal asked while it still presents another would close that one instead.
    std::vector<std::pair<int, Controller>> ordered;
    for (const auto& modal : modals) {
        int depth = 0;
        for (auto below = modal->presentingViewController(); below; below = below->presentingViewController()) {
            // Depth counts only the presenters that are also in the list. If A presents B and B
            // presents C, B has depth 0 and C has depth 1, so C is dismissed before B.
            if (std::find(modals.begin(), modals.end(), below) != modals.end()) ++depth;
        }
        ordered.emplace_back(depth, modal);
    }
    // The sort is stable, so modals of equal depth keep the order in which they were found.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, modal] : ordered) modal->dismissViewControllerAnimated(false, [] {});
}

void ApplicationViewController::killTabs() {
    if (!tabBarController_) return;
    auto screens = tabBarController_->viewControllers();
    for (auto& screen : screens) screen->removeFromParentViewController();
    // The manager's reference is cleared only while it still points at this tab bar, so a newer
    // tab bar registered there is kept.
    if (manager()->tabBarController() == tabBarController_) manager()->setTabBarController(nullptr);
    tabBarController_.reset();
}

void ApplicationViewController::killDrawer() {
    // The drawer gesture is switched off before the drawer controllers are released.
    drawerGestureEnabled_ = false;
    leftDrawerViewController_.reset();
    rightDrawerViewController_.reset();
    drawerController_.reset();
    for (auto* slot : {&leftDrawerWebViewController_, &rightDrawerWebViewController_}) {
        // Each page is moved out of its slot before die(), so the slot is empty while the page
        // dies.
        if (auto page = std::move(*slot)) {
            page->removeFromParentViewController();
            page->die();
        }
    }
}

void ApplicationViewController::killPreloadedWebViews(bool keepInitialView) {
    // The initial view is kept only when asked for and only when the manager still has one.
    auto keepPage = keepInitialView ? manager()->initialView() : nullptr;
    auto pages = preloadedWebViewControllers_;
    for (const auto& [key, page] : pages) {
        if (keepPage && page == keepPage) continue;
        page->removeFromParentViewController();
        page->die();
        auto it = preloadedWebViewControllers_.find(key);
        // An entry is erased only while its key still maps to the page that was just killed, so a
        // page registered there in the meantime is left alone.
        if (it != preloadedWebViewControllers_.end() && it->second == page) preloadedWebViewControllers_.erase(it);
    }
}

// --- lookups ---------------------------------------------------------------------------------

ApplicationViewController::Controller ApplicationViewController::viewControllerAtIndex(int index) const {
    // -1 and -2 name the manager's start preview and background controllers. Other negative
    // indices, a missing tab bar and out-of-range indices give nullptr; with three tabs, index 3
    // gives nullptr.
    if (index == -1) return ApplicationManager::instance()->startPreviewViewVC();
    if (index == -2) return ApplicationManager::instance()->backgroundViewVC();
    if (index < 0 || !tabBarController_) return nullptr;
    const auto& screens = tabBarController_->viewControllers();
    return static_cast<size_t>(index) < screens.size() ? screens[static_cast<size_t>(index)] : nullptr;
}

int ApplicationViewController::indexOfViewController(const Controller& controller) const {
    // -1 also covers a null controller and a controller that is not a tab.
    if (!tabBarController_ || !controller) return -1;
    const auto& screens = tabBarController_->viewControllers();
    for (size_t i = 0; i < screens.size(); ++i) {
        if (screens[i] == controller) return static_cast<int>(i);
    }
    return -1;
}

// --- tabs ------------------------------------------------------------------------------------

void ApplicationViewController::loadScreensFromApplication(const Application& application) {
    // Each build creates a new tab bar controller. A full-screen application gets a single screen
    // with no tab delegate, so it fires no tab events.
    tabBarController_ = NVTabBarController::create();
    if (application.isFullscreen()) {
        auto screen = ScreenController::create();
        auto startString = application.fullscreenStartUrl();
        if (!startString) {
            // A missing start text still gives the application its one screen, just an empty one.
            Log::error("The full-screen application has no \"fullscreen_start_url\": its screen stays empty");
        } else if (auto url = startURLFromStartString(*startString)) {
            auto page = screen->pushLayerWithURL(url, firstLayerOptions(true));
            page->setPreloadingViewController(self());
            // The full-screen page is registered under its start text as written, not under the
            // resolved URL.
            preloadedWebViewControllers_[*startString] = page;
        }
        tabBarController_->setViewControllers({screen});
    } else {
        // Only the tabbed layout gets the delegate, and with it the tab change events.
        tabBarController_->setDelegate(std::weak_ptr<UITabBarControllerDelegate>(self()));
        if (const auto* tabs = application.bottomBarsArray()) loadAllTabs(*tabs);
    }
    manager()->setTabBarController(tabBarController_);
    if (application.isFullscreen()) {
        auto tabsView = tabBarController_->view();
        // A full-screen application lays out its tab bar view and its children by frame, matching
        // the holder view's bounds.
        tabsView->setFrame(intermediateView()->bounds());
        for (const auto& child : tabBarController_->childViewControllers()) child->view()->setFrame(tabsView->bounds());
    }
    // Preloads run after the tabs, so a preload whose id equals a tab's target reuses that tab's
    // page instead of making a second one.
    preloadWebViewsFromApplication(application);
}

void ApplicationViewController::loadAllTabs(const Array& tabs) {
    std::vector<Controller> screens;
    auto folder = ApplicationPaths::instance()->applicationPath();
    for (const auto& value : tabs) {
        const auto* entry = value.if_object();
        auto target = entry ? stringAtKeyPath(*entry, "target_url") : std::nullopt;
        if (!target) {
            Log::error(str("Skipping a tab without \"target_url\": ", platform::foundation::writeJSON(value)));
            continue;
        }
        auto screen = ScreenController::create();
        std::shared_ptr<WebViewController> page;
        auto registered = preloadedWebViewControllers_.find(*target);
        // A registered page with no parent is reused as the tab's first layer. One that already
        // has a parent is showing elsewhere and cannot be shared.
        if (registered != preloadedWebViewControllers_.end() && !registered->second->parentViewController()) {
            page = registered->second;
            page->setPreloadingViewController(self());
            screen->pushLayerWithWebViewController(page, firstLayerOptions(false));
        } else {
            auto url = startURLFromStartString(*target);
            // A target that yields no URL drops the whole tab.
            if (!url) continue;
            bool shownElsewhere = registered != preloadedWebViewControllers_.end();
            // Pushed before it is registered, so the layer loads it like any new page.
            page = screen->pushLayerWithURL(url, firstLayerOptions(false));
            if (!shownElsewhere) {
                preloadedWebViewControllers_[*target] = page;
                page->setPreloadingViewController(self());
            } else {
                // The registered page is shown elsewhere; this tab gets a page of its own.
                Log::warning(str("The page \"", *target, "\" is shown already: the tab gets a new page"));
            }
        }

        std::shared_ptr<UIImage> image, selectedImage;
        if (auto imagePath = stringAtKeyPath(*entry, "image_path")) {
            // An icon path that leaves the application folder gives a tab with no image.
            if (auto file = SafePath::join(folder, *imagePath)) {
                image = UIImage::imageWithContentsOfFile(*file);
                selectedImage = image;
                // When the page's setting is "true", the unselected icon keeps its own colours
                // through AlwaysOriginal. The selected icon is loaded again from the same file,
                // without the original rendering mode.
                bool keepColours = page->settingForKey("disabletabbarunselectedicontintcolor") == "true";
                if (image && keepColours) {
                    image = image->imageWithRenderingMode(UIImage::RenderingMode::AlwaysOriginal);
                    selectedImage = UIImage::imageWithContentsOfFile(*file);
                }
            } else {
                Log::error(str("Refusing the tab icon \"", *imagePath, "\": it leads out of the application folder"));
            }
        }
        auto title = stringAtKeyPath(*entry, "title").value_or("");
        const auto* position = entry->if_contains("position");
        // A missing "position" gives tag 0.
        int tag = position ? static_cast<int>(platform::foundation::integerValue(*position)) : 0;
        auto item = UITabBarItem::create(title, image, selectedImage, tag);
        // The style id lets stylesheets address this tab item.
        if (auto id = stringAtKeyPath(*entry, "id")) item->setStyleId(*id);
        screen->setTabBarItem(item);
        screens.push_back(screen);
    }
    // The tab order is the order of the entries that survived; skipped entries leave no gap.
    tabBarController_->setViewControllers(screens);
    // A bar is styled as it comes into a window; items that join a bar already there are styled now.
    auto bar = tabBarController_->tabBar();
    if (bar && bar->window()) {
        // Without this, items added to a tab bar already on screen would keep their unstyled look.
        for (const auto& screen : screens) platform::style::StyleEngine::shared()->restyle(screen->tabBarItem(), bar);
    }
}

void ApplicationViewController::removeAllTabs() {
    if (!tabBarController_) return;
    auto screens = tabBarController_->viewControllers();
    for (auto& screen : screens) screen->removeFromParentViewController();
    tabBarController_->setViewControllers({});
}

void ApplicationViewController::replaceTabs(const Array& tabs) {
    removeAllTabs();
    // Tabs are replaced only when a tab bar exists, which is never the case before
    // loadScreensFromApplication has run.
    if (tabBarController_) loadAllTabs(tabs);
}

platform::foundation::Dictionary ApplicationViewController::tabDescription(const Controller& controller) const {
    auto screen = std::dynamic_pointer_cast<ScreenController>(controller);
    // A controller that is not a screen, such as the "more" list, is described by a fixed title
    // only, with no index or page.
    if (!screen) return {{"tab", platform::foundation::Dictionary{{"title", kMoreListTitle}}}};
    platform::foundation::Dictionary webview;
    if (auto layer = screen->currentLayer()) {
        // The page is taken from the screen's current layer, and the description goes without page
        // details when there is none.
        if (auto page = layer->mainWebViewController()) webview = page->getEventContext();
    }
    return {{"tab", platform::foundation::Dictionary{{"title", screen->tabBarItem()->title()},
                                                     {"index", indexOfViewController(screen)}}},
            {"webview", std::move(webview)}};
}

bool ApplicationViewController::tabBarControllerShouldSelectViewController(UITabBarController& tabBarController,
                                                                           const Controller& controller) {
    // Both descriptions are kept until the selection completes, so the did-change event reports
    // the same source and target as the will-change event.
    sourceTabForEvents_ = tabDescription(tabBarController.selectedViewController());
    targetTabForEvents_ = tabDescription(controller);
    EventService::instance()->fireEvent(NVEvent::tabWillChange, {{"target", *targetTabForEvents_},
                                                                 {"source", *sourceTabForEvents_}});
    return true;
}

void ApplicationViewController::tabBarControllerDidSelectViewController(UITabBarController& tabBarController,
                                                                        const Controller& controller) {
    if (auto screen = std::dynamic_pointer_cast<ScreenController>(tabBarController.selectedViewController())) {
        fixIOS7TabBarRotationBug(screen);
    }
    (void)controller;
    platform::foundation::Dictionary params;
    if (targetTabForEvents_) params["target"] = *targetTabForEvents_;
    if (sourceTabForEvents_) params["source"] = *sourceTabForEvents_;
    EventService::instance()->fireEvent(NVEvent::tabDidChange, params);
    // The descriptions are cleared after each change, so a selection made without the "should"
    // step sends an event without them.
    sourceTabForEvents_.reset();
    targetTabForEvents_.reset();
}

void ApplicationViewController::fixIOS7TabBarRotationBug(const std::shared_ptr<ScreenController>& screen) {
    auto layer = screen ? screen->currentLayer() : nullptr;
    auto page = layer ? layer->mainWebViewController() : nullptr;
    if (!page) return;
    auto pageView = page->view();
    // The page and its direct subviews are laid out at once, and the scroll insets are then
    // recomputed for the new layout.
    pageView->layoutIfNeeded();
    for (const auto& subview : pageView->subviews()) subview->layoutIfNeeded();
    page->updateScrollInsets();
}

void ApplicationViewController::setTabBarAllowedOrientationMask(unsigned mask) {
    if (!tabBarController_) return;
    for (const auto& controller : tabBarController_->viewControllers()) {
        // Only screens take the mask; any other controller in the tab bar is skipped.
        auto screen = std::dynamic_pointer_cast<ScreenController>(controller);
        if (screen) screen->setAllowedOrientationMask(mask);
    }
}

bool ApplicationViewController::isInsideTabBar(const Controller& controller) const {
    if (!tabBarController_ || !controller) return false;
    // Membership is checked against childViewControllers(), not viewControllers().
    const auto& children = tabBarController_->childViewControllers();
    return std::find(children.begin(), children.end(), controller) != children.end();
}

}  // namespace kestrane

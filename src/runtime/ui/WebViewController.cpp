/*
 * Carries out the page controller: ids derived from the parent layer and its screen, load
 * callbacks that inject the identifier globals, page listeners built on the default notification
 * center, scroll-inset arithmetic for the bars and the keyboard, and the teardown rules. Every
 * token the page subscribes goes into notificationObservers_, and listener tokens are also kept in
 * eventsByName_ and eventsByHandlerId_, so removal has to clear both the list and the center. The
 * lifetime callbacks all lead to die, which is guarded by dying_ and viewDestroyed_ and holds a
 * strong self reference while it strips the page's registry entry, notifications, listeners,
 * background and web view.
 */
#include "runtime/ui/WebViewController.h"

#include <algorithm>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/web/UIWebView.h"
#include "platform/web/Whitelist.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/core/EventService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/UDIDService.h"
#include "runtime/ui/APICallContext.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UIColorHexString.h"
#include "runtime/ui/UIViewLayoutUtils.h"
#include "runtime/ui/WebViewControllerDelegate.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;
using platform::web::UIWebView;
using platform::web::UIWebViewNavigationType;

namespace {

// The status bar's share of the top inset.
constexpr double kStatusBarAllowance = 20;

// Null when no root controller exists; every caller in this file checks for that.
std::shared_ptr<ApplicationViewController> currentRoot() {
    return ApplicationManager::instance()->currentRootViewController();
}

// Matches the page by raw pointer against the mapped values, so it finds the page under any key;
// the cost is linear in the registry size.
bool holds(const ApplicationViewController::WebViewControllerMap& registry, const WebViewController* page) {
    return std::any_of(registry.begin(), registry.end(), [page](const auto& entry) { return entry.second.get() == page; });
}

// False when either pointer is null, so a page with no layer or no screen never counts as stacked.
bool stackContains(const std::shared_ptr<ScreenController>& screen, const std::shared_ptr<ContainerViewController>& layer) {
    if (!screen || !layer) return false;
    const auto& stack = screen->viewControllers();
    return std::find(stack.begin(), stack.end(), layer) != stack.end();
}

// False when no application is current.
bool applicationIsFullscreen() {
    auto application = ApplicationManager::instance()->currentApplication();
    return application && application->isFullscreen();
}

}  // namespace

// Each page gets a fresh UDID here; it is the page's key in the root's registry and the "uuid" of
// its event context.
WebViewController::WebViewController() : uniqueIdentifier_(UDIDService::instance()->generateUDID()) {}

WebViewController::~WebViewController() {
    // A page let go without dying leaves no observer behind (nothing is made
    // again while the process state is being torn down).
    if (auto center = Instances::existing<NotificationCenter>()) {
        for (auto token : notificationObservers_) center->removeObserver(token);
    }
    auto device = Instances::existing<UIDevice>();
    // Ends only what this page began in subscribeToNotifications; unsubscribeToNotifications
    // clears the flag, so the request is never given back twice.
    if (generatesOrientationNotifications_ && device) device->endGeneratingDeviceOrientationNotifications();
}

// The page must already be owned by a shared_ptr (create goes through make), so this cannot be
// used from the constructor.
std::shared_ptr<WebViewController> WebViewController::self() {
    return std::static_pointer_cast<WebViewController>(shared_from_this());
}

void WebViewController::enterPageRegistry() {
    // With no current root the page is not registered at all; calling again with the same
    // identifier rewrites the same entry.
    if (auto root = currentRoot()) root->allWebViewControllers()[uniqueIdentifier_] = self();
}

void WebViewController::announceCreation() {
    // controllerWithURL calls this after setStartURL, so the event's "location" already carries
    // the start URL.
    EventService::instance()->fireEvent(NVEvent::webViewCreated, Dictionary{{"webview", getEventContext()}});
}

// --- identity ----------------------------------------------------------------------------

std::shared_ptr<ContainerViewController> WebViewController::containerViewController() const {
    // Null when there is no parent or the parent is not a layer.
    return std::dynamic_pointer_cast<ContainerViewController>(parentViewController());
}

std::shared_ptr<ScreenController> WebViewController::screenController() const {
    auto layer = containerViewController();
    return layer ? layer->screenController() : nullptr;
}

// Index found by a pointer scan, e.g. the third child yields 2. A page with no layer, or one
// missing from its layer's children, also yields 0 and cannot be told apart from the first child.
int WebViewController::identifier() const {
    auto layer = containerViewController();
    if (!layer) return 0;
    const auto& pages = layer->childViewControllers();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].get() == this) return static_cast<int>(i);
    }
    return 0;
}

// 0 when the page has no screen.
int WebViewController::screenIdentifier() const {
    auto screen = screenController();
    return screen ? screen->identifier() : 0;
}

// 0 when the page has no layer.
int WebViewController::layerIdentifier() const {
    auto layer = containerViewController();
    return layer ? layer->identifier() : 0;
}

std::string WebViewController::fullContextIdentifier() const {
    // For example screen 1, layer 2, page 0 gives "1/2/0".
    return str(screenIdentifier(), "/", layerIdentifier(), "/", identifier());
}

// Linear search by pointer; a page listed under several keys returns the first in map order.
std::string WebViewController::preloadId() const {
    auto root = currentRoot();
    if (!root) return "";
    for (const auto& [key, page] : root->preloadedWebViewControllers()) {
        if (page.get() == this) return key;
    }
    return "";
}

// Each field falls back to an empty string, so the dictionary always has all three keys.
Dictionary WebViewController::getEventContext() const {
    return Dictionary{{"id", preloadId()},
                      {"uuid", uniqueIdentifier_},
                      {"location", startURL() ? startURL()->absoluteString() : std::string()}};
}

// Asks the controller that preloaded the page, held weakly, rather than the current root; once
// that controller is gone the page no longer counts as preloaded.
bool WebViewController::isPreloaded() const {
    auto root = std::dynamic_pointer_cast<ApplicationViewController>(preloadingViewController());
    return root && holds(root->preloadedWebViewControllers(), this);
}

bool WebViewController::inNavigationStack() const {
    // A page in a presented modal counts even when its layer is not in any stack.
    return stackContains(screenController(), containerViewController()) || presentingViewController() != nullptr;
}

// --- loading -----------------------------------------------------------------------------

std::shared_ptr<UIWebView> WebViewController::createWebViewWithFrame(CGRect frame) {
    // Non-opaque so that setImageBackground only has to clear the color for an image placed below
    // to show through.
    auto webView = NVHybridViewController::createWebViewWithFrame(frame);
    webView->setOpaque(false);
    webView->setBackgroundColor(UIColorHexString::colorWithHexString("#ffffff"));
    return webView;
}

void WebViewController::loadURLToWebView(const URL& url) {
    // Does nothing before the web view exists.
    if (auto view = webView()) view->loadRequest(platform::net::URLRequest(url));
}

void WebViewController::reloadWebView() {
    if (auto view = webView()) view->reload();
}

std::string WebViewController::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    auto view = webView();
    return view ? view->stringByEvaluatingJavaScriptFromString(script) : std::string();
}

std::string WebViewController::identifierConstantsScript() const {
    // For screen 1, layer 2, page 0 this yields "window.NV_SCREEN_ID = 1; window.NV_LAYER_ID = 2;
    // window.NV_VIEW_ID = 0; window.NV_WEBVIEW_UDID = " followed by the UDID as a JavaScript
    // string literal.
    return str("window.NV_SCREEN_ID = ", screenIdentifier(), "; window.NV_LAYER_ID = ", layerIdentifier(),
               "; window.NV_VIEW_ID = ", identifier(), "; window.NV_WEBVIEW_UDID = ", jsStringLiteral(uniqueIdentifier_));
}

void WebViewController::evaluateIdentifierConstantsToWebView() {
    auto view = webView();
    // Only documents of the application's own origin receive the ids.
    if (!view || !ApplicationOrigin::isApplicationOrigin(view->documentURL())) return;
    view->stringByEvaluatingJavaScriptFromString(identifierConstantsScript());
}

bool WebViewController::webViewShouldStartLoadWithRequest(UIWebView& webView, const platform::net::URLRequest& request,
                                                         UIWebViewNavigationType type) {
    auto application = ApplicationManager::instance()->currentApplication();
    // Only link clicks are diverted, and only when the running application asks for new layers;
    // every other navigation goes straight to the base policy.
    if (application && application->willOpenClickedLinksInNewLayer() && type == UIWebViewNavigationType::LinkClicked) {
        const URL& url = request.url();
        // File links only inside the application's own folders; others meet the policy (and are refused).
        bool opens = url.isFileURL() ? ApplicationOrigin::isApplicationFileURL(url)
                                     : platform::web::Whitelist::schemeIsAllowed(url.scheme());
        if (opens) {
            // Fullscreen applications hide the bottom bar on the new layer; the navigation bar is
            // hidden when the marker appears anywhere in the URL, e.g.
            // "page.html?nv_should_hide_navigation_bar=1".
            auto options = LayerOptions::create();
            options->setHidesBottomBar(application->isFullscreen());
            options->setHidesNavigationBar(contains(url.absoluteString(), kHideNavigationBarMarker));
            if (auto screen = screenController()) screen->pushLayerWithURL(url, options);
            // Returning false cancels the load in this web view whether or not a screen took the
            // URL.
            return false;
        }
    }
    // Links that are not opened as layers, and all other navigation, meet the base policy.
    return NVHybridViewController::webViewShouldStartLoadWithRequest(webView, request, type);
}

void WebViewController::webViewDidStartLoad(UIWebView& webView) {
    // Strong reference so the page outlives a script or callback below that drops its last owner.
    auto keep = self();
    // The globals go in before the application's initial script, so that script can read them.
    evaluateIdentifierConstantsToWebView();
    auto application = ApplicationManager::instance()->currentApplication();
    std::string initialScript = application ? application->initialEvalJavascriptString() : std::string();
    if (!initialScript.empty()) webView.stringByEvaluatingJavaScriptFromString(initialScript);
    NVHybridViewController::webViewDidStartLoad(webView);
    if (webViewDidStartLoadCallback_) {
        // Called through a copy, so a callback that replaces itself does not destroy the function
        // while it runs.
        auto callback = webViewDidStartLoadCallback_;
        callback(Dictionary{});
    }
}

void WebViewController::webViewDidFinishLoad(UIWebView& webView) {
    auto keep = self();
    evaluateIdentifierConstantsToWebView();
    // The delegate hears of the finished load before the insets are recomputed and before the base
    // step runs.
    if (auto listener = delegate()) listener->webViewControllerDidFinishLoading(*this);
    updateScrollInsets();
    NVHybridViewController::webViewDidFinishLoad(webView);
}

void WebViewController::webViewDidFailLoadWithError(UIWebView& webView, const platform::net::URLError& error) {
    auto keep = self();
    if (auto listener = delegate()) listener->webViewControllerDidFailLoadingWithError(*this, error);
    NVHybridViewController::webViewDidFailLoadWithError(webView, error);
}

void WebViewController::setImageBackground(std::shared_ptr<UIImageView> imageView) {
    // Any earlier image is removed first, even when the new one is null.
    if (backgroundImageView_) {
        backgroundImageView_->removeFromSuperview();
        backgroundImageView_.reset();
    }
    // A null image leaves the web view transparent; its white background is not restored.
    if (!imageView) return;
    backgroundImageView_ = imageView;
    auto web = webView();
    if (web) {
        web->setOpaque(false);
        web->setBackgroundColor(UIColor::clearColor());
    }
    auto root = view();
    // The image sits directly below the web view in the page's root view and is constrained to
    // follow its size through rotation.
    root->insertSubviewBelow(imageView, web);
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(root, imageView);
}

// --- native API ---------------------------------------------------------------------------

void WebViewController::setupCallContext(APICallContext& context) {
    context.setWebViewController(self());
    auto layer = containerViewController();
    auto screen = layer ? layer->screenController() : nullptr;
    // When the page has no layer, or its layer has no screen, both are replaced by the selected
    // tab's screen and that screen's current layer, either of which may be null.
    if (!layer || !screen) {
        // A page outside any screen acts on the selected tab's screen.
        auto root = currentRoot();
        auto tabs = root ? root->tabBarController() : nullptr;
        screen = tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
        layer = screen ? screen->currentLayer() : nullptr;
    }
    context.setScreenController(screen);
    context.setLayerController(layer);
}

void WebViewController::setupJSContext(const std::shared_ptr<platform::js::JSContext>& context) {
    // A null context skips the globals but still reaches the base step.
    if (context) {
        using platform::js::JSValue;
        context->setGlobal("NV_SCREEN_ID", JSValue::fromNumber(*context, screenIdentifier()));
        context->setGlobal("NV_LAYER_ID", JSValue::fromNumber(*context, layerIdentifier()));
        context->setGlobal("NV_VIEW_ID", JSValue::fromNumber(*context, identifier()));
        context->setGlobalString("NV_WEBVIEW_UDID", uniqueIdentifier_);
        // The same id is published under both the UDID and UUID names.
        context->setGlobalString("NV_WEBVIEW_UUID", uniqueIdentifier_);
    }
    NVHybridViewController::setupJSContext(context);
}

void WebViewController::didTapButtonBarItem(const std::shared_ptr<UIBarButtonItem>& item) {
    auto item_ = navigationItem();
    // The page listed its right buttons in the reverse of the bar's order.
    auto right = item_->rightBarButtonItems();
    // For a bar holding [A, B, C] the reversed list is [C, B, A], so tapping A reports "right"
    // with index "2".
    std::reverse(right.begin(), right.end());
    const auto& left = item_->leftBarButtonItems();
    // The index is sent as a decimal string; an item found in neither list reports nothing.
    auto report = [this](const char* location, size_t index) {
        if (auto callback = navigationBarButtonsCallback_) {
            callback(Dictionary{{"location", location}, {"index", std::to_string(index)}});
        }
    };
    if (auto it = std::find(right.begin(), right.end(), item); it != right.end()) report("right", it - right.begin());
    if (auto it = std::find(left.begin(), left.end(), item); it != left.end()) report("left", it - left.begin());
}

// --- page listeners ---------------------------------------------------------------------------

void WebViewController::addEventListenerForType(const std::string& type, const std::optional<std::string>& handlerId,
                                                Callback callback) {
    // Touch listeners are kept by the root for the whole application and the handler id is not
    // used for them.
    if (type == kTouchEventType) {
        if (auto root = currentRoot()) root->addEventListenerForType(type, std::move(callback), self());
        return;
    }
    std::string lowered = toLower(type);
    // A type such as "Resume" becomes the event "NV_resume"; names that EventService does not
    // recognise are dropped without a subscription.
    std::string event = "NV_" + lowered;
    if (!EventService::isValidNVEvent(event)) return;
    // Not local, so notifications from any poster are delivered; the userInfo is copied and its
    // "name" set to the lowered type.
    Token token = subscribeToNotification(event, false, [lowered, callback](const Notification& notification) {
        Dictionary parameters = notification.userInfo;
        parameters["name"] = lowered;
        if (callback) callback(parameters);
    });
    // Listeners of one type accumulate, one token each.
    eventsByName_[lowered].push_back(token);
    // A repeated handler id overwrites its entry; the earlier token stays subscribed and remains
    // in its type's list.
    if (handlerId) eventsByHandlerId_[toLower(*handlerId)] = token;
}

void WebViewController::removeEventListener(const std::optional<std::string>& type,
                                            const std::optional<std::string>& handlerId) {
    // A handler id takes precedence and the type is then ignored.
    if (handlerId) {
        // The token stays in its type's list; unregistering it again later does nothing.
        auto it = eventsByHandlerId_.find(toLower(*handlerId));
        if (it == eventsByHandlerId_.end()) return;
        Token token = it->second;
        eventsByHandlerId_.erase(it);
        unregister(token);
        return;
    }
    if (!type) return;
    auto it = eventsByName_.find(toLower(*type));
    if (it == eventsByName_.end()) return;
    // The list is moved out and its entry erased before any token is unregistered.
    auto tokens = std::move(it->second);
    eventsByName_.erase(it);
    for (const auto& token : tokens) unregister(token);
}

void WebViewController::removeAllEventListeners() {
    // The root resets its own listeners, where touch listeners live, before the page drops its
    // own.
    if (auto root = currentRoot()) root->initializeAllEventListeners();
    cleanUpEventHandlers();
}

void WebViewController::cleanUpEventHandlers() {
    // Both maps are moved out and emptied before any token is unregistered; a token present in
    // both maps is unregistered twice, and the second removal does nothing.
    auto byName = std::move(eventsByName_);
    auto byHandlerId = std::move(eventsByHandlerId_);
    eventsByName_.clear();
    eventsByHandlerId_.clear();
    for (const auto& [type, tokens] : byName) {
        for (const auto& token : tokens) unregister(token);
    }
    for (const auto& [id, token] : byHandlerId) unregister(token);
}

void WebViewController::unregister(Token token) {
    // Removes every copy of the token from the page's list before the center drops the observer.
    notificationObservers_.erase(std::remove(notificationObservers_.begin(), notificationObservers_.end(), token),
                                 notificationObservers_.end());
    NotificationCenter::defaultCenter().removeObserver(token);
}

// --- notifications ----------------------------------------------------------------------------

WebViewController::Token WebViewController::subscribeToNotification(const std::string& name, bool local,
                                                                    NotificationBlock block) {
    return subscribeToNotification(name, local, nullptr, std::move(block));
}

WebViewController::Token WebViewController::subscribeToNotification(const std::string& name, bool local,
                                                                    RunLoop* queue, NotificationBlock block) {
    // With a run loop the observer is wrapped so each delivery is posted there with a copy of the
    // notification; the loop must outlive the subscription.
    NotificationCenter::Observer observer = std::move(block);
    if (queue) {
        observer = [queue, observer](const Notification& notification) {
            queue->post([observer, notification] { observer(notification); });
        };
    }
    // Posters name this page as a std::shared_ptr<WebViewController>.
    const void* sender = local ? static_cast<const void*>(this) : nullptr;
    Token token = NotificationCenter::defaultCenter().addObserver(name, sender, std::move(observer));
    // The token is kept so that unsubscribeToNotifications and die can remove it.
    notificationObservers_.push_back(token);
    return token;
}

void WebViewController::subscribeToNotifications() {
    // The page is captured weakly, so notifications never keep it alive and become no-ops once it
    // is gone.
    std::weak_ptr<WebViewController> weak = self();
    auto with = [weak](auto action) {
        return [weak, action](const Notification& notification) {
            if (auto page = weak.lock()) action(*page, notification);
        };
    };
    subscribeToNotification(NVTabBarVisibilityChanged, false,
                            with([](WebViewController& page, const Notification&) { page.updateScrollInsets(); }));
    subscribeToNotification(NVStatusBarFrameChanged, false, with([](WebViewController& page, const Notification&) {
                                page.fixNavigationBarPositionForExtendedStatusBar();
                            }));
    subscribeToNotification(NVStatusBarVisibilityChanged, false, with([](WebViewController& page, const Notification&) {
                                page.fixNavigationBarPositionForExtendedStatusBar();
                                page.updateScrollInsets();
                            }));
    // Local: only posts naming this page update its insets.
    subscribeToNotification(NVNavBarVisibilityChanged, true,
                            with([](WebViewController& page, const Notification&) { page.updateScrollInsets(); }));
    // Orientation notifications are requested at most once per page until
    // unsubscribeToNotifications runs.
    if (!generatesOrientationNotifications_) {
        UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();
        generatesOrientationNotifications_ = true;
    }
    subscribeToNotification(UIDeviceOrientationDidChangeNotification, false,
                            with([](WebViewController& page, const Notification&) { page.updateScrollInsets(); }));
    subscribeToNotification(UIKeyboardDidShowNotification, false,
                            with([](WebViewController& page, const Notification& n) { page.keyboardDidShow(n); }));
    // Will-show and did-show both run keyboardDidShow; the second pass usually changes nothing,
    // because setScrollInsets returns early on equal insets.
    subscribeToNotification(UIKeyboardWillShowNotification, false,
                            with([](WebViewController& page, const Notification& n) { page.keyboardDidShow(n); }));
    subscribeToNotification(UIKeyboardDidHideNotification, false,
                            with([](WebViewController& page, const Notification&) { page.keyboardDidHide(); }));
}

void WebViewController::unsubscribeToNotifications() {
    // Moving the list out removes every subscription, listener tokens included, before the center
    // is touched.
    auto tokens = std::move(notificationObservers_);
    notificationObservers_.clear();
    auto& center = NotificationCenter::defaultCenter();
    for (auto token : tokens) center.removeObserver(token);
    // Only a page that asked for orientation notifications gives its request back.
    if (generatesOrientationNotifications_) {
        UIDevice::currentDevice()->endGeneratingDeviceOrientationNotifications();
        generatesOrientationNotifications_ = false;
    }
}

// --- scroll insets ----------------------------------------------------------------------------

double WebViewController::getScrollTopInset() const {
    double top = baseScrollInsets_.top;
    auto navigation = navigationController();
    auto bar = navigation ? navigation->navigationBar() : nullptr;
    auto layer = containerViewController();
    bool hidesNavigationBar = layer && layer->layerOptions() && layer->layerOptions()->hidesNavigationBar();
    // A visible, opaque navigation bar already keeps content clear, so only the base inset
    // applies.
    if (!hidesNavigationBar && !(bar && bar->isTranslucent())) return top;

    auto application = UIApplication::sharedApplication();
    // The status bar's allowance is 20, or 0 when the status bar is opaque and the device is in
    // landscape.
    double statusBar = kStatusBarAllowance;
    if (!ApplicationManager::instance()->statusBarTranslucent() && isLandscape(application->statusBarOrientation())) {
        statusBar = 0;
    }
    double barHeight = bar ? bar->frame().size.height : 0;
    auto root = currentRoot();
    bool statusBarHidden = root && root->currentStatusBarHidden();
    // Visible translucent bar: for example base 0 and bar height 44 give 64 with the status bar
    // showing, 44 with it hidden.
    if (!hidesNavigationBar) return top + (statusBarHidden ? barHeight : barHeight + statusBar);
    // Hidden navigation bar: the allowance is added unless the status bar is hidden or the setting
    // "ViewIgnoresStatusBar" is "true".
    if (!statusBarHidden && settingForKey("ViewIgnoresStatusBar") != "true") top += statusBar;
    return top;
}

bool WebViewController::shouldAddTabBarHeightToInsets() const {
    auto navigation = navigationController();
    auto tabs = navigation ? navigation->tabBarController() : nullptr;
    if (!tabs) return false;
    auto bar = tabs->tabBar();
    auto layer = containerViewController();
    bool hidesWhenPushed = layer && layer->hidesBottomBarWhenPushed();
    // The keyboard height replaces the tab bar's height while the keyboard shows; a hidden, opaque
    // or pushed-away bar adds nothing.
    return !bar->isHidden() && !hidesWhenPushed && bar->isTranslucent() && keyboardHeight_ == 0;
}

double WebViewController::getScrollBottomInset() const {
    double tabBar = 0;
    // The chain is non-null here because shouldAddTabBarHeightToInsets already followed it. With
    // base 0, a 49 tab bar and no keyboard the inset is 49; with a 216 keyboard it is 216.
    if (shouldAddTabBarHeightToInsets()) tabBar = navigationController()->tabBarController()->tabBar()->frame().size.height;
    return baseScrollInsets_.bottom + tabBar + keyboardHeight_;
}

void WebViewController::updateScrollInsets() {
    auto view = webView();
    if (!view) return;
    UIEdgeInsets current = view->scrollView()->contentInset();
    // Left and right are kept as they are; only top and bottom are recomputed.
    setScrollInsets(UIEdgeInsets{getScrollTopInset(), current.left, getScrollBottomInset(), current.right});
}

void WebViewController::setScrollInsets(const UIEdgeInsets& insets) {
    auto view = webView();
    if (!view) return;
    auto scrollView = view->scrollView();
    UIEdgeInsets current = scrollView->contentInset();
    // Equal insets change nothing and post no notification.
    if (insets == current) return;
    // The visible content stays where it was.
    CGPoint offset = scrollView->contentOffset();
    // Shifts the offset by the change in top inset: a current top of 0, a new top of 64 and an
    // offset of 0 give -64. The offset is set before the inset.
    offset.y = current.top - insets.top + offset.y;
    scrollView->setContentOffset(offset);
    scrollView->setContentInset(insets);
    scrollView->setScrollIndicatorInsets(insets);
    // Posted with the web view as its object.
    NotificationCenter::defaultCenter().post(NVWebViewScrollViewContentInsetChanged, view);
}

void WebViewController::keyboardDidShow(const Notification& notification) {
    CGRect end = UIKeyboard::rectFromUserInfo(notification.userInfo, UIKeyboardFrameEndUserInfoKey);
    CGRect local = view()->convertRectFromView(end, nullptr);
    // Height is the screen height minus the keyboard's top in the page's view coordinates, e.g.
    // 568 - 352 = 216.
    keyboardHeight_ = UIScreen::mainScreen()->bounds().size.height - local.origin.y;
    updateScrollInsets();
}

void WebViewController::keyboardDidHide() {
    keyboardHeight_ = 0;
    updateScrollInsets();
}

void WebViewController::fixNavigationBarPositionForExtendedStatusBar() {
    auto navigation = navigationController();
    if (!navigation) return;
    CGRect statusBar = UIApplication::sharedApplication()->statusBarFrame();
    // The smaller side is the bar's thickness in either orientation.
    double thickness = std::min(statusBar.size.width, statusBar.size.height);
    auto bar = navigation->navigationBar();
    CGRect frame = bar->frame();
    // A 40 bar puts the navigation bar at y 20, a 20 bar at 20, a hidden bar (0) at 0.
    frame.origin.y = thickness > kStatusBarAllowance ? thickness - kStatusBarAllowance : thickness;
    bar->setFrame(frame);
}

double WebViewController::getScrollTopInsetForUIMoreNavigationController(UINavigationController& more) const {
    // Ignores the base insets: the More controller's bar height plus the 20 allowance.
    return more.navigationBar()->frame().size.height + kStatusBarAllowance;
}

void WebViewController::willBeDisplayedByUIMoreNavigationController(UINavigationController& more) {
    evaluateIdentifierConstantsToWebView();
    // Calls the base step directly, skipping this class's viewWillAppear so its insets do not
    // replace the ones set below.
    NVHybridViewController::viewWillAppear(true);
    if (auto view = webView()) {
        UIEdgeInsets current = view->scrollView()->contentInset();
        setScrollInsets(UIEdgeInsets{getScrollTopInsetForUIMoreNavigationController(more), current.left,
                                     getScrollBottomInset(), current.right});
    }
    if (applicationIsFullscreen()) {
        if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    }
}

// --- lifetime ---------------------------------------------------------------------------------

void WebViewController::viewDidLoad() {
    // Subscriptions begin before the base step loads the view.
    subscribeToNotifications();
    NVHybridViewController::viewDidLoad();
}

void WebViewController::viewWillAppear(bool animated) {
    // The globals are evaluated again on each appearance, so they follow the page into its current
    // layer and screen.
    evaluateIdentifierConstantsToWebView();
    NVHybridViewController::viewWillAppear(animated);
    updateScrollInsets();
    // Fullscreen applications hide the tab bar every time a page appears.
    if (applicationIsFullscreen()) {
        if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    }
}

void WebViewController::viewDidDisappear(bool animated) {
    auto keep = self();
    NVHybridViewController::viewDidDisappear(animated);
    // A page whose layer is still in its screen's stack was only covered and stays untouched.
    if (stackContains(screenController(), containerViewController())) return;
    bool preloaded = isPreloaded();
    // A preloaded page survives, with its insets reset to zero on system 7.0 or later.
    if (preloaded && UIDevice::currentDevice()->systemVersionAtLeast("7.0")) {
        if (auto view = webView()) {
            view->scrollView()->setContentInset(UIEdgeInsets{});
            view->scrollView()->setScrollIndicatorInsets(UIEdgeInsets{});
        }
    }
    // Every other page dies unless marked shouldNotBeReleased.
    if (!preloaded && !shouldNotBeReleased_) die();
}

void WebViewController::removeFromParentViewController() {
    auto keep = self();
    // Released pages leave their parent first and then die.
    if (!isPreloaded() && !shouldNotBeReleased_) {
        NVHybridViewController::removeFromParentViewController();
        die();
        return;
    }
    // Kept pages are only detached: the root's registries hold them.
    if (auto view = viewIfLoaded()) view->removeFromSuperview();
    NVHybridViewController::removeFromParentViewController();
}

void WebViewController::didReceiveMemoryWarning() {
    auto keep = self();
    NVHybridViewController::didReceiveMemoryWarning();
    // The page is spared when pinned or already destroyed, preloaded in the current root, stacked
    // or presented, while its layer is being pushed or shown modally, or when it has no web view.
    if (shouldNotBeReleased_ || viewDestroyed_) return;
    if (auto root = currentRoot(); root && holds(root->preloadedWebViewControllers(), this)) return;
    if (inNavigationStack()) return;
    if (auto layer = containerViewController(); layer && (layer->pushingToNavigationStack() || layer->showingModally())) {
        return;
    }
    if (!webView()) return;
    Log::warning(str("WebViewController did receive memory warning and will force dealloc itself! url was: ",
                     startURL() ? startURL()->absoluteString() : std::string()));
    die();
}

void WebViewController::die() {
    if (viewDestroyed_ || dying_) return;
    // Set first so that calls coming back from the event or the teardown below return at once.
    dying_ = true;
    // The registry may hold the last reference; the page lives until this returns.
    auto keep = self();
    // Fired while the page is intact, so the context still carries its preload id and location.
    EventService::instance()->fireEvent(NVEvent::webViewUnloaded, Dictionary{{"webview", getEventContext()}});
    viewDestroyed_ = true;
    auto root = viewIfLoaded();
    if (root) {
        // Iterates a copy of the subviews, because removing each one alters the live list.
        auto subviews = root->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
    }
    disposePlugins();
    if (auto registryOwner = currentRoot()) {
        auto& registry = registryOwner->allWebViewControllers();
        // Erased only when the entry is this page, so another page under the same key is kept.
        if (auto it = registry.find(uniqueIdentifier_); it != registry.end() && it->second.get() == this) {
            registry.erase(it);
        }
    }
    unsubscribeToNotifications();
    cleanUpEventHandlers();
    setImageBackground(nullptr);
    if (auto view = webView()) {
        view->stopLoading();
        view->removeFromSuperview();
        // Clearing the delegate stops the web view calling back into the dying page.
        view->setDelegate({});
        setWebView(nullptr);
    }
    if (root) root->removeFromSuperview();
    // The base step runs last, after this class's state is gone.
    NVHybridViewController::die();
}

unsigned WebViewController::supportedInterfaceOrientations() const {
    // The page's screen decides the orientations whenever the page is in one.
    if (auto screen = screenController()) return screen->supportedInterfaceOrientations();
    return NVHybridViewController::supportedInterfaceOrientations();
}

}  // namespace kestrane

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/uikit/Geometry.h"
#include "runtime/ui/NVHybridViewController.h"

namespace platform::foundation {
class RunLoop;
}
namespace platform::uikit {
class UIBarButtonItem;
class UIImageView;
class UINavigationController;
}  // namespace platform::uikit

namespace kestrane {

class ContainerViewController;
class ScreenController;
class WebViewControllerDelegate;

// The controller of one page of the running application: the pages of
// layers and modals, drawer pages, the initial view, preloaded pages, the
// transition page and the context-menu page.
//
// It names itself to the page (identifier globals and JavaScript-context
// values) and in page events (`getEventContext`), delivers UI events to the
// page's listeners, keeps the web view's scroll insets clear of the bars and
// the keyboard, opens clicked links as new layers when the application asks
// for it, and decides when the page is torn down: `die` runs once, and pages
// that are preloaded or marked `shouldNotBeReleased` are only detached when
// their layer goes.
//
// Make pages with `create<T>()` or `controllerWithURL` (two-phase: the
// settings step asks this class's `shouldUseApplicationConfigXML`). A page
// made while a root controller exists is in the root's page registry from its
// creation until it dies. Notifications meant for one page only
// (`NVNavBarVisibilityChanged`) are posted with the page as a
// `std::shared_ptr<WebViewController>`.
class WebViewController : public NVHybridViewController {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Callback = std::function<void(const Dictionary&)>;
    using Token = platform::foundation::NotificationCenter::Token;
    using NotificationBlock = std::function<void(const platform::foundation::Notification&)>;

    // The special listener type kept by the root for the whole application.
    static constexpr const char* kTouchEventType = "touchEvent";
    // The query text that makes a clicked link's layer hide the navigation bar.
    static constexpr const char* kHideNavigationBarMarker = "nv_should_hide_navigation_bar=1";

    WebViewController();
    ~WebViewController() override;

    // A page of class T, initialised and entered into the root's page registry.
    template <typename T = WebViewController>
    static std::shared_ptr<T> create() {
        auto page = BridgeViewController::make<T>();
        static_cast<WebViewController&>(*page).enterPageRegistry();
        return page;
    }
    // A page for `url`: created, its start URL set, "NV_webviewcreated" fired.
    template <typename T = WebViewController>
    static std::shared_ptr<T> controllerWithURL(const std::optional<platform::foundation::URL>& url) {
        auto page = create<T>();
        page->setStartURL(url);
        static_cast<WebViewController&>(*page).announceCreation();
        return page;
    }

    // --- identity ---
    const std::string& uniqueIdentifier() const { return uniqueIdentifier_; }
    // The page's index among its layer's children; 0 without a layer.
    int identifier() const;
    // The layer (parent controller) and its screen.
    std::shared_ptr<ContainerViewController> containerViewController() const;
    std::shared_ptr<ScreenController> screenController() const;
    // The ids of the page globals: screen, layer, page.
    int screenIdentifier() const;
    int layerIdentifier() const;
    // "%d/%d/%d" of the three ids.
    std::string fullContextIdentifier() const;
    // A key of the current root's preload registry that holds this page; "" when none.
    std::string preloadId() const;
    // {"id": preload id or "", "uuid": unique id, "location": start URL or ""}.
    Dictionary getEventContext() const;
    bool isPreloaded() const;
    // The page's layer is in its screen's stack, or the page is in a presented modal.
    bool inNavigationStack() const;
    bool shouldUseApplicationConfigXML() const override { return true; }

    // --- properties ---
    const Callback& webViewDidStartLoadCallback() const { return webViewDidStartLoadCallback_; }
    void setWebViewDidStartLoadCallback(Callback callback) { webViewDidStartLoadCallback_ = std::move(callback); }
    std::shared_ptr<WebViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::uikit::UIViewController> preloadingViewController() const {
        return preloadingViewController_.lock();
    }
    void setPreloadingViewController(std::weak_ptr<platform::uikit::UIViewController> controller) {
        preloadingViewController_ = std::move(controller);
    }
    bool shouldNotBeReleased() const { return shouldNotBeReleased_; }
    void setShouldNotBeReleased(bool value) { shouldNotBeReleased_ = value; }
    bool viewDestroyed() const { return viewDestroyed_; }
    const Callback& navigationBarButtonsCallback() const { return navigationBarButtonsCallback_; }
    void setNavigationBarButtonsCallback(Callback callback) { navigationBarButtonsCallback_ = std::move(callback); }
    const platform::uikit::UIEdgeInsets& baseScrollInsets() const { return baseScrollInsets_; }
    const std::vector<Token>& notificationObservers() const { return notificationObservers_; }
    const std::map<std::string, std::vector<Token>>& eventsByName() const { return eventsByName_; }
    const std::map<std::string, Token>& eventsByHandlerId() const { return eventsByHandlerId_; }
    const std::shared_ptr<platform::uikit::UIImageView>& backgroundImageView() const { return backgroundImageView_; }
    double keyboardHeight() const { return keyboardHeight_; }

    // --- loading ---
    // The base step, then a non-opaque web view with the background "#ffffff".
    std::shared_ptr<platform::web::UIWebView> createWebViewWithFrame(platform::uikit::CGRect frame) override;
    void loadURLToWebView(const platform::foundation::URL& url);
    void reloadWebView();
    // Runs a script in the page's web view; "" when the page has none.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The identifier globals as one script.
    std::string identifierConstantsScript() const;
    // Evaluates them in the web view (own-origin documents only).
    void evaluateIdentifierConstantsToWebView();
    // The link-click rule, else the navigation policy.
    bool webViewShouldStartLoadWithRequest(platform::web::UIWebView& webView,
                                           const platform::net::URLRequest& request,
                                           platform::web::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::web::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::web::UIWebView& webView,
                                     const platform::net::URLError& error) override;
    // Replaces the image behind the page (null: none); a page with an image is transparent.
    void setImageBackground(std::shared_ptr<platform::uikit::UIImageView> imageView);

    // --- native API ---
    void setupCallContext(APICallContext& context) override;
    void setupJSContext(const std::shared_ptr<platform::js::JSContext>& context) override;
    void didTapButtonBarItem(const std::shared_ptr<platform::uikit::UIBarButtonItem>& item);

    // --- page listeners ---
    void addEventListenerForType(const std::string& type, const std::optional<std::string>& handlerId,
                                 Callback callback);
    void removeEventListener(const std::optional<std::string>& type, const std::optional<std::string>& handlerId);
    void removeAllEventListeners();
    void cleanUpEventHandlers();

    // --- notifications and insets ---
    // Observes `name` (only when this page is the object when `local`), on the
    // posting thread or, given a run loop, on that loop; the token is kept.
    Token subscribeToNotification(const std::string& name, bool local, NotificationBlock block);
    Token subscribeToNotification(const std::string& name, bool local, platform::foundation::RunLoop* queue,
                                  NotificationBlock block);
    void subscribeToNotifications();
    void unsubscribeToNotifications();
    void updateScrollInsets();
    void setScrollInsets(const platform::uikit::UIEdgeInsets& insets);
    double getScrollTopInset() const;
    double getScrollBottomInset() const;
    bool shouldAddTabBarHeightToInsets() const;
    void keyboardDidShow(const platform::foundation::Notification& notification);
    void keyboardDidHide();
    void fixNavigationBarPositionForExtendedStatusBar();
    double getScrollTopInsetForUIMoreNavigationController(platform::uikit::UINavigationController& more) const;
    void willBeDisplayedByUIMoreNavigationController(platform::uikit::UINavigationController& more);

    // --- lifetime ---
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void removeFromParentViewController() override;
    void didReceiveMemoryWarning() override;
    // Tears the page down, once; the page stays alive until it returns.
    void die() override;

    unsigned supportedInterfaceOrientations() const override;

    std::string className() const override { return "WebViewController"; }

protected:
    void viewDidLoad() override;
    // For pages that tear down their own way (the map layer).
    void markViewDestroyed() { viewDestroyed_ = true; }

private:
    void enterPageRegistry();
    void announceCreation();
    void unregister(Token token);
    std::shared_ptr<WebViewController> self();

    std::string uniqueIdentifier_;
    Callback webViewDidStartLoadCallback_;
    std::weak_ptr<WebViewControllerDelegate> delegate_;
    std::weak_ptr<platform::uikit::UIViewController> preloadingViewController_;
    bool shouldNotBeReleased_ = false;
    bool viewDestroyed_ = false;
    bool dying_ = false;
    bool generatesOrientationNotifications_ = false;
    Callback navigationBarButtonsCallback_;
    platform::uikit::UIEdgeInsets baseScrollInsets_;
    std::vector<Token> notificationObservers_;
    std::map<std::string, std::vector<Token>> eventsByName_;
    std::map<std::string, Token> eventsByHandlerId_;
    std::shared_ptr<platform::uikit::UIImageView> backgroundImageView_;
    double keyboardHeight_ = 0;
};

}  // namespace kestrane

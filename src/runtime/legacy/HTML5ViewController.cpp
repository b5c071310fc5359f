#include "runtime/legacy/HTML5ViewController.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/Instances.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/BaseService.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/NSURLParameters.h"

namespace kestrane {

using platform::foundation::Instances;
using platform::foundation::NotificationCenter;
using platform::foundation::URL;
using platform::uikit::CGRect;
using platform::uikit::CGSize;
using platform::uikit::UIActivityIndicatorView;
using platform::uikit::UIActivityIndicatorViewStyle;
using platform::uikit::UIButton;
using platform::uikit::UIColor;
using platform::uikit::UIImageView;
using platform::uikit::UIToolbar;
using platform::uikit::UIView;

namespace {

constexpr double kTopBarHeight = 44;

// The interface file's size: the feature root's content area on each device.
CGSize pageViewSize(bool pad) { return pad ? CGSize(768, 1004 - 49) : CGSize(320, 480 - 49); }

bool sameFeature(const std::shared_ptr<NVFeature>& a, const std::shared_ptr<NVFeature>& b) {
    if (a == b) return true;
    return a && b && a->storage() == b->storage();
}

}  // namespace

HTML5ViewController::HTML5ViewController(const std::string& nibName) : BaseViewController(nibName) {}

HTML5ViewController::~HTML5ViewController() {
    if (webView_) webView_->setDelegate({});
    // Nothing is made again while the process state is torn down.
    if (auto center = Instances::existing<NotificationCenter>(); center && foregroundObserver_)
        center->removeObserver(foregroundObserver_);
}

std::shared_ptr<HTML5ViewController> HTML5ViewController::self() {
    return std::static_pointer_cast<HTML5ViewController>(shared_from_this());
}

// --- the interface file ---------------------------------------------------------------------------

// "HTML5View" / "HTML5View_iPad": the top bar (toolbar, image, back and right
// buttons) over the web view, and the freeze's snapshot, grey overlay and spinner.
void HTML5ViewController::loadView() {
    CGSize size = pageViewSize(nibIsForPad());
    const double W = size.width, H = size.height;
    auto root = UIView::create(CGRect(0, 0, W, H));
    root->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 1, 1));

    webView_ = platform::web::UIWebView::create<DebugWebView>(CGRect(0, kTopBarHeight, W, H - kTopBarHeight));
    root->addSubview(webView_);

    topBarContainerView_ = UIView::create(CGRect(0, 0, W, kTopBarHeight));
    topBar_ = UIToolbar::create(CGRect(0, 0, W, kTopBarHeight));
    topBarContainerView_->addSubview(topBar_);
    topImage_ = std::make_shared<UIImageView>(CGRect(W / 2 - 60, 2, 120, kTopBarHeight - 4));
    topImage_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    topBarContainerView_->addSubview(topImage_);
    backButton_ = UIButton::create(CGRect(5, 7, 60, 30));
    backButton_->setTitle("Back", platform::uikit::UIControlStateNormal);
    topBarContainerView_->addSubview(backButton_);
    rightButton_ = UIButton::create(CGRect(W - 65, 7, 60, 30));
    topBarContainerView_->addSubview(rightButton_);
    root->addSubview(topBarContainerView_);

    freezedImageView_ = std::make_shared<UIImageView>(CGRect(0, 0, W, H));
    freezedImageView_->setHidden(true);
    root->addSubview(freezedImageView_);

    freezeGrayView_ = UIView::create(CGRect(0, kTopBarHeight, W, H - kTopBarHeight));
    freezeGrayView_->setBackgroundColor(UIColor::colorWithRGBA(0.5, 0.5, 0.5, 0.5));
    freezeGrayView_->setHidden(true);
    freezeSpinner_ = UIActivityIndicatorView::create(CGRect(W / 2 - 18, (H - kTopBarHeight) / 2 - 18, 37, 37),
                                                     UIActivityIndicatorViewStyle::WhiteLarge);
    freezeGrayView_->addSubview(freezeSpinner_);
    root->addSubview(freezeGrayView_);

    setView(root);
}

void HTML5ViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initView();
}

void HTML5ViewController::initView() {
    webView_->setDelegate(std::static_pointer_cast<platform::web::UIWebViewDelegate>(self()));
    freezedImageView_->setHidden(true);
    backButtonWithCallback(std::nullopt);
    rightButton_->setHidden(true);
    webView_->scrollView()->setDecelerationRate(platform::uikit::UIScrollView::UIScrollViewDecelerationRateNormal);
    topImage_->setUserInteractionEnabled(false);
    auto doubleTap = std::make_shared<platform::uikit::UITapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    std::weak_ptr<HTML5ViewController> weak = self();
    doubleTap->addTarget([weak](platform::uikit::UIGestureRecognizer&) {
        if (auto page = weak.lock()) page->sendEvent("topDoubleTapped");
    });
    topBar_->addGestureRecognizer(doubleTap);
}

// --- page loading ---------------------------------------------------------------------------------

void HTML5ViewController::loadPage(const URL& url) {
    webView_->loadRequest(platform::net::URLRequest(url));
    alreadyLoaded_ = true;
}

void HTML5ViewController::preload(const std::shared_ptr<NVFeature>& feature) {
    initializedFeature_ = feature;
    view();
    if (!feature) return;
    auto root = feature->rootPath();
    auto url = root ? NSURLParameters::fileURLWithPathAndParameters(*root) : std::nullopt;
    if (!url) {
        StructuredLog::error("The feature has no start page to load: " + feature->description());
        return;
    }
    loadPage(*url);
}

bool HTML5ViewController::urlIsLocalURL(const std::optional<std::string>& url) {
    return url && url->find("://") == std::string::npos;
}

void HTML5ViewController::preloadURL(const std::optional<std::string>& text) {
    initializedURL_ = text;
    view();
    if (!text) return;
    if (urlIsLocalURL(text)) {
        // The path goes below the application folder; its query and fragment stay with it.
        auto range = NSURLParameters::findQueryStringAndFragment(*text);
        size_t cut = range.location == NSURLParameters::Range::notFound ? text->size() : range.location;
        auto path = AssetService::instance()->pathInApplicationDirectoryByAppendingPath(text->substr(0, cut));
        auto url = path ? NSURLParameters::fileURLWithPathAndParameters(*path + text->substr(cut)) : std::nullopt;
        if (!url) {
            StructuredLog::error("Not loading a page outside the application folder: " +
                                 BaseService::redactedURL(*text));
            return;
        }
        loadPage(*url);
        return;
    }
    // Pages from elsewhere come over the web only: no other scheme reaches the web view.
    auto url = URL::URLWithString(*text);
    std::string scheme = url ? platform::foundation::toLower(url->scheme()) : "";
    if (scheme != "http" && scheme != "https") {
        StructuredLog::error("Not loading a page that is neither local nor http(s): " +
                             BaseService::redactedURL(*text));
        return;
    }
    loadPage(*url);
}

// --- entering and leaving -------------------------------------------------------------------------

void HTML5ViewController::willEnterView(const std::shared_ptr<NVFeature>& feature) {
    view();
    frozen_ = false;
    backButtonWithCallback(backButtonCallback_);
    becomeFirstResponder();
    bool keep = alreadyLoaded_ && sameFeature(feature, initializedFeature_) && pageShowsText();
    if (!keep) preload(feature);
    StructuredLog::info("Sending focus event for webview");
    sendEvent("focus");
    observeForeground();
}

void HTML5ViewController::willEnterViewWithURL(const std::optional<std::string>& url) {
    view();
    if (!url) return;
    frozen_ = false;
    backButtonWithCallback(backButtonCallback_);
    becomeFirstResponder();
    bool keep = alreadyLoaded_ && initializedURL_ == url && pageShowsText();
    if (!keep) preloadURL(url);
    StructuredLog::info("Sending focus event for webview");
    sendEvent("focus");
    observeForeground();
}

bool HTML5ViewController::pageShowsText() const {
    // A page still loading is the one asked for: loading it again would only cancel it.
    if (webView_->isLoading()) return true;
    // The document's text as the web view holds it (its pages have no element tree to ask).
    auto text = webView_->documentText();
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

void HTML5ViewController::didExitView() {
    frozen_ = false;
    sendEvent("lostFocus");
    stopObservingForeground();
}

void HTML5ViewController::observeForeground() {
    if (foregroundObserver_) return;
    std::weak_ptr<HTML5ViewController> weak = self();
    foregroundObserver_ =
        NotificationCenter::defaultCenter().addObserver(platform::uikit::UIApplicationWillEnterForegroundNotification,
                                                        [weak](const platform::foundation::Notification&) {
                                                            if (auto page = weak.lock())
                                                                page->applicationReturnedFromBackground();
                                                        });
}

void HTML5ViewController::stopObservingForeground() {
    if (!foregroundObserver_) return;
    NotificationCenter::defaultCenter().removeObserver(foregroundObserver_);
    foregroundObserver_ = {};
}

void HTML5ViewController::applicationReturnedFromBackground() { sendEvent("ApplicationReturnedFromBackground"); }

void HTML5ViewController::backButtonWithCallback(const std::optional<std::string>& callback) {
    view();
    if (callback) {
        backButton_->setHidden(false);
        backButtonCallback_ = callback;
        StructuredLog::info("backButtonCallback = " + *callback);
    } else {
        backButton_->setHidden(true);
        backButtonCallback_.reset();
    }
}

// --- the web view ---------------------------------------------------------------------------------

void HTML5ViewController::resetHTMLView() {
    if (!webView_) return;
    auto old = webView_;
    CGRect frame = old->frame();
    auto delegate = old->delegate();
    auto parent = old->superview();
    size_t index = 0;
    if (parent) {
        const auto& siblings = parent->subviews();
        index = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), old) - siblings.begin());
    }
    old->setDelegate({});
    old->removeFromSuperview();
    webView_.reset();
    old.reset();
    alreadyLoaded_ = false;

    webView_ = platform::web::UIWebView::create<DebugWebView>(frame);
    // In the old one's place, below the top bar and the freeze's views.
    if (parent)
        parent->insertSubview(webView_, index);
    else
        view()->addSubview(webView_);
    webView_->setDelegate(delegate);
}

void HTML5ViewController::webViewDidStartLoad(platform::web::UIWebView& webView) {
    auto app = FeatureService::instance()->currentApp();
    if (!app) return;
    auto script = platform::foundation::stringAtKeyPath(app->storage(), "configuration.initial_eval_js_string");
    if (script) webView.stringByEvaluatingJavaScriptFromString(*script);
}

void HTML5ViewController::webViewDidFinishLoad(platform::web::UIWebView&) {
    alreadyLoaded_ = true;
    becomeFirstResponder();
}

void HTML5ViewController::webViewDidFailLoadWithError(platform::web::UIWebView& webView,
                                                      const platform::net::URLError& error) {
    alreadyLoaded_ = false;
    StructuredLog::info("FAILED LOAD of " +
                        (initializedFeature_ ? initializedFeature_->description() : std::string("(null)")) +
                        " with error " + error.localizedDescription());
    // The web view still holds the document shown before; the error names what failed.
    std::string failed = "(null)";
    if (error.failingURL())
        failed = error.failingURL()->absoluteString();
    else if (const auto& request = webView.request())
        failed = request->url().absoluteString();
    StructuredLog::info("the failed request: " + BaseService::redactedURL(failed));
}

// --- view behaviour -------------------------------------------------------------------------------

void HTML5ViewController::alertWithTitle(const std::optional<std::string>&, const std::optional<std::string>&) {}
void HTML5ViewController::setTopbarImagePath(const std::optional<std::string>&) {}
void HTML5ViewController::rightButtonWithCallback(const std::optional<std::string>&,
                                                  const std::optional<std::string>&) {}
void HTML5ViewController::backButtonPressed() {}
void HTML5ViewController::rightButtonPressed() {}
void HTML5ViewController::topBarDoubleTapped() {}
void HTML5ViewController::removeSplashWithEffect(const std::optional<std::string>&) {}
void HTML5ViewController::setWebViewBackgroundColor(const std::optional<std::string>&) {}
std::optional<platform::uikit::UIColor> HTML5ViewController::colorFromRGBA(const std::optional<std::string>&) {
    return std::nullopt;
}
double HTML5ViewController::hexColorToFloat(const std::optional<std::string>&) { return 0; }
void HTML5ViewController::freeze(const std::optional<std::string>&, bool, double, std::optional<double>) {}
void HTML5ViewController::animate() {}
void HTML5ViewController::unfreeze() {}
void HTML5ViewController::setTopAndBottomBarsVisibility(bool, bool) {}
void HTML5ViewController::motionBegan(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) {
    BaseViewController::motionBegan(motion, event);
}
void HTML5ViewController::motionEnded(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) {
    BaseViewController::motionEnded(motion, event);
}
void HTML5ViewController::alertViewClickedButtonAtIndex(platform::uikit::UIAlertView&, int) {}
bool HTML5ViewController::debuggingEnabled() { return false; }

}  // namespace kestrane

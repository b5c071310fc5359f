/*
 * A web-view screen for the older flow's features: it builds its views in code, loads a feature's
 * start page or a URL into the web view, and sends lifecycle events (focus, lostFocus, shake,
 * foreground return, top-bar double tap) to the page through sendEvent. Both enter paths go
 * through enter(), which reloads only when the page is not already loaded for the same feature or
 * URL, or shows no text. freeze() covers the web view with a snapshot, and after a delay animate()
 * slides or fades it away, optionally with a grey overlay and spinner that unfreeze() fades out.
 * Counters (overlayGeneration_, barsGeneration_) let a later request make the completions of
 * earlier animations do nothing. Timers, observers, gestures and animation completions hold the
 * controller weakly, and methods whose page script could release it keep a strong reference for
 * their duration.
 */
#include "runtime/legacy/HTML5ViewController.h"

#include <algorithm>

#include "platform/foundation/Instances.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIImage.h"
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
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/NSURLParameters.h"
#include "runtime/ui/PageDialog.h"

namespace kestrane {

using platform::foundation::Instances;
using platform::foundation::NotificationCenter;
using platform::foundation::TextEncoding;
using platform::foundation::URL;
using platform::uikit::CGRect;
using platform::uikit::CGSize;
using platform::uikit::UIActivityIndicatorView;
using platform::uikit::UIActivityIndicatorViewStyle;
using platform::uikit::UIAlertView;
using platform::uikit::UIButton;
using platform::uikit::UIColor;
using platform::uikit::UIImage;
using platform::uikit::UIImageView;
using platform::uikit::UIToolbar;
using platform::uikit::UIView;

namespace {

// Height of the top bar; the web view and the grey overlay start this far down and are this much
// shorter than the root view.
constexpr double kTopBarHeight = 44;
constexpr double kBarsAnimationDuration = 0.3;
constexpr double kOverlayFadeDuration = 0.1;
// Marks the debug refresh alert: alertViewClickedButtonAtIndex acts only on an alert with this
// tag.
constexpr int kDebugRefreshAlertTag = 123;
// Effect names that animate() compares against; any other text gives no motion, and the snapshot
// simply goes when the animation ends.
constexpr const char* kSlideFromRight = "slideFromRight";
constexpr const char* kSlideFromLeft = "slideFromLeft";
constexpr const char* kFade = "fade";
// What tells a page that shows something from an empty one.
constexpr const char* kDocumentTextScript = "document.documentElement.textContent";

// The view's frame with another x origin.
void setOriginX(UIView& view, double x) {
    CGRect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

// The interface file's size: the feature root's content area on each device.
CGSize pageViewSize(bool pad) { return pad ? CGSize(768, 1004 - 49) : CGSize(320, 480 - 49); }

// Two pointers to one object match, including two nulls; a null and a set feature never match;
// otherwise their storage is compared.
bool sameFeature(const std::shared_ptr<NVFeature>& a, const std::shared_ptr<NVFeature>& b) {
    if (a == b) return true;
    return a && b && a->storage() == b->storage();
}

}  // namespace

HTML5ViewController::HTML5ViewController(const std::string& nibName) : BaseViewController(nibName) {}

// The web view's delegate is cleared first, so no load callback reaches a controller being
// destroyed.
HTML5ViewController::~HTML5ViewController() {
    if (webView_) webView_->setDelegate({});
    // Nothing scheduled for this controller runs after it: timers are cancelled, and
    // the animations' completions (which hold it weakly) end at once as cancelled.
    if (auto loop = Instances::existing<platform::foundation::RunLoop>()) {
        if (freezeTimer_) loop->cancel(freezeTimer_);
        if (locationTimer_) loop->cancel(locationTimer_);
    }
    // The delegate is cleared before updates stop, so no late location reaches this controller.
    if (locationManager_) {
        locationManager_->setDelegate({});
        locationManager_->stopUpdatingLocation();
    }
    if (auto animator = Instances::existing<platform::uikit::UIViewAnimator>()) {
        // Cast to UIView so that views of different types fit in one list; views not yet created
        // are skipped.
        for (const auto& animated : {std::static_pointer_cast<UIView>(webView_),
                                     std::static_pointer_cast<UIView>(freezedImageView_), freezeGrayView_,
                                     topBarContainerView_})
            if (animated) animator->cancelAnimationsOfView(*animated);
    }
    // Nothing is made again while the process state is torn down.
    if (auto center = Instances::existing<NotificationCenter>(); center && foregroundObserver_)
        center->removeObserver(foregroundObserver_);
}

// Goes through shared_from_this, so it works only once the controller is held by a shared_ptr.
std::shared_ptr<HTML5ViewController> HTML5ViewController::self() {
    return std::static_pointer_cast<HTML5ViewController>(shared_from_this());
}

// --- the interface file ---------------------------------------------------------------------------

// "HTML5View" / "HTML5View_iPad": the top bar (toolbar, image, back and right
// buttons) over the web view, and the freeze's snapshot, grey overlay and spinner.
void HTML5ViewController::loadView() {
    // On a phone this is 320 by 431 (480 less 49), leaving the web view 320 by 387 under the
    // 44-high bar.
    CGSize size = pageViewSize(nibIsForPad());
    const double W = size.width, H = size.height;
    auto root = UIView::create(CGRect(0, 0, W, H));
    root->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 1, 1));

    // Placed below the top bar: (0, 44, W, H - 44).
    webView_ = platform::web::UIWebView::create<DebugWebView>(CGRect(0, kTopBarHeight, W, H - kTopBarHeight));
    root->addSubview(webView_);

    topBarContainerView_ = UIView::create(CGRect(0, 0, W, kTopBarHeight));
    topBar_ = UIToolbar::create(CGRect(0, 0, W, kTopBarHeight));
    topBarContainerView_->addSubview(topBar_);
    // A 120-wide image centred in the bar, inset 2 above and below; on a phone it spans x 100 to
    // 220.
    topImage_ = std::make_shared<UIImageView>(CGRect(W / 2 - 60, 2, 120, kTopBarHeight - 4));
    topImage_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    topBarContainerView_->addSubview(topImage_);
    backButton_ = UIButton::create(CGRect(5, 7, 60, 30));
    backButton_->setTitle("Back", platform::uikit::UIControlStateNormal);
    topBarContainerView_->addSubview(backButton_);
    // Mirrors the back button: 5 from the right edge, so on a phone x 255 to 315.
    rightButton_ = UIButton::create(CGRect(W - 65, 7, 60, 30));
    topBarContainerView_->addSubview(rightButton_);
    // The order of these addSubview calls is the stacking order: web view at the bottom, then top
    // bar, snapshot and grey overlay on top; resetHTMLView keeps the web view at its depth.
    root->addSubview(topBarContainerView_);

    // The snapshot covers the whole root, top bar included.
    freezedImageView_ = std::make_shared<UIImageView>(CGRect(0, 0, W, H));
    freezedImageView_->setHidden(true);
    root->addSubview(freezedImageView_);

    freezeGrayView_ = UIView::create(CGRect(0, kTopBarHeight, W, H - kTopBarHeight));
    freezeGrayView_->setBackgroundColor(UIColor::colorWithRGBA(0.5, 0.5, 0.5, 0.5));
    freezeGrayView_->setHidden(true);
    // Centred in the overlay: on a phone y = 387 / 2 - 18 = 175.5.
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
    // Passing nothing hides both buttons and clears their scripts.
    backButtonWithCallback(std::nullopt);
    rightButtonWithCallback(std::nullopt, std::nullopt);
    webView_->scrollView()->setDecelerationRate(platform::uikit::UIScrollView::UIScrollViewDecelerationRateNormal);
    topImage_->setUserInteractionEnabled(false);
    auto doubleTap = std::make_shared<platform::uikit::UITapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    // The gesture and button targets hold the controller weakly, so views it owns do not keep it
    // alive.
    std::weak_ptr<HTML5ViewController> weak = self();
    doubleTap->addTarget([weak](platform::uikit::UIGestureRecognizer&) {
        if (auto page = weak.lock()) page->topBarDoubleTapped();
    });
    topBar_->addGestureRecognizer(doubleTap);
    backButton_->addTarget(
        [weak](platform::uikit::UIControl&) {
            if (auto page = weak.lock()) page->backButtonPressed();
        },
        platform::uikit::UIControlEventTouchUpInside);
    rightButton_->addTarget(
        [weak](platform::uikit::UIControl&) {
            if (auto page = weak.lock()) page->rightButtonPressed();
        },
        platform::uikit::UIControlEventTouchUpInside);
}

// --- page loading ---------------------------------------------------------------------------------

void HTML5ViewController::loadPage(const URL& url) {
    // Marked loaded at once, before the load finishes; a failed load clears the mark again.
    webView_->loadRequest(platform::net::URLRequest(url));
    alreadyLoaded_ = true;
}

void HTML5ViewController::preload(const std::shared_ptr<NVFeature>& feature) {
    initializedFeature_ = feature;
    // Makes sure the views, and so webView_, exist before they are used.
    view();
    // Whatever the web view still shows is not this feature's page: the next enter tries again.
    alreadyLoaded_ = false;
    // A null feature is still recorded as the one initialized, but nothing is loaded.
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
    // Whatever the web view still shows is not this text's page: the next enter tries again.
    alreadyLoaded_ = false;
    if (!text) return;
    if (urlIsLocalURL(text)) {
        // The path goes below the application folder; its query and fragment stay with it.
        auto range = NSURLParameters::findQueryStringAndFragment(*text);
        // For "page.html?x=1#top" the cut is at 9: "page.html" is resolved below the application
        // folder and "?x=1#top" is appended to the full path.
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
    // Page listeners may let this controller go while it still has steps to take.
    auto keep = self();
    view();
    // The lambda captures by reference and is used only inside this call.
    enter(sameFeature(feature, initializedFeature_), [&] { preload(feature); });
}

void HTML5ViewController::willEnterViewWithURL(const std::optional<std::string>& url) {
    auto keep = self();
    view();
    // The endpoint event reaches the listeners the page registered earlier, even without a URL.
    resolveEndPointURLWithSuccessCallback(std::nullopt);
    // Without a URL there is no load, no focus event and no foreground observing.
    if (!url) return;
    // Optional comparison: the same text as last preloaded counts as the same page.
    enter(initializedURL_ == url, [&] { preloadURL(url); });
}

void HTML5ViewController::enter(bool sameAsLoaded, const std::function<void()>& load) {
    // Entering ends any freeze, so a pending animate() shows no overlay.
    frozen_ = false;
    // Re-applies the stored back script, showing or hiding the button to match it.
    backButtonWithCallback(backButtonCallback_);
    becomeFirstResponder();
    // Reloads unless all three hold; for example the same feature whose page has gone blank is
    // loaded again.
    if (!(alreadyLoaded_ && sameAsLoaded && pageShowsText())) load();
    StructuredLog::info("Sending focus event for webview");
    // Sent after any load has started, so it reaches whatever page is now in the web view.
    sendEvent("focus");
    observeForeground();
}

bool HTML5ViewController::pageShowsText() const {
    // A page still loading is the one asked for: loading it again would only cancel it.
    if (webView_->isLoading()) return true;
    // The text of the page's whole tree, as the page itself would read it.
    auto text = webView_->stringByEvaluatingJavaScriptFromString(kDocumentTextScript);
    // An empty result, whether from a blank page or from a script that returned nothing, counts as
    // showing nothing.
    return !text.empty();
}

void HTML5ViewController::didExitView() {
    auto keep = self();
    // Leaving also ends any freeze, so a pending animate() adds no overlay.
    frozen_ = false;
    sendEvent("lostFocus");
    stopObservingForeground();
}

void HTML5ViewController::observeForeground() {
    // At most one observer is registered; a second enter leaves the first in place.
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
    // Does nothing when not observing, so repeated exits are harmless.
    if (!foregroundObserver_) return;
    NotificationCenter::defaultCenter().removeObserver(foregroundObserver_);
    foregroundObserver_ = {};
}

void HTML5ViewController::applicationReturnedFromBackground() {
    auto keep = self();
    sendEvent("ApplicationReturnedFromBackground");
}

void HTML5ViewController::backButtonWithCallback(const std::optional<std::string>& callback) {
    view();
    // The stored script is what backButtonPressed runs in the page.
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
    // Replaces the web view with a fresh one of the same frame, delegate and stacking position;
    // the old page and its state go with it.
    if (!webView_) return;
    auto old = webView_;
    CGRect frame = old->frame();
    auto delegate = old->delegate();
    auto parent = old->superview();
    size_t index = 0;
    if (parent) {
        const auto& siblings = parent->subviews();
        // The old view's index among its siblings, so the new one is inserted at the same depth.
        index = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), old) - siblings.begin());
    }
    // The delegate is cleared before removal so the old view's late callbacks do not reach this
    // controller.
    old->setDelegate({});
    old->removeFromSuperview();
    webView_.reset();
    old.reset();
    // The next enter loads the page again into the new view.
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
    // The application's start script is for its own documents only.
    if (!documentIsTrusted(webView.documentURL())) return;
    auto app = FeatureService::instance()->currentApp();
    if (!app) return;
    // The script at "configuration.initial_eval_js_string" in the current application's storage;
    // when it is absent nothing runs.
    auto script = platform::foundation::stringAtKeyPath(app->storage(), "configuration.initial_eval_js_string");
    if (script) webView.stringByEvaluatingJavaScriptFromString(*script);
}

void HTML5ViewController::webViewDidFinishLoad(platform::web::UIWebView&) {
    // A finished load marks the page loaded, and the controller becomes first responder again as
    // it does on enter.
    alreadyLoaded_ = true;
    becomeFirstResponder();
}

std::optional<std::string> HTML5ViewController::webViewRunJavaScriptDialog(
    platform::web::UIWebView&, const platform::web::JavaScriptDialog& dialog) {
    // PageDialog::run answers the page's dialogs; its result goes back to the web view unchanged.
    return PageDialog::run(dialog);
}

void HTML5ViewController::webViewDidFailLoadWithError(platform::web::UIWebView& webView,
                                                      const platform::net::URLError& error) {
    // A failed load clears the mark, so the next enter reloads even for the same feature.
    alreadyLoaded_ = false;
    StructuredLog::info("FAILED LOAD of " +
                        (initializedFeature_ ? initializedFeature_->description() : std::string("(null)")) +
                        " with error " + error.localizedDescription());
    // The web view still holds the document shown before; the error names what failed.
    std::string failed = "(null)";
    // The error's failing URL is preferred, then the web view's current request, else "(null)";
    // the URL is redacted before it is logged.
    if (error.failingURL())
        failed = error.failingURL()->absoluteString();
    else if (const auto& request = webView.request())
        failed = request->url().absoluteString();
    StructuredLog::info("the failed request: " + BaseService::redactedURL(failed));
}

// --- view behaviour -------------------------------------------------------------------------------

void HTML5ViewController::alertWithTitle(const std::optional<std::string>& title,
                                         const std::optional<std::string>& message) {
    // No delegate and no tag: these alerts never reach the debug refresh.
    auto alert = UIAlertView::create(title.value_or(""), message.value_or(""), {}, "OK");
    alert->show();
}

void HTML5ViewController::setTopbarImagePath(const std::optional<std::string>& path) {
    view();
    // A missing path is passed as empty text; whatever fullPathOfApplicationAsset refuses is
    // logged and the image stays as it was.
    auto full = FeatureService::instance()->fullPathOfApplicationAsset(path.value_or(""));
    if (!full) {
        StructuredLog::error("Not showing a top image outside the application folder: " +
                             path.value_or("(null)"));
        return;
    }
    StructuredLog::info("Setting top image path " + *full);
    // Shown and made opaque again, in case it was hidden or faded before.
    topImage_->setHidden(false);
    topImage_->setAlpha(1.0);
    topImage_->setImage(UIImage::imageWithContentsOfFile(*full));
}

void HTML5ViewController::rightButtonWithCallback(const std::optional<std::string>& callback,
                                                  const std::optional<std::string>& title) {
    view();
    // Stored even when nothing, so clearing the script also hides the button.
    callBackForRightTopButton_ = callback;
    if (!callback) {
        rightButton_->setHidden(true);
        return;
    }
    // Without a title the button keeps the one it had.
    if (title) rightButton_->setTitle(*title, platform::uikit::UIControlStateNormal);
    rightButton_->setHidden(false);
    StructuredLog::info("rightButtonCallback = " + *callback);
}

void HTML5ViewController::backButtonPressed() { runInPage(backButtonCallback_); }

void HTML5ViewController::rightButtonPressed() { runInPage(callBackForRightTopButton_); }

void HTML5ViewController::runInPage(std::optional<std::string> script) {
    // Copies: the script may reset the web view, change the buttons or let this controller go.
    auto webView = webView_;
    if (script && webView) webView->stringByEvaluatingJavaScriptFromString(*script);
}

void HTML5ViewController::topBarDoubleTapped() {
    auto keep = self();
    sendEvent("topDoubleTapped");
}

void HTML5ViewController::removeSplashWithEffect(const std::optional<std::string>& effect) {
    // No effect is passed on as empty text.
    StateManager::instance()->hideLoadingView(effect.value_or(""));
}

void HTML5ViewController::setWebViewBackgroundColor(const std::optional<std::string>& color) {
    view();
    webView_->setBackgroundColor(colorFromRGBA(color));
}

// The older flow's own rule beside the system's hex parser: RRGGBB[AA], no "#".
std::optional<UIColor> HTML5ViewController::colorFromRGBA(const std::optional<std::string>& text) {
    // Lengths count as the platform's text does: UTF-16 units.
    auto units = text ? TextEncoding::utf16FromUTF8(*text) : std::vector<uint16_t>();
    // Accepted lengths are 6 (alpha 1) and 8 or more (alpha from units 6 and 7); units past the
    // eighth are ignored, while 7 or fewer than 6 give nothing.
    if (!text || units.size() < 6 || units.size() == 7) {
        StructuredLog::info("Invalid color: " + text.value_or("(null)"));
        return std::nullopt;
    }
    // Takes two UTF-16 units from position `at`, converted back to UTF-8 for hexColorToFloat.
    auto pair = [&](size_t at) {
        return hexColorToFloat(TextEncoding::utf8FromUTF16(std::vector<uint16_t>(units.begin() + at,
                                                                                  units.begin() + at + 2)));
    };
    double alpha = units.size() == 6 ? 1.0 : pair(6);
    return UIColor::colorWithRGBA(pair(0), pair(2), pair(4), alpha);
}

double HTML5ViewController::hexColorToFloat(const std::optional<std::string>& text) {
    // Text that is not exactly two UTF-16 units gives 0.
    if (!text || TextEncoding::utf16FromUTF8(*text).size() != 2) return 0;
    // The scan stops at the first character that is not a hexadecimal digit.
    return UIColor::hexColorComponent(*text, 0, 2);
}

// --- freeze ---------------------------------------------------------------------------------------

void HTML5ViewController::freeze(const std::optional<std::string>& effect, bool showSpinner, double duration,
                                 std::optional<double> delay) {
    // A freeze while frozen is ignored, so the first caller's effect, spinner and delay are the
    // ones that apply.
    if (frozen_) return;
    frozen_ = true;
    // Recorded before the check below, so a freeze that only adds overlay state still decides
    // whether animate() shows the spinner.
    showSpinnerAfterEffect_ = showSpinner;
    view();
    // A snapshot still leaving the screen stays; the new freeze only adds its overlay state.
    if (!freezedImageView_->isHidden()) return;
    // The page takes no touches until freezeAnimationEnded.
    webView_->setUserInteractionEnabled(false);
    freezedImageView_->setImage(screenshot());
    freezedImageView_->setHidden(false);
    freezedImageView_->setAlpha(1.0);
    // animate() reads these once; it also clears the effect.
    unfreezeAnimation_ = effect;
    unfreezeAnimationDuration_ = duration;
    auto& loop = platform::foundation::RunLoop::main();
    // A new freeze replaces any pending timer, so only one animate() is pending.
    if (freezeTimer_) loop.cancel(freezeTimer_);
    std::weak_ptr<HTML5ViewController> weak = self();
    // A negative delay is clamped to 0, and no delay means 0; for example -2 posts with 0 seconds.
    freezeTimer_ = loop.postAfter(platform::foundation::Seconds(std::max(0.0, delay.value_or(0))), [weak] {
        auto page = weak.lock();
        if (!page) return;
        // Cleared before animate(), so the destructor does not cancel a timer that has already
        // run.
        page->freezeTimer_ = 0;
        page->animate();
    });
}

void HTML5ViewController::animate() {
    view();
    std::string effect = unfreezeAnimation_.value_or("");
    // Cleared so that a later animate() without a new freeze has no motion.
    unfreezeAnimation_.reset();
    double duration = unfreezeAnimationDuration_;
    double width = view()->bounds().size.width;

    // The web view starts one width off-screen (on a phone x = 320 or -320) and slides to 0 while
    // the snapshot leaves on the opposite side.
    if (effect == kSlideFromRight) setOriginX(*webView_, width);
    if (effect == kSlideFromLeft) setOriginX(*webView_, -width);
    // A freeze that ended before its animation leaves no overlay behind.
    bool overlay = showSpinnerAfterEffect_ && frozen_;
    if (overlay) {
        // A newer generation makes the completion of an earlier unfreeze fade leave this overlay
        // up.
        ++overlayGeneration_;
        // The overlay matches the web view, wherever the slide has placed it, and follows it
        // during the animation.
        freezeGrayView_->setFrame(webView_->frame());
        freezeSpinner_->startAnimating();
        freezeGrayView_->setHidden(false);
        freezeGrayView_->setAlpha(1.0);
    }

    // Local copies, so the animation block does not read members that may be replaced meanwhile.
    auto webView = webView_;
    auto snapshot = freezedImageView_;
    auto gray = freezeGrayView_;
    std::weak_ptr<HTML5ViewController> weak = self();
    UIView::animateWithDuration(
        duration, 0, 0,
        [&] {
            double snapshotWidth = snapshot->frame().size.width;
            if (effect == kSlideFromRight) {
                setOriginX(*webView, 0);
                setOriginX(*snapshot, -snapshotWidth);
            } else if (effect == kSlideFromLeft) {
                setOriginX(*webView, 0);
                setOriginX(*snapshot, snapshotWidth);
            } else if (effect == kFade) {
                snapshot->setAlpha(0);
            }
            if (overlay) gray->setFrame(webView->frame());
        },
        [weak](bool) {
            // Runs only while the controller lives, whether or not the animation finished.
            if (auto page = weak.lock()) page->freezeAnimationEnded();
        });
}

void HTML5ViewController::freezeAnimationEnded() {
    // Undoes the freeze: image released and hidden, alpha restored, the frame moved back to the
    // bounds after a slide, and touches re-enabled.
    freezedImageView_->setImage(nullptr);
    freezedImageView_->setHidden(true);
    freezedImageView_->setAlpha(1.0);
    freezedImageView_->setFrame(view()->bounds());
    webView_->setUserInteractionEnabled(true);
}

void HTML5ViewController::unfreeze() {
    // Clears the freeze even when no overlay is shown, so a pending animate() adds none.
    frozen_ = false;
    // Also an overlay whose freeze was ended by entering or leaving: nothing else takes it down.
    if (!freezeGrayView_ || freezeGrayView_->isHidden()) return;
    // The value captured here is compared in the completion; a freeze that shows the overlay again
    // raises it first.
    uint64_t generation = ++overlayGeneration_;
    auto gray = freezeGrayView_;
    std::weak_ptr<HTML5ViewController> weak = self();
    UIView::animateWithDuration(
        kOverlayFadeDuration, [gray] { gray->setAlpha(0); },
        [weak, generation](bool) {
            auto page = weak.lock();
            // An overlay shown again meanwhile belongs to the newer freeze.
            if (!page || page->overlayGeneration_ != generation) return;
            page->freezeSpinner_->stopAnimating();
            page->freezeGrayView_->setHidden(true);
        });
}

// --- bars -----------------------------------------------------------------------------------------

void HTML5ViewController::setTopAndBottomBarsVisibility(bool visible, bool animated) {
    view();
    auto container = topBarContainerView_;
    // A hide still in progress counts as hidden: a show during it goes ahead, while a second hide
    // returns here.
    bool shown = !container->isHidden() && !barsHiding_;
    if (shown == visible) return;

    const CGRect start = container->frame();
    const double x = start.origin.x, w = start.size.width, h = start.size.height;
    auto state = StateManager::instance();
    auto root = state->root();
    bool phone = !state->applicationIsiPad();
    // On a phone the bottom bar follows at once, without animation.
    if (phone && root) root->setBottomBarVisible(visible, false);
    // Without a feature root the page keeps the frame it has.
    CGRect rootFrame = root ? root->view()->frame() : view()->frame();

    CGRect containerTarget, webViewTarget, finalFrame = rootFrame;
    if (visible) {
        // Showing starts the bar one height above the screen and slides it to 0; the web view goes
        // below the bar, for example (x, 44, w, 387) from a 431-high view.
        container->setFrame(CGRect(x, -h, w, h));
        containerTarget = CGRect(0, 0, w, h);
        CGRect own = view()->frame();
        webViewTarget = CGRect(own.origin.x, topBar_->frame().size.height, own.size.width, own.size.height - h);
        // On a phone the final frame loses the tab bar's height.
        if (phone && root) finalFrame.size.height -= root->frameForTabBar().size.height;
    } else {
        // Hiding slides the bar above the screen and gives the web view the root's whole frame.
        containerTarget = CGRect(x, -h, w, h);
        webViewTarget = rootFrame;
    }
    // Made visible even for a hide, so the bar can be seen sliding out.
    container->setHidden(false);
    barsHiding_ = !visible;
    // Each call gets a new generation; the end step of an earlier call does nothing.
    uint64_t generation = ++barsGeneration_;

    std::weak_ptr<HTML5ViewController> weak = self();
    auto end = [weak, generation, visible, x, w, h, finalFrame] {
        auto page = weak.lock();
        // A later request owns the bars now.
        if (!page || page->barsGeneration_ != generation) return;
        page->barsHiding_ = false;
        // After a hide the bar is parked above the screen and hidden.
        if (!visible) {
            page->topBarContainerView_->setFrame(CGRect(x, -h, w, h));
            page->topBarContainerView_->setHidden(true);
        }
        // The controller's view takes the root's frame, less the tab bar after a show on a phone.
        page->view()->setFrame(finalFrame);
    };
    auto webView = webView_;
    auto move = [container, webView, containerTarget, webViewTarget] {
        container->setFrame(containerTarget);
        webView->setFrame(webViewTarget);
    };
    if (animated) {
        UIView::animateWithDuration(kBarsAnimationDuration, move, [end](bool) { end(); });
    } else {
        // Without animation the move and the end step both run now.
        move();
        end();
    }
}

// --- shake, foreground and alerts -----------------------------------------------------------------

void HTML5ViewController::motionBegan(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) {
    if (auto background = StateManager::instance()->backgroundViewVC()) background->motionBegan(motion, event);
}

void HTML5ViewController::motionEnded(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) {
    // Events that are not motion events are neither sent to the page nor passed to the background
    // controller.
    if (event.type() != platform::uikit::UIEventType::Motion) return;
    auto keep = self();
    // The page hears the shake before the background controller does.
    sendEvent("shake");
    if (auto background = StateManager::instance()->backgroundViewVC()) background->motionEnded(motion, event);
}

void HTML5ViewController::alertViewClickedButtonAtIndex(platform::uikit::UIAlertView& alert, int index) {
    // A full refresh only when debug refresh is compiled in, the alert carries the debug tag and
    // button 1 was pressed.
    if (debuggingEnabled() && alert.tag() == kDebugRefreshAlertTag && index == 1)
        StateManager::instance()->refreshFeaturesWithFullLoad(true);
}

bool HTML5ViewController::debuggingEnabled() {
#ifdef KESTRANE_LEGACY_DEBUG_REFRESH
    // Decided at build time by KESTRANE_LEGACY_DEBUG_REFRESH.
    return true;
#else
    return false;
#endif
}

}  // namespace kestrane

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/CLLocationManager.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIColor.h"
#include "platform/web/UIWebViewDelegate.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/ImagePicker.h"
#include "runtime/legacy/LegacyBridgeCall.h"

namespace platform::uikit {
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UIToolbar;
class UIView;
}  // namespace platform::uikit

namespace kestrane {

class DebugWebView;

// The older flow's page controller: one feature page, or one page given by
// URL, in a web view under a top bar. The feature root makes one per feature
// or tab item and calls its enter and exit hooks around each transition.
// Its view comes from the interface file "HTML5View" ("HTML5View_iPad").
//
// The page calls native methods by navigating to the reserved bridge host
// (the call channel); answers go back as events to the callbacks the page
// registered (the listener tables). Calls run only from the top frame of a
// trusted document: a file under the documents folder's "Application", or
// one of the application's own origins.
class HTML5ViewController : public BaseViewController,
                            public platform::web::UIWebViewDelegate,
                            public platform::location::CLLocationManagerDelegate,
                            public platform::uikit::UIAlertViewDelegate,
                            public ImagePickerDelegate {
public:
    static constexpr const char* kNibName = "HTML5View";
    // event name -> callback texts in the order of registration.
    using CallbackTable = std::map<std::string, std::vector<std::string>>;
    // Seconds a location request waits for a fix.
    static constexpr double kLocationTimeout = 10.0;

    explicit HTML5ViewController(const std::string& nibName = kNibName);
    ~HTML5ViewController() override;

    // --- page loading ---
    void preload(const std::shared_ptr<NVFeature>& feature) override;
    void preloadURL(const std::optional<std::string>& url) override;
    // Present and without "://": a path under the documents folder's "Application".
    static bool urlIsLocalURL(const std::optional<std::string>& url);

    // --- the feature root's hooks ---
    void willEnterView(const std::shared_ptr<NVFeature>& feature) override;
    void willEnterViewWithURL(const std::optional<std::string>& url) override;
    void didEnterView() override {}
    void didExitView() override;
    // Replaces the web view with a new one of the same frame and delegate.
    void resetHTMLView();

    // --- events back to the page ---
    void addEventListener(const std::optional<std::string>& event, const std::optional<std::string>& callback,
                          bool isTemporary);
    void removeEventListener(const std::optional<std::string>& event);
    // Keeps every event that has a pending temporary listener.
    void removeAllEventListeners();
    // Evaluates each callback of the event: "cb(a,b);" with a list (also an
    // empty one), "cb" as it stands without one. A temporary entry ends the event.
    void sendEvent(const std::string& name, const std::optional<std::vector<std::string>>& params = std::nullopt);
    const std::optional<CallbackTable>& callbacksForEvents() const { return callbacksForEvents_; }
    void setCallbacksForEvents(std::optional<CallbackTable> table) { callbacksForEvents_ = std::move(table); }
    const std::optional<CallbackTable>& temporaryCallbacksForEvents() const { return temporaryCallbacksForEvents_; }
    void setTemporaryCallbacksForEvents(std::optional<CallbackTable> table) {
        temporaryCallbacksForEvents_ = std::move(table);
    }
    // A text as a JavaScript string literal (an empty text an empty literal); nothing stays nothing.
    static std::optional<std::string> stringByAddingHyphensToString(const std::optional<std::string>& text);

    // --- the call channel ---
    // Bridge-host navigations are calls (never loaded); map-host links open outside.
    bool webViewShouldStartLoadWithRequest(platform::web::UIWebView& webView, const platform::net::URLRequest& request,
                                           platform::web::UIWebViewNavigationType type) override;
    // The dispatcher: runs the method of that exact name, if any.
    void webViewCalledMethod(platform::web::UIWebView& webView, const std::optional<std::string>& method,
                             const LegacyBridgeParameters& parameters);
    // A document whose calls may run: a file under Documents/Application, or
    // one of the application's own origins.
    static bool documentIsTrusted(const platform::foundation::URL& documentURL);
    // A new document whose origin differs from the one before drops both
    // listener tables and both button callbacks: they belong to the old site.
    void webViewDidCreateJavaScriptContext(platform::web::UIWebView& webView,
                                           const std::shared_ptr<platform::js::JSContext>& context) override;

    // --- view behaviour ---
    void alertWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& message);
    void setTopbarImagePath(const std::optional<std::string>& path);
    // With a text: shows the back button and keeps the text; without: hides it.
    void backButtonWithCallback(const std::optional<std::string>& callback);
    void rightButtonWithCallback(const std::optional<std::string>& callback, const std::optional<std::string>& title);
    void backButtonPressed();
    void rightButtonPressed();
    void topBarDoubleTapped();
    void removeSplashWithEffect(const std::optional<std::string>& effect);
    void setWebViewBackgroundColor(const std::optional<std::string>& color);
    // RRGGBB or RRGGBBAA, no "#"; nothing (and a log line) for other lengths below 8.
    static std::optional<platform::uikit::UIColor> colorFromRGBA(const std::optional<std::string>& text);
    // Two hexadecimal digits as 0..1; 0 for anything else.
    static double hexColorToFloat(const std::optional<std::string>& text);
    // `delay` missing: the animation is scheduled after 0 s.
    void freeze(const std::optional<std::string>& effect, bool showSpinner, double duration,
                std::optional<double> delay);
    void animate();
    void unfreeze();
    void setTopAndBottomBarsVisibility(bool visible, bool animated);
    // Sent to the page when the application comes back to the foreground.
    void applicationReturnedFromBackground();
    void motionBegan(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) override;
    void motionEnded(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) override;
    void alertViewClickedButtonAtIndex(platform::uikit::UIAlertView& alert, int index) override;
    // The debug refresh (alert tag 123, button 1): a build setting, off by default.
    static bool debuggingEnabled();

    // --- data and device operations ---
    void loadAsset(const std::optional<std::string>& assetURL, const std::optional<std::string>& successCallback,
                   const std::optional<std::string>& failureCallback);
    void saveDocument(const std::optional<std::string>& document, bool isLocal, const std::optional<std::string>& key,
                      bool isTemporary, int64_t expirationTime, const std::optional<std::string>& successCallback,
                      const std::optional<std::string>& failureCallback);
    void loadDocumentWithKey(const std::optional<std::string>& key, const std::optional<std::string>& successCallback,
                             const std::optional<std::string>& failureCallback);
    void loadRemoteCollection(const std::optional<std::string>& baseURL,
                              const std::optional<std::string>& collectionName,
                              const std::vector<std::string>& parameters, const std::string& username,
                              const std::string& password, const std::optional<std::string>& successCallback,
                              const std::optional<std::string>& failureCallback);
    void loadToRemoteStorage(const std::optional<std::string>& url, const std::optional<std::string>& successCallback,
                             const std::optional<std::string>& failureCallback, bool forceReload);
    void loadToRemoteStorageSuccessful(const std::optional<std::string>& text, const std::string& url);
    void loadToRemoteStorageFailed(const std::optional<std::string>& text, const std::string& url);
    void resolveUserLocation();
    void stopUpdatingLocation(const std::optional<platform::location::CLLocation>& location);
    void locationManagerDidUpdateToLocation(platform::location::CLLocationManager& manager,
                                            const platform::location::CLLocation& newLocation,
                                            const std::optional<platform::location::CLLocation>& oldLocation) override;
    void locationManagerDidFailWithError(platform::location::CLLocationManager& manager,
                                         const platform::location::CLLocationError& error) override;
    void resolveDeviceInformation();
    void resolveEndPointURLWithSuccessCallback(const std::optional<std::string>& successCallback);
    void resolveServerHostWithSuccessCallback(const std::optional<std::string>& successCallback);
    void resolveFeatureIDWithSuccessCallback(const std::optional<std::string>& successCallback);
    void resolveUDIDWithSuccessCallback(const std::optional<std::string>& successCallback);
    void resolveUserDetailsWithLinkType(const std::optional<std::string>& linkType,
                                        const std::optional<std::string>& title,
                                        const std::optional<std::string>& message,
                                        const std::optional<std::string>& successCallback,
                                        const std::optional<std::string>& failureCallback);
    void takePictureWithSuccessCallback(const std::optional<std::string>& successCallback, bool useCamera);
    // Pictures from the picker.
    void pictureTakenWithParameters(const std::vector<std::string>& parameters) override;
    void resolveViewHasFocusWithCallback(const std::optional<std::string>& callback);
    // This controller's "feature id": a positive serial number, one per controller.
    int64_t featureSerial() const { return featureSerial_; }

    // --- web view ---
    void webViewDidStartLoad(platform::web::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::web::UIWebView& webView, const platform::net::URLError& error) override;
    // The page's alert, confirm and prompt: a native alert (PageDialog).
    std::optional<std::string> webViewRunJavaScriptDialog(platform::web::UIWebView& webView,
                                                          const platform::web::JavaScriptDialog& dialog) override;

    bool canBecomeFirstResponder() const override { return true; }

    // --- outlets and state ---
    const std::shared_ptr<DebugWebView>& webView() const { return webView_; }
    bool alreadyLoaded() const { return alreadyLoaded_; }
    bool frozen() const { return frozen_; }
    const std::shared_ptr<NVFeature>& initializedFeature() const { return initializedFeature_; }
    const std::optional<std::string>& initializedURL() const { return initializedURL_; }
    const std::optional<std::string>& backButtonCallback() const { return backButtonCallback_; }
    const std::shared_ptr<platform::uikit::UIImageView>& freezedImageView() const { return freezedImageView_; }
    const std::shared_ptr<platform::uikit::UIButton>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::uikit::UIButton>& rightButton() const { return rightButton_; }
    const std::shared_ptr<platform::uikit::UIImageView>& topImage() const { return topImage_; }
    const std::shared_ptr<platform::uikit::UIToolbar>& topBar() const { return topBar_; }
    const std::shared_ptr<platform::uikit::UIView>& topBarContainerView() const { return topBarContainerView_; }
    const std::shared_ptr<platform::uikit::UIActivityIndicatorView>& freezeSpinner() const { return freezeSpinner_; }
    const std::shared_ptr<platform::uikit::UIView>& freezeGrayView() const { return freezeGrayView_; }
    const std::optional<std::string>& callBackForRightTopButton() const { return callBackForRightTopButton_; }
    const std::optional<std::string>& unfreezeAnimation() const { return unfreezeAnimation_; }
    double unfreezeAnimationDuration() const { return unfreezeAnimationDuration_; }
    bool showSpinnerAfterEffect() const { return showSpinnerAfterEffect_; }
    const std::shared_ptr<platform::location::CLLocationManager>& locationManager() const { return locationManager_; }
    bool waitingForLocation() const { return waitingForLocation_; }

    std::string className() const override { return "HTML5ViewController"; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    // The view's set-up once the interface file is loaded.
    void initView();

private:
    std::shared_ptr<HTML5ViewController> self();
    void loadPage(const platform::foundation::URL& url);
    // The page shown has visible text.
    bool pageShowsText() const;
    void observeForeground();
    void stopObservingForeground();

    std::shared_ptr<DebugWebView> webView_;
    std::shared_ptr<platform::uikit::UIImageView> freezedImageView_;
    std::shared_ptr<platform::uikit::UIButton> backButton_;
    std::shared_ptr<platform::uikit::UIButton> rightButton_;
    std::shared_ptr<platform::uikit::UIImageView> topImage_;
    std::shared_ptr<platform::uikit::UIToolbar> topBar_;
    std::shared_ptr<platform::uikit::UIView> topBarContainerView_;
    std::shared_ptr<platform::uikit::UIActivityIndicatorView> freezeSpinner_;
    std::shared_ptr<platform::uikit::UIView> freezeGrayView_;
    std::shared_ptr<NVFeature> initializedFeature_;
    std::optional<std::string> initializedURL_;
    std::optional<std::string> backButtonCallback_;
    platform::foundation::NotificationCenter::Token foregroundObserver_;
    bool alreadyLoaded_ = false;
    bool frozen_ = false;

    // Events and calls.
    std::optional<CallbackTable> callbacksForEvents_;
    std::optional<CallbackTable> temporaryCallbacksForEvents_;
    std::optional<std::string> callBackForRightTopButton_;
    // The origin of the document committed last ("file" for local pages).
    std::optional<std::string> committedOrigin_;

    // Freeze and bars.
    std::optional<std::string> unfreezeAnimation_;
    double unfreezeAnimationDuration_ = 0;
    bool showSpinnerAfterEffect_ = false;
    platform::foundation::RunLoop::TimerId freezeTimer_ = 0;
    // Completions of bar and overlay animations act only while no later request came.
    uint64_t barsGeneration_ = 0;
    uint64_t overlayGeneration_ = 0;
    // A hide animation of the bars is running: they count as hidden already.
    bool barsHiding_ = false;
    void freezeAnimationEnded();
    // Entering's steps after the argument was compared with the page loaded.
    void enter(bool sameAsLoaded, const std::function<void()>& load);
    // A button's script, evaluated in the page as it stands.
    void runInPage(std::optional<std::string> script);

    // Data and device operations.
    std::shared_ptr<platform::location::CLLocationManager> locationManager_;
    bool waitingForLocation_ = false;
    platform::foundation::RunLoop::TimerId locationTimer_ = 0;
    int64_t featureSerial_ = nextFeatureSerial();
    // 1, 2, 3, ... for the controllers in the order they are made.
    static int64_t nextFeatureSerial();
    void registerTemporaryListener(const char* event, const std::optional<std::string>& callback);
    void cancelLocationTimeOut();
};

}  // namespace kestrane

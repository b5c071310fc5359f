#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/web/UIWebViewDelegate.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/ImagePicker.h"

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
class HTML5ViewController : public BaseViewController,
                            public platform::web::UIWebViewDelegate,
                            public ImagePickerDelegate {
public:
    static constexpr const char* kNibName = "HTML5View";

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

    // With a text: shows the back button and keeps the text; without: hides it.
    void backButtonWithCallback(const std::optional<std::string>& callback);
    // Sent to the page when the application comes back to the foreground.
    void applicationReturnedFromBackground();

    // Sends an event to the page's listeners (nothing without arguments).
    void sendEvent(const std::string& name, const std::optional<std::vector<std::string>>& arguments = std::nullopt);

    // --- web view ---
    void webViewDidStartLoad(platform::web::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::web::UIWebView& webView, const platform::net::URLError& error) override;

    // Pictures from the picker.
    void pictureTakenWithParameters(const std::vector<std::string>& parameters) override;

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
};

}  // namespace kestrane

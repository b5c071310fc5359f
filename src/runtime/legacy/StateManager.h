#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"

namespace platform::uikit {
class UIView;
}

namespace kestrane {

class BackgroundViewController;
class BaseViewController;
class NVFeature;
class RootViewController;
class StartPreviewController;

// Told when loading an application fails.
class AppLoadingDelegate {
public:
    virtual ~AppLoadingDelegate() = default;
    virtual void appLoadingFailed() = 0;
};

// The controller of the older feature-based flow: it loads an application by
// id, decides whether the user must log in, starts the features on the
// feature root and forwards the older pages' navigation to it. Nothing in the
// product makes a feature root, so every forward does nothing without one.
// It also holds the controllers the current flow shares with it: the
// background page of the running application, the older flow's start-preview
// page and its app-selection screen while that covers the feature root.
class StateManager : public std::enable_shared_from_this<StateManager> {
public:
    static std::shared_ptr<StateManager> instance();
    StateManager();

    // --- held controllers (each nothing until set) ---
    // The first two are kept by the application manager, which the UI reaches them through.
    const std::shared_ptr<StartPreviewController>& startPreviewViewVC() const;
    void setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller);
    const std::shared_ptr<BackgroundViewController>& backgroundViewVC() const;
    void setBackgroundViewVC(std::shared_ptr<BackgroundViewController> controller);
    // The app-selection screen while it covers the feature root.
    const std::shared_ptr<BaseViewController>& tempAppSelVC() const { return tempAppSelVC_; }

    // --- the feature root ---
    const std::shared_ptr<RootViewController>& root() const { return root_; }
    void setRoot(std::shared_ptr<RootViewController> root) { root_ = std::move(root); }

    // The older flow answers a shake only while this is set; a start through
    // the pages' API switches it off.
    bool shakeGestureIsEnabled() const { return shakeGestureEnabled_; }
    void setShakeGestureEnabled(bool value) { shakeGestureEnabled_ = value; }

    bool applicationIsiPad() const { return applicationIsiPad_; }
    // Stores whether the device-family build runs on a pad; a pad hides the root's tab bar.
    void setApplicationIsiPad(bool value);

    // --- start ---
    void startWithAppId(const std::string& appId);
    // The delegate is not held.
    void startWithAppId(const std::string& appId, const std::weak_ptr<AppLoadingDelegate>& delegate);
    void loadApplicationAndFeaturesInBackgroundWithAppId(const std::string& appId);
    void appLoadingFailed();
    // The login check, then the features.
    void startApplication();
    bool isLoginRequired(const platform::foundation::Array* linkTypes) const;
    void showLoginWithAuthInfo(const platform::foundation::Dictionary& authInfo);
    void showLoginViewWithLinkType(const std::string& linkType, const std::optional<std::string>& title,
                                   const std::optional<std::string>& message);
    void hideLoginView();
    void startFeatures();
    // Shows the app-selection screen over the root.
    void loadFeatures();
    void initialize();
    void refreshFeaturesWithFullLoad(bool full);
    void logout();

    // --- navigation forwards ---
    bool navigateToFeature(const std::shared_ptr<NVFeature>& feature);
    void navigateToURL(const std::optional<std::string>& url, const std::string& identifier);
    void tabWithIndexSelected(size_t index);
    void goBack();
    void clearViewStack();
    // The root's current feature.
    std::shared_ptr<NVFeature> currentFeature() const;
    bool viewHasFocus(const void*) const { return false; }

    // --- loading views ---
    void showLoadingViewWithLoadingState(int state);
    void hideLoadingView();
    // Hides the root's loading image view.
    void hideLoadingView(const std::string& effect);
    const std::shared_ptr<platform::uikit::UIView>& loadingView() const { return loadingView_; }

    // The older server's base: the feature service's "<host>:<port>/norvalis/".
    std::string baseURL() const;
    // The client API's base, without scheme: "<host>/client_api/".
    std::string urlForAuth() const;

    // The log line of the link types the login check reads: their names only.
    static std::string describeLinkTypes(const platform::foundation::Array* linkTypes);

private:
    // Gives the session and feature services their calls back into this manager.
    void connectServices();
    void releaseAppSelectionScreen();

    std::shared_ptr<BaseViewController> tempAppSelVC_;
    std::shared_ptr<RootViewController> root_;
    std::shared_ptr<platform::uikit::UIView> loadingView_;
    std::weak_ptr<AppLoadingDelegate> appLoadingDelegate_;
    std::shared_ptr<NVFeature> currentFeature_;
    bool applicationIsiPad_ = false;
    bool shakeGestureEnabled_ = false;
};

}  // namespace kestrane

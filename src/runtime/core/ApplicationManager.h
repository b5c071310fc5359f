#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "runtime/core/Application.h"

namespace platform::uikit {
class UIView;
}

namespace kestrane {

class ApplicationViewController;
class NVTabBarController;
class SplashScreenView;
class StartPreviewController;
class WebViewController;

// Process-wide facade of the running application: it holds the running
// `Application` and the root of the UI, starts, stops and previews
// applications, and owns the screen-wide state (status bar, splash, ...).
// Main thread only, except `currentApplication`, which the URL-loading thread
// reads: it is an immutable snapshot swapped atomically.
class ApplicationManager : public std::enable_shared_from_this<ApplicationManager> {
public:
    using Dictionary = platform::foundation::Dictionary;
    using StatusBarTapHandler = std::function<void(const Dictionary&)>;

    static std::shared_ptr<ApplicationManager> instance();

    // --- shared state ---
    bool statusBarTranslucent() const { return statusBarTranslucent_; }
    void setStatusBarTranslucent(bool value) { statusBarTranslucent_ = value; }

    std::shared_ptr<WebViewController> initialView() const { return initialView_; }
    void setInitialView(std::shared_ptr<WebViewController> controller) { initialView_ = std::move(controller); }

    // The running application; kept after a stop, replaced by each start.
    std::shared_ptr<const Application> currentApplication() const { return currentApplication_.load(); }
    void setCurrentApplication(std::shared_ptr<const Application> application) {
        currentApplication_.store(std::move(application));
    }

    std::shared_ptr<NVTabBarController> tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<NVTabBarController> controller) {
        tabBarController_ = std::move(controller);
    }
    std::shared_ptr<StartPreviewController> startPreviewController() const { return startPreviewController_; }
    void setStartPreviewController(std::shared_ptr<StartPreviewController> controller) {
        startPreviewController_ = std::move(controller);
    }
    std::shared_ptr<SplashScreenView> currentSplashScreenView() const { return currentSplashScreenView_; }
    void setCurrentSplashScreenView(std::shared_ptr<SplashScreenView> view) {
        currentSplashScreenView_ = std::move(view);
    }
    std::shared_ptr<ApplicationViewController> currentRootViewController() const {
        return currentRootViewController_;
    }
    void setCurrentRootViewController(std::shared_ptr<ApplicationViewController> controller) {
        currentRootViewController_ = std::move(controller);
    }
    bool hasModalAnimationInProgress() const { return hasModalAnimationInProgress_; }
    void setHasModalAnimationInProgress(bool value) { hasModalAnimationInProgress_ = value; }
    const std::vector<StatusBarTapHandler>& statusBarTapCallbackList() const { return statusBarTapCallbackList_; }
    platform::foundation::NotificationCenter::Token& startAnimationNotification() { return startAnimationNotification_; }
    platform::foundation::NotificationCenter::Token& endAnimationNotification() { return endAnimationNotification_; }

    // NO only when the user default "legacymode", read as text, converts to true.
    bool edgeModeEnabled() const;

    // --- loading (stand-alone launch) ---
    void loadApplicationFromApplicationJSONPath(const std::string& applicationJSONPath,
                                                const std::string& settingsFilePath);
    // The settings file as a dictionary; nothing when missing (silently) or broken (logged).
    std::optional<Dictionary> loadNorvalisSettings(const std::string& path) const;

    // Applies the application's bar appearance to bars created afterwards.
    void setUIAppearanceFromDictionary(const Dictionary& appearance);
    const std::optional<Dictionary>& lastAppliedAppearance() const { return lastAppliedAppearance_; }

    // --- preview hand-over ---
    void previewApplicationByURL(const platform::foundation::URL& url);

    // --- status bar ---
    void setStatusBarStyle(int64_t style);
    void showStatusBarWithStyle(int64_t style);
    void showStatusBarByApplicationSetting();
    void hideStatusBar();

    // --- splash ---
    void showSplash();
    void hideSplash();

    // --- scripts and status-bar taps ---
    void broadcastToAllWebviews(const std::string& script);
    void addStatusBarTapHandler(StatusBarTapHandler handler);
    void handleStatusBarTouchEvent();

private:
    std::atomic<std::shared_ptr<const Application>> currentApplication_;
    std::shared_ptr<WebViewController> initialView_;
    std::shared_ptr<NVTabBarController> tabBarController_;
    std::shared_ptr<StartPreviewController> startPreviewController_;
    std::shared_ptr<SplashScreenView> currentSplashScreenView_;
    std::shared_ptr<ApplicationViewController> currentRootViewController_;
    std::vector<StatusBarTapHandler> statusBarTapCallbackList_;
    platform::foundation::NotificationCenter::Token startAnimationNotification_;
    platform::foundation::NotificationCenter::Token endAnimationNotification_;
    std::optional<Dictionary> lastAppliedAppearance_;
    bool statusBarTranslucent_ = false;
    bool hasModalAnimationInProgress_ = false;
};

}  // namespace kestrane

#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "runtime/core/Application.h"
#include "runtime/core/CurrentApplication.h"
#include "runtime/ui/ApplicationManagerFetch.h"

namespace platform::js {
class JSContext;
}
namespace platform::uikit {
class UIView;
}

namespace kestrane {

class ApplicationViewController;
class BackgroundViewController;
class ContainerViewController;
class NVTabBarController;
class ScreenController;
class SplashScreenView;
class StartPreviewController;
class WebViewController;

// Process-wide facade of the running application: it holds the running
// `Application` and the root of the UI, starts, stops and previews
// applications, and owns the screen-wide state (status bar, splash, ...).
// Main thread only, except `currentApplication`, which the URL-loading thread
// reads, and `developmentServerOrigin`, which the WebSocket server's thread
// reads: both are kept in `CurrentApplication`, for the services below the UI.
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
    std::shared_ptr<const Application> currentApplication() const { return CurrentApplication::instance()->application(); }
    void setCurrentApplication(std::shared_ptr<const Application> application) {
        CurrentApplication::instance()->setApplication(std::move(application));
    }

    // The development server the current application was started from, as a
    // web origin ("http://192.168.1.20:8080", default ports written out);
    // nothing for an application that came from none. Its pages may reach the
    // native API (`ApplicationOrigin::isAcceptedWebSocketOrigin`).
    std::optional<std::string> developmentServerOrigin() const {
        return CurrentApplication::instance()->developmentServerOrigin();
    }
    void setDevelopmentServerOrigin(const std::optional<std::string>& origin) {
        CurrentApplication::instance()->setDevelopmentServerOrigin(origin);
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
    // The controllers the older flow shares with the current one: the running
    // application's background page and the older flow's start-preview page
    // (the state manager hands out the same two).
    const std::shared_ptr<StartPreviewController>& startPreviewViewVC() const { return startPreviewViewVC_; }
    void setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller) {
        startPreviewViewVC_ = std::move(controller);
    }
    const std::shared_ptr<BackgroundViewController>& backgroundViewVC() const { return backgroundViewVC_; }
    void setBackgroundViewVC(std::shared_ptr<BackgroundViewController> controller) {
        backgroundViewVC_ = std::move(controller);
    }
    std::shared_ptr<ApplicationViewController> currentRootViewController() const {
        return currentRootViewController_;
    }
    void setCurrentRootViewController(std::shared_ptr<ApplicationViewController> controller) {
        currentRootViewController_ = std::move(controller);
    }
    bool hasModalAnimationInProgress() const { return hasModalAnimationInProgress_.load(); }
    void setHasModalAnimationInProgress(bool value) { hasModalAnimationInProgress_.store(value); }
    // The handlers now registered, in the order added.
    std::vector<StatusBarTapHandler> statusBarTapCallbackList() const;
    platform::foundation::NotificationCenter::Token& startAnimationNotification() { return startAnimationNotification_; }
    platform::foundation::NotificationCenter::Token& endAnimationNotification() { return endAnimationNotification_; }

    // The user default that chooses the older flow; launch and the API write it.
    static constexpr const char* kLegacyModeKey = "legacymode";
    // NO only when the user default "legacymode", read as text, converts to true.
    bool edgeModeEnabled() const;
    // The Info.plist boolean "NVLocalBoot": the application is packaged in the bundle.
    static bool isStandAlonePackage();

    // --- starts ---
    // The current start path with edge mode on, the older one with it off.
    // Both refuse (false, logged) an application whose "path" leaves the
    // documents folder; nothing is stopped then.
    bool startWithApplication(const Application& application);
    // Stops what runs, publishes a copy of the application overlaid with the
    // settings file of its folder and builds its UI; the splash shows unless
    // an application's UI was up before.
    bool startTarvelWithApplication(const Application& application);
    // The older feature-based flow's start.
    bool startZorvWithApplication(const Application& application);
    // The common start step: routes, the start event, the start-preview page
    // torn down, a new background page, the app-selection screen's view removed.
    bool start();

    // --- loading (stand-alone launch) ---
    // Loads, overlays and publishes the packaged application. An application
    // dictionary that cannot be read, is no JSON or no JSON object, and an
    // application whose path leaves the documents folder, are logged and
    // nothing is published: false.
    bool loadApplicationFromApplicationJSONPath(const std::string& applicationJSONPath,
                                                const std::string& settingsFilePath);
    // The settings file as a dictionary; nothing when missing (silently) or broken (logged).
    std::optional<Dictionary> loadNorvalisSettings(const std::string& path) const;

    // Applies the application's bar appearance to the toolkit's appearance
    // store, which bars and items made afterwards read. Each entry of the
    // fourteen keys is optional; absent, null, empty text, a colour the hex
    // parser refuses and an image that is no picture inside the application
    // folder are skipped.
    void setUIAppearanceFromDictionary(const Dictionary& appearance);

    // --- native stylesheets ---
    // Clears the back-button background images of bar button items in
    // navigation bars (normal, highlighted and disabled; default metrics).
    void resetStyles();
    // Prepares the stylesheet engine for the running application: `resetStyles`,
    // "documents://" values resolved against the application folder, the
    // navigation-bar extension installed.
    void setupStylingEngine();
    // Loads "<application folder>/native-styles/<name>" (a subfolder too) as
    // the user stylesheet. NO when the name leads out of that folder (links
    // followed) or the file is missing or unreadable; the previous stylesheet
    // then stays. What the engine cannot use is skipped and logged.
    bool loadStylingCssFromFile(const std::string& name);
    // The same for the body at an http or https address, read synchronously
    // within `stylesheetFetchLimits`.
    bool loadStylingCssFromUrl(const std::string& address);
    // The same without blocking: `completion` gets the answer on the main run
    // loop when the fetch has ended. A stylesheet that arrives after the next
    // `setupStylingEngine` (another application's start) is not loaded: NO.
    void loadStylingCssFromUrl(const std::string& address, std::function<void(bool)> completion);
    // Loads stylesheet text read from `source` (relative url(...) addresses
    // resolved in `base`, none when empty), logging what the engine skipped.
    bool loadStylingCss(const std::string& text, const std::string& source, const std::string& base,
                        const char* successMessage);
    const StylesheetFetch::Limits& stylesheetFetchLimits() const { return stylesheetFetchLimits_; }
    void setStylesheetFetchLimits(const StylesheetFetch::Limits& limits) { stylesheetFetchLimits_ = limits; }

    // --- state description ---
    // The whole UI as {"preloads", "tabs", "drawer"}, built fresh on each call.
    Dictionary getApplicationState();
    // The same as indented JSON text.
    std::string getApplicationStateDescription();
    Dictionary getWebViewControllerState(const std::shared_ptr<WebViewController>& controller);
    Dictionary getContainerViewControllerState(const std::shared_ptr<ContainerViewController>& controller);
    Dictionary getScreenControllerState(const std::shared_ptr<ScreenController>& controller, bool includeModals);
    // A state description drawn as an indented tree, one line per screen,
    // layer and page, for people reading a terminal.
    static std::string stateTreeText(const Dictionary& state);
    // The state description with each tab's and modal's navigation bar under
    // "navigationBar" (for the tree only: pages get `getApplicationState`).
    Dictionary getApplicationTreeState();
    // {"hidden", "title", "styleClass", "styleId", "barTintColor", "left", "right", and while a back button
    // shows "back" and its text colour "backColor"} of the screen's bar.
    static Dictionary getNavigationBarState(const std::shared_ptr<ScreenController>& screen);
    // "<class name>#<serial>": the serial is given on first sight and kept
    // while the object lives, so descriptions can be compared across calls.
    std::string objectIdentifier(const std::shared_ptr<const void>& object, const std::string& className);

    // --- stops ---
    // Dismisses the context menu, stops the application's UI and drops the background page.
    void stop();
    // Tears the application's UI down (the background page stays).
    void stopApplication();
    // `stop`, then a new start-preview page in the root (an earlier one torn down).
    void stopApplicationAndOpenStartPreview();
    // Stops the UI and shows the background page, when there is one, full-screen.
    void stopApplicationAndShowBackgroundWebView();
    // `stop`, then the older flow's start-preview page over the key window.
    void showHTMLAppselectionView();

    // --- preview hand-over ---
    // To the start-preview page shown; else what runs is stopped and a new page
    // shown for the link.
    void previewApplicationByURL(const platform::foundation::URL& url);

    // --- wipe ---
    // Removes every entry of the documents folder (links themselves, never what
    // they point to); an entry that cannot be removed is logged and the others
    // go on. A stand-alone package keeps "Application", the link to the bundle
    // the running application is served from. The application keeps running.
    bool wipeDevice();
    // The same, keeping the entry named exactly "data".
    bool wipeDeviceButNotData();

    // --- orientation ---
    // Turns the device to the interface orientation unless the root already shows it.
    void setOrientation(int orientation);

    // --- modal-transition watcher ---
    // Counts the platform's modal transitions under way (commits minus stops,
    // never below 0); `hasModalAnimationInProgress` while any runs. Each stop
    // fires "NV_modaltransitionended" on the main run loop.
    void setupModalNotificationsWatcher();
    void removeModalNotificationsWatcher();

    // --- status bar ---
    void setStatusBarStyle(int64_t style);
    void showStatusBarWithStyle(int64_t style);
    void showStatusBarByApplicationSetting();
    void hideStatusBar();

    // --- splash ---
    // Shows the splash over the root's view and blocks touches; it hides by
    // itself after "NVSplashscreenDuration" seconds unless the pages keep it
    // ("autohidesplashscreen" "false"). Nothing when one is shown already.
    void showSplash();
    // Nothing without a splash. Ends only the touch blocking the splash began;
    // the status bar then shows as the application sets it (with edge mode
    // off: as visible as it was before the splash).
    void hideSplash();

    // --- scripts and status-bar taps ---
    // Runs the script in every page alive, in registry order.
    void broadcastToAllWebviews(const std::string& script);
    // A handler tied to a page belongs to the document the page shows when
    // it registers: it is dropped when the page shows another document (a
    // reload, a new location) or dies. All are dropped at `stop`.
    void addStatusBarTapHandler(StatusBarTapHandler handler,
                                const std::shared_ptr<WebViewController>& page = nullptr);
    void handleStatusBarTouchEvent();

private:
    bool wipe(bool keepData);
    // The application as it will run: a copy overlaid with the settings file
    // of its folder; nothing (logged) when its path leaves the documents folder.
    std::shared_ptr<Application> preparedApplication(const Application& application) const;
    // Tears the start-preview page down and forgets it.
    void dropStartPreviewController();
    void postApplicationStart(const Application* application);
    void observePageUnloads();
    void dropStatusBarTapHandlersOf(const std::string& pageIdentifier);
    // Drops the handlers whose page has died or shows another document since.
    void dropStatusBarTapHandlersOfEarlierDocuments();

    struct TapHandlerEntry {
        StatusBarTapHandler handler;
        // Empty for a handler that belongs to no page.
        std::string pageIdentifier;
        std::weak_ptr<WebViewController> page;
        // The page's document when it registered; unset when it showed none.
        std::weak_ptr<platform::js::JSContext> document;
        bool ofDocument = false;
        // Whether it may still be called.
        bool isCurrent() const;
    };

    std::shared_ptr<WebViewController> initialView_;
    std::shared_ptr<NVTabBarController> tabBarController_;
    std::shared_ptr<StartPreviewController> startPreviewController_;
    std::shared_ptr<SplashScreenView> currentSplashScreenView_;
    std::shared_ptr<StartPreviewController> startPreviewViewVC_;
    std::shared_ptr<BackgroundViewController> backgroundViewVC_;
    std::shared_ptr<ApplicationViewController> currentRootViewController_;
    std::vector<TapHandlerEntry> statusBarTapCallbackList_;
    platform::foundation::NotificationCenter::Token pageUnloadObserver_;
    platform::foundation::NotificationCenter::Token newDocumentObserver_;
    bool observingPageUnloads_ = false;
    // The splash's own auto-hide timer and touch blocking.
    uint64_t splashTimer_ = 0;
    bool splashBlocksTouches_ = false;
    // The status bar's visibility before the splash hid it.
    bool statusBarHiddenBeforeSplash_ = false;
    StylesheetFetch::Limits stylesheetFetchLimits_;
    struct Serial {
        std::weak_ptr<const void> object;
        uint64_t number = 0;
    };
    std::map<const void*, Serial> serials_;
    uint64_t nextSerial_ = 1;
    platform::foundation::NotificationCenter::Token startAnimationNotification_;
    platform::foundation::NotificationCenter::Token endAnimationNotification_;
    bool statusBarTranslucent_ = false;
    // Written by the watcher on the thread that posts the animation notifications.
    std::atomic<bool> hasModalAnimationInProgress_ = false;
    std::atomic<int> modalTransitionCount_ = 0;
    // Counts `setupStylingEngine` calls: a fetch begun before the last one is stale.
    uint64_t stylingSetups_ = 0;
};

}  // namespace kestrane

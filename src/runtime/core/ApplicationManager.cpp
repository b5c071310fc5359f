/*
 * Implements the process-wide application manager. A stand-alone launch reads the application
 * JSON, overlays the settings file, checks the path, then publishes the application and posts the
 * start event. Preview, status bar and splash all act on the root view controller when one is set
 * and skip it otherwise. Status bar changes are applied both to the shared `UIApplication` and to
 * the root, then announced by notification. The splash hides the status bar and blocks touches
 * until `hideSplash`, which a timer calls unless the first page keeps the splash up.
 */
#include "runtime/core/ApplicationManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/FileService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIApplication;

namespace {
constexpr const char* kLegacyModeKey = "legacymode";
constexpr const char* kApplicationStartEvent = "application_start";
}  // namespace

std::shared_ptr<ApplicationManager> ApplicationManager::instance() {
    return Instances::get<ApplicationManager>();
}

// A missing default counts as edge mode, so legacy mode is on only when the stored text converts
// to true.
bool ApplicationManager::edgeModeEnabled() const {
    auto legacy = UserDefaults::standard().stringForKey(kLegacyModeKey);
    return !(legacy && boolValueOfText(*legacy));
}

// The error code keeps `exists` from throwing. A missing or empty file gives nothing silently;
// only a parse failure is logged.
std::optional<Dictionary> ApplicationManager::loadNorvalisSettings(const std::string& path) const {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    auto bytes = FileService::instance()->dataFromAbsolutePath(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string error;
    auto settings = parseJSONObject(*bytes, &error);
    if (!settings) {
        Log::error(str("loadNorvalisSettings: Error loading __norvalis_settings.json Error: ", error));
        return std::nullopt;
    }
    return settings;
}

void ApplicationManager::loadApplicationFromApplicationJSONPath(const std::string& applicationJSONPath,
                                                                const std::string& settingsFilePath) {
    auto application = std::make_shared<Application>();
    auto text = FileService::instance()->stringFromAbsolutePath(applicationJSONPath);
    std::string error;
    std::optional<Dictionary> dictionary = text ? parseJSONObject(*text, &error) : std::nullopt;
    // "path" is forced before the settings overlay, which may still replace it. The path check
    // therefore runs after both overlays.
    if (dictionary) {
        (*dictionary)["path"] = "Application";
        application->updateWithDictionary(*dictionary);
    } else {
        // The launch goes on with an application at its defaults.
        Log::error(str("Cannot read the application dictionary at ", applicationJSONPath,
                       error.empty() ? std::string() : ": " + error));
    }
    auto settings = loadNorvalisSettings(settingsFilePath);
    application->updateWithDictionary(settings ? &*settings : nullptr);
    // A refusal returns before anything is published, so the earlier application, the status bar
    // and the appearance stay as they were and no start event is posted.
    if (!ApplicationPaths::isValidApplicationPath(application->pathValue())) {
        Log::error(str("Refusing the application: its path ", writeJSON(application->pathValue()),
                       " leaves the documents folder"));
        return;
    }

    // Published first because `showStatusBarByApplicationSetting` reads `currentApplication()`.
    setCurrentApplication(application);
    showStatusBarByApplicationSetting();
    if (application->appearance()) setUIAppearanceFromDictionary(*application->appearance());

    Dictionary data;
    // With no id, the event is posted with an empty dictionary.
    if (application->applicationId()) data["application_id"] = *application->applicationId();
    EventNotificationService::instance()->postNotification(kApplicationStartEvent, data);
}

void ApplicationManager::setUIAppearanceFromDictionary(const Dictionary& appearance) {
    // Only records the appearance; nothing here touches any bar.
    lastAppliedAppearance_ = appearance;
}

void ApplicationManager::previewApplicationByURL(const URL& url) {
    // A preview controller that already exists is reused, and later calls only forward the URL.
    if (startPreviewController_) {
        startPreviewController_->previewApplicationByURL(url);
        return;
    }
    // The controller is kept even when there is no root view controller, in which case its view is
    // attached nowhere.
    auto controller = StartPreviewController::create();
    startPreviewController_ = controller;
    controller->start();
    if (auto root = currentRootViewController_) {
        // Edge mode replaces every child controller; legacy mode lays the view on top of what is
        // already shown.
        if (edgeModeEnabled()) {
            root->removeAllChildViewControllers();
            root->addChildViewController(controller, controller->view());
        } else {
            root->addSubview(controller->view());
        }
    }
    controller->previewApplicationByURL(url);
}

void ApplicationManager::setStatusBarStyle(int64_t style) {
    UIApplication::sharedApplication()->setStatusBarStyle(static_cast<int>(style));
}

void ApplicationManager::showStatusBarWithStyle(int64_t style) {
    // Outside edge mode nothing happens at all, not even the hiding for -1.
    if (!edgeModeEnabled()) return;
    if (style == -1) {
        hideStatusBar();
        return;
    }
    auto app = UIApplication::sharedApplication();
    app->setStatusBarHidden(false, true);
    setStatusBarStyle(style);
    if (auto root = currentRootViewController_) {
        root->setCurrentStatusBarStyle(style);
        root->setCurrentStatusBarHidden(false);
        root->setNeedsStatusBarAppearanceUpdate();
    }
    // Listeners are told only after both the application and the root hold the new state.
    NotificationCenter::defaultCenter().post(NVStatusBarVisibilityChanged);
}

void ApplicationManager::showStatusBarByApplicationSetting() {
    auto application = currentApplication();
    // With no application, style 0 (default) is shown.
    showStatusBarWithStyle(application ? application->statusBarStyle() : 0);
}

void ApplicationManager::hideStatusBar() {
    // Unlike showing, hiding runs in both modes.
    UIApplication::sharedApplication()->setStatusBarHidden(true, true);
    if (auto root = currentRootViewController_) {
        root->setCurrentStatusBarHidden(true);
        root->setNeedsStatusBarAppearanceUpdate();
    }
    NotificationCenter::defaultCenter().post(NVStatusBarVisibilityChanged);
}

void ApplicationManager::showSplash() {
    // While a splash is up, further calls add no second splash and no second timer.
    if (currentSplashScreenView_) return;
    auto splash = SplashScreenView::create();
    currentSplashScreenView_ = splash;
    hideStatusBar();
    auto app = UIApplication::sharedApplication();
    // The splash fills the key window's first subview. With no such view it is still recorded, and
    // touches stay blocked until `hideSplash`.
    if (auto window = app->keyWindow(); window && !window->subviews().empty()) {
        auto host = window->subviews().front();
        host->addSubview(splash);
        host->addFillConstraintsForSubview(splash);
    }
    app->beginIgnoringInteractionEvents();
    Log::info("Splash screen shown");

    // Pages may keep the splash up themselves ("autohidesplashscreen" "false").
    std::optional<std::string> autoHide;
    // Only the first entry of the page map is asked for the setting.
    if (auto root = currentRootViewController_; root && !root->allWebViewControllers().empty())
        autoHide = root->allWebViewControllers().begin()->second->settingForKey("autohidesplashscreen");
    // Returning here leaves the splash and the blocked touches in place until `hideSplash` is
    // called elsewhere.
    if (autoHide && *autoHide == "false") return;

    const Value* duration = Bundle::main()->objectForInfoDictionaryKey("NVSplashscreenDuration");
    // A missing key gives 0 seconds, so the splash is hidden as soon as the main run loop reaches
    // the task.
    double seconds = duration ? doubleValue(*duration) : 0;
    // The timer holds only a weak reference, so it never keeps a destroyed manager alive.
    std::weak_ptr<ApplicationManager> weakSelf = shared_from_this();
    RunLoop::main().postAfter(Seconds(seconds), [weakSelf] {
        if (auto self = weakSelf.lock()) self->hideSplash();
    });
}

// Without a splash it still unblocks touches and reapplies the status bar, and skips only the log
// line.
void ApplicationManager::hideSplash() {
    auto splash = currentSplashScreenView_;
    if (splash) splash->removeFromSuperview();
    auto app = UIApplication::sharedApplication();
    // The check keeps an end call from running without a matching begin.
    if (app->isIgnoringInteractionEvents()) app->endIgnoringInteractionEvents();
    showStatusBarByApplicationSetting();
    currentSplashScreenView_.reset();
    if (splash) Log::info("Splash screen hidden");
}

void ApplicationManager::broadcastToAllWebviews(const std::string& script) {
    auto root = currentRootViewController_;
    if (!root) return;
    // Copy: a page may die while a script runs in it.
    auto pages = root->allWebViewControllers();
    for (auto& [id, page] : pages) page->stringByEvaluatingJavaScriptFromString(script);
}

void ApplicationManager::addStatusBarTapHandler(StatusBarTapHandler handler) {
    statusBarTapCallbackList_.push_back(std::move(handler));
}

void ApplicationManager::handleStatusBarTouchEvent() {
    // Iterates over a copy, so a handler can add handlers; the added ones run from the next tap
    // on. Every handler receives an empty dictionary.
    auto handlers = statusBarTapCallbackList_;
    for (auto& handler : handlers) handler(Dictionary{});
}

}  // namespace kestrane

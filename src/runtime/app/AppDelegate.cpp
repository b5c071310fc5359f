/*
 * Configures the process and drives the application's lifecycle. The constructor sets the cookie
 * policy and a shared URL cache. The launch callback builds the window, extends the user agent,
 * installs UI hooks and keeps the bundle configuration in config_. It then takes either the
 * stand-alone path, which loads a symlinked packaged application, or the preview path, which shows
 * a start preview controller. config_ is read only at launch, so URL handling sees the custom
 * schemes only after the launch has run. Opened URLs start a preview or are broadcast to every web
 * view when their scheme is a configured one, and lifecycle callbacks are reposted as
 * notifications.
 */
#include "runtime/app/AppDelegate.h"

#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLCache.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UIScreen.h"
#include "platform/web/BridgeNotifications.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/api/WebSocketURLProtocol.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/FileService.h"
#include "runtime/core/NVResponseHeaderURLProtocol.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVHybridViewController.h"
#include "runtime/ui/PageLoadLog.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "runtime/ui/UIViewLayoutUtils.h"
#include "runtime/ui/UIWindowTouchBypass.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

constexpr const char* kBundleVersionKey = "CFBundleVersion";
constexpr const char* kInfoResource = "Info";
constexpr const char* kConfigResource = "KestraneConfig";
constexpr const char* kCustomURLSchemesKey = "CustomURLSchemes";
// The key under which the configuration holds the crash-report service's application id.
constexpr const char* kCrashReportAppIdKey = "CrashReportAppId";
constexpr const char* kUserAgentKey = "UserAgent";
// Its stored bool is handed to the start preview controller's setInitialStart in launchPreview.
constexpr const char* kAutoStartPreviousAppKey = "NVAutoStartPreviousApp";
// Together with the next key, stored strings that, when both are present at launch, are turned
// into a preview link and handled as an opened URL.
constexpr const char* kPreviewIdKey = "ravuzizezid";
constexpr const char* kPreviewHashKey = "ravuzizezhash";
// Scheme of preview links; launch builds them with it and applicationHandleOpenURL recognises them
// by it.
constexpr const char* kPreviewScheme = "norvalis";

// 8 MB in memory and 32 MB on disk for the shared URL cache made in the constructor and emptied on
// memory warnings.
constexpr size_t kURLCacheMemory = 8 * 1024 * 1024;
constexpr size_t kURLCacheDisk = 32 * 1024 * 1024;
// Seconds between hiding an opaque status bar on a frame change and showing it again.
constexpr double kStatusBarReshowDelay = 0.1;
// The bar's thinner side decides: a 320 by 20 frame gives 20 and counts as translucent, while a
// 320 by 40 frame gives 40 and does not.
constexpr double kTranslucentStatusBarLimit = 20;

}  // namespace

// The factory in KestraneMain makes the delegate before the loop calls its launch callback, so the
// cookie policy and cache are in place before any launch work.
AppDelegate::AppDelegate() {
    platform::net::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(
        platform::net::HTTPCookieAcceptPolicy::Always);
    platform::net::URLCache::setSharedURLCache(
        std::make_shared<platform::net::URLCache>(kURLCacheMemory, kURLCacheDisk, "nsurlcache"));
}

void AppDelegate::extendUserAgent() {
    // The platform's own agent, never the stored one, so the agent does not grow at every launch.
    std::string platformAgent = platform::web::UIWebView::platformUserAgent();

    // A missing or non-string version gives an empty version text, and the agent is still built.
    const Value* version = Bundle::main()->objectForInfoDictionaryKey(kBundleVersionKey);
    std::string versionText = version ? stringValue(*version).value_or("") : "";
    const char* flavour = ApplicationManager::isStandAlonePackage() ? "StandAlonePackage" : "Ostrel";
    // Example: platform agent P, version 1.2 in a stand-alone package gives "P <token>/1.2
    // StandAlonePackage ", with a trailing space.
    std::string agent = str(platformAgent, " NorvalisKestrane/", versionText, " ", flavour, " ");

    auto& defaults = UserDefaults::standard();
    // Registered as the default and also stored, so reading the key gives the new agent whether or
    // not an older one was stored; synchronize follows at once.
    defaults.registerDefaults(Dictionary{{kUserAgentKey, agent}});
    defaults.setObject(kUserAgentKey, Value(agent));
    defaults.synchronize();
}

void AppDelegate::checkForTranslucentStatusBar() {
    CGRect frame = UIApplication::sharedApplication()->statusBarFrame();
    // Taking the thinner side measures the bar's thickness in either orientation.
    double thickness = std::min(frame.width(), frame.height());
    ApplicationManager::instance()->setStatusBarTranslucent(thickness <= kTranslucentStatusBarLimit);
}

// Order matters. The user agent and hooks are installed before either launch path runs, and
// config_ is read before launchPreview uses it. The stored preview link is handled only after the
// window and root exist. Its result is ignored, and the launch always answers true.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& application, const Dictionary&) {
    bool standAlone = ApplicationManager::isStandAlonePackage();
    auto& defaults = UserDefaults::standard();
    // Every launch resets the legacy mode flag to false.
    defaults.setBool(ApplicationManager::kLegacyModeKey, false);

    window_ = UIWindow::create(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(UIColor::grayColor());

    extendUserAgent();
    NVHybridViewController::swizzleMahDizzle();
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
    PageLoadLog::instance()->install();

    config_ = Bundle::main()->dictionaryFromPlistResource(kConfigResource);
    // Recorded before either launch path and before the status bar is shown below.
    checkForTranslucentStatusBar();

    if (standAlone) {
        Log::info("Launching the packaged application (stand-alone package)");
        launchStandAlone();
    } else {
        Log::info("Launching the start preview page (preview edition)");
        launchPreview();
    }

    window_->makeKeyAndVisible();

    auto manager = ApplicationManager::instance();
    // Stand-alone packages show the splash; the preview edition shows the status bar with style 0
    // instead.
    if (standAlone)
        manager->showSplash();
    else
        manager->showStatusBarWithStyle(0);

    auto previewId = defaults.objectForKey(kPreviewIdKey);
    auto previewHash = defaults.objectForKey(kPreviewHashKey);
    // Both values must be strings, or no link is built. Each is percent-encoded as a query
    // component, so id "a b" and hash "c" give <scheme>://?id=a%20b&hash=c.
    if (previewId && previewId->is_string() && previewHash && previewHash->is_string()) {
        std::string link = str(kPreviewScheme, "://?id=",
                               percentEncode(previewId->get_string(), URLAllowedCharacters::QueryComponent),
                               "&hash=", percentEncode(previewHash->get_string(), URLAllowedCharacters::QueryComponent));
        applicationHandleOpenURL(application, URL::URLWithString(link));
    }
    return true;
}

void AppDelegate::launchStandAlone() {
    auto paths = ApplicationPaths::instance();
    auto files = FileService::instance();
    // Whatever is at Documents/Application is removed first, so the symbolic link to the bundle's
    // Application/build is made afresh on every stand-alone launch.
    files->removeItemFromDocumentsAtPath("Application");
    files->symbolicLinkFrom(ApplicationPaths::joinPath(paths->bundlePath(), "Application/build"),
                            ApplicationPaths::joinPath(paths->documentsPath(), "Application"));

    auto root = ApplicationViewController::create();
    window_->setRootViewController(root);
    auto manager = ApplicationManager::instance();
    manager->setCurrentRootViewController(root);
    bool loaded = manager->loadApplicationFromApplicationJSONPath(
        ApplicationPaths::joinPath(paths->bundlePath(), "Application/application.json"),
        ApplicationPaths::joinPath(paths->bundlePath(), "Application/build/__norvalis_settings.json"));
    // An application that cannot be read is not started: the root stays empty.
    if (loaded) root->startApplication();
}

void AppDelegate::launchPreview() {
    // The preview edition keeps the device from idling while it runs.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
    if (config_) {
        auto crashId = stringAtKeyPath(*config_, kCrashReportAppIdKey);
        // Crash reporting is enabled only on the preview path, and only when the configuration
        // holds a non-empty id.
        if (crashId && !crashId->empty()) platform::crash::CrashReporter::enableWithApplicationId(*crashId);
    }

    auto root = ApplicationViewController::create();
    window_->setRootViewController(root);
    auto manager = ApplicationManager::instance();
    manager->setCurrentRootViewController(root);
    // Unlike the stand-alone path, the root's view is also added to the window directly.
    window_->addSubview(root->view());

    auto preview = StartPreviewController::create();
    manager->setStartPreviewController(preview);
    // The initial-start flag is set before start() so the controller has it when it starts.
    preview->setInitialStart(UserDefaults::standard().boolForKey(kAutoStartPreviousAppKey));
    preview->start();

    root->addChildViewController(preview);
    root->view()->addSubview(preview->view());
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(root->view(), preview->view());
}

std::string AppDelegate::openedURLStatement(const std::string& absoluteURL) {
    // Assigns the URL, turned into a string literal by jsStringLiteral, to a page global;
    // broadcast to the web views when a custom scheme matches.
    return "var NV_KESTRANE_OSTREL_URL = " + jsStringLiteral(absoluteURL) + ";";
}

// A missing URL answers false at once. A preview link answers true only in the preview edition and
// is not posted. Any other URL is posted to the bridge and answers false, even when a custom
// scheme matched.
bool AppDelegate::applicationHandleOpenURL(UIApplication&, const std::optional<URL>& url) {
    if (!url) return false;
    if (url->scheme() == kPreviewScheme) {
        if (ApplicationManager::isStandAlonePackage()) {
            // A packaged application is never replaced by code from a server a link names.
            Log::warning(str("Preview link refused in a stand-alone package: ", url->absoluteString()));
            return false;
        }
        ApplicationManager::instance()->previewApplicationByURL(*url);
        return true;
    }
    if (config_) {
        if (const Array* schemes = arrayAtKeyPath(*config_, kCustomURLSchemesKey)) {
            std::string statement = openedURLStatement(url->absoluteString());
            for (const auto& scheme : *schemes) {
                if (scheme.is_string() && equalsIgnoringCase(scheme.get_string(), url->scheme()))
                    ApplicationManager::instance()->broadcastToAllWebviews(statement);
            }
        }
    }
    // Posted whether or not any configured scheme matched.
    NotificationCenter::defaultCenter().postValue(platform::web::BridgePluginHandleOpenURLNotification, *url);
    return false;
}

void AppDelegate::postLifeCycleNotification(const char* name) {
    // Listeners tell the events apart by the "name" entry of the payload.
    NotificationCenter::defaultCenter().post(NVAppLifeCycleNotification, Dictionary{{"name", name}});
}

void AppDelegate::applicationWillResignActive(UIApplication&) {
    postLifeCycleNotification("applicationWillResignActive");
}

void AppDelegate::applicationDidEnterBackground(UIApplication&) {
    postLifeCycleNotification("applicationDidEnterBackground");
    Log::info("Application did enter background");
    // The web socket service stops in the background and is restarted on return.
    WebSocketService::instance()->stopService();
}

void AppDelegate::applicationWillEnterForeground(UIApplication&) {
    Log::info("Application will enter foreground");
    // Restarted before the notification, so listeners already find the service running.
    WebSocketService::instance()->runService();
    postLifeCycleNotification("applicationWillEnterForeground");
}

// No lifecycle notification is posted on becoming active.
void AppDelegate::applicationDidBecomeActive(UIApplication&) {}

void AppDelegate::applicationWillTerminate(UIApplication&) {
    postLifeCycleNotification("applicationWillTerminate");
    // The caches folder is cleared after listeners have been notified.
    AssetService::instance()->clearCachesFolder();
}

void AppDelegate::applicationDidReceiveLocalNotification(UIApplication&,
                                                         const std::shared_ptr<UILocalNotification>& notification) {
    NotificationCenter::defaultCenter().post(platform::web::BridgeLocalNotification, notification);
}

void AppDelegate::applicationDidReceiveMemoryWarning(UIApplication&) {
    Log::warning("Application did receive memory warning!");
    platform::net::URLCache::sharedURLCache()->removeAllCachedResponses();
}

void AppDelegate::applicationWillChangeStatusBarFrame(UIApplication&, CGRect) {
    auto manager = ApplicationManager::instance();
    // Only an opaque bar is hidden and shown again 0.1 s later on the main run loop. The weak
    // pointer keeps the delayed call from holding the manager alive and skips it if the manager is
    // gone. NVStatusBarFrameChanged is posted in every case.
    if (!manager->statusBarTranslucent()) {
        manager->hideStatusBar();
        std::weak_ptr<ApplicationManager> weakManager = manager;
        RunLoop::main().postAfter(Seconds(kStatusBarReshowDelay), [weakManager] {
            if (auto m = weakManager.lock()) m->showStatusBarByApplicationSetting();
        });
    }
    NotificationCenter::defaultCenter().post(NVStatusBarFrameChanged);
}

// Only the Info resource is checked here, and a damaged one answers 1 before anything starts. The
// services and URL protocols are started before the application loop, so they exist before the
// delegate builds any view; the loop gets a fresh AppDelegate from the factory.
int KestraneMain(int argc, char** argv) {
    // A damaged Info.plist would launch the application in the wrong edition, without its settings.
    // (A damaged "KestraneConfig" is logged and read as none by the launch, as a missing one is.)
    if (auto problem = Bundle::main()->damagedPlistResource(kInfoResource)) {
        Log::error(str("Cannot launch, a bundle file is damaged: ", *problem));
        return 1;
    }
    WebSocketService::instance()->runService();
    EventNotificationService::instance()->runService();
    NVURLProtocol::registerToReceiveRequests();
    NVResponseHeaderURLProtocol::registerToReceiveRequests();
    WebSocketURLProtocol::registerToReceiveRequests();
    platform::style::StyleEngine::initialize();
    return UIApplicationMain(argc, argv, [] { return AppDelegate::create(); });
}

}  // namespace kestrane

/*
 * Runs the application lifecycle: it loads a packaged application, starts an application along one
 * of two flows chosen by the legacy-mode user default, stops and previews, wipes the documents
 * folder, forces the orientation and counts modal transitions. Both starts go through
 * `preparedApplication`, which copies the application, overlays its settings file and checks its
 * path before and after. They then call `start`, which loads routes, posts the start event and
 * makes a new background page. Stops go through `stop`, which dismisses the context menu, tears
 * the UI down, clears the status-bar tap handlers and detaches the background page.
 */
#include "runtime/ui/ApplicationManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/EventNotificationService.h"
#include "runtime/core/EventService.h"
#include "runtime/core/FileService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/core/RoutingService.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/core/TextDecoding.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/UpperLayerHooks.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::UIApplication;

namespace fs = std::filesystem;

namespace {
constexpr const char* kLocalBootKey = "NVLocalBoot";
constexpr const char* kApplicationStartEvent = "application_start";
// The documents entry a wipe keeps on request, and the one a stand-alone package always keeps.
constexpr const char* kDataEntry = "data";
constexpr const char* kPackagedApplicationEntry = "Application";

// Out of its parent controller and, when its view was made, out of the view tree.
void detach(platform::uikit::UIViewController& controller) {
    controller.removeFromParentViewController();
    if (auto view = controller.viewIfLoaded()) view->removeFromSuperview();
}
}  // namespace

std::shared_ptr<ApplicationManager> ApplicationManager::instance() {
    return Instances::get<ApplicationManager>();
}

bool ApplicationManager::edgeModeEnabled() const {
    // Edge mode is the default. It is off only when the default exists and its text converts to
    // true; a missing key keeps it on.
    auto legacy = UserDefaults::standard().stringForKey(kLegacyModeKey);
    return !(legacy && boolValueOfText(*legacy));
}

// A missing file, an empty one or one that cannot be read gives nothing without a log line;
// unparseable JSON is logged. The bytes are decoded with encoding detection before parsing.
std::optional<Dictionary> ApplicationManager::loadNorvalisSettings(const std::string& path) const {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    auto bytes = FileService::instance()->dataFromAbsolutePath(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string error;
    auto settings = parseJSONObject(TextDecoding::decodeDetectingEncoding(*bytes), &error);
    if (!settings) {
        Log::error(str("loadNorvalisSettings: Error loading __norvalis_settings.json Error: ", error));
        return std::nullopt;
    }
    return settings;
}

bool ApplicationManager::isStandAlonePackage() {
    // A missing key reads as false, so only a bundle that sets it counts as stand-alone.
    const Value* value = Bundle::main()->objectForInfoDictionaryKey(kLocalBootKey);
    return value && boolValue(*value);
}

void ApplicationManager::postApplicationStart(const Application* application) {
    Dictionary data;
    // The event always fires; "application_id" is added only when there is an application that has
    // an id.
    if (application && application->applicationId()) data["application_id"] = *application->applicationId();
    EventNotificationService::instance()->postNotification(kApplicationStartEvent, data);
}

bool ApplicationManager::loadApplicationFromApplicationJSONPath(const std::string& applicationJSONPath,
                                                                const std::string& settingsFilePath) {
    // Read as the route file is: an editor's byte-order mark is no reason to refuse it.
    auto bytes = FileService::instance()->dataFromAbsolutePath(applicationJSONPath);
    auto text = bytes ? std::optional(TextDecoding::decodeDetectingEncoding(*bytes)) : std::nullopt;
    std::string error;
    std::optional<Dictionary> dictionary = text ? parseJSONObject(*text, &error) : std::nullopt;
    if (!dictionary) {
        // The log line tells a file that cannot be read apart from text that is no JSON object,
        // and it adds the parser's error when the parser set one.
        Log::error(str("Cannot start the packaged application: ", applicationJSONPath,
                       text ? " is no JSON object" : " cannot be read", error.empty() ? std::string() : ": " + error));
        return false;
    }
    (*dictionary)["path"] = kPackagedApplicationEntry;
    auto application = Application::applicationFromDictionary(*dictionary);
    auto settings = loadNorvalisSettings(settingsFilePath);
    application->updateWithDictionary(settings ? &*settings : nullptr);
    if (!ApplicationPaths::isValidApplicationPath(application->pathValue())) {
        Log::error(str("Refusing the application: its path ", writeJSON(application->pathValue()),
                       " leaves the documents folder"));
        return false;
    }

    // Publishing comes only after both reads and the path check, so a refused package leaves the
    // previous application in place.
    setCurrentApplication(application);
    showStatusBarByApplicationSetting();
    if (application->appearance()) setUIAppearanceFromDictionary(*application->appearance());
    postApplicationStart(application.get());
    return true;
}

// --- starts --------------------------------------------------------------------------------

std::shared_ptr<Application> ApplicationManager::preparedApplication(const Application& given) const {
    // The given path is checked before the copy, so a bad path is refused without reading any
    // settings file.
    if (!ApplicationPaths::isValidApplicationPath(given.pathValue())) {
        Log::error(str("Refusing to start the application: its path ", writeJSON(given.pathValue()),
                       " leaves the documents folder"));
        return nullptr;
    }
    auto application = Application::applicationFromApplication(given);
    // The settings file is looked up from the copy, whose folder comes from the path just checked.
    auto settings = loadNorvalisSettings(ApplicationPaths::instance()->norvalisSettingsJsonOf(application.get()));
    application->updateWithDictionary(settings ? &*settings : nullptr);
    // The settings file may carry a path of its own.
    if (!ApplicationPaths::isValidApplicationPath(application->pathValue())) {
        Log::error(str("Refusing to start the application: its settings give the path ",
                       writeJSON(application->pathValue()), ", which leaves the documents folder"));
        return nullptr;
    }
    return application;
}

bool ApplicationManager::startWithApplication(const Application& application) {
    // The choice is read on each start, so a change of the user default takes effect at the next
    // start.
    return edgeModeEnabled() ? startTarvelWithApplication(application) : startZorvWithApplication(application);
}

bool ApplicationManager::startTarvelWithApplication(const Application& given) {
    auto application = preparedApplication(given);
    if (!application) return false;
    auto root = currentRootViewController_;
    // Whether an application UI was up is read before `stop` tears it down; it later decides
    // whether the splash shows.
    bool applicationWasUp = root && root->tabBarController();

    stop();
    showStatusBarWithStyle(-1);
    setCurrentApplication(application);
    if (application->appearance()) setUIAppearanceFromDictionary(*application->appearance());
    start();
    // Without a root, only the data side starts: the application is published and `start` runs,
    // but no UI is built.
    if (root) {
        root->startApplication();
        root->initializeAllTouchRecognizers();
    }
    showStatusBarByApplicationSetting();
    if (!applicationWasUp) showSplash();
    return true;
}

bool ApplicationManager::startZorvWithApplication(const Application& given) {
    auto application = preparedApplication(given);
    if (!application) return false;
    stop();
    // Every reader of the running application, the start event included, sees this one.
    setCurrentApplication(application);

    // Each hook is optional and skipped when unset. The prepare hook runs before the older preview
    // page is detached and before `start`; the feature hook runs after.
    auto& hooks = upperLayerHooks();
    if (hooks.prepareOlderFlowStart) hooks.prepareOlderFlowStart(*application);
    if (auto preview = startPreviewViewVC_) detach(*preview);
    start();
    if (hooks.startOlderFlowFeatures) hooks.startOlderFlowFeatures();
    showSplash();
    return true;
}

bool ApplicationManager::start() {
    // Routes load after `setCurrentApplication`, which both starts call first, so they belong to
    // the new application.
    RoutingService::instance()->loadRoutesFromJSON();
    postApplicationStart(currentApplication().get());
    dropStartPreviewController();

    // Every start makes a new background page; `stop` already detached and dropped the previous
    // one.
    setBackgroundViewVC(BackgroundViewController::create());
    if (auto& remove = upperLayerHooks().removeAppSelectionScreen) remove();
    return true;
}

void ApplicationManager::dropStartPreviewController() {
    // The member is moved out first, so it is already empty while the old page dies, and a second
    // call finds nothing to drop.
    auto preview = std::move(startPreviewController_);
    if (!preview) return;
    preview->die();
    detach(*preview);
}

// --- stops ---------------------------------------------------------------------------------

void ApplicationManager::stopApplication() {
    // Without a root, only the features hook runs.
    if (auto root = currentRootViewController_) root->stopApplication();
    if (auto& remove = upperLayerHooks().removeAllFeatures) remove();
}

void ApplicationManager::stop() {
    if (auto root = currentRootViewController_) root->dismissContextMenu();
    stopApplication();
    // Every page is gone: so are the handlers they registered, and the ones of no page.
    statusBarTapCallbackList_.clear();
    // The member is moved out, so `backgroundViewVC_` is empty from here on even when there was a
    // page to detach.
    auto background = std::move(backgroundViewVC_);
    if (!background) return;
    // Shown by a stop to the background page, its view would stay in the root.
    detach(*background);
}

void ApplicationManager::stopApplicationAndOpenStartPreview() {
    stop();
    showStatusBarWithStyle(0);
    // `stop` has already dropped the background page; any earlier preview page is torn down before
    // the new one is stored and started.
    dropStartPreviewController();
    auto preview = StartPreviewController::create();
    startPreviewController_ = preview;
    preview->start();
    // The page is kept and started even without a root; it is only added to the view tree when a
    // root exists.
    if (auto root = currentRootViewController_) root->addChildViewController(preview, preview->view());
}

void ApplicationManager::stopApplicationAndShowBackgroundWebView() {
    // `stopApplication`, not `stop`, so the background page survives and can be shown.
    stopApplication();
    hideStatusBar();
    auto background = backgroundViewVC_;
    auto root = currentRootViewController_;
    // A stand-alone package has no background page: nothing is shown then.
    if (background && root) root->addSubview(background->view());
}

void ApplicationManager::showHTMLAppselectionView() {
    stop();
    auto preview = startPreviewViewVC_;
    // This uses only the older flow's page. Without one, the stop above has still happened and
    // nothing is shown.
    if (!preview) return;
    detach(*preview);
    preview->openStartURLToScreen();
    hideStatusBar();
    if (auto window = UIApplication::sharedApplication()->keyWindow()) window->addSubview(preview->view());
}

void ApplicationManager::previewApplicationByURL(const URL& url) {
    // An existing preview page takes the link itself, and nothing is stopped.
    if (startPreviewController_) {
        startPreviewController_->previewApplicationByURL(url);
        return;
    }
    // The page replaces what runs, so what runs stops first.
    stop();
    auto controller = StartPreviewController::create();
    startPreviewController_ = controller;
    controller->start();
    if (auto root = currentRootViewController_) {
        // With edge mode on, the page becomes the root's only child. The older flow also stores it
        // as `startPreviewViewVC_` and lays its view over the root.
        if (edgeModeEnabled()) {
            root->removeAllChildViewControllers();
            root->addChildViewController(controller, controller->view());
        } else {
            startPreviewViewVC_ = controller;
            root->addSubview(controller->view());
        }
    }
    // The link is handed over after the page is placed, and also when there is no root.
    controller->previewApplicationByURL(url);
}

// --- wipe ----------------------------------------------------------------------------------

bool ApplicationManager::wipeDevice() { return wipe(false); }

bool ApplicationManager::wipeDeviceButNotData() { return wipe(true); }

bool ApplicationManager::wipe(bool keepData) {
    fs::path documents = ApplicationPaths::instance()->documentsPath();
    bool standAlone = isStandAlonePackage();
    std::vector<fs::path> entries;
    std::error_code ec;
    // Entries are listed before any is removed, so removal never disturbs the iteration. A listing
    // error ends the list where it failed and is logged.
    for (fs::directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) Log::error(str("Cannot list the documents folder ", documents.string(), ": ", ec.message()));

    std::string openError;
    // Removal goes through a handle on the documents folder. When that cannot be opened nothing is
    // removed, and this is logged only when there was something to remove.
    auto folder = platform::foundation::SafeFolder::open(documents.string(), "",
                                                         platform::foundation::SafeFolder::Create::No, &openError);
    if (!folder && !entries.empty()) Log::error(str("Cannot open the documents folder ", documents.string(), ": ", openError));
    for (const auto& entry : entries) {
        std::string name = entry.filename().string();
        // Names are compared exactly, so only entries called "data" or "Application" are kept.
        if (keepData && name == kDataEntry) continue;
        if (standAlone && name == kPackagedApplicationEntry) continue;
        // A link is removed itself, never what it points to; any depth takes a few descriptors.
        std::string removeError;
        if (folder && !folder->remove(name, &removeError))
            Log::error(str("Cannot remove ", entry.string(), ": ", removeError));
    }
    // Folders are recreated through the hook when it is set. The result is true even when some
    // entries could not be removed.
    if (auto& create = upperLayerHooks().createFolders) create();
    return true;
}

// --- orientation ---------------------------------------------------------------------------

void ApplicationManager::setOrientation(int orientation) {
    auto root = currentRootViewController_;
    // The root's interface orientation is compared as an int with the request; an equal value
    // means there is nothing to do.
    if (root && static_cast<int>(root->interfaceOrientation()) == orientation) return;
    // The device's orientation setter is not published: look it up by name.
    using platform::uikit::UIDevice;
    auto deviceClass = platform::objrt::Runtime::instance()->classNamed(UIDevice::kClassName);
    // Both the class and its operation are checked before sending, so a runtime without them is
    // logged instead of sent an unknown message.
    if (!deviceClass || !deviceClass->respondsTo(UIDevice::kSetOrientationOperation)) {
        Log::error(str("The device cannot take an orientation: no ", UIDevice::kSetOrientationOperation));
        return;
    }
    auto device = UIDevice::currentDevice();
    // The orientation is widened to a 64-bit integer for the message send.
    platform::objrt::send<void, int64_t>(*deviceClass, *device, UIDevice::kSetOrientationOperation,
                                         static_cast<int64_t>(orientation));
}

// --- modal-transition watcher -------------------------------------------------------------

void ApplicationManager::setupModalNotificationsWatcher() {
    // A second set-up must not count every transition twice.
    removeModalNotificationsWatcher();
    // After the old observers are removed, the count and flag restart from zero, so a repeated
    // set-up has one pair of observers and no stale count.
    modalTransitionCount_ = 0;
    hasModalAnimationInProgress_ = false;
    auto isModalTransition = [](const Notification& n) {
        return stringAtKeyPath(n.userInfo, "name") == platform::uikit::UIModalTransitionAnimationName;
    };
    // The observers hold the manager weakly, so they do not keep it alive and do nothing once it
    // is gone.
    std::weak_ptr<ApplicationManager> weakSelf = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    startAnimationNotification_ = center.addObserver(
        platform::uikit::UIViewAnimationDidCommitNotification, [weakSelf, isModalTransition](const Notification& n) {
            auto self = weakSelf.lock();
            if (!self || !isModalTransition(n)) return;
            ++self->modalTransitionCount_;
            self->hasModalAnimationInProgress_ = true;
        });
    endAnimationNotification_ = center.addObserver(
        platform::uikit::UIViewAnimationDidStopNotification, [weakSelf, isModalTransition](const Notification& n) {
            auto self = weakSelf.lock();
            if (!self || !isModalTransition(n)) return;
            int count = self->modalTransitionCount_.load();
            // Decrements with compare-exchange so the count never goes below zero. At 0 the loop
            // ends without writing, and a failed exchange reloads `count` and tries again. For
            // example, two commits and then three stops give 1, 0, 0.
            while (count > 0 && !self->modalTransitionCount_.compare_exchange_weak(count, count - 1)) {
            }
            // The flag is recomputed from the count instead of cleared, so it stays true while
            // another modal transition still runs.
            self->hasModalAnimationInProgress_ = self->modalTransitionCount_.load() > 0;
            // Pages hear of it on the main thread, whoever posted the stop.
            RunLoop::main().post(
                [] { EventService::instance()->fireEvent(NVEvent::modalTransitionEnded, Dictionary{}); });
        });
}

void ApplicationManager::removeModalNotificationsWatcher() {
    auto& center = NotificationCenter::defaultCenter();
    // Both observers are removed together, so the counter never sees a commit without its stop
    // watcher.
    center.removeObserver(startAnimationNotification_);
    center.removeObserver(endAnimationNotification_);
}

}  // namespace kestrane

/*
 * Takes the older flow from an application id to shown features. startWithAppId clears the HTTP
 * client's session and asks the feature service to load the app; on success the app-selection
 * screen is dropped and startApplication is posted to the main run loop. startApplication reads
 * the app's authentication link types, then shows login options, tries an anonymous login, or
 * calls startFeatures. The session and feature services call back through closures that
 * connectServices gives them, each holding the manager weakly. The steps that touch the UI check
 * root_ and do nothing without it, and the start-preview and background controllers live in the
 * application manager.
 */
#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/URLCache.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/ApplicationManager.h"

namespace kestrane {

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::str;

namespace {

// Read from the app's authentication dictionary and also written into the info built for the login
// overlay, so both sides use one key.
constexpr const char* kLinkTypesKey = "link_types";
constexpr const char* kNameKey = "name";
constexpr const char* kAnonymous = "anonymous";
// The main bundle's info key whose string value names the launch picture shown by the root's
// loading view.
constexpr const char* kLaunchImageKey = "UILaunchImageFile";

// The "name" of a link-type entry, when the entry is a dictionary with a text name.
std::optional<std::string> linkTypeName(const platform::foundation::Value& entry) {
    // A non-dictionary entry, or one whose "name" is missing or not text, gives nothing, so every
    // caller skips such entries instead of failing.
    const Dictionary* type = entry.if_object();
    if (!type) return std::nullopt;
    const auto* name = type->if_contains(kNameKey);
    if (!name || !name->is_string()) return std::nullopt;
    return std::string(name->get_string());
}

// The hooks pass empty text for a missing title or message; mapping it to nullopt makes
// showLoginViewWithLinkType leave those keys out, e.g. ("facebook", "", "Hi") sets only "message".
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::shared_ptr<platform::uikit::UIImage> launchImageNamed(const std::string& name) {
    auto bundle = platform::foundation::Bundle::main();
    // The empty extension is tried first, so a key that already carries its extension is found as
    // it stands.
    auto path = bundle->pathForResource(name, "");
    // The key usually names the picture without its extension.
    if (!path) path = bundle->pathForResource(name, "png");
    if (!path) return nullptr;
    return platform::uikit::UIImage::imageWithContentsOfFile(path->string());
}

}  // namespace

// connectServices runs only after make_shared, because weak_from_this is empty while the
// constructor runs and the hooks would never reach the manager.
std::shared_ptr<StateManager> StateManager::instance() {
    return platform::foundation::Instances::get<StateManager>([] {
        auto made = std::make_shared<StateManager>();
        made->connectServices();
        return made;
    });
}

StateManager::StateManager() = default;

// Returns a reference into the application manager's own field, so it stays valid only as long as
// that manager keeps it.
const std::shared_ptr<StartPreviewController>& StateManager::startPreviewViewVC() const {
    return ApplicationManager::instance()->startPreviewViewVC();
}

void StateManager::setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller) {
    ApplicationManager::instance()->setStartPreviewViewVC(std::move(controller));
}

const std::shared_ptr<BackgroundViewController>& StateManager::backgroundViewVC() const {
    return ApplicationManager::instance()->backgroundViewVC();
}

void StateManager::setBackgroundViewVC(std::shared_ptr<BackgroundViewController> controller) {
    ApplicationManager::instance()->setBackgroundViewVC(std::move(controller));
}

void StateManager::connectServices() {
    // Held weakly both ways: the services outlive nothing of ours, and a reset drops either.
    std::weak_ptr<StateManager> weak = weak_from_this();
    SessionService::Hooks hooks;
    hooks.showLoginView = [weak](const std::string& type, const std::string& title, const std::string& message) {
        // Once the manager is gone, a hook call finds the lock empty and does nothing.
        if (auto self = weak.lock()) self->showLoginViewWithLinkType(type, nonEmpty(title), nonEmpty(message));
    };
    hooks.hideLoginView = [weak] {
        if (auto self = weak.lock()) self->hideLoginView();
    };
    hooks.startFeatures = [weak] {
        if (auto self = weak.lock()) self->startFeatures();
    };
    SessionService::instance()->setHooks(std::move(hooks));
    // Every loading state the feature service reports ends in showLoadingViewWithLoadingState,
    // which shows nothing.
    FeatureService::instance()->setLoadingStateHandler([weak](int state) {
        if (auto self = weak.lock()) self->showLoadingViewWithLoadingState(state);
    });
}

void StateManager::setApplicationIsiPad(bool value) {
    applicationIsiPad_ = value;
    // Only true hides the bar; setting false leaves it as it is until startFeatures sets it from
    // the app's full-screen flag.
    if (value && root_) root_->setBottomBarVisible(false, false);
}

// --- start by id ---------------------------------------------------------------------------

void StateManager::startWithAppId(const std::string& appId) { startWithAppId(appId, {}); }

void StateManager::startWithAppId(const std::string& appId, const std::weak_ptr<AppLoadingDelegate>& delegate) {
    // Held weakly, so a delegate freed before the load ends is simply not told.
    appLoadingDelegate_ = delegate;
    showLoadingViewWithLoadingState(0);
    // The client's session is cleared before any request of the new app is made.
    platform::net::HTTPClient::instance()->clearSession();
    AssetService::instance()->createFolders();
    // The feature service's requests are asynchronous already: only they leave the main thread.
    loadApplicationAndFeaturesInBackgroundWithAppId(appId);
}

void StateManager::loadApplicationAndFeaturesInBackgroundWithAppId(const std::string& appId) {
    std::weak_ptr<StateManager> weak = weak_from_this();
    FeatureService::instance()->loadApplicationAndFeaturesForAppId(
        appId,
        [weak](const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingView();
            self->releaseAppSelectionScreen();
            platform::foundation::RunLoop::main().post([weak] {
                if (auto again = weak.lock()) again->startApplication();
            });
        },
        [weak](const std::string&) {
            StructuredLog::error("startWithAppId block failed");
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingView();
            platform::foundation::RunLoop::main().post([weak] {
                if (auto again = weak.lock()) again->appLoadingFailed();
            });
        });
}

// With no delegate, or one already freed, a failed load ends silently.
void StateManager::appLoadingFailed() {
    if (auto delegate = appLoadingDelegate_.lock()) delegate->appLoadingFailed();
}

// --- login check ---------------------------------------------------------------------------

std::string StateManager::describeLinkTypes(const Array* linkTypes) {
    // Entries without a text name are skipped, e.g. [{"name":"facebook"}, 3, {"name":"anonymous"}]
    // gives "authentication, link types: facebook, anonymous"; a null or unnamed list gives
    // "none".
    std::string names;
    if (linkTypes) {
        for (const auto& entry : *linkTypes) {
            auto name = linkTypeName(entry);
            if (!name) continue;
            if (!names.empty()) names += ", ";
            names += *name;
        }
    }
    return "authentication, link types: " + (names.empty() ? std::string("none") : names);
}

void StateManager::startApplication() {
    auto app = FeatureService::instance()->currentApp();
    // With no app, or no authentication, or no "link_types" array, linkTypes stays null and the
    // check below falls through to startFeatures.
    const Dictionary* authentication = app ? app->authentication() : nullptr;
    const Array* linkTypes = nullptr;
    if (authentication) {
        if (const auto* value = authentication->if_contains(kLinkTypesKey)) linkTypes = value->if_array();
    }
    // The dictionary may carry secrets: the log gets the type names only.
    StructuredLog::info(describeLinkTypes(linkTypes));

    if (isLoginRequired(linkTypes)) {
        // isLoginRequired is true only for a non-null linkTypes, which exists only inside
        // authentication, so the dereference has a dictionary behind it.
        showLoginWithAuthInfo(*authentication);
        return;
    }
    auto session = SessionService::instance();
    // Taken only when the sole entry is named "anonymous" and that link is missing; a list such as
    // [anonymous, facebook] with facebook linked goes straight to startFeatures.
    if (linkTypes && linkTypes->size() == 1 && linkTypeName((*linkTypes)[0]) == kAnonymous &&
        !session->isLinkedForType(kAnonymous)) {
        // The session service starts the features once the session is there. Without one the
        // user is offered the anonymous way in again: the app-selection screen has gone already.
        std::weak_ptr<StateManager> weak = weak_from_this();
        // The offer is a copy taken now, so the retry shows the options the check saw even if the
        // current app changes before the login fails.
        session->doAnonymousLogin({}, [weak, offer = *authentication] {
            if (auto self = weak.lock()) self->showLoginWithAuthInfo(offer);
        });
        return;
    }
    startFeatures();
}

bool StateManager::isLoginRequired(const Array* linkTypes) const {
    // A missing or empty list never needs a login.
    if (!linkTypes || linkTypes->empty()) return false;
    auto session = SessionService::instance();
    for (const auto& entry : *linkTypes) {
        auto name = linkTypeName(entry);
        if (!name || *name == kAnonymous) continue;
        // The login overlay offers only these; an unknown type would leave it without a way in.
        if (*name != SessionService::kSocialLinkType && *name != SessionService::kMakerLinkType) {
            StructuredLog::info(str("No login is offered for the link type ", *name));
            continue;
        }
        // The first known type the session lacks decides; e.g. [{"name":"norvalis"}] unlinked
        // gives true, [{"name":"twitter"}] alone gives false.
        if (!session->isLinkedForType(*name)) return true;
    }
    return false;
}

void StateManager::showLoginWithAuthInfo(const Dictionary& authInfo) {
    if (root_) root_->showLoginOptiosWithInfo(authInfo);
}

void StateManager::showLoginViewWithLinkType(const std::string& linkType, const std::optional<std::string>& title,
                                             const std::optional<std::string>& message) {
    // Only these two types have a login view; any other, "anonymous" included, is logged and
    // ignored.
    if (linkType != SessionService::kMakerLinkType && linkType != SessionService::kSocialLinkType) {
        StructuredLog::info(str("Cannot display login view with linType: ", linkType));
        return;
    }
    // The login screen only asks whether "show_cancel_button" is there.
    Dictionary info{{kLinkTypesKey, Array{Dictionary{{kNameKey, linkType}}}},
                    {"show_cancel_button", "show_cancel_button"}};
    if (title) info["title"] = *title;
    if (message) info["message"] = *message;
    showLoginWithAuthInfo(info);
}

void StateManager::hideLoginView() {
    if (root_) root_->hideLoginView();
}

void StateManager::logout() {
    SessionService::instance()->logout();
    // Running the check again after the session is dropped brings back the login options for an
    // app that needs a link.
    startApplication();
}

// --- features ------------------------------------------------------------------------------

void StateManager::startFeatures() {
    // The local copy keeps the root alive through the calls below even if setRoot replaces root_
    // meanwhile.
    auto root = root_;
    if (!root) return;
    root->hideLoginView();
    auto features = FeatureService::instance();
    const auto& items = features->tabbarItems();
    root->setTabItems(items);
    bool fullScreen = features->currentAppIsFullScreen();
    // A full-screen app hides the bottom bar; any other shows it.
    root->setBottomBarVisible(!fullScreen, false);

    if (items) {
        for (const auto& item : *items) {
            auto target = item->targetURL();
            StructuredLog::info(str("targetURL = ", target ? BaseService::redactedURL(*target) : "(null)"));
            auto identifier = item->identifier();
            if (!identifier) {
                StructuredLog::info("A tab item without identifier is not preloaded");
                continue;
            }
            // Every tab item with an identifier is preloaded, also in full-screen mode, and a null
            // target is passed on as it is.
            if (auto controller = root->loadViewControllerForId(*identifier)) controller->preloadURL(target);
        }
    }

    // Full-screen navigation uses the app's start URL and the root's full-screen identifier, never
    // a tab item.
    if (fullScreen) {
        auto url = features->fullScreenStartURL();
        if (!url) {
            StructuredLog::error("The full-screen application has no start URL: nothing is shown");
            return;
        }
        root->navigateToFeatureWithURL(*url, RootViewController::kFullScreenIdentifier);
        return;
    }
    if (!items || items->empty()) {
        StructuredLog::error("The application has no tab items: nothing is shown");
        return;
    }
    const auto& first = items->front();
    auto url = first->targetURL();
    if (!url) {
        StructuredLog::error("The first tab item has no target URL: nothing is shown");
        return;
    }
    // A first item without an identifier is still shown, under an empty identifier.
    root->navigateToFeatureWithURL(*url, first->identifier().value_or(""));
}

void StateManager::loadFeatures() {
    auto root = root_;
    if (!root) return;
    // One screen at a time: a new one replaces one still shown.
    releaseAppSelectionScreen();
    auto screen = std::make_shared<AppSelectionViewController>();
    root->view()->addSubview(screen->view());
    // Called with no argument view, as the screen is added straight onto the root's view.
    screen->willEnterView(nullptr);
    // Kept here until releaseAppSelectionScreen drops it after a successful load or reload.
    tempAppSelVC_ = screen;
}

void StateManager::initialize() {
    if (root_) {
        // The launch image is set only when the info key holds text, even when no picture was
        // found; the loading view is hidden either way.
        if (auto loading = root_->loadingView()) {
            const auto* name = platform::foundation::Bundle::main()->objectForInfoDictionaryKey(kLaunchImageKey);
            if (name && name->is_string()) {
                std::string file(name->get_string());
                auto image = launchImageNamed(file);
                if (!image) StructuredLog::info(str("No launch image ", file));
                loading->setImage(image);
            }
            loading->setHidden(true);
        }
    }
    setShakeGestureEnabled(true);
    loadFeatures();
}

void StateManager::refreshFeaturesWithFullLoad(bool full) {
    auto features = FeatureService::instance();
    auto app = features->currentApp();
    std::optional<std::string> appId = app ? app->appId() : std::nullopt;
    // Checked first: a refusal must not tear down what is shown.
    if (!appId) {
        StructuredLog::error("Cannot refresh: no application is loaded");
        return;
    }
    // Everything shown is torn down before the reload: the root's loading image, the root's
    // features and every cached URL response.
    hideLoadingView(std::string());
    if (root_) root_->removeAllFeatures();
    platform::net::URLCache::sharedURLCache()->removeAllCachedResponses();
    loadFeatures();

    if (full) {
        // When the documents folder cannot be emptied, the refresh stops here with the features
        // removed and the app-selection screen shown.
        if (!features->deleteDocumentsDirectory()) {
            StructuredLog::error("Cannot refresh: the documents folder could not be emptied");
            return;
        }
        // A full refresh goes the whole start path again, clearing the HTTP session and rerunning
        // the login check.
        startWithAppId(*appId);
        return;
    }
    std::weak_ptr<StateManager> weak = weak_from_this();
    // A partial refresh starts the features without a new login check; on failure it only logs,
    // leaving the app-selection screen up.
    features->reloadCurrentApplicationWithSuccessBlock(
        [weak](const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            self->releaseAppSelectionScreen();
            self->startFeatures();
        },
        [](const std::string& failed) { StructuredLog::info(str("Failed loading: ", failed)); });
}

// --- navigation forwards -------------------------------------------------------------------

bool StateManager::navigateToFeature(const std::shared_ptr<NVFeature>& feature) {
    if (!root_) return false;
    bool navigated = root_->navigateToFeature(feature);
    // The feature is recorded only when the root accepted the navigation.
    if (navigated) currentFeature_ = feature;
    return navigated;
}

void StateManager::navigateToURL(const std::optional<std::string>& url, const std::string& identifier) {
    // A missing URL or root makes this do nothing.
    if (!url || !root_) return;
    root_->navigateToFeatureWithURL(*url, identifier);
}

void StateManager::tabWithIndexSelected(size_t index) {
    const auto& items = FeatureService::instance()->tabbarItems();
    // An index past the tab items, or no items at all, is ignored.
    if (!items || index >= items->size()) return;
    const auto& item = (*items)[index];
    navigateToURL(item->targetURL(), item->identifier().value_or(""));
}

void StateManager::goBack() {
    if (root_) root_->goBack();
}

void StateManager::clearViewStack() {
    if (root_) root_->clearViewStack();
}

std::shared_ptr<NVFeature> StateManager::currentFeature() const { return root_ ? root_->currentFeature() : nullptr; }

// --- loading views -------------------------------------------------------------------------

// Nothing is shown while an application loads: the app-selection screen covers the root.
void StateManager::showLoadingViewWithLoadingState(int) {}

void StateManager::hideLoadingView() {
    if (!loadingView_) return;
    loadingView_->removeFromSuperview();
    loadingView_.reset();
}

void StateManager::hideLoadingView(const std::string&) {
    if (!root_) return;
    // Only hides the root's image view; the loadingView_ field is untouched.
    if (auto loading = root_->loadingView()) loading->setHidden(true);
}

// --- addresses -----------------------------------------------------------------------------

std::string StateManager::baseURL() const { return FeatureService::instance()->baseURL(); }

std::string StateManager::urlForAuth() const {
    std::string base = FeatureService::instance()->clientApiBaseURL();
    auto scheme = base.find("://");
    return scheme == std::string::npos ? base : base.substr(scheme + 3);
}

void StateManager::releaseAppSelectionScreen() {
    auto screen = std::move(tempAppSelVC_);
    tempAppSelVC_.reset();
    if (!screen) return;
    // viewIfLoaded keeps a release from loading a view that was never shown.
    if (auto view = screen->viewIfLoaded()) view->removeFromSuperview();
}

}  // namespace kestrane

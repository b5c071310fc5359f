#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPClient.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

std::shared_ptr<StateManager> StateManager::instance() { return platform::foundation::Instances::get<StateManager>(); }

StateManager::StateManager() = default;

void StateManager::setApplicationIsiPad(bool value) { applicationIsiPad_ = value; }
void StateManager::startWithAppId(const std::string& appId) { startWithAppId(appId, {}); }
void StateManager::startWithAppId(const std::string& appId, const std::weak_ptr<AppLoadingDelegate>& delegate) {
    appLoadingDelegate_ = delegate;
    showLoadingViewWithLoadingState(0);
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

void StateManager::appLoadingFailed() {
    if (auto delegate = appLoadingDelegate_.lock()) delegate->appLoadingFailed();
}
void StateManager::startApplication() {}
bool StateManager::isLoginRequired(const platform::foundation::Array*) const { return false; }
void StateManager::showLoginWithAuthInfo(const platform::foundation::Dictionary&) {}
void StateManager::showLoginViewWithLinkType(const std::string&, const std::optional<std::string>&,
                                             const std::optional<std::string>&) {}
void StateManager::hideLoginView() {}
void StateManager::startFeatures() {}
void StateManager::loadFeatures() {}
void StateManager::initialize() {}
void StateManager::refreshFeaturesWithFullLoad(bool) {}
void StateManager::logout() {}
bool StateManager::navigateToFeature(const std::shared_ptr<NVFeature>&) { return true; }
void StateManager::navigateToURL(const std::optional<std::string>&, const std::string&) {}
void StateManager::tabWithIndexSelected(size_t) {}
void StateManager::goBack() {}
void StateManager::clearViewStack() {}
std::shared_ptr<NVFeature> StateManager::currentFeature() const { return nullptr; }
void StateManager::showLoadingViewWithLoadingState(int) {}
void StateManager::hideLoadingView() {
    if (!loadingView_) return;
    loadingView_->removeFromSuperview();
    loadingView_.reset();
}
void StateManager::hideLoadingView(const std::string&) {}
std::string StateManager::baseURL() const { return FeatureService::instance()->baseURL(); }
std::string StateManager::urlForAuth() const { return {}; }
void StateManager::releaseAppSelectionScreen() {
    auto screen = std::move(tempAppSelVC_);
    tempAppSelVC_.reset();
    if (!screen) return;
    if (auto view = screen->viewIfLoaded()) view->removeFromSuperview();
}

}  // namespace kestrane

#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Instances.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/RootViewController.h"

namespace kestrane {

std::shared_ptr<StateManager> StateManager::instance() { return platform::foundation::Instances::get<StateManager>(); }

StateManager::StateManager() = default;

void StateManager::setApplicationIsiPad(bool value) { applicationIsiPad_ = value; }
void StateManager::startWithAppId(const std::string& appId) { startWithAppId(appId, {}); }
void StateManager::startWithAppId(const std::string&, const std::weak_ptr<AppLoadingDelegate>&) {}
void StateManager::loadApplicationAndFeaturesInBackgroundWithAppId(const std::string&) {}
void StateManager::appLoadingFailed() {}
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
void StateManager::hideLoadingView() {}
void StateManager::hideLoadingView(const std::string&) {}
std::string StateManager::baseURL() const { return FeatureService::instance()->baseURL(); }
std::string StateManager::urlForAuth() const { return {}; }
void StateManager::releaseAppSelectionScreen() {}

}  // namespace kestrane

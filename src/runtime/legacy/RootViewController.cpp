#include "runtime/legacy/RootViewController.h"

#include "platform/uikit/UIImageView.h"
#include "runtime/legacy/LoginViewController.h"
#include "runtime/legacy/NVFeature.h"

namespace kestrane {

using platform::uikit::CGRect;
using platform::uikit::CGSize;

RootViewController::RootViewController(const std::string& nibName) : BaseViewController(nibName) {}
RootViewController::~RootViewController() = default;

void RootViewController::setupStates() {}
std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForFeature(const NVFeature&) { return nullptr; }
std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForId(const std::string&) { return nullptr; }
std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForURL(const std::string&) { return nullptr; }
void RootViewController::removeAllFeatures() {}
bool RootViewController::navigateToFeature(const std::shared_ptr<NVFeature>&) { return false; }
bool RootViewController::navigateToFeature(const std::shared_ptr<NVFeature>&, float, int) { return true; }
bool RootViewController::navigateToFeatureWithURL(const std::string&, const std::string&) { return false; }
bool RootViewController::navigateToFeatureWithURL(const std::string&, float, int, const std::string&) { return true; }
bool RootViewController::goBack() { return false; }
void RootViewController::transitionDone(const std::string&, bool) {}
std::shared_ptr<NVFeature> RootViewController::currentFeature() const { return nullptr; }
void RootViewController::clearViewStack() { viewStack_.clear(); }
void RootViewController::setTabItems(const std::optional<FeatureService::TabItems>&) {}
void RootViewController::tabBarDidSelectItem(platform::uikit::UITabBar&,
                                             const std::shared_ptr<platform::uikit::UITabBarItem>&) {}
void RootViewController::setBottomBarVisible(bool, bool) {}
void RootViewController::setTabBarHidden(bool) {}
CGRect RootViewController::frameForTabBar() const { return {}; }
void RootViewController::showLoginOptiosWithInfo(const platform::foundation::Dictionary&) {}
void RootViewController::hideLoginView() {}
CGSize RootViewController::screenSize() const { return {}; }
unsigned RootViewController::supportedInterfaceOrientations() const {
    return BaseViewController::supportedInterfaceOrientations();
}
void RootViewController::loadView() { BaseViewController::loadView(); }
void RootViewController::viewDidLoad() {}

}  // namespace kestrane

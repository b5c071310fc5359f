#include "runtime/ui/ApplicationViewController.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationManager.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::uikit;
using platform::foundation::Log;
using platform::foundation::str;

ApplicationViewController::ApplicationViewController() = default;

std::shared_ptr<ApplicationViewController> ApplicationViewController::create() {
    auto controller = std::make_shared<ApplicationViewController>();
    controller->setNeedsStatusBarAppearanceUpdate();
    return controller;
}

std::shared_ptr<UIView> ApplicationViewController::intermediateView() {
    if (!intermediateView_) intermediateView_ = UIView::create();
    auto root = view();
    if (intermediateView_->superview() != root) {
        root->addSubview(intermediateView_);
        root->addFillConstraintsForSubview(intermediateView_);
    }
    return intermediateView_;
}

void ApplicationViewController::addSubview(const std::shared_ptr<UIView>& subview) {
    auto holder = intermediateView();
    holder->addSubview(subview);
    holder->addFillConstraintsForSubview(subview);
}

void ApplicationViewController::addChildViewController(const std::shared_ptr<UIViewController>& child,
                                                       const std::shared_ptr<UIView>& subview) {
    UIViewController::addChildViewController(child);
    addSubview(subview);
}

void ApplicationViewController::removeAllChildViewControllers() {
    auto children = childViewControllers();
    for (auto& child : children) {
        child->removeFromParentViewController();
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
    }
}

void ApplicationViewController::cleanUpControllers() {
    auto children = childViewControllers();
    for (auto& child : children) child->removeFromParentViewController();
}

void ApplicationViewController::cleanUpViews() {
    auto subviews = intermediateView()->subviews();
    for (auto& subview : subviews) subview->removeFromSuperview();
}

int ApplicationViewController::indexOfViewController(const std::shared_ptr<UIViewController>& controller) const {
    if (!tabBarController_ || !controller) return -1;
    const auto& screens = tabBarController_->viewControllers();
    for (size_t i = 0; i < screens.size(); ++i) {
        if (screens[i] == controller) return static_cast<int>(i);
    }
    return -1;
}

void ApplicationViewController::addEventListenerForType(const std::string& type, Callback callback) {
    if (type == "touchEvent") touchEventCallback_ = std::move(callback);
}

void ApplicationViewController::fireTouchEventListenerWithPoint(double x, double y) {
    if (!touchEventCallback_) return;
    auto whole = [](double value) { return std::isfinite(value) ? static_cast<int64_t>(std::trunc(value)) : 0; };
    touchEventCallback_(platform::foundation::Dictionary{{"x", whole(x)}, {"y", whole(y)}});
}

void ApplicationViewController::startApplication() {
    auto application = ApplicationManager::instance()->currentApplication();
    currentStatusBarStyle_ = application ? application->statusBarStyle() : 0;
    setNeedsStatusBarAppearanceUpdate();
    Log::info(str("Starting the application UI",
                  application && application->path() ? " of " + *application->path() : std::string()));
}

void ApplicationViewController::stopApplication() {
    auto application = ApplicationManager::instance()->currentApplication();
    currentStatusBarStyle_ = application ? application->statusBarStyle() : 0;
    setNeedsStatusBarAppearanceUpdate();
    if (auto transitionPage = std::move(transitionHelperWebViewController_)) transitionPage->die();
    preloadedWebViewControllers_.clear();
    allWebViewControllers_.clear();
    tabBarController_.reset();
}

}  // namespace kestrane

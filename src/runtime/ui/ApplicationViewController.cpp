#include "runtime/ui/ApplicationViewController.h"

#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationManager.h"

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
    preloadedWebViewControllers_.clear();
    allWebViewControllers_.clear();
    tabBarController_.reset();
}

}  // namespace kestrane

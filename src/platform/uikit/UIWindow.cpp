#include "platform/uikit/UIWindow.h"

#include "platform/uikit/UIApplication.h"

namespace platform::uikit {

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    if (controller == rootViewController_) return;
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto old = rootViewController_->view();
        if (old->superview().get() == this) old->removeFromSuperview();
    }
    rootViewController_ = controller;
    if (controller) {
        auto view = controller->view();
        addSubview(view);
        addFillConstraintsForSubview(view);
    }
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    UIApplication::sharedApplication()->setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

}  // namespace platform::uikit

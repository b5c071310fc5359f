#pragma once

#include <memory>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero) : UIView(frame) {}
    static std::shared_ptr<UIWindow> create(CGRect frame) { return std::make_shared<UIWindow>(frame); }

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // The root's view becomes the window's content, filling it.
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    std::string className() const override { return "UIWindow"; }

private:
    std::shared_ptr<UIViewController> rootViewController_;
};

}  // namespace platform::uikit

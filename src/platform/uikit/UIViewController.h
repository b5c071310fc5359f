#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

namespace platform::uikit {

// Status-bar styles as the platform numbers them.
enum class UIStatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };

// A headless view controller: lazy view loading, child containment and the
// status-bar questions. Held by shared_ptr; the parent link is weak.
class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The view, loaded on first use (`loadView`, then `viewDidLoad`).
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(const std::shared_ptr<UIView>& view);

    // Containment. Adding a child that has another parent takes it from there first.
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const {
        return children_;
    }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent);

    // Status bar: what the controller asks of the platform.
    virtual int preferredStatusBarStyle() const { return 0; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // Counts the requests, so that tests can see one was made.
    virtual void setNeedsStatusBarAppearanceUpdate() { ++statusBarAppearanceUpdates_; }
    int statusBarAppearanceUpdateCount() const { return statusBarAppearanceUpdates_; }

    // Responder chain: the superview of the controller's view, else the parent controller.
    std::shared_ptr<UIResponder> nextResponder() const override;

    virtual std::string className() const { return "UIViewController"; }
    std::string debugDescription() const;

protected:
    std::shared_ptr<UIResponder> responderPointer() override { return shared_from_this(); }
    // Makes the view; the default is a plain view as large as the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<UIView> view_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::weak_ptr<UIViewController> parent_;
    int statusBarAppearanceUpdates_ = 0;
    bool loadingView_ = false;
};

}  // namespace platform::uikit

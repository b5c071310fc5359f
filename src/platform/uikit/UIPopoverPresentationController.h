#pragma once

#include <memory>

namespace platform::uikit {

class UIView;
class UIViewController;

// The presentation controller of a view controller presented in the popover
// style (`UIModalPresentationStyle::Popover`); the presented controller makes
// it (`popoverPresentationController`) and holds it, it holds the presented
// controller weakly. Around a presented popover lies a dimming view: a user's
// tap on it goes to the platform's handler "dimmingViewWasTapped:", which
// dismisses the presented controller through its presenter (so a presenter
// that overrides `dismissViewControllerAnimated` sees the request).
class UIPopoverPresentationController : public std::enable_shared_from_this<UIPopoverPresentationController> {
public:
    explicit UIPopoverPresentationController(const std::shared_ptr<UIViewController>& presented);
    virtual ~UIPopoverPresentationController();

    std::shared_ptr<UIViewController> presentedViewController() const { return presented_.lock(); }
    // Who presents the popover: null while it is not presented.
    std::shared_ptr<UIViewController> presentingViewController() const;
    // The view around the popover that takes the taps outside it. The toolkit
    // draws nothing, so it stands in no window.
    const std::shared_ptr<UIView>& dimmingView() const { return dimmingView_; }

    // The platform's private tap handler. It runs the operation
    // "dimmingViewWasTapped:" of the object run time's class
    // "UIPopoverPresentationController", whose own body is `handleDimmingViewTap`.
    virtual void dimmingViewWasTapped(const std::shared_ptr<UIView>& dimmingView);
    // Dismisses the presented controller, animated, through its presenter.
    void handleDimmingViewTap(const std::shared_ptr<UIView>& dimmingView);

    // Test hook: what a user's tap on the dimming view does. Nothing while the
    // popover is not presented or already being dismissed.
    void tapDimmingView();

private:
    std::weak_ptr<UIViewController> presented_;
    std::shared_ptr<UIView> dimmingView_;
};

}  // namespace platform::uikit

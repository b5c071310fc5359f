#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {

class UIPopoverController;
class UIView;
class UIViewController;

enum UIPopoverArrowDirection : unsigned {
    UIPopoverArrowDirectionUp = 1 << 0,
    UIPopoverArrowDirectionDown = 1 << 1,
    UIPopoverArrowDirectionLeft = 1 << 2,
    UIPopoverArrowDirectionRight = 1 << 3,
    UIPopoverArrowDirectionAny = 15,
};

class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(UIPopoverController&) { return true; }
    // The user closed the popover (not called for a dismissal by the program).
    virtual void popoverControllerDidDismissPopover(UIPopoverController&) {}
};

// A popover on a pad: its content controller's view shown in the window of the
// view it points into, at once. The toolkit holds a shown popover (until the
// process-wide state is reset, at the latest). The program
// dismisses it with `dismissPopoverAnimated` (no delegate call); the user with
// a tap outside it (`userDismiss`): asked, dismissed (through the same
// dismissal), then the delegate is told.
class UIPopoverController : public std::enable_shared_from_this<UIPopoverController> {
public:
    static std::shared_ptr<UIPopoverController> create(std::shared_ptr<UIViewController> content);
    virtual ~UIPopoverController() = default;

    const std::shared_ptr<UIViewController>& contentViewController() const { return content_; }
    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UIPopoverControllerDelegate>& delegate) { delegate_ = delegate; }

    void presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view, unsigned arrowDirections,
                                bool animated);
    // The program's dismissal. It runs the operation "dismissPopoverAnimated:"
    // of the object run time's class "UIPopoverController", whose own body is
    // `performDismissal`.
    virtual void dismissPopoverAnimated(bool animated);
    // Takes the content off the window and lets the popover go; nothing when
    // it is not shown.
    void performDismissal(bool animated);
    bool isPopoverVisible() const { return visible_; }
    CGRect presentedFromRect() const { return fromRect_; }
    std::shared_ptr<UIView> presentedInView() const { return inView_.lock(); }
    unsigned permittedArrowDirections() const { return arrows_; }

    // What a user's tap outside the popover does.
    void userDismiss();

    // The popovers on screen now, in the order they were shown; a popover
    // leaves the list when its content leaves the window.
    static std::vector<std::shared_ptr<UIPopoverController>> visiblePopovers();

private:
    std::shared_ptr<UIViewController> content_;
    std::weak_ptr<UIPopoverControllerDelegate> delegate_;
    std::weak_ptr<UIView> inView_;
    CGRect fromRect_;
    unsigned arrows_ = 0;
    bool visible_ = false;
};

}  // namespace platform::uikit

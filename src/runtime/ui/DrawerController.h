#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

// The drawer container of the running application: the tab bar controller
// in the centre, an optional left and right drawer (layers) beside it. It
// fires the drawer page events when a drawer with a page opens and closes.
class DrawerController : public platform::uikit::UIViewController {
public:
    using Controller = std::shared_ptr<platform::uikit::UIViewController>;
    using Completion = std::function<void(bool finished)>;

    enum Side { None = 0, Left = 1, Right = 2 };
    // Open and close gesture mask bits.
    static constexpr unsigned kPanNavBar = 2, kPanCenterView = 4, kPanBezelCenterView = 8, kTapNavBar = 16,
                              kTapCenterView = 32, kPanDrawerView = 64;

    static std::shared_ptr<DrawerController> initWithCenterViewController(const Controller& center,
                                                                          const Controller& leftDrawer);

    const Controller& centerViewController() const { return center_; }
    const Controller& leftDrawerViewController() const { return left_; }
    const Controller& rightDrawerViewController() const { return right_; }
    void setLeftDrawerViewController(const Controller& drawer);
    void setRightDrawerViewController(const Controller& drawer);
    Controller sideDrawerViewControllerForSide(int side) const;

    double maximumLeftDrawerWidth() const { return maximumLeftDrawerWidth_; }
    void setMaximumLeftDrawerWidth(double width) { maximumLeftDrawerWidth_ = width; }
    double maximumRightDrawerWidth() const { return maximumRightDrawerWidth_; }
    void setMaximumRightDrawerWidth(double width) { maximumRightDrawerWidth_ = width; }
    unsigned openDrawerGestureModeMask() const { return openDrawerGestureModeMask_; }
    void setOpenDrawerGestureModeMask(unsigned mask) { openDrawerGestureModeMask_ = mask; }
    unsigned closeDrawerGestureModeMask() const { return closeDrawerGestureModeMask_; }
    void setCloseDrawerGestureModeMask(unsigned mask) { closeDrawerGestureModeMask_ = mask; }
    bool showsShadow() const { return showsShadow_; }
    void setShowsShadow(bool value) { showsShadow_ = value; }
    bool shouldStretchDrawer() const { return shouldStretchDrawer_; }
    void setShouldStretchDrawer(bool value) { shouldStretchDrawer_ = value; }
    int centerHiddenInteractionMode() const { return centerHiddenInteractionMode_; }
    void setCenterHiddenInteractionMode(int mode) { centerHiddenInteractionMode_ = mode; }
    // The lower-cased name of the drawers' visual state ("slide", "parallax", ...).
    const std::string& visualState() const { return visualState_; }
    void setVisualState(std::string name, double parallaxFactor = 0);
    double parallaxFactor() const { return parallaxFactor_; }

    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    const std::optional<platform::foundation::Dictionary>& drawerEventContext() const { return drawerEventContext_; }
    void setDrawerEventContext(std::optional<platform::foundation::Dictionary> context) {
        drawerEventContext_ = std::move(context);
    }

    int openSide() const { return openSide_; }
    // Opens a side that has a drawer, over `animationDuration` when animated;
    // "NV_drawerwillshow" now and "NV_drawerdidshow" at the end when its layer holds a page.
    void openDrawerSide(int side, bool animated, Completion completion = {});
    // Closes the open drawer; "NV_drawerwillclose" and "NV_drawerdidclose" with the stored payload.
    void closeDrawerAnimated(bool animated, Completion completion = {});

    std::string className() const override { return "DrawerController"; }

protected:
    void loadView() override;

private:
    void replaceDrawer(Controller& slot, const Controller& drawer);
    void finishLater(bool animated, std::function<void()> step);

    Controller center_;
    Controller left_;
    Controller right_;
    double maximumLeftDrawerWidth_ = 280;
    double maximumRightDrawerWidth_ = 280;
    unsigned openDrawerGestureModeMask_ = 0;
    unsigned closeDrawerGestureModeMask_ = 0;
    bool showsShadow_ = true;
    bool shouldStretchDrawer_ = false;
    int centerHiddenInteractionMode_ = 0;
    std::string visualState_ = "slide";
    double parallaxFactor_ = 0;
    double animationDuration_ = 0;
    std::optional<platform::foundation::Dictionary> drawerEventContext_;
    int openSide_ = None;
};

}  // namespace kestrane

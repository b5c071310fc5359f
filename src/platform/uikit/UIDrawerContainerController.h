#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

class UIPanGestureRecognizer;
class UITapGestureRecognizer;
class UIView;

// Where a drawer is drawn while it moves, relative to its resting place when
// fully open: a horizontal offset, a scale, a rotation about the vertical axis
// (degrees) and an opacity. Nothing is drawn; the numbers are kept so the
// state can be read.
struct DrawerTransform {
    double translationX = 0;
    double scale = 1;
    double rotationDegrees = 0;
    double alpha = 1;
    bool operator==(const DrawerTransform&) const = default;
};

// A ready-made way a drawer moves as it becomes visible.
struct DrawerVisualState {
    std::string name;  // "slide", "slideandscale", "swingingdoor", "parallax"
    double parallaxFactor = 0;
    // side 1 left, 2 right; percentVisible 0 (hidden) to 1 (open), above 1 when stretched.
    std::function<DrawerTransform(int side, double percentVisible, double drawerWidth)> transform;

    static DrawerVisualState slide();
    static DrawerVisualState slideAndScale();
    static DrawerVisualState swingingDoor();
    static DrawerVisualState parallax(double factor);
};

// A container with a centre controller and an optional drawer at each side
// that slides out from under it. The centre sits in the centre container
// view; the drawers' views go into the child container view below it while
// they are shown. Opening and closing animate the centre container view's x
// on the run loop's clock; pan and tap recognisers on the container's view
// open and close the drawers as the gesture masks allow.
class UIDrawerContainerController : public UIViewController {
public:
    using Controller = std::shared_ptr<UIViewController>;
    using Completion = std::function<void(bool finished)>;

    enum Side { None = 0, Left = 1, Right = 2 };
    // Gesture mask bits, for opening and closing.
    static constexpr unsigned kPanNavBar = 2, kPanCenterView = 4, kPanBezelCenterView = 8, kTapNavBar = 16,
                              kTapCenterView = 32, kPanDrawerView = 64;
    // Centre interaction while a drawer is open.
    enum CenterHiddenInteraction { InteractionNone = 0, InteractionFull = 1, InteractionNavigationBarOnly = 2 };

    static constexpr double kMinimumAnimationDuration = 0.15;
    static constexpr double kDefaultAnimationVelocity = 840;
    static constexpr double kDefaultDrawerWidth = 280;
    // Where a pan from the bezel starts, and the height of the centre's navigation bar region.
    static constexpr double kBezelRange = 20;
    static constexpr double kNavigationBarHeight = 64;
    // A pan that ends faster than this (points per second) opens or closes whatever the distance.
    static constexpr double kPanVelocityThreshold = 200;

    UIDrawerContainerController();
    ~UIDrawerContainerController() override;

    // A container around `center` with `leftDrawer` (or none) on the left.
    void initWithCenterViewController(const Controller& center, const Controller& leftDrawer);

    // --- controllers ---
    const Controller& centerViewController() const { return center_; }
    // Replaces the centre; an open drawer stays open over the new centre.
    void setCenterViewController(const Controller& center, bool animated);
    const Controller& leftDrawerViewController() const { return left_; }
    const Controller& rightDrawerViewController() const { return right_; }
    void setLeftDrawerViewController(const Controller& drawer) { replaceDrawer(Left, drawer); }
    void setRightDrawerViewController(const Controller& drawer) { replaceDrawer(Right, drawer); }
    Controller sideDrawerViewControllerForSide(int side) const;

    // --- views ---
    std::shared_ptr<UIView> centerContainerView();
    std::shared_ptr<UIView> childControllerContainerView();
    // The frame of a drawer's view when fully open (child container coordinates).
    CGRect visibleDrawerFrameForSide(int side);

    // --- geometry and speed ---
    double maximumLeftDrawerWidth() const { return maximumLeftDrawerWidth_; }
    void setMaximumLeftDrawerWidth(double width);
    double maximumRightDrawerWidth() const { return maximumRightDrawerWidth_; }
    void setMaximumRightDrawerWidth(double width);
    double animationVelocity() const { return animationVelocity_; }
    void setAnimationVelocity(double pointsPerSecond) { animationVelocity_ = pointsPerSecond; }
    // distance / velocity, never below 0.15 s (an infinite velocity gives the minimum).
    double animationDurationForAnimationDistance(double distance) const {
        return durationForDistance(distance, animationVelocity_);
    }

    // --- appearance ---
    const DrawerVisualState& drawerVisualState() const { return visualState_; }
    void setDrawerVisualState(DrawerVisualState state);
    bool showsShadow() const { return showsShadow_; }
    void setShowsShadow(bool value) { showsShadow_ = value; }
    bool shouldStretchDrawer() const { return shouldStretchDrawer_; }
    void setShouldStretchDrawer(bool value) { shouldStretchDrawer_ = value; }
    // Applies the visual state to that side's drawer at the fraction visible.
    void updateDrawerVisualStateForDrawerSide(int side, double percentVisible);
    void resetDrawerVisualStateForDrawerSide(int side);
    const DrawerTransform& drawerTransform(int side) const { return side == Right ? rightTransform_ : leftTransform_; }
    // How much of that side's drawer is visible now (0 to 1, above 1 when stretched).
    double percentVisible(int side) const { return side == Right ? rightPercent_ : leftPercent_; }

    // --- gestures and interaction ---
    unsigned openDrawerGestureModeMask() const { return openMask_; }
    void setOpenDrawerGestureModeMask(unsigned mask) { openMask_ = mask; }
    unsigned closeDrawerGestureModeMask() const { return closeMask_; }
    void setCloseDrawerGestureModeMask(unsigned mask) { closeMask_ = mask; }
    int centerHiddenInteractionMode() const { return interactionMode_; }
    void setCenterHiddenInteractionMode(int mode);
    // While set, the pan and tap recognisers take no touches.
    bool isAnimatingDrawer() const { return animatingDrawer_; }
    void setAnimatingDrawer(bool value) { animatingDrawer_ = value; }
    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<UITapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }

    // --- opening and closing ---
    int openSide() const { return openSide_; }
    // Setting none also takes the drawer that was out off the container's view.
    void setOpenSide(int side);
    // Called before every presentation of a drawer, by gesture or not: its view
    // goes below the centre, the other drawer's view is hidden.
    virtual void prepareToPresentDrawer(int side, bool animated);
    // Both at the container's `animationVelocity`, read when the movement starts
    // (after the preparation, which may change it).
    void openDrawerSide(int side, bool animated, Completion completion = {}) {
        openDrawerSide(side, animated, 0, UIViewAnimationOptionCurveEaseInOut, std::move(completion));
    }
    void closeDrawerAnimated(bool animated, Completion completion = {}) {
        closeDrawerAnimated(animated, 0, UIViewAnimationOptionCurveEaseInOut, std::move(completion));
    }
    // A velocity of 0 or less means the container's own. The completion gets
    // YES when the drawer ended open (closed), NO when the movement was
    // interrupted (a later movement or a finger took over) or refused (no
    // drawer on that side, the full close running). Off screen nothing animates.
    virtual void openDrawerSide(int side, bool animated, double velocity, unsigned options, Completion completion);
    virtual void closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion);

    std::string className() const override { return "UIDrawerContainerController"; }

protected:
    void loadView() override;
    // The centre replaced; with `manageAppearance` NO the caller runs the
    // appearance calls and the move to the parent itself.
    void replaceCenter(const Controller& center, bool manageAppearance);
    static double durationForDistance(double distance, double velocity);
    // Runs `completion` with `finished` on the next turn (never during the call).
    static void completeSoon(Completion completion, bool finished);

private:
    class GestureDelegate;
    friend class GestureDelegate;

    void replaceDrawer(int side, const Controller& drawer);
    std::shared_ptr<UIDrawerContainerController> selfPointer();
    // Width of the drawer at `side` as it opens.
    double widthForSide(int side) const { return side == Right ? maximumRightDrawerWidth_ : maximumLeftDrawerWidth_; }
    double targetXForSide(int side) const;
    // Moves the centre container to `x`, the visual state following.
    void setCenterX(double x);
    // Moves it there as a movement: animated on screen at `velocity` (0 or less:
    // the container's), at once off screen, nothing before the view exists.
    // At the end `settle` runs unless a later movement took over, and
    // `completion` gets YES only then and when the movement finished.
    void moveCenter(double target, bool animated, double velocity, unsigned options,
                    std::function<void(UIDrawerContainerController&)> settle, Completion completion);
    void applyCenterInteraction();
    void restoreCenterInteraction();
    void hideDrawerView(int side);
    bool viewOnScreen() const;
    // The recognisers' rules.
    bool gestureShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch);
    unsigned regionMask(CGPoint pointInContainer, bool opening) const;
    void handlePan(UIPanGestureRecognizer& pan);
    void handleTap();

    Controller center_;
    Controller left_;
    Controller right_;
    std::shared_ptr<UIView> centerContainerView_;
    std::shared_ptr<UIView> childContainerView_;
    double maximumLeftDrawerWidth_ = kDefaultDrawerWidth;
    double maximumRightDrawerWidth_ = kDefaultDrawerWidth;
    double animationVelocity_ = kDefaultAnimationVelocity;
    DrawerVisualState visualState_ = DrawerVisualState::slide();
    DrawerTransform leftTransform_;
    DrawerTransform rightTransform_;
    double leftPercent_ = 0;
    double rightPercent_ = 0;
    bool showsShadow_ = true;
    bool shouldStretchDrawer_ = false;
    unsigned openMask_ = 0;
    unsigned closeMask_ = 0;
    int interactionMode_ = InteractionNone;
    bool animatingDrawer_ = false;
    int openSide_ = None;
    int presentedSide_ = None;  // the side whose drawer view is out (prepared), open or not
    std::vector<std::weak_ptr<UIView>> disabledCenterViews_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
    std::shared_ptr<UITapGestureRecognizer> tap_;
    std::shared_ptr<GestureDelegate> gestureDelegate_;
    double panStartX_ = 0;
    int movementCount_ = 0;  // open and close movements started; a later one supersedes an earlier
};

}  // namespace platform::uikit

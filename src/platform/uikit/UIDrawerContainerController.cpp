/*
 * Runs a drawer container: a centre controller's view slides sideways inside a centre container
 * view to reveal a left or right drawer view placed beneath it in the child container view.
 * Opening and closing go through moveCenter, which sets the centre's x at once or animates it, and
 * leaves the side bookkeeping to a settle step guarded by a movement counter, so a newer movement,
 * a finger or a removed drawer cancels an older movement's outcome. Movements and pans move the
 * centre through setCenterX, which passes the fraction shown to the visual state that computes
 * each drawer's transform. The pan and tap recognisers, installed in loadView, check the gesture
 * masks through a delegate before taking touches. presentedSide_ records which drawer view is out,
 * while openSide_ changes only when a movement settles open or closed.
 */
#include "platform/uikit/UIDrawerContainerController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// --- visual states -------------------------------------------------------------------------------

DrawerVisualState DrawerVisualState::slide() {
    // The plain slide leaves every drawer at the identity transform whatever the fraction shown;
    // the drawer appears only as the centre moves off it.
    return {"slide", 0, [](int, double, double) { return DrawerTransform{}; }};
}

DrawerVisualState DrawerVisualState::slideAndScale() {
    // Scale goes from 0.9 to 1 and opacity from 0 to 1 as the drawer shows; at half shown, for
    // example, scale is 0.95 and alpha 0.5. A stretched fraction above 1 is clamped here, so
    // stretching adds only through the caller's scale factor.
    return {"slideandscale", 0, [](int, double percent, double) {
                DrawerTransform t;
                double p = std::min(percent, 1.0);
                t.scale = 0.9 + 0.1 * p;
                t.alpha = p;
                return t;
            }};
}

DrawerVisualState DrawerVisualState::swingingDoor() {
    return {"swingingdoor", 0, [](int side, double percent, double) {
                DrawerTransform t;
                double p = std::min(percent, 1.0);
                // The door hangs at the outer edge and turns in from a right angle.
                double angle = 90.0 * (1.0 - p);
                // The angle falls from 90 to 0 as the drawer opens, and its sign is mirrored for
                // the right side: at a quarter shown it is 67.5 degrees on the left and -67.5 on
                // the right.
                t.rotationDegrees = side == UIDrawerContainerController::Right ? -angle : angle;
                return t;
            }};
}

DrawerVisualState DrawerVisualState::parallax(double factor) {
    // A zero, negative or NaN factor falls back to 2; the negated test also catches NaN.
    if (!(factor > 0)) factor = 2.0;
    return {"parallax", factor, [factor](int side, double percent, double width) {
                DrawerTransform t;
                double p = std::min(percent, 1.0);
                // The drawer covers 1/factor of the distance the centre does.
                double hidden = -width * (1.0 - p) / factor;
                // With factor 2, width 280 and half shown, hidden is -280 × 0.5 / 2 = -70, so a
                // left drawer sits 70 points short of its open place and a right one 70 points the
                // other way; fully shown, both are at 0.
                t.translationX = side == UIDrawerContainerController::Right ? -hidden : hidden;
                return t;
            }};
}

// --- gesture delegate ----------------------------------------------------------------------------

class UIDrawerContainerController::GestureDelegate : public UIGestureRecognizerDelegate {
public:
    // Holds the controller weakly, so the delegate does not keep it alive; once the controller is
    // gone every touch is refused.
    explicit GestureDelegate(std::weak_ptr<UIDrawerContainerController> owner) : owner_(std::move(owner)) {}
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch) override {
        auto owner = owner_.lock();
        return owner && owner->gestureShouldReceiveTouch(recognizer, touch);
    }

private:
    std::weak_ptr<UIDrawerContainerController> owner_;
};

// --- views -------------------------------------------------------------------------------------

namespace {

// The child container keeps the centre as large as itself (wherever it has
// slid) and the drawers at their open frames when its size changes.
class ChildContainerView : public UIView {
public:
    // The relayout callback runs after the base layout pass, so the centre and the presented
    // drawer follow the container's new bounds.
    explicit ChildContainerView(std::function<void()> relayout) : relayout_(std::move(relayout)) {}
    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (relayout_) relayout_();
    }

private:
    std::function<void()> relayout_;
};

}  // namespace

// --- set-up --------------------------------------------------------------------------------------

UIDrawerContainerController::UIDrawerContainerController() = default;

UIDrawerContainerController::~UIDrawerContainerController() = default;

std::shared_ptr<UIDrawerContainerController> UIDrawerContainerController::selfPointer() {
    // shared_from_this works only once the controller is held by a shared_ptr, so loadView and
    // every caller of this need that ownership.
    return std::static_pointer_cast<UIDrawerContainerController>(shared_from_this());
}

void UIDrawerContainerController::initWithCenterViewController(const Controller& center, const Controller& leftDrawer) {
    // The centre goes in before the left drawer; no right drawer is set here.
    setCenterViewController(center, false);
    setLeftDrawerViewController(leftDrawer);
}

void UIDrawerContainerController::loadView() {
    // The root view takes the main screen's bounds; the child container fills it through
    // constraints, and the centre container sits inside the child container.
    auto container = UIView::create(UIScreen::mainScreen()->bounds());
    setView(container);
    auto child = childControllerContainerView();
    container->addSubview(child);
    container->addFillConstraintsForSubview(child);
    auto centerView = centerContainerView();
    child->addSubview(centerView);
    // The centre starts at the open side's x (0 when none is open), which matches an
    // openDrawerSide call that settled before the view existed.
    centerView->setFrame(CGRect(CGPoint{targetXForSide(openSide_), 0}, child->bounds().size));
    if (center_) {
        centerView->addSubview(center_->view());
        centerView->addFillConstraintsForSubview(center_->view());
    }
    // A drawer opened before the view existed shows now.
    if (auto drawer = sideDrawerViewControllerForSide(openSide_)) {
        // The drawer view goes below the centre, so the centre covers it where they overlap.
        child->insertSubviewBelow(drawer->view(), centerView);
        drawer->view()->setFrame(visibleDrawerFrameForSide(openSide_));
        // Centre interaction can only be turned off now that the centre container and its subviews
        // exist.
        applyCenterInteraction();
    }

    // The recognisers are built after the views; both share one delegate, which uses the masks to
    // decide whether they take a touch.
    pan_ = std::make_shared<UIPanGestureRecognizer>();
    tap_ = std::make_shared<UITapGestureRecognizer>();
    gestureDelegate_ = std::make_shared<GestureDelegate>(selfPointer());
    std::weak_ptr<UIDrawerContainerController> weak = selfPointer();
    // The targets capture a weak pointer, so the recognisers do not keep the controller alive.
    pan_->addTarget([weak](UIGestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->handlePan(static_cast<UIPanGestureRecognizer&>(recognizer));
    });
    tap_->addTarget([weak](UIGestureRecognizer& recognizer) {
        // The tap acts only in its recognised state; the pan target gets every state and sorts
        // them in handlePan.
        if (recognizer.state() != UIGestureRecognizerStateRecognized) return;
        if (auto self = weak.lock()) self->handleTap();
    });
    for (const std::shared_ptr<UIGestureRecognizer>& recognizer :
         {std::static_pointer_cast<UIGestureRecognizer>(pan_), std::static_pointer_cast<UIGestureRecognizer>(tap_)}) {
        // Both recognisers sit on the root view, so touches on the centre and on a shown drawer
        // both reach them.
        recognizer->setDelegate(gestureDelegate_);
        container->addGestureRecognizer(recognizer);
    }
}

std::shared_ptr<UIView> UIDrawerContainerController::centerContainerView() {
    // Created lazily, so loadView, replaceCenter and setCenterX all reach the same view.
    if (!centerContainerView_) centerContainerView_ = UIView::create();
    return centerContainerView_;
}

std::shared_ptr<UIView> UIDrawerContainerController::childControllerContainerView() {
    if (!childContainerView_) {
        // The relayout closure holds the controller weakly because the controller owns this view.
        std::weak_ptr<UIDrawerContainerController> weak =
            std::static_pointer_cast<UIDrawerContainerController>(shared_from_this());
        childContainerView_ = std::make_shared<ChildContainerView>([weak] {
            auto self = weak.lock();
            if (!self || !self->centerContainerView_) return;
            // Only the size changes; the origin keeps the centre's current slide, so after a
            // resize an open centre stays out by the same x.
            auto size = self->childContainerView_->bounds().size;
            auto frame = self->centerContainerView_->frame();
            self->centerContainerView_->setFrame(CGRect(frame.origin, size));
            // Only a drawer view that is still attached gets a new frame; a right drawer's x
            // depends on the container width.
            if (auto drawer = self->sideDrawerViewControllerForSide(self->presentedSide_)) {
                if (auto drawerView = drawer->viewIfLoaded(); drawerView && drawerView->superview())
                    drawerView->setFrame(self->visibleDrawerFrameForSide(self->presentedSide_));
            }
        });
    }
    return childContainerView_;
}

// --- controllers ---------------------------------------------------------------------------------

void UIDrawerContainerController::setCenterViewController(const Controller& center, bool) {
    // Runs the swap with appearance handling; the centre container is not moved, so an open drawer
    // stays open.
    replaceCenter(center, true);
}

void UIDrawerContainerController::setOpenSide(int side) {
    // A side other than None is only recorded: the centre does not move and no drawer is
    // presented.
    openSide_ = side;
    if (side != None || presentedSide_ == None) return;
    // Clearing the open side detaches the presented drawer view and turns centre interaction back
    // on, again without moving the centre.
    if (auto drawer = sideDrawerViewControllerForSide(presentedSide_)) {
        if (auto drawerView = drawer->viewIfLoaded()) drawerView->removeFromSuperview();
    }
    presentedSide_ = None;
    restoreCenterInteraction();
}

void UIDrawerContainerController::replaceCenter(const Controller& center, bool manageAppearance) {
    // The same controller, including null when there is none, changes nothing.
    if (center == center_) return;
    // Appearance calls are sent only when the caller asks for them and the container's view is in
    // a window.
    bool onScreen = manageAppearance && viewOnScreen();
    if (auto old = center_) {
        if (onScreen) old->beginAppearanceTransition(false, false);
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
        // The old view is detached only if it is still in the centre container, so a view already
        // moved elsewhere is left there.
        if (auto oldView = old->viewIfLoaded(); oldView && oldView->superview() == centerContainerView_)
            oldView->removeFromSuperview();
        if (onScreen) old->endAppearanceTransition();
    }
    // The views that were turned off belonged to the old centre, so they are restored before the
    // swap; the new centre gets its own pass below.
    restoreCenterInteraction();
    center_ = center;
    // A null centre leaves the container empty.
    if (!center) return;
    addChildViewController(center);
    if (isViewLoaded()) {
        if (onScreen) center->beginAppearanceTransition(true, false);
        centerContainerView_->addSubview(center->view());
        centerContainerView_->addFillConstraintsForSubview(center->view());
        if (onScreen) center->endAppearanceTransition();
        // Applies the open-drawer interaction mode to the new centre's views.
        if (openSide_ != None) applyCenterInteraction();
    }
    // With manageAppearance false, the caller sends didMove itself.
    if (manageAppearance) center->didMoveToParentViewController(selfPointer());
}

UIDrawerContainerController::Controller UIDrawerContainerController::sideDrawerViewControllerForSide(int side) const {
    if (side == Left) return left_;
    if (side == Right) return right_;
    return nullptr;
}

void UIDrawerContainerController::replaceDrawer(int side, const Controller& drawer) {
    // Any side other than Left uses the right slot, so callers pass only Left or Right.
    auto& slot = side == Left ? left_ : right_;
    if (slot == drawer) return;
    if (auto old = slot) {
        old->willMoveToParentViewController(nullptr);
        // The old view leaves the container whether or not it was shown.
        if (auto oldView = old->viewIfLoaded()) oldView->removeFromSuperview();
        old->removeFromParentViewController();
    }
    slot = drawer;
    if (drawer) {
        addChildViewController(drawer);
        // Replacing the open drawer keeps that side open with the new one.
        if (isViewLoaded() && presentedSide_ == side) {
            // The new view takes the old one's place below the centre, at the open frame.
            childContainerView_->insertSubviewBelow(drawer->view(), centerContainerView_);
            drawer->view()->setFrame(visibleDrawerFrameForSide(side));
        }
        drawer->didMoveToParentViewController(selfPointer());
    } else if (openSide_ == side || presentedSide_ == side) {
        // The side that was out lost its drawer: the centre comes back.
        if (openSide_ == side) openSide_ = None;
        presentedSide_ = None;
        // Bumping the counter makes any movement still running skip its settle, so that movement
        // cannot reopen the side that lost its drawer.
        ++movementCount_;
        // The centre snaps back without animation.
        if (isViewLoaded()) setCenterX(0);
        restoreCenterInteraction();
    }
}

CGRect UIDrawerContainerController::visibleDrawerFrameForSide(int side) {
    // Uses the child container's current bounds: with a width of 375 and a right drawer width of
    // 280, the right frame starts at x 95. Sides other than Left and Right give a zero rect.
    auto bounds = childControllerContainerView()->bounds();
    if (side == Left) return CGRect(CGPoint{0, 0}, CGSize{maximumLeftDrawerWidth_, bounds.size.height});
    if (side == Right) {
        return CGRect(CGPoint{bounds.size.width - maximumRightDrawerWidth_, 0},
                      CGSize{maximumRightDrawerWidth_, bounds.size.height});
    }
    return CGRectZero;
}

// --- geometry ------------------------------------------------------------------------------------

void UIDrawerContainerController::setMaximumLeftDrawerWidth(double width) {
    maximumLeftDrawerWidth_ = width;
    // An open drawer's centre jumps to the new width at once, so the drawer stays fully shown.
    if (openSide_ == Left && isViewLoaded()) setCenterX(targetXForSide(Left));
}

void UIDrawerContainerController::setMaximumRightDrawerWidth(double width) {
    maximumRightDrawerWidth_ = width;
    if (openSide_ == Right && isViewLoaded()) setCenterX(targetXForSide(Right));
}

double UIDrawerContainerController::durationForDistance(double distance, double velocity) {
    // Example: 280 points at 840 points per second gives 1/3 s, while 50 points gives about 0.06 s
    // and is raised to 0.15 s.
    double duration = std::fabs(distance) / std::fabs(velocity);
    // A zero or missing velocity would never arrive; an infinite one arrives at once.
    if (!std::isfinite(duration) || !(velocity == velocity)) duration = kMinimumAnimationDuration;
    return std::max(duration, kMinimumAnimationDuration);
}

double UIDrawerContainerController::targetXForSide(int side) const {
    // The centre moves right to show the left drawer and left to show the right one, each time by
    // that drawer's width.
    if (side == Left) return maximumLeftDrawerWidth_;
    if (side == Right) return -maximumRightDrawerWidth_;
    return 0;
}

void UIDrawerContainerController::setCenterX(double x) {
    auto centerView = centerContainerView();
    auto frame = centerView->frame();
    frame.origin.x = x;
    centerView->setFrame(frame);
    // The sign of x says which drawer shows: x 140 with a left width of 280 gives 0.5. At 0, the
    // presented drawer is set fully hidden.
    if (x > 0) updateDrawerVisualStateForDrawerSide(Left, x / maximumLeftDrawerWidth_);
    else if (x < 0) updateDrawerVisualStateForDrawerSide(Right, -x / maximumRightDrawerWidth_);
    else if (presentedSide_ != None) updateDrawerVisualStateForDrawerSide(presentedSide_, 0);
}

// --- visual state --------------------------------------------------------------------------------

void UIDrawerContainerController::setDrawerVisualState(DrawerVisualState state) {
    // The new state takes effect at the next update; the stored transforms keep the old state's
    // values until then.
    visualState_ = std::move(state);
}

void UIDrawerContainerController::updateDrawerVisualStateForDrawerSide(int side, double percentVisible) {
    if (side != Left && side != Right) return;
    // Negative and NaN fractions become 0; values above 1 are kept for stretching.
    if (!(percentVisible >= 0)) percentVisible = 0;
    (side == Left ? leftPercent_ : rightPercent_) = percentVisible;
    auto& transform = side == Left ? leftTransform_ : rightTransform_;
    // A state without a transform function gives the identity transform.
    transform = visualState_.transform ? visualState_.transform(side, percentVisible, widthForSide(side))
                                       : DrawerTransform{};
    // A drawer pulled past its width stretches instead of leaving a gap.
    if (percentVisible > 1 && shouldStretchDrawer_) transform.scale *= percentVisible;
    if (auto drawer = sideDrawerViewControllerForSide(side)) {
        // Only opacity reaches the drawer's view; translation, scale and rotation are stored for
        // drawerTransform to read.
        if (auto drawerView = drawer->viewIfLoaded()) drawerView->setAlpha(transform.alpha);
    }
}

void UIDrawerContainerController::resetDrawerVisualStateForDrawerSide(int side) {
    if (side != Left && side != Right) return;
    (side == Left ? leftTransform_ : rightTransform_) = DrawerTransform{};
    if (auto drawer = sideDrawerViewControllerForSide(side)) {
        if (auto drawerView = drawer->viewIfLoaded()) drawerView->setAlpha(1);
    }
}

// --- centre interaction --------------------------------------------------------------------------

void UIDrawerContainerController::setCenterHiddenInteractionMode(int mode) {
    // Values outside the enum are ignored; the mode takes effect at once only while a drawer is
    // open.
    if (mode < InteractionNone || mode > InteractionNavigationBarOnly) return;
    interactionMode_ = mode;
    if (openSide_ != None) applyCenterInteraction();
}

void UIDrawerContainerController::applyCenterInteraction() {
    // Restoring first keeps repeated calls from piling up entries.
    restoreCenterInteraction();
    if (!isViewLoaded()) return;
    // Only views that were on are switched off and recorded, so a view its own controller disabled
    // stays disabled after restoring.
    auto disable = [this](const std::shared_ptr<UIView>& view) {
        if (!view || !view->isUserInteractionEnabled()) return;
        view->setUserInteractionEnabled(false);
        disabledCenterViews_.push_back(view);
    };
    if (interactionMode_ == InteractionNone) {
        // InteractionNone turns off the whole centre container; InteractionFull matches neither
        // branch and leaves everything on.
        disable(centerContainerView_);
    } else if (interactionMode_ == InteractionNavigationBarOnly) {
        // Only the navigation bar region takes touches: everything else of the centre is off.
        for (const auto& subview : centerContainerView_->subviews()) {
            for (const auto& inner : subview->subviews()) {
                if (inner->className() != "UINavigationBar" && inner->frame().origin.y >= 0 &&
                    inner->frame().maxY() > kNavigationBarHeight)
                    disable(inner);
            }
        }
    }
}

void UIDrawerContainerController::restoreCenterInteraction() {
    // Weak entries skip views that have since been released.
    for (auto& weak : disabledCenterViews_) {
        if (auto view = weak.lock()) view->setUserInteractionEnabled(true);
    }
    disabledCenterViews_.clear();
}

// --- opening and closing -------------------------------------------------------------------------

bool UIDrawerContainerController::viewOnScreen() const {
    // On screen means loaded and in a window; appearance calls and animations depend on this.
    auto own = viewIfLoaded();
    return own && own->window();
}

void UIDrawerContainerController::completeSoon(Completion completion, bool finished) {
    if (!completion) return;
    // Posting, even with a zero delay, keeps completions from running inside the call that started
    // them.
    foundation::RunLoop::main().postAfter(foundation::Seconds(0),
                                          [completion = std::move(completion), finished] { completion(finished); });
}

void UIDrawerContainerController::hideDrawerView(int side) {
    if (auto drawer = sideDrawerViewControllerForSide(side)) {
        if (auto drawerView = drawer->viewIfLoaded(); drawerView && drawerView->superview()) {
            // Appearance calls go out only if the view was in a window.
            bool shown = drawerView->window() != nullptr;
            if (shown) drawer->beginAppearanceTransition(false, false);
            drawerView->removeFromSuperview();
            if (shown) drawer->endAppearanceTransition();
        }
    }
    // Both the transform and the percent are reset, so a later presentation starts from hidden.
    resetDrawerVisualStateForDrawerSide(side);
    (side == Left ? leftPercent_ : rightPercent_) = 0;
}

void UIDrawerContainerController::prepareToPresentDrawer(int side, bool animated) {
    auto drawer = sideDrawerViewControllerForSide(side);
    // A side without a drawer changes nothing, not even presentedSide_.
    if (!drawer) return;
    int other = side == Left ? Right : Left;
    // Only one drawer view is out at a time.
    if (presentedSide_ == other) hideDrawerView(other);
    // The side is marked presented even before the view loads, so a later close and the relayout
    // know which drawer is out.
    presentedSide_ = side;
    if (!isViewLoaded()) return;
    auto drawerView = drawer->view();
    // A drawer that is already inside gets no second appearance transition; only its frame and
    // state are refreshed.
    if (drawerView->superview() != childContainerView_) {
        bool onScreen = viewOnScreen();
        // The container runs the drawer's appearance, so the window does not repeat it.
        if (onScreen) drawer->beginAppearanceTransition(true, animated);
        childContainerView_->insertSubviewBelow(drawerView, centerContainerView_);
        if (onScreen) drawer->endAppearanceTransition();
    }
    drawerView->setFrame(visibleDrawerFrameForSide(side));
    // The drawer starts fully hidden, and the moving centre raises the fraction from there.
    updateDrawerVisualStateForDrawerSide(side, 0);
}

void UIDrawerContainerController::openDrawerSide(int side, bool animated, double velocity, unsigned options,
                                                 Completion completion) {
    auto drawer = sideDrawerViewControllerForSide(side);
    // Refused calls still complete on the next turn, with false.
    if (!drawer || animatingDrawer_) {
        completeSoon(std::move(completion), false);
        return;
    }
    // Preparation is skipped when the side is already out, as after a pan.
    if (presentedSide_ != side) prepareToPresentDrawer(side, animated);
    // Opened before the view exists: the view shows it open when it loads.
    moveCenter(targetXForSide(side), animated, velocity, options,
               [side](UIDrawerContainerController& self) {
                   self.openSide_ = side;
                   self.applyCenterInteraction();
               },
               std::move(completion));
}

void UIDrawerContainerController::moveCenter(double target, bool animated, double velocity, unsigned options,
                                             std::function<void(UIDrawerContainerController&)> settle,
                                             Completion completion) {
    // Each movement takes a new count, and the done closure compares it at the end.
    int movement = ++movementCount_;
    // The closure holds the controller weakly, so a released controller makes it report false and
    // skip settle.
    Completion done = [weak = std::weak_ptr<UIDrawerContainerController>(selfPointer()), movement,
                       settle = std::move(settle), completion = std::move(completion)](bool finished) {
        auto self = weak.lock();
        // A later movement took over: this one did not end where it meant to.
        bool current = self && self->movementCount_ == movement;
        if (current) settle(*self);
        if (completion) completion(finished && current);
    };
    // Before the view exists nothing moves, and the movement settles on the next turn; loadView
    // later places the centre from openSide_.
    if (!isViewLoaded()) {
        completeSoon(std::move(done), true);
        return;
    }
    // Stops any running slide first; an earlier movement's end then finds a newer count and skips
    // its settle.
    UIViewAnimator::shared().cancelAnimationsOfView(*centerContainerView_);
    // Unanimated or off-screen moves jump straight to the target and still report finished on the
    // next turn.
    if (!animated || !viewOnScreen()) {
        setCenterX(target);
        completeSoon(std::move(done), true);
        return;
    }
    double distance = std::fabs(centerContainerView_->frame().origin.x - target);
    // The duration uses the remaining distance, so closing a half-open 280-point drawer covers 140
    // points, which at 840 takes 1/6 s. A velocity of 0 or less uses animationVelocity_.
    double duration = durationForDistance(distance, velocity > 0 ? velocity : animationVelocity_);
    // The block sets the end position through setCenterX, and done receives the animation's
    // finished flag.
    UIView::animateWithDuration(duration, 0, options, [this, target] { setCenterX(target); }, std::move(done));
}

void UIDrawerContainerController::closeDrawerAnimated(bool animated, double velocity, unsigned options,
                                                      Completion completion) {
    if (animatingDrawer_) {
        completeSoon(std::move(completion), false);
        return;
    }
    // The side is captured now, so a presented but unopened drawer, as after an aborted pan, is
    // closed too.
    int closing = presentedSide_ != None ? presentedSide_ : openSide_;
    moveCenter(0, animated, velocity, options,
               [closing](UIDrawerContainerController& self) {
                   self.openSide_ = None;
                   // presentedSide_ is cleared only if it still names that side.
                   if (self.presentedSide_ == closing) self.presentedSide_ = None;
                   self.hideDrawerView(closing);
                   self.restoreCenterInteraction();
               },
               std::move(completion));
}

// --- gestures ------------------------------------------------------------------------------------

unsigned UIDrawerContainerController::regionMask(CGPoint point, bool opening) const {
    // The point is in child container coordinates. Outside the centre, closing counts it as the
    // drawer region and opening counts it as nothing.
    auto centerFrame = centerContainerView_->frame();
    if (!centerFrame.contains(point)) return opening ? 0u : static_cast<unsigned>(kPanDrawerView);
    double xInCenter = point.x - centerFrame.origin.x;
    double yInCenter = point.y - centerFrame.origin.y;
    unsigned mask = kPanCenterView | kTapCenterView;
    if (yInCenter < kNavigationBarHeight) mask |= kPanNavBar | kTapNavBar;
    // The bezel is 20 points at either edge of the centre: in a 320-wide centre, x below 20 or
    // above 300 qualifies.
    if (opening && (xInCenter < kBezelRange || xInCenter > centerFrame.size.width - kBezelRange))
        mask |= kPanBezelCenterView;
    return mask;
}

bool UIDrawerContainerController::gestureShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch) {
    // While the flag is set, or before the views exist, neither recogniser takes touches.
    if (animatingDrawer_ || !isViewLoaded()) return false;
    CGPoint point = touch.locationInView(childContainerView_);
    bool isTap = &recognizer == tap_.get();
    if (openSide_ == None) {
        // Only pans open; taps only close.
        if (isTap) return false;
        unsigned region = regionMask(point, true);
        // The bezel counts as the centre too, and the navigation bar as part of the centre.
        return (region & openMask_ & (kPanNavBar | kPanCenterView | kPanBezelCenterView)) != 0;
    }
    unsigned region = regionMask(point, false);
    // For closing, taps count on the bar or the centre, and pans also count on the drawer; the
    // bezel bit is never produced here.
    unsigned allowed = isTap ? (kTapNavBar | kTapCenterView) : (kPanNavBar | kPanCenterView | kPanDrawerView);
    return (region & closeMask_ & allowed) != 0;
}

void UIDrawerContainerController::handleTap() {
    // A tap with no open drawer does nothing; with one open, it closes at the default velocity.
    if (openSide_ != None) closeDrawerAnimated(true);
}

void UIDrawerContainerController::handlePan(UIPanGestureRecognizer& pan) {
    auto state = pan.state();
    if (state == UIGestureRecognizerState::Began) {
        // The start x anchors the translation, so a pan over a moving centre picks up from where
        // the centre is.
        panStartX_ = centerContainerView_->frame().origin.x;
        ++movementCount_;  // a movement of the program in flight yields to the finger
        UIViewAnimator::shared().cancelAnimationsOfView(*centerContainerView_);
        return;
    }
    // The translation is measured in the root view.
    double x = panStartX_ + pan.translationInView(view()).x;
    if (state == UIGestureRecognizerState::Changed) {
        // The sign of x picks the side being dragged out.
        int side = x > 0 ? Left : x < 0 ? Right : None;
        // A side without a drawer, or one the gesture may not open, does not move.
        if (side != None && (!sideDrawerViewControllerForSide(side) || (openSide_ != side && openSide_ != None &&
                                                                         presentedSide_ != side))) {
            // A blocked side pins the centre at 0.
            x = 0;
            side = None;
        }
        // Crossing 0 hides the other side's drawer and prepares this one.
        if (side != None && side != presentedSide_) prepareToPresentDrawer(side, true);
        double width = widthForSide(side);
        if (side != None && std::fabs(x) > width) {
            // Past the width only a stretching drawer follows, with resistance.
            double over = std::fabs(x) - width;
            // Example with width 280: a drag to 360 is 80 over, giving 300 when stretching and 280
            // otherwise.
            double allowed = shouldStretchDrawer_ ? over / 4 : 0;
            x = (width + allowed) * (side == Left ? 1 : -1);
        }
        setCenterX(x);
        return;
    }
    // Other states change nothing.
    if (state != UIGestureRecognizerState::Ended && state != UIGestureRecognizerState::Cancelled) return;
    double velocity = pan.velocityInView(view()).x;
    int side = presentedSide_;
    // With nothing presented, there is nothing to settle.
    if (side == None) return;
    double width = widthForSide(side);
    double shown = side == Left ? centerContainerView_->frame().origin.x : -centerContainerView_->frame().origin.x;
    double outward = side == Left ? velocity : -velocity;
    bool open = state == UIGestureRecognizerState::Ended &&
                ((shown > width / 2 && outward >= 0) || outward > kPanVelocityThreshold);
    // The finger's speed becomes the animation velocity; a still finger gives 0, which falls back
    // to the container's velocity.
    double speed = std::fabs(velocity);
    if (open) {
        openDrawerSide(side, true, speed, UIViewAnimationOptionCurveEaseOut, {});
    } else {
        closeDrawerAnimated(true, speed, UIViewAnimationOptionCurveEaseOut, {});
    }
}

}  // namespace platform::uikit

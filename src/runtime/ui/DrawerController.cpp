/*
 * Adds drawer page events, a duration-based speed and a full close to the platform's drawer
 * container. prepareToPresentDrawer builds a payload for a side drawer whose layer has a main
 * page, then fires the will-show event. openDrawerSide and closeDrawerAnimated wrap the caller's
 * completion so that the did-show and did-close events fire with that same payload, which is the
 * state these methods share. The full close chains two animations: the centre slides out to the
 * far edge, the centre content is swapped, and the centre slides back. The payload is then cleared
 * without any close events.
 */
#include "runtime/ui/DrawerController.h"

#include <cmath>

#include "platform/uikit/UIView.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::uikit;

namespace {

// The pause before the centre slides back in a full close.
constexpr double kFullCloseReturnDelay = 0.1;

}  // namespace

// Makes the shared object first and only then runs the container's initializer on it, so
// selfPointer has an owner to share from.
std::shared_ptr<DrawerController> DrawerController::initWithCenterViewController(const Controller& center,
                                                                                const Controller& leftDrawer) {
    auto drawer = std::make_shared<DrawerController>();
    drawer->UIDrawerContainerController::initWithCenterViewController(center, leftDrawer);
    return drawer;
}

std::shared_ptr<DrawerController> DrawerController::selfPointer() {
    return std::static_pointer_cast<DrawerController>(shared_from_this());
}

// Runs before the container's own preparation, so the speed and the will-show event are set before
// the drawer moves. Any side other than Left or Right leaves the payload empty.
void DrawerController::prepareToPresentDrawer(int side, bool animated) {
    // A drawer without a page must never fire with the payload of another.
    drawerEventContext_.reset();
    if (side == Left || side == Right) {
        double width = side == Left ? maximumLeftDrawerWidth() : maximumRightDrawerWidth();
        // A duration of 0 gives an infinite speed: the container's minimum duration applies.
        setAnimationVelocity(width / animationDuration_);
        // Only a layer with a live main page gets a payload. Any other drawer opens with none, so
        // no drawer event fires for it.
        auto layer = std::dynamic_pointer_cast<ContainerViewController>(sideDrawerViewControllerForSide(side));
        if (auto page = layer ? layer->mainWebViewController() : nullptr) {
            // The payload nests the page's event context under target.webview and the side under
            // drawer.edge, as in {"target":{"webview":…},"drawer":{"edge":"left"}}.
            drawerEventContext_ = Dictionary{{"target", Dictionary{{"webview", page->getEventContext()}}},
                                             {"drawer", Dictionary{{"edge", side == Left ? "left" : "right"}}}};
            EventService::instance()->fireEvent(NVEvent::drawerWillShow, *drawerEventContext_);
        }
    }
    UIDrawerContainerController::prepareToPresentDrawer(side, animated);
}

void DrawerController::openDrawerSide(int side, bool animated, double velocity, unsigned options,
                                      Completion completion) {
    // The completion holds the controller weakly, so a pending animation does not keep it alive.
    // The caller's completion runs whether or not the open finished.
    std::weak_ptr<DrawerController> weak = selfPointer();
    UIDrawerContainerController::openDrawerSide(
        side, animated, velocity, options, [weak, completion = std::move(completion)](bool finished) {
            auto self = weak.lock();
            if (finished && self && self->drawerEventContext_) {
                EventService::instance()->fireEvent(NVEvent::drawerDidShow, *self->drawerEventContext_);
            }
            if (completion) completion(finished);
        });
}

void DrawerController::closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion) {
    // Fires before the close starts, and only when the opening drawer had a payload.
    if (drawerEventContext_) EventService::instance()->fireEvent(NVEvent::drawerWillClose, *drawerEventContext_);
    // Ends editing in both drawers so a text field in a drawer gives up focus. viewIfLoaded avoids
    // loading a view just for this.
    for (const auto& drawer : {leftDrawerViewController(), rightDrawerViewController()}) {
        if (auto drawerView = drawer ? drawer->viewIfLoaded() : nullptr) drawerView->endEditing(true);
    }
    std::weak_ptr<DrawerController> weak = selfPointer();
    UIDrawerContainerController::closeDrawerAnimated(
        animated, velocity, options, [weak, completion = std::move(completion)](bool finished) {
            auto self = weak.lock();
            if (finished && self && self->drawerEventContext_) {
                // Clears the payload before firing with the moved copy. A close that did not
                // finish keeps the payload for a later close.
                auto context = std::move(*self->drawerEventContext_);
                self->drawerEventContext_.reset();
                EventService::instance()->fireEvent(NVEvent::drawerDidClose, context);
            }
            if (completion) completion(finished);
        });
}

void DrawerController::setCenterViewControllerWithFullCloseAnimation(const Controller& center, bool animated,
                                                                     FullClose drawerFullClose,
                                                                     Completion completion) {
    int side = openSide();
    // Falls back to a plain swap when no drawer is open, when the swap is not animated, or when
    // the container's view is not loaded. With no drawer to close, the completion still runs and
    // reports true.
    if (side == None || !animated || !isViewLoaded()) {
        setCenterViewController(center, animated);
        if (side != None) {
            closeDrawerAnimated(animated, std::move(completion));
        } else {
            completeSoon(std::move(completion), true);
        }
        return;
    }
    auto oldCenter = centerViewController();
    bool same = oldCenter == center;
    auto drawer = sideDrawerViewControllerForSide(side);
    auto centerView = centerContainerView();
    auto childView = childControllerContainerView();
    double width = childView->bounds().size.width;
    // The centre slides fully off toward the drawer's side. For example, a width of 375 with a
    // left drawer open at x 280 gives a first distance of 95.
    double target = side == Left ? width : -width;
    double distance = std::fabs(centerView->frame().origin.x - target);
    double firstDuration = animationDurationForAnimationDistance(distance);
    auto startFrame = centerView->frame();
    setAnimatingDrawer(true);
    // Appearance calls are skipped when the new centre is the old one, since it neither leaves nor
    // arrives.
    if (!same && oldCenter) oldCenter->beginAppearanceTransition(false, true);

    std::weak_ptr<DrawerController> weak = selfPointer();
    UIView::animateWithDuration(
        firstDuration, 0, UIViewAnimationOptionNone,
        [centerView, drawer, childView, startFrame, target] {
            // Keeps the y position and size. The drawer view grows to the container's full bounds,
            // so it covers the width while the centre is off.
            centerView->setFrame(CGRect(CGPoint{target, startFrame.origin.y}, startFrame.size));
            if (auto drawerView = drawer ? drawer->viewIfLoaded() : nullptr) drawerView->setFrame(childView->bounds());
        },
        [weak, center, same, oldCenter, drawer, side, animated, drawerFullClose = std::move(drawerFullClose),
         completion = std::move(completion)](bool) mutable {
            auto self = weak.lock();
            // If the controller is gone, the rest is skipped and the caller is told false.
            if (!self) {
                if (completion) completion(false);
                return;
            }
            if (drawerFullClose) drawerFullClose(true);
            auto centerView = self->centerContainerView();
            // The off-screen frame is saved and restored after the swap, so the new centre starts
            // its slide back from off screen.
            auto offScreen = centerView->frame();
            // The caller's appearance calls below stand for the container's own.
            self->replaceCenter(center, false);
            (void)animated;
            centerView->setFrame(offScreen);
            // Holds the drawer in its fully open visual state until the slide back starts.
            self->updateDrawerVisualStateForDrawerSide(side, 1.0);
            if (!same) {
                if (oldCenter) oldCenter->endAppearanceTransition();
                if (center) center->beginAppearanceTransition(true, true);
            }
            if (drawer) drawer->beginAppearanceTransition(false, true);
            auto childView = self->childControllerContainerView();
            // The return covers the full width and starts after kFullCloseReturnDelay.
            double secondDuration = self->animationDurationForAnimationDistance(childView->bounds().size.width);
            UIView::animateWithDuration(
                secondDuration, kFullCloseReturnDelay, UIViewAnimationOptionNone,
                [weak, centerView, childView, side] {
                    centerView->setFrame(childView->bounds());
                    // Animates the drawer's visual state down to closed alongside the slide.
                    if (auto self = weak.lock()) self->updateDrawerVisualStateForDrawerSide(side, 0.0);
                },
                [weak, center, same, drawer, side, completion = std::move(completion)](bool finished) {
                    auto self = weak.lock();
                    if (self) {
                        // Finishes the containment of the new centre now that it is in place.
                        if (!same && center) {
                            center->endAppearanceTransition();
                            center->didMoveToParentViewController(self);
                        }
                        if (drawer) drawer->endAppearanceTransition();
                        self->resetDrawerVisualStateForDrawerSide(side);
                        if (auto drawerView = drawer ? drawer->viewIfLoaded() : nullptr) {
                            // After it filled the full bounds, the drawer view goes back to its
                            // usual visible frame for that side.
                            drawerView->setFrame(self->visibleDrawerFrameForSide(side));
                        }
                        // Marks the drawer closed directly, since no close call ran.
                        self->setOpenSide(None);
                        self->setAnimatingDrawer(false);
                        // The drawer is gone without a close: its payload must not reach a later event.
                        self->drawerEventContext_.reset();
                    }
                    if (completion) completion(finished);
                });
        });
}

}  // namespace kestrane

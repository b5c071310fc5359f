#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIDrawerContainerController.h"

namespace kestrane {

// The drawer container of the running application: the tab bar controller
// in the centre, an optional left and right drawer (layers) beside it. On top
// of the platform's container it fires the drawer page events when a drawer
// whose layer holds a page opens and closes, derives the animation speed from
// a duration for the full width, ends editing in the drawers when one closes
// and offers the full close, which slides the centre off screen and back
// while the centre's content is replaced.
class DrawerController : public platform::uikit::UIDrawerContainerController {
public:
    using Dictionary = platform::foundation::Dictionary;
    using FullClose = std::function<void(bool)>;

    static std::shared_ptr<DrawerController> initWithCenterViewController(const Controller& center,
                                                                          const Controller& leftDrawer);

    // Seconds a drawer takes to open over its full width; 0 until options are applied.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    // The payload of the drawer now opening or open; none when no drawer with a page is out.
    const std::optional<Dictionary>& drawerEventContext() const { return drawerEventContext_; }
    void setDrawerEventContext(std::optional<Dictionary> context) { drawerEventContext_ = std::move(context); }

    // Sets the speed from `animationDuration`, builds the payload and fires "NV_drawerwillshow".
    void prepareToPresentDrawer(int side, bool animated) override;
    using UIDrawerContainerController::closeDrawerAnimated;
    using UIDrawerContainerController::openDrawerSide;
    // "NV_drawerdidshow" when the open finished.
    void openDrawerSide(int side, bool animated, double velocity, unsigned options, Completion completion) override;
    // "NV_drawerwillclose" now, "NV_drawerdidclose" when the close finished (the payload then cleared).
    void closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion) override;
    // With a drawer open and animated: the centre slides out until the drawer
    // covers the whole width, `drawerFullClose(true)` runs, `center` becomes
    // the centre and slides back after 0.1 s; no close events, the payload
    // cleared at the end. Otherwise the
    // centre is set at once and an open drawer closes the usual way.
    void setCenterViewControllerWithFullCloseAnimation(const Controller& center, bool animated,
                                                       FullClose drawerFullClose, Completion completion);

    std::string className() const override { return "DrawerController"; }

private:
    std::shared_ptr<DrawerController> selfPointer();

    double animationDuration_ = 0;
    std::optional<Dictionary> drawerEventContext_;
};

}  // namespace kestrane

#include "runtime/ui/DrawerController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::uikit;
using platform::foundation::Dictionary;

namespace {

// The container's shortest open or close.
constexpr double kMinimumAnimationDuration = 0.15;

}  // namespace

std::shared_ptr<DrawerController> DrawerController::initWithCenterViewController(const Controller& center,
                                                                                const Controller& leftDrawer) {
    auto drawer = std::make_shared<DrawerController>();
    drawer->center_ = center;
    if (center) drawer->addChildViewController(center);
    drawer->setLeftDrawerViewController(leftDrawer);
    return drawer;
}

void DrawerController::loadView() {
    auto container = UIView::create(UIScreen::mainScreen()->bounds());
    setView(container);
    if (center_) {
        container->addSubview(center_->view());
        container->addFillConstraintsForSubview(center_->view());
    }
}

void DrawerController::replaceDrawer(Controller& slot, const Controller& drawer) {
    if (slot == drawer) return;
    if (slot) {
        slot->removeFromParentViewController();
        if (auto old = slot->viewIfLoaded()) old->removeFromSuperview();
    }
    slot = drawer;
    if (drawer) addChildViewController(drawer);
}

void DrawerController::setLeftDrawerViewController(const Controller& drawer) { replaceDrawer(left_, drawer); }

void DrawerController::setRightDrawerViewController(const Controller& drawer) { replaceDrawer(right_, drawer); }

DrawerController::Controller DrawerController::sideDrawerViewControllerForSide(int side) const {
    if (side == Left) return left_;
    if (side == Right) return right_;
    return nullptr;
}

void DrawerController::setVisualState(std::string name, double parallaxFactor) {
    visualState_ = std::move(name);
    parallaxFactor_ = parallaxFactor;
}

void DrawerController::finishLater(bool animated, std::function<void()> step) {
    double duration = animated ? std::max(animationDuration_, kMinimumAnimationDuration) : 0;
    platform::foundation::RunLoop::main().postAfter(platform::foundation::Seconds(duration), std::move(step));
}

void DrawerController::openDrawerSide(int side, bool animated, Completion completion) {
    auto drawer = sideDrawerViewControllerForSide(side);
    std::weak_ptr<DrawerController> weak = std::static_pointer_cast<DrawerController>(shared_from_this());
    if (!drawer) {
        finishLater(false, [completion] {
            if (completion) completion(false);
        });
        return;
    }
    auto layer = std::dynamic_pointer_cast<ContainerViewController>(drawer);
    if (auto page = layer ? layer->mainWebViewController() : nullptr) {
        drawerEventContext_ = Dictionary{{"target", Dictionary{{"webview", page->getEventContext()}}},
                                         {"drawer", Dictionary{{"edge", side == Left ? "left" : "right"}}}};
        EventService::instance()->fireEvent(NVEvent::drawerWillShow, *drawerEventContext_);
    }
    auto container = viewIfLoaded();
    if (container && center_) container->insertSubviewBelow(drawer->view(), center_->view());
    openSide_ = side;
    finishLater(animated, [weak, completion] {
        auto self = weak.lock();
        if (self && self->drawerEventContext_) {
            EventService::instance()->fireEvent(NVEvent::drawerDidShow, *self->drawerEventContext_);
        }
        if (completion) completion(true);
    });
}

void DrawerController::closeDrawerAnimated(bool animated, Completion completion) {
    if (drawerEventContext_) EventService::instance()->fireEvent(NVEvent::drawerWillClose, *drawerEventContext_);
    for (const auto& drawer : {left_, right_}) {
        if (auto drawerView = drawer ? drawer->viewIfLoaded() : nullptr) drawerView->endEditing(true);
    }
    auto closing = sideDrawerViewControllerForSide(openSide_);
    openSide_ = None;
    std::weak_ptr<DrawerController> weak = std::static_pointer_cast<DrawerController>(shared_from_this());
    finishLater(animated, [weak, closing, completion] {
        if (auto self = weak.lock()) {
            if (auto drawerView = closing ? closing->viewIfLoaded() : nullptr) drawerView->removeFromSuperview();
            if (auto context = std::move(self->drawerEventContext_)) {
                self->drawerEventContext_.reset();
                EventService::instance()->fireEvent(NVEvent::drawerDidClose, *context);
            }
        }
        if (completion) completion(true);
    });
}

}  // namespace kestrane

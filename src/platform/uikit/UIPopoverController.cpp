#include "platform/uikit/UIPopoverController.h"

#include <algorithm>

#include "platform/foundation/Instances.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

namespace {

constexpr const char* kPopoverClassName = "UIPopoverController";
constexpr const char* kDismissPopoverAnimated = "dismissPopoverAnimated:";

// The class in the object run time: the dismissal is an operation there, so
// that the runtime can wrap it when the class loads.
const objrt::ClassDefinition popoverClass = objrt::ClassDefinition::of<UIPopoverController>(
    kPopoverClassName, "", [](objrt::Class& cls) {
        cls.addMethod(kDismissPopoverAnimated,
                      objrt::implementation<UIPopoverController, void, bool>(
                          [](UIPopoverController& popover, bool animated) { popover.performDismissal(animated); }),
                      "v@:c");
    });

// The content's size when its controller gives none.
constexpr CGSize kPopoverSize{320, 480};

// The popovers on screen, for those who need to know whose a dismissal is. The
// list is the toolkit's hold on them: process-wide state, so that a reset lets
// go of a popover still shown.
struct VisiblePopovers {
    std::vector<std::shared_ptr<UIPopoverController>> list;
};
std::vector<std::shared_ptr<UIPopoverController>>& visibleList() {
    return foundation::Instances::get<VisiblePopovers>()->list;
}
}  // namespace

std::vector<std::shared_ptr<UIPopoverController>> UIPopoverController::visiblePopovers() {
    std::vector<std::shared_ptr<UIPopoverController>> shown;
    for (const auto& popover : visibleList())
        if (popover->visible_) shown.push_back(popover);
    return shown;
}

std::shared_ptr<UIPopoverController> UIPopoverController::create(std::shared_ptr<UIViewController> content) {
    auto popover = std::make_shared<UIPopoverController>();
    popover->content_ = std::move(content);
    return popover;
}

void UIPopoverController::presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                 unsigned arrowDirections, bool) {
    if (visible_ || !content_) return;
    visible_ = true;
    fromRect_ = rect;
    inView_ = view;
    arrows_ = arrowDirections;
    visibleList().push_back(shared_from_this());
    auto contentView = content_->view();
    contentView->setFrame(CGRect(CGPointZero, kPopoverSize));
    if (auto window = view ? view->window() : nullptr) window->addSubview(contentView);
}

void UIPopoverController::dismissPopoverAnimated(bool animated) {
    auto keep = shared_from_this();
    auto cls = objrt::Runtime::instance()->classNamed(kPopoverClassName);
    objrt::send<void, bool>(*cls, *this, kDismissPopoverAnimated, animated);
}

void UIPopoverController::performDismissal(bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    auto& list = visibleList();
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    if (content_ && content_->isViewLoaded()) content_->viewIfLoaded()->removeFromSuperview();
}

void UIPopoverController::userDismiss() {
    if (!visible_) return;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    dismissPopoverAnimated(true);
    if (d) d->popoverControllerDidDismissPopover(*this);
}

}  // namespace platform::uikit

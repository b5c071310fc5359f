/*
 * Registers the tap handler and the presenting-controller getter as methods of the runtime class.
 * tapDimmingView checks that the popover is presented and not being dismissed, then calls
 * dimmingViewWasTapped. That call sends the message through the runtime, and the registered body
 * calls handleDimmingViewTap, which asks the presenter to dismiss with animation. The presenting
 * controller is looked up again each time through the weakly held presented controller, so it is
 * null once that controller is gone.
 */
#include "platform/uikit/UIPopoverPresentationController.h"

#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

namespace {

constexpr const char* kPresentationClassName = "UIPopoverPresentationController";
constexpr const char* kDimmingViewWasTapped = "dimmingViewWasTapped:";
constexpr const char* kPresentingViewController = "presentingViewController";

using ViewRef = const std::shared_ptr<UIView>&;
using Presentation = UIPopoverPresentationController;

// The class in the object run time: the tap handler is an operation there, so
// that the runtime can wrap it when the class loads; the presenting controller
// is one too, for the code that wraps it.
const objrt::ClassDefinition presentationClass = objrt::ClassDefinition::of<Presentation>(
    kPresentationClassName, "", [](objrt::Class& cls) {
        // The signature strings use Objective-C type encodings: "v@:@" is a void result taking one
        // object; "@@:" returns an object.
        cls.addMethod(kDimmingViewWasTapped,
                      objrt::implementation<Presentation, void, ViewRef>(
                          [](Presentation& self, ViewRef view) { self.handleDimmingViewTap(view); }),
                      "v@:@");
        cls.addMethod(kPresentingViewController,
                      objrt::implementation<Presentation, std::shared_ptr<UIViewController>>(
                          [](Presentation& self) { return self.presentingViewController(); }),
                      "@@:");
    });

}  // namespace

UIPopoverPresentationController::UIPopoverPresentationController(const std::shared_ptr<UIViewController>& presented)
    : presented_(presented), dimmingView_(UIView::create()) {}

UIPopoverPresentationController::~UIPopoverPresentationController() = default;

std::shared_ptr<UIViewController> UIPopoverPresentationController::presentingViewController() const {
    auto presented = presented_.lock();
    return presented ? presented->presentingViewController() : nullptr;
}

void UIPopoverPresentationController::dimmingViewWasTapped(const std::shared_ptr<UIView>& dimmingView) {
    // Holds a strong reference for the whole send, because the dismissal it triggers may release
    // the presented controller that owns this object.
    auto keep = shared_from_this();
    // The call goes through the runtime class rather than calling handleDimmingViewTap directly,
    // so a wrapper installed on the operation also runs.
    auto cls = objrt::Runtime::instance()->classNamed(kPresentationClassName);
    objrt::send<void, ViewRef>(*cls, *this, kDimmingViewWasTapped, dimmingView);
}

void UIPopoverPresentationController::handleDimmingViewTap(const std::shared_ptr<UIView>&) {
    // With no presenter, the tap does nothing.
    if (auto presenting = presentingViewController()) presenting->dismissViewControllerAnimated(true);
}

void UIPopoverPresentationController::tapDimmingView() {
    auto presented = presented_.lock();
    // The guard also prevents a second dismissal request while one is already under way.
    if (!presented || !presented->presentingViewController() || presented->isBeingDismissed()) return;
    dimmingViewWasTapped(dimmingView_);
}

}  // namespace platform::uikit

/*
 * Registers a load hook for UIPopoverPresentationController that wraps its dimming-view tap
 * handler. The wrapper posts a notification, with the presenting view controller as object when
 * one is available, then runs the platform's handler, which the exchange leaves under
 * swizzled_method:.
 */
#include "runtime/ui/UIPopoverPresentationControllerNotificationSupport.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objrt/ClassExtension.h"
#include "platform/objrt/MessageSend.h"

namespace platform::uikit {
// Declared only so the shared_ptr types in the send signatures can be named.
class UIView;
class UIViewController;
}  // namespace platform::uikit

namespace kestrane {

using namespace platform::objrt;
using ViewRef = const std::shared_ptr<platform::uikit::UIView>&;
using PresentingRef = std::shared_ptr<platform::uikit::UIViewController>;

namespace {

constexpr const char* kReplacement = "swizzled_method:";
constexpr const char* kPresentingViewController = "presentingViewController";

// The platform's private tap handler, its name put together at run time.
std::string tapHandlerName() { return std::string("dimmingView") + "WasTapped:"; }

const ClassExtension notificationSupport("UIPopoverPresentationController",
                                         &UIPopoverPresentationControllerNotificationSupport::installOn);

}  // namespace

const char* const UIPopoverPresentationControllerNotificationSupport::kDimmingViewWasTappedNotification =
    "UIPopoverPresentationController-dimmingViewWasTapped";

void UIPopoverPresentationControllerNotificationSupport::installOn(const ClassRef& cls) {
    MethodRef original = cls ? cls->instanceMethod(tapHandlerName()) : nullptr;
    if (!original) return;
    std::weak_ptr<Class> weak = cls;
    auto body = implementation<Receiver, void, ViewRef>([weak](Receiver& self, ViewRef dimmingView) {
        auto owner = weak.lock();
        // With the class gone, neither the notification nor the platform's handler runs.
        if (!owner) return;
        auto& center = platform::foundation::NotificationCenter::defaultCenter();
        PresentingRef presenting;
        // Asked first so that no send goes to a missing operation; presenting then stays null.
        if (owner->respondsTo(kPresentingViewController)) {
            presenting = send<PresentingRef>(*owner, self, kPresentingViewController);
        }
        if (presenting) {
            center.post(kDimmingViewWasTappedNotification, presenting);
        } else {
            // Without a presenting controller, the notification carries no object.
            center.post(kDimmingViewWasTappedNotification);
        }
        send<void, ViewRef>(*owner, self, kReplacement, dimmingView);
    });
    // The type encoding v@:@ reads as void, receiver, selector and one object argument, matching
    // the view parameter.
    if (!cls->addMethod(kReplacement, body, "v@:@")) return;
    Method::exchangeImplementations(*original, *cls->ownMethod(kReplacement));
}

}  // namespace kestrane

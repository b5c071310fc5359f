/*
 * Registers a load hook so that, when the run time loads UIPopoverController, installOn wraps the
 * class's dismissal. The wrapper posts a notification, then forwards to the platform's body, which
 * the exchange leaves under the replacement name.
 */
#include "runtime/ui/UIPopoverControllerNotificationSupport.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objrt/ClassExtension.h"
#include "platform/objrt/MessageSend.h"

namespace kestrane {

using namespace platform::objrt;

namespace {

constexpr const char* kReplacement = "swizzled_method:";

// The platform's dismissal, its name put together as the platform's names are.
std::string dismissalName() { return std::string("dismissPopover") + "Animated:"; }

const ClassExtension notificationSupport("UIPopoverController", &UIPopoverControllerNotificationSupport::installOn);

}  // namespace

const char* const UIPopoverControllerNotificationSupport::kDismissPopoverNotification =
    "UIPopoverController-dismissPopover";

void UIPopoverControllerNotificationSupport::installOn(const ClassRef& cls) {
    MethodRef original = cls ? cls->instanceMethod(dismissalName()) : nullptr;
    if (!original) return;
    std::weak_ptr<Class> weak = cls;
    auto body = implementation<Receiver, void, bool>([weak](Receiver& self, bool animated) {
        platform::foundation::NotificationCenter::defaultCenter().post(kDismissPopoverNotification);
        // After the exchange, swizzled_method: holds the platform's dismissal, so this send runs
        // the original with the same flag. If the class is gone, only the notification is posted.
        if (auto owner = weak.lock()) send<void, bool>(*owner, self, kReplacement, animated);
    });
    // If the class already has an operation of that name, the add fails and nothing is exchanged.
    if (!cls->addMethod(kReplacement, body, "v@:c")) return;
    Method::exchangeImplementations(*original, *cls->ownMethod(kReplacement));
}

}  // namespace kestrane

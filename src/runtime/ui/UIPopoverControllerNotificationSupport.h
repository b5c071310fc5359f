#pragma once

#include "platform/objrt/Class.h"

namespace kestrane {

// Tells observers that a popover controller is about to be dismissed: when the
// run time loads the class "UIPopoverController", its "dismissPopoverAnimated:"
// (void, taking the animated flag) exchanges bodies with "swizzled_method:",
// whose body posts "UIPopoverController-dismissPopover" (no object) and then
// runs the platform's own dismissal with the same flag.
class UIPopoverControllerNotificationSupport {
public:
    // Defined with the extension's load hook, so that code observing the
    // notification links the extension in.
    static const char* const kDismissPopoverNotification;

    // The load hook. Nothing is exchanged when the class has no such operation.
    static void installOn(const platform::objrt::ClassRef& cls);
};

}  // namespace kestrane

#pragma once

#include "platform/objrt/Class.h"

namespace kestrane {

// Tells observers that the user tapped the dimming view around a presented
// popover: when the run time loads the class "UIPopoverPresentationController",
// its dimming-view tap handler "dimmingViewWasTapped:" (void, taking the dimming
// view as `std::shared_ptr<platform::uikit::UIView>`) exchanges bodies with
// "swizzled_method:", whose body posts
// "UIPopoverPresentationController-dimmingViewWasTapped" with the presenting
// view controller (its operation "presentingViewController") as object, then
// runs the platform's own handler with the same view.
class UIPopoverPresentationControllerNotificationSupport {
public:
    // Defined with the extension's load hook, so that code observing the
    // notification links the extension in.
    static const char* const kDimmingViewWasTappedNotification;

    // The load hook. Nothing is exchanged when the class has no such operation.
    static void installOn(const platform::objrt::ClassRef& cls);
};

}  // namespace kestrane

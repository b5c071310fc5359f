#pragma once

#include <memory>

namespace platform::uikit {
class UIAlertView;
}

namespace kestrane {

// The alert shown last, and its dismissal from anywhere (the API's
// dismissAlert). Every alert's did-present records it and fires the page
// event "NV_screenalertdidshow" with {"title": the alert's title}. Whether it
// is still open is an explicit flag, cleared when it is dismissed, so a
// dismissed alert is never dismissed (and answered) twice.
class UIAlertViewDissmissFromAnyWhere {
public:
    // Attaches `didPresentAlertView` to every alert's presentation: once per
    // process, at launch, before any alert shows.
    static void attachToAlertPresentation();
    static bool isAttached();

    // The did-present hook.
    static void didPresentAlertView(platform::uikit::UIAlertView& alert);

    // Whether the alert shown last is still on screen.
    static bool hasAlertOpen();
    // When an alert is open: the platform's dismissal with that button index,
    // then, when the alert has a delegate, `alertViewClickedButtonAtIndex` as for
    // a user's tap. Nothing otherwise.
    static void dissmissWithButtonIndex(int buttonIndex, bool animated);

    // The alert shown last while it exists (weak).
    static std::shared_ptr<platform::uikit::UIAlertView> lastShownAlert();
};

}  // namespace kestrane

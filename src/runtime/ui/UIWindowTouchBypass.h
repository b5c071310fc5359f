#pragma once

#include <memory>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {
class UIEvent;
class UITouch;
class UIWindow;
}  // namespace platform::uikit

namespace kestrane {

// Status-bar tap detection in the window's event dispatch. Installed once at
// launch, it exchanges the window class's "sendEvent:" for
// "sendEventHandleStatusBar:" (the window's own dispatch then answers to
// "originalSendEvent:"): every event still reaches the window's own dispatch,
// and a single short tap on the status bar first runs the application
// manager's status-bar tap handlers.
class UIWindowTouchBypass {
public:
    // Seconds a tap may last, and points it may move sideways.
    static constexpr double kMaxTapDuration = 0.5;
    static constexpr double kMaxSidewaysMovement = 40.0;

    // Installs the detection (once; later calls change nothing).
    static void extendWithStatusBarEventHandling();
    static bool isInstalled();

    // The replacement of the window's event dispatch.
    static void sendEventHandleStatusBar(platform::uikit::UIWindow& window,
                                         const std::shared_ptr<platform::uikit::UIEvent>& event);
    // The window's own dispatch, under the name the installation gave it.
    static void originalSendEvent(platform::uikit::UIWindow& window,
                                  const std::shared_ptr<platform::uikit::UIEvent>& event);

    // Whether the event ends a status-bar tap; a single touch that begins is
    // remembered as the possible start of one.
    static bool isStatusBarTap(const platform::uikit::UIEvent& event);
    // The first touch that began (ended) with a tap count of 1, or null.
    static std::shared_ptr<platform::uikit::UITouch> getStartTouch(const platform::uikit::UIEvent& event);
    static std::shared_ptr<platform::uikit::UITouch> getEndTouch(const platform::uikit::UIEvent& event);

    // The remembered start (window coordinates, seconds); zero when reset.
    static platform::uikit::CGPoint startPoint();
    static double startTime();
};

}  // namespace kestrane

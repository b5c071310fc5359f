#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/uikit/UILocalNotification.h"

namespace platform::uikit {

class UIApplication;
class UIEvent;
class UIViewController;
class UIWindow;

// The application delegate's operations, all called on the main thread.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const boost::json::object&) {
        return true;
    }
    virtual bool applicationHandleOpenURL(UIApplication&, const std::optional<foundation::URL>&) {
        return false;
    }
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual void applicationDidReceiveLocalNotification(UIApplication&,
                                                        const std::shared_ptr<UILocalNotification>&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    virtual void applicationWillChangeStatusBarFrame(UIApplication&, CGRect) {}
};

enum class UIApplicationState { Active, Inactive, Background };

// Names of the platform notifications posted around the delegate calls.
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarFrameNotification =
    "UIApplicationDidChangeStatusBarFrameNotification";

// The platform application object: holds the delegate, the windows, the
// status bar, the idle timer and the interaction-ignoring counter, and runs
// the delegate's operations on the main thread. The test hooks (`launch`,
// `openURL`, the lifecycle changes, ...) play what the system would deliver.
class UIApplication : public std::enable_shared_from_this<UIApplication> {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    UIApplicationState applicationState() const { return state_; }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<UIWindow>& window);
    // The application's windows, in the order they were made (those still alive).
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    void registerWindow(const std::shared_ptr<UIWindow>& window);

    // Opening URLs in the system. A URL can be opened when its scheme is one the
    // system handles ("http", "https", "mailto", "tel", "sms" unless changed);
    // opening records it (tests read `openedURLs`) and answers YES.
    bool canOpenURL(const foundation::URL& url) const;
    bool openURL(const foundation::URL& url);
    const std::vector<foundation::URL>& openedURLs() const { return openedURLs_; }
    void setCanOpenURLScheme(const std::string& scheme, bool canOpen);

    // Local notifications presented now (recorded; the system shows them).
    void presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification);
    const std::vector<std::shared_ptr<UILocalNotification>>& presentedLocalNotifications() const {
        return presentedNotifications_;
    }

    // The controller whose status-bar answers count: the key window's root, or
    // what is presented on top of it, or the child each names for the question.
    std::shared_ptr<UIViewController> statusBarViewControllerForStyle() const;
    std::shared_ptr<UIViewController> statusBarViewControllerForHidden() const;
    // Reads the answers again (a controller asked for an appearance update).
    void updateStatusBarAppearance();
    // The answers read at the last update.
    int statusBarStyleFromControllers() const { return controllerStatusBarStyle_; }
    bool statusBarHiddenFromControllers() const { return controllerStatusBarHidden_; }

    // Turns the interface to `orientation` when the controller that decides
    // (the key window's root, or what it presents on top) allows it: every
    // controller is told will-rotate, the screen and the windows take the new
    // bounds, the status bar the new orientation, every controller is told
    // will-animate-rotation, and did-rotate after the rotation's 0.4 s.
    void rotateInterfaceIfAllowed(UIInterfaceOrientation orientation);
    static constexpr double kRotationDuration = 0.4;

    // Status bar.
    CGRect statusBarFrame() const { return statusBarHidden_ ? CGRectZero : statusBarFrame_; }
    // The frame the bar has when shown, whatever its visibility.
    CGRect statusBarShownFrame() const { return statusBarFrame_; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    int statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int style, bool animated = false);
    UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(UIInterfaceOrientation orientation) { statusBarOrientation_ = orientation; }
    // Counts the animated changes, for tests that check the slide animation was asked for.
    int statusBarAnimatedChangeCount() const { return statusBarAnimatedChanges_; }

    // Touch delivery is ignored while the counter is above zero.
    void beginIgnoringInteractionEvents() { ++ignoringInteraction_; }
    void endIgnoringInteractionEvents() {
        if (ignoringInteraction_ > 0) --ignoringInteraction_;
    }
    bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }

    // Hands an event to its window: a touch event to the window of its touches
    // (dropped while interaction events are ignored), a motion to the key window.
    void sendEvent(const std::shared_ptr<UIEvent>& event);

    // --- what the system delivers (hooks for the entry point and for tests) ---

    // Launch: didFinishLaunchingWithOptions, then the application becomes active.
    bool launch(const boost::json::object& options = {});
    // A URL the application is asked to open; answers the delegate's answer.
    bool receiveOpenURL(const std::optional<foundation::URL>& url);
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    void receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // The user shakes the device: motion began, then motion ended, through the key window.
    void shake();
    // The status bar changes its frame (an in-call bar, a rotation).
    void changeStatusBarFrame(CGRect frame);

private:
    // Runs `work` on the main thread and waits for it.
    void onMain(const std::function<void()>& work);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::weak_ptr<UIWindow> keyWindow_;
    std::vector<std::weak_ptr<UIWindow>> windows_;
    std::vector<foundation::URL> openedURLs_;
    std::vector<std::string> openableSchemes_{"http", "https", "mailto", "tel", "sms"};
    std::vector<std::shared_ptr<UILocalNotification>> presentedNotifications_;
    int controllerStatusBarStyle_ = 0;
    bool controllerStatusBarHidden_ = false;
    UIApplicationState state_ = UIApplicationState::Inactive;
    CGRect statusBarFrame_{0, 0, 375, 20};
    UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientation::Portrait;
    int statusBarStyle_ = 0;
    int statusBarAnimatedChanges_ = 0;
    int ignoringInteraction_ = 0;
    bool statusBarHidden_ = false;
    bool idleTimerDisabled_ = false;
};

// Runs the application: makes the delegate, delivers launch, then runs the
// main run loop until it is stopped (`terminate` stops it). Answers the exit status.
int UIApplicationMain(int argc, char** argv,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate);

}  // namespace platform::uikit

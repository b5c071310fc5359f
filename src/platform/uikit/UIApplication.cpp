/*
 * Implements the application object: the window registry, URL opening by scheme list, status-bar
 * state and its controller lookup, interface rotation, event routing and the lifecycle hooks. Each
 * lifecycle hook runs through `onMain`, which blocks a caller on another thread until the main
 * loop has done the work. Inside a hook the state changes first, then the delegate is called, then
 * the matching notification is posted. `UIApplicationMain` sets a delegate on the shared
 * application and posts launch before running the main loop.
 */
#include "platform/uikit/UIApplication.h"

#include <algorithm>
#include <future>

#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

using foundation::NotificationCenter;
using foundation::RunLoop;

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    return foundation::Instances::get<UIApplication>([] {
        auto app = std::make_shared<UIApplication>();
        // Made on first use; the status bar takes the main screen's width at that moment and a
        // height of 20.
        app->statusBarFrame_ = CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), 20);
        return app;
    });
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
    keyWindow_ = window;
    registerWindow(window);
}

void UIApplication::registerWindow(const std::shared_ptr<UIWindow>& window) {
    if (!window) return;
    // Windows are held weakly, and a window already listed isn't added again, so the order is that
    // of first registration.
    for (auto& w : windows_)
        if (w.lock() == window) return;
    windows_.push_back(window);
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    // Dead windows are skipped here but stay in windows_.
    for (auto& w : windows_)
        if (auto window = w.lock()) out.push_back(window);
    return out;
}

bool UIApplication::canOpenURL(const foundation::URL& url) const {
    auto scheme = url.scheme();
    // The scheme must equal a listed entry exactly.
    return std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme) != openableSchemes_.end();
}

bool UIApplication::openURL(const foundation::URL& url) {
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url);
    return true;
}

void UIApplication::setCanOpenURLScheme(const std::string& scheme, bool canOpen) {
    auto it = std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme);
    // Adding a listed scheme or removing an absent one does nothing, so each scheme appears at
    // most once.
    if (canOpen && it == openableSchemes_.end()) openableSchemes_.push_back(scheme);
    if (!canOpen && it != openableSchemes_.end()) openableSchemes_.erase(it);
}

void UIApplication::presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification) {
    if (notification) presentedNotifications_.push_back(notification);
}

namespace {
// The controller on top of the key window: its root, or what is presented over it.
std::shared_ptr<UIViewController> topController(const std::shared_ptr<UIWindow>& window) {
    // Walks presentedViewController upward; a controller that presents itself ends the walk.
    auto c = window ? window->rootViewController() : nullptr;
    while (c && c->presentedViewController() && c->presentedViewController() != c) c = c->presentedViewController();
    return c;
}
}  // namespace

namespace {
// Follows the controllers' choice of a child for a status-bar question.
std::shared_ptr<UIViewController> followChildren(
    std::shared_ptr<UIViewController> c,
    std::shared_ptr<UIViewController> (UIViewController::*child)() const) {
    while (c) {
        auto next = ((*c).*child)();
        // Stops at a controller that names no child or names itself, so the answer is the last
        // controller in the chain.
        if (!next || next == c) break;
        c = next;
    }
    return c;
}
}  // namespace

std::shared_ptr<UIViewController> UIApplication::statusBarViewControllerForStyle() const {
    return followChildren(topController(keyWindow()), &UIViewController::childViewControllerForStatusBarStyle);
}

std::shared_ptr<UIViewController> UIApplication::statusBarViewControllerForHidden() const {
    return followChildren(topController(keyWindow()), &UIViewController::childViewControllerForStatusBarHidden);
}

void UIApplication::updateStatusBarAppearance() {
    // Each value keeps its last reading when no controller is found, as with no key window or no
    // root.
    if (auto c = statusBarViewControllerForStyle()) controllerStatusBarStyle_ = c->preferredStatusBarStyle();
    if (auto c = statusBarViewControllerForHidden()) controllerStatusBarHidden_ = c->prefersStatusBarHidden();
}

void UIApplication::rotateInterfaceIfAllowed(UIInterfaceOrientation orientation) {
    int value = static_cast<int>(orientation);
    // Only the values 1 to 4 are accepted, and asking for the current orientation does nothing.
    if (value < 1 || value > 4 || orientation == statusBarOrientation_) return;
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto decider = topController(window);
    // The controller on top decides, but the messages go to the root, which passes them along
    // through forwardRotation.
    if (!root || !decider || !decider->shouldAutorotate()) return;
    // The orientation's bit must be set in the supported mask.
    if (!(decider->supportedInterfaceOrientations() & orientationMaskBit(orientation))) return;
    auto old = statusBarOrientation_;
    double duration = kRotationDuration;
    // Will-rotate is sent before the orientation changes, so controllers still read the old
    // statusBarOrientation.
    root->forwardRotation([&](UIViewController& c) { c.willRotateToInterfaceOrientation(orientation, duration); });
    statusBarOrientation_ = orientation;
    // Bounds swap only when crossing between portrait and landscape. For example, a 375x667 screen
    // becomes 667x375. Only windows exactly 375x667 take the swapped size, and each keeps its
    // origin.
    if (isLandscape(old) != isLandscape(orientation)) {
        auto screen = UIScreen::mainScreen();
        CGRect b = screen->bounds();
        screen->setBounds(CGRect(0, 0, b.height(), b.width()));
        for (auto& w : windows()) {
            CGRect f = w->frame();
            if (f.size == b.size) w->setFrame(CGRect(f.origin, CGSize{b.height(), b.width()}));
        }
        // The bar takes the new screen width and keeps its thickness, the smaller side of its old
        // frame: 375x20 becomes 667x20 at the origin.
        statusBarFrame_ = CGRect(0, 0, b.height(), std::min(statusBarFrame_.width(), statusBarFrame_.height()));
    }
    // Sent after the bounds change, so controllers laying out here see the new size.
    root->forwardRotation([&](UIViewController& c) { c.willAnimateRotationToInterfaceOrientation(orientation, duration); });
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Controller;
    record.duration = duration;
    record.view = window;
    // The root is held weakly, so if it is gone when the animation completes, did-rotate is
    // skipped. `old` is captured by value because the completion may run after this function
    // returns.
    std::weak_ptr<UIViewController> weakRoot = root;
    UIViewAnimator::shared().run(record, [weakRoot, old](bool) {
        if (auto r = weakRoot.lock()) r->forwardRotation([old](UIViewController& c) { c.didRotateFromInterfaceOrientation(old); });
    });
}

void UIApplication::onMain(const std::function<void()>& work) {
    auto& loop = RunLoop::main();
    // On the main thread the work runs inline; waiting there would block the very loop that must
    // run the post.
    if (loop.isMainThread()) {
        work();
        return;
    }
    // The caller blocks on the future until the main loop has run the work. That wait is what lets
    // the hooks' lambdas capture locals by reference.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    loop.post([work, done] {
        work();
        done->set_value();
    });
    finished.wait();
}

void UIApplication::setStatusBarHidden(bool hidden, bool animated) {
    // Only the counter records animation; the value changes at once either way.
    if (animated) ++statusBarAnimatedChanges_;
    statusBarHidden_ = hidden;
}

void UIApplication::setStatusBarStyle(int style, bool animated) {
    if (animated) ++statusBarAnimatedChanges_;
    statusBarStyle_ = style;
}

bool UIApplication::launch(const boost::json::object& options) {
    bool result = false;
    onMain([&] {
        // With no delegate, launch answers false, yet the state still becomes Active and the
        // notification is still posted.
        if (delegate_) result = delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
        state_ = UIApplicationState::Active;
        if (delegate_) delegate_->applicationDidBecomeActive(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
    });
    return result;
}

bool UIApplication::receiveOpenURL(const std::optional<foundation::URL>& url) {
    bool result = false;
    onMain([&] {
        if (delegate_) result = delegate_->applicationHandleOpenURL(*this, url);
    });
    return result;
}

void UIApplication::resignActive() {
    onMain([&] {
        // State is set before the delegate is told, so the delegate reads the new state; the other
        // hooks keep the same order.
        state_ = UIApplicationState::Inactive;
        if (delegate_) delegate_->applicationWillResignActive(*this);
        NotificationCenter::defaultCenter().post(UIApplicationWillResignActiveNotification);
    });
}

void UIApplication::enterBackground() {
    onMain([&] {
        state_ = UIApplicationState::Background;
        if (delegate_) delegate_->applicationDidEnterBackground(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidEnterBackgroundNotification);
    });
}

void UIApplication::enterForeground() {
    onMain([&] {
        // Coming to the foreground leaves the application Inactive; only becomeActive makes it
        // Active.
        state_ = UIApplicationState::Inactive;
        if (delegate_) delegate_->applicationWillEnterForeground(*this);
        NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    });
}

void UIApplication::becomeActive() {
    onMain([&] {
        state_ = UIApplicationState::Active;
        if (delegate_) delegate_->applicationDidBecomeActive(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
    });
}

void UIApplication::terminate() {
    onMain([&] {
        if (delegate_) delegate_->applicationWillTerminate(*this);
        NotificationCenter::defaultCenter().post(UIApplicationWillTerminateNotification);
        // Stopping the main loop lets RunLoop::run return in UIApplicationMain.
        RunLoop::main().stop();
    });
}

void UIApplication::receiveMemoryWarning() {
    onMain([&] {
        if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification);
        // Every live controller hears the warning after the delegate and the notification.
        UIViewController::forEachLiveController([](UIViewController& c) { c.didReceiveMemoryWarning(); });
    });
}

void UIApplication::receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    onMain([&] {
        if (delegate_) delegate_->applicationDidReceiveLocalNotification(*this, notification);
    });
}

void UIApplication::sendEvent(const std::shared_ptr<UIEvent>& event) {
    if (!event) return;
    std::shared_ptr<UIWindow> window;
    if (event->type() == UIEventType::Touches) {
        // Only touch events are dropped while ignoring; motion events still pass.
        if (isIgnoringInteractionEvents()) return;
        // The first touch with a window picks the window; if none has one, the key window is used,
        // and with no key window the event is dropped.
        for (auto& touch : event->allTouches())
            if ((window = touch->window())) break;
    }
    if (!window) window = keyWindow();
    if (window) window->sendEvent(event);
}

void UIApplication::shake() {
    onMain([&] {
        // Both phases share one timestamp and carry no touches, so they go to the key window.
        double now = UIEvent::currentTimestamp();
        sendEvent(UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Began, now));
        sendEvent(UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, now));
    });
}

void UIApplication::changeStatusBarFrame(CGRect frame) {
    onMain([&] {
        // The delegate is told before the frame changes, so it can read the old frame, while the
        // notification's observers see the new one.
        if (delegate_) delegate_->applicationWillChangeStatusBarFrame(*this, frame);
        statusBarFrame_ = frame;
        NotificationCenter::defaultCenter().post(UIApplicationDidChangeStatusBarFrameNotification);
    });
}

int UIApplicationMain(int, char**,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate) {
    auto app = UIApplication::sharedApplication();
    app->setDelegate(makeDelegate());
    // Launch is posted rather than called, so it runs on the main thread once the loop is running.
    // run blocks until terminate stops the loop, and the exit status is always 0.
    RunLoop::main().post([app] { app->launch(); });
    RunLoop::main().run();
    return 0;
}

}  // namespace platform::uikit

#include "platform/uikit/UIApplication.h"

#include <future>

#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

using foundation::NotificationCenter;
using foundation::RunLoop;

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    return foundation::Instances::get<UIApplication>([] {
        auto app = std::make_shared<UIApplication>();
        app->statusBarFrame_ = CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), 20);
        return app;
    });
}

void UIApplication::onMain(const std::function<void()>& work) {
    auto& loop = RunLoop::main();
    if (loop.isMainThread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    loop.post([work, done] {
        work();
        done->set_value();
    });
    finished.wait();
}

void UIApplication::setStatusBarHidden(bool hidden, bool animated) {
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
        if (delegate_) result = delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
        state_ = UIApplicationState::Active;
        if (delegate_) delegate_->applicationDidBecomeActive(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
    });
    return result;
}

bool UIApplication::openURL(const std::optional<foundation::URL>& url) {
    bool result = false;
    onMain([&] {
        if (delegate_) result = delegate_->applicationHandleOpenURL(*this, url);
    });
    return result;
}

void UIApplication::resignActive() {
    onMain([&] {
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
        RunLoop::main().stop();
    });
}

void UIApplication::receiveMemoryWarning() {
    onMain([&] {
        if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
        NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification);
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
        if (isIgnoringInteractionEvents()) return;
        for (auto& touch : event->allTouches())
            if ((window = touch->window())) break;
    }
    if (!window) window = keyWindow();
    if (window) window->sendEvent(event);
}

void UIApplication::shake() {
    onMain([&] {
        double now = UIEvent::currentTimestamp();
        sendEvent(UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Began, now));
        sendEvent(UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, now));
    });
}

void UIApplication::changeStatusBarFrame(CGRect frame) {
    onMain([&] {
        if (delegate_) delegate_->applicationWillChangeStatusBarFrame(*this, frame);
        statusBarFrame_ = frame;
        NotificationCenter::defaultCenter().post(UIApplicationDidChangeStatusBarFrameNotification);
    });
}

int UIApplicationMain(int, char**,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate) {
    auto app = UIApplication::sharedApplication();
    app->setDelegate(makeDelegate());
    RunLoop::main().post([app] { app->launch(); });
    RunLoop::main().run();
    return 0;
}

}  // namespace platform::uikit

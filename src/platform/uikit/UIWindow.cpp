/*
 * Implements the top of a view tree: a window that shows its root controller's view, registers
 * itself with the shared application and becomes key through it. Events go through the object run
 * time: `sendEvent` looks up the runtime class and sends "sendEvent:", whose registered body calls
 * `dispatchEvent`. An implementation exchanged in the runtime therefore sees every event first.
 * From there, touches go to the window's own dispatcher and motions go to the first responder or
 * the window. Gesture recognisers reach the same dispatcher through the two recogniser callbacks.
 */
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIEventDispatcher.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"

namespace platform::uikit {

namespace {

constexpr const char* kWindowClassName = "UIWindow";
constexpr const char* kSendEvent = "sendEvent:";

// The window's class in the object run time: its event dispatch is an
// operation there, so that the runtime can exchange it at launch.
const objrt::ClassDefinition windowClass = objrt::ClassDefinition::of<UIWindow>(
    kWindowClassName, "", [](objrt::Class& cls) {
        cls.addMethod(kSendEvent,
                      objrt::implementation<UIWindow, void, const std::shared_ptr<UIEvent>&>(
                          [](UIWindow& window, const std::shared_ptr<UIEvent>& event) { window.dispatchEvent(event); }),
                      "v@:@");
    });

}  // namespace

// Each window owns its own dispatcher, built with a reference back to this window.
UIWindow::UIWindow(CGRect frame) : UIView(frame), dispatcher_(std::make_unique<UIEventDispatcher>(*this)) {}

UIWindow::~UIWindow() = default;

std::shared_ptr<UIWindow> UIWindow::create(CGRect frame) {
    auto window = std::make_shared<UIWindow>(frame);
    UIApplication::sharedApplication()->registerWindow(window);
    return window;
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    // Setting the same controller again does nothing, so its view isn't removed and re-added with
    // a second set of fill constraints.
    if (controller == rootViewController_) return;
    // The old root's view is detached only if it was loaded and still sits directly in this
    // window, so a view moved elsewhere stays where it is.
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto old = rootViewController_->view();
        if (old->superview().get() == this) old->removeFromSuperview();
    }
    rootViewController_ = controller;
    if (controller) {
        auto view = controller->view();
        addSubview(view);
        addFillConstraintsForSubview(view);
    }
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    UIApplication::sharedApplication()->setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::sendEvent(const std::shared_ptr<UIEvent>& event) {
    auto cls = objrt::Runtime::instance()->classNamed(kWindowClassName);
    objrt::send<void, const std::shared_ptr<UIEvent>&>(*cls, *this, kSendEvent, event);
}

void UIWindow::dispatchEvent(const std::shared_ptr<UIEvent>& event) {
    if (!event) return;
    // `keep` holds a strong reference so the window survives any handler that drops its last other
    // owner during dispatch.
    auto keep = shared_from_this();
    if (event->type() == UIEventType::Touches) {
        dispatcher_->dispatchTouches(event);
        return;
    }
    std::shared_ptr<UIResponder> target = UIResponder::firstResponder();
    // With no first responder, motions start at the window itself.
    if (!target) target = keep;
    switch (event->motionPhase()) {
        case UIMotionPhase::Began: target->motionBegan(event->subtype(), *event); break;
        case UIMotionPhase::Ended: target->motionEnded(event->subtype(), *event); break;
        case UIMotionPhase::Cancelled: target->motionCancelled(event->subtype(), *event); break;
    }
}

int UIWindow::tapCountForTouchAt(CGPoint location, double timestamp) const {
    return dispatcher_->tapCountFor(location, timestamp);
}

bool UIWindow::gestureRecognizerWantsToWin(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    // Same strong reference as in dispatchEvent, held for the length of the dispatcher call.
    auto keep = shared_from_this();
    return dispatcher_->recognizerWantsToWin(recognizer);
}

void UIWindow::gestureRecognizerDidChangeState(const std::shared_ptr<UIGestureRecognizer>&) {
    auto keep = shared_from_this();
    dispatcher_->recognizerChangedState();
}

}  // namespace platform::uikit

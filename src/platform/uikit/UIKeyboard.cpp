/*
 * Simulates the on-screen keyboard as a shared object driven by show, hide and textInputResigned.
 * Each change posts a will-notification at once carrying begin and end frames, then schedules the
 * matching did-notification after kAnimationDuration on the main run loop. That later notification
 * is dropped if the visibility flipped in the meantime. rectFromUserInfo reads the frames back out
 * of a notification's user info.
 */
#include "platform/uikit/UIKeyboard.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIScreen.h"

namespace platform::uikit {

namespace {

boost::json::object rectObject(CGRect r) {
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

bool textInputIsFirstResponder() {
    auto responder = UIResponder::firstResponder();
    return responder && responder->isTextInput();
}

}  // namespace

UIKeyboard& UIKeyboard::shared() { return *foundation::Instances::get<UIKeyboard>(); }

CGRect UIKeyboard::shownFrame() const {
    CGRect screen = UIScreen::mainScreen()->bounds();
    bool landscape = isLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    // Heights are in points, e.g. a phone in landscape gets 162, and the frame sits flush with the
    // screen's bottom edge.
    double height = UIDevice::currentDevice()->isPad() ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    return CGRect(0, screen.height() - height, screen.width(), height);
}

void UIKeyboard::post(const char* name, CGRect begin, CGRect end) {
    boost::json::object info{{UIKeyboardFrameBeginUserInfoKey, rectObject(begin)},
                             {UIKeyboardFrameEndUserInfoKey, rectObject(end)},
                             {UIKeyboardAnimationDurationUserInfoKey, kAnimationDuration}};
    foundation::NotificationCenter::defaultCenter().post(name, info);
}

void UIKeyboard::show() {
    if (visible_) return;
    visible_ = true;
    CGRect shown = shownFrame();
    // The hidden frame has the shown size and starts at the screen's bottom edge, so only y
    // differs between the two frames.
    CGRect below(0, UIScreen::mainScreen()->bounds().height(), shown.width(), shown.height());
    post(UIKeyboardWillShowNotification, below, shown);
    // Captures this raw, so the keyboard must outlive the timer. The visible_ check keeps a
    // did-show from following a hide made within 0.25 s.
    foundation::RunLoop::main().postAfter(foundation::Seconds(kAnimationDuration), [this, below, shown] {
        if (visible_) post(UIKeyboardDidShowNotification, below, shown);
    });
}

void UIKeyboard::hide() {
    if (!visible_) return;
    visible_ = false;
    CGRect shown = shownFrame();
    CGRect below(0, UIScreen::mainScreen()->bounds().height(), shown.width(), shown.height());
    post(UIKeyboardWillHideNotification, shown, below);
    foundation::RunLoop::main().postAfter(foundation::Seconds(kAnimationDuration), [this, shown, below] {
        if (!visible_) post(UIKeyboardDidHideNotification, shown, below);
    });
}

void UIKeyboard::textInputResigned() {
    // Waiting one zero-second turn lets another text input become first responder first, in which
    // case the keyboard stays up.
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), [this] {
        if (!textInputIsFirstResponder()) hide();
    });
}

CGRect UIKeyboard::rectFromUserInfo(const boost::json::object& userInfo, const char* key) {
    auto value = userInfo.if_contains(key);
    // A missing key or a non-object value gives the zero rect; a missing coordinate inside the
    // object counts as 0.
    if (!value || !value->is_object()) return CGRectZero;
    auto& o = value->as_object();
    auto number = [&](const char* k) {
        auto v = o.if_contains(k);
        return v ? foundation::doubleValue(*v) : 0.0;
    };
    return CGRect(number("x"), number("y"), number("width"), number("height"));
}

}  // namespace platform::uikit

#pragma once

#include <boost/json/object.hpp>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// User-info keys: frames are {"x", "y", "width", "height"} in window (screen) coordinates.
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// The on-screen keyboard. It shows while a text input is first responder:
// will-show at once, did-show after the 0.25 s slide on the run loop's clock;
// hiding likewise. It rises from the bottom of the main screen, 216 points
// high on a phone in portrait (162 in landscape), 264 on a pad (352 landscape).
class UIKeyboard {
public:
    static constexpr double kAnimationDuration = 0.25;

    static UIKeyboard& shared();

    bool isVisible() const { return visible_; }
    // The frame the keyboard has when shown, for the current screen and orientation.
    CGRect shownFrame() const;

    // Test hooks and the text inputs' calls.
    void show();
    void hide();
    // A text input resigned: the keyboard goes on the next turn unless another took over.
    void textInputResigned();

    // The bar of form controls (previous, next, done) above the keyboard of a
    // web view's text input; shown unless hidden.
    bool accessoryBarHidden() const { return accessoryBarHidden_; }
    void setAccessoryBarHidden(bool hidden) { accessoryBarHidden_ = hidden; }

    // A frame of a keyboard notification's user info (zero when absent).
    static CGRect rectFromUserInfo(const boost::json::object& userInfo, const char* key);

private:
    void post(const char* name, CGRect begin, CGRect end);

    bool visible_ = false;
    bool accessoryBarHidden_ = false;
};

}  // namespace platform::uikit

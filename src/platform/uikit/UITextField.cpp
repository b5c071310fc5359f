/*
 * Adds editing to the text field. Becoming and resigning first responder bracket the delegate
 * calls, control events and keyboard, while typeText and pressReturn act for the user.
 */
#include "platform/uikit/UITextField.h"

#include "platform/uikit/UIKeyboard.h"

namespace platform::uikit {

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    // keep holds the field alive while the delegate and actions run.
    auto keep = shared_from_this();
    auto d = delegate();
    // A refusing delegate stops this before the responder changes, so no events are sent.
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Events fire only once the responder change has taken effect, so a failed change reports
    // nothing.
    if (!UIControl::becomeFirstResponder()) return false;
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    UIKeyboard::shared().show();
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (!UIControl::resignFirstResponder()) return false;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    UIKeyboard::shared().textInputResigned();
    return true;
}

void UITextField::typeText(const std::string& text) {
    // Disabled fields drop typed text; typing is accepted even when the field is not first
    // responder.
    if (!isEnabled()) return;
    text_ += text;
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::pressReturn() {
    auto keep = shared_from_this();
    auto d = delegate();
    // Did-end-on-exit is sent only if the delegate agrees; pressReturn itself does not resign
    // first responder.
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

}  // namespace platform::uikit

/*
 * Stores the switch state; only a tap also sends value changed.
 */
#include "platform/uikit/UISwitch.h"

namespace platform::uikit {

void UISwitch::setOn(bool on, bool) { on_ = on; }

void UISwitch::tapped(CGPoint) {
    on_ = !on_;
    sendActionsForControlEvents(UIControlEventValueChanged);
}

}  // namespace platform::uikit

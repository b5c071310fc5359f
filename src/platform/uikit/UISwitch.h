#pragma once

#include <memory>

#include "platform/uikit/UIControl.h"

namespace platform::uikit {

// An on/off switch: a tap turns it and sends value changed; setting it by
// program sends nothing.
class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = CGRectZero) : UIControl(frame) {}
    static std::shared_ptr<UISwitch> create(CGRect frame = CGRectZero) { return std::make_shared<UISwitch>(frame); }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::string className() const override { return "UISwitch"; }

protected:
    void tapped(CGPoint) override;

private:
    bool on_ = false;
};

}  // namespace platform::uikit

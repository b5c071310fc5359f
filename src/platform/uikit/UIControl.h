#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
};

// A view that turns touches into events: a touch that goes down highlights it
// (touch down), and lifting it inside the bounds is a tap (`tapped`, then
// touch up inside); outside it is touch up outside. Targets are closures
// registered for a mask of events; a disabled control sends nothing.
class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl&)>;
    using ActionId = uint64_t;

    explicit UIControl(CGRect frame = CGRectZero) : UIView(frame) {}

    ActionId addTarget(Action action, unsigned events);
    void removeTarget(ActionId id) { actions_.erase(id); }
    // Runs the actions registered for any of `events`, in the order added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    unsigned state() const;

    void touchesBegan(const UITouchList& touches, UIEvent& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent& event) override;
    std::string className() const override { return "UIControl"; }

protected:
    // A tap inside the control, before the touch-up-inside actions; `location` in the control.
    virtual void tapped(CGPoint) {}

private:
    std::map<ActionId, std::pair<unsigned, Action>> actions_;
    ActionId nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace platform::uikit

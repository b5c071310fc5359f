/*
 * Turns touches into control events and runs the targets registered for them.
 * `sendActionsForControlEvents` is the single dispatch point, and it stops everything while the
 * control is disabled. The highlighted, enabled and selected flags feed both the touch handling
 * and `state()`.
 */
#include "platform/uikit/UIControl.h"

#include "platform/uikit/UITouch.h"

namespace platform::uikit {

UIControl::ActionId UIControl::addTarget(Action action, unsigned events) {
    // Ids start at 1, only increase and are never reused, so map order is the order targets were
    // added.
    ActionId id = nextId_++;
    actions_.emplace(id, std::make_pair(events, std::move(action)));
    return id;
}

void UIControl::sendActionsForControlEvents(unsigned events) {
    if (!enabled_) return;
    auto keep = shared_from_this();
    auto actions = actions_;  // an action may add or remove targets
    // Iterates a snapshot. The `count` check skips a target removed by an earlier action in this
    // pass, and targets added during the pass first run on the next dispatch.
    for (auto& [id, entry] : actions)
        if ((entry.first & events) && actions_.count(id)) entry.second(*this);
}

unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    // Flags add bits to Normal. For example, disabled and selected gives Normal|Disabled|Selected.
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::touchesBegan(const UITouchList&, UIEvent&) {
    if (!enabled_) return;
    highlighted_ = true;
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesEnded(const UITouchList& touches, UIEvent&) {
    if (!enabled_ || touches.empty()) return;
    highlighted_ = false;
    // Only the first touch is used, and its location is taken in this control's coordinates.
    CGPoint p = touches.front()->locationInView(shared_from_this());
    if (!bounds().contains(p)) {
        sendActionsForControlEvents(UIControlEventTouchUpOutside);
        return;
    }
    // `tapped` or the actions may release the control, which the following dispatch still needs.
    auto keep = shared_from_this();
    tapped(p);
    sendActionsForControlEvents(UIControlEventTouchUpInside);
}

void UIControl::touchesCancelled(const UITouchList&, UIEvent&) {
    if (!enabled_) return;
    highlighted_ = false;
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

}  // namespace platform::uikit

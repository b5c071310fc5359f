#include "platform/uikit/UIButtonPanel.h"

namespace platform::uikit {

std::string UIButtonPanel::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<size_t>(index)] : "";
}

int UIButtonPanel::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

void UIButtonPanel::presentPanel() {
    if (visible_) return;
    visible_ = true;
    hold_ = shared_from_this();
    willPresent();
    std::weak_ptr<UIButtonPanel> weak = hold_;
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), [weak] {
        if (auto self = weak.lock(); self && self->visible_) self->didPresent();
    });
}

void UIButtonPanel::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    willDismiss(index);
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), [keep, index] {
        keep->didDismiss(index);
        keep->hold_.reset();
    });
}

void UIButtonPanel::tapButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    auto keep = shared_from_this();
    clickedButton(index);
    dismissWithClickedButtonIndex(index, true);
}

}  // namespace platform::uikit

/*
 * Numbers the buttons of a panel and runs the show and dismiss sequence. A process-wide list holds
 * each shown panel. Deferred run-loop closures deliver the did-present and did-dismiss calls and
 * then release the hold.
 */
#include "platform/uikit/UIButtonPanel.h"

#include <algorithm>

#include "platform/foundation/Instances.h"

namespace platform::uikit {

namespace {
// The toolkit's hold on the panels on screen. Process-wide state, so that a
// reset lets go of a panel still shown (a hold of its own would keep it forever).
struct ShownPanels {
    // Strong references, one per panel currently shown.
    std::vector<std::shared_ptr<UIButtonPanel>> list;
};
}  // namespace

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
    auto held = shared_from_this();
    foundation::Instances::get<ShownPanels>()->list.push_back(held);
    willPresent();
    std::weak_ptr<UIButtonPanel> weak = held;
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), [weak] {
        // `didPresent` is skipped if the panel was dismissed or freed before the next turn.
        if (auto self = weak.lock(); self && self->visible_) self->didPresent();
    });
}

void UIButtonPanel::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    willDismiss(index);
    // The closure owns `keep`, so the panel lives until `didDismiss` runs even if the shown list
    // was reset.
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), [keep, index] {
        keep->didDismiss(index);
        // `existing` rather than `get`, so a reset list is not recreated just to remove the panel.
        if (auto shown = foundation::Instances::existing<ShownPanels>()) {
            auto& list = shown->list;
            if (auto it = std::find(list.begin(), list.end(), keep); it != list.end()) list.erase(it);
        }
    });
}

void UIButtonPanel::tapButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    // `clickedButton` may drop the caller's last reference, and the dismissal after it still needs
    // the panel.
    auto keep = shared_from_this();
    clickedButton(index);
    dismissWithClickedButtonIndex(index, true);
}

}  // namespace platform::uikit

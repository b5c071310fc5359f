/*
 * Builds action sheets and passes the panel's presentation and button events on to the sheet's
 * delegate. `create` adds the buttons in a fixed order and records the destructive, first-other
 * and cancel indices. `showInView` remembers the view and presents through the base panel. Each
 * hook override locks the weak delegate and calls the matching delegate method only while the
 * delegate is still alive.
 */
#include "platform/uikit/UIActionSheet.h"

namespace platform::uikit {

std::shared_ptr<UIActionSheet> UIActionSheet::create(std::string title,
                                                     std::weak_ptr<UIActionSheetDelegate> delegate,
                                                     std::string cancelButtonTitle,
                                                     std::string destructiveButtonTitle,
                                                     std::vector<std::string> otherButtonTitles) {
    auto sheet = std::make_shared<UIActionSheet>();
    sheet->title_ = std::move(title);
    sheet->delegate_ = std::move(delegate);
    // An empty title means there is no such button, and its index stays kNoButton. The destructive
    // button is added first and the cancel button last, so cancel gets the highest index.
    if (!destructiveButtonTitle.empty()) sheet->destructiveIndex_ = sheet->addButtonWithTitle(std::move(destructiveButtonTitle));
    for (auto& t : otherButtonTitles) {
        int index = sheet->addButtonWithTitle(std::move(t));
        // Only the first other button's index is kept; later others don't overwrite it.
        if (sheet->firstOther_ == kNoButton) sheet->firstOther_ = index;
    }
    if (!cancelButtonTitle.empty()) sheet->cancelIndex_ = sheet->addButtonWithTitle(std::move(cancelButtonTitle));
    return sheet;
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    // The view is held weakly, so the sheet doesn't keep it alive; shownInView() answers null once
    // it is gone.
    shownIn_ = view;
    presentPanel();
}

void UIActionSheet::willPresent() {
    if (auto d = delegate()) d->willPresentActionSheet(*this);
}

void UIActionSheet::didPresent() {
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void UIActionSheet::clickedButton(int index) {
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}

void UIActionSheet::willDismiss(int index) {
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}

void UIActionSheet::didDismiss(int index) {
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

}  // namespace platform::uikit

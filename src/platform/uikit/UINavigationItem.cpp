/*
 * Stores a navigation item's bar button items and back-button flag, recording with each change
 * whether it asked for animation.
 */
#include "platform/uikit/UINavigationItem.h"

namespace platform::uikit {

void UINavigationItem::setLeftBarButtonItems(Items items, bool animated) {
    left_ = std::move(items);
    lastChangeAnimated_ = animated;
}

void UINavigationItem::setRightBarButtonItems(Items items, bool animated) {
    right_ = std::move(items);
    lastChangeAnimated_ = animated;
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    // A null item clears the list instead of storing a list that holds null.
    setLeftBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void UINavigationItem::setHidesBackButton(bool hides, bool animated) {
    hidesBackButton_ = hides;
    lastChangeAnimated_ = animated;
}

}  // namespace platform::uikit

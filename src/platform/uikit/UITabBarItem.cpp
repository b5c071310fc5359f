/*
 * Builds tab bar items and keeps their per-state title text attributes, seeded from the appearance
 * store at construction.
 */
#include "platform/uikit/UITabBarItem.h"

#include "platform/uikit/UIAppearance.h"

namespace platform::uikit {

UITabBarItem::UITabBarItem() : titleTextAttributes_(UIAppearance::shared().tabBarItem().titleTextAttributes) {}

std::shared_ptr<UITabBarItem> UITabBarItem::create(std::string title, std::shared_ptr<UIImage> image,
                                                   std::shared_ptr<UIImage> selectedImage, int tag) {
    auto item = std::make_shared<UITabBarItem>();
    item->title_ = std::move(title);
    item->image_ = std::move(image);
    item->selectedImage_ = std::move(selectedImage);
    item->tag_ = tag;
    return item;
}

UITextAttributes UITabBarItem::titleTextAttributes(UIControlState state) const {
    // Reads through textAttributesForState, so the result for a state with no entry depends on
    // that helper.
    return textAttributesForState(titleTextAttributes_, state);
}

void UITabBarItem::setTitleTextAttributes(UITextAttributes attributes, UIControlState state) {
    // Replaces the entry for exactly this state; other states keep theirs.
    titleTextAttributes_[state] = std::move(attributes);
}

}  // namespace platform::uikit

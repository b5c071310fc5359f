/*
 * Declares a tab bar item as a set of stored values that the tab bar reads. Only the title text
 * attributes are kept per control state; the rest are single values with plain getters and
 * setters.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIStyleProperties.h"

namespace platform::uikit {

// One item of a tab bar: title, image and selected image, tag and badge (an
// empty badge is none). Title text attributes start from the appearance store.
class UITabBarItem : public UIStyleProperties {
public:
    UITabBarItem();
    // create goes through the default constructor, so the appearance-store attributes are in place
    // before the given title, images and tag are set. The selected image defaults to null and the
    // tag to 0.
    static std::shared_ptr<UITabBarItem> create(std::string title, std::shared_ptr<UIImage> image,
                                                std::shared_ptr<UIImage> selectedImage = nullptr, int tag = 0);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    const std::shared_ptr<UIImage>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<UIImage> image) { selectedImage_ = std::move(image); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(std::string badge) { badge_ = std::move(badge); }
    // Items start enabled; a disabled item ignores taps, because UITabBar::tapItemAtIndex returns
    // early for it.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    UITextAttributes titleTextAttributes(UIControlState state) const;
    void setTitleTextAttributes(UITextAttributes attributes, UIControlState state);

private:
    std::string title_;
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> selectedImage_;
    std::string badge_;
    // Holds one entry per state that was given attributes; lookups for other states go through
    // textAttributesForState.
    std::map<UIControlState, UITextAttributes> titleTextAttributes_;
    int tag_ = 0;
    bool enabled_ = true;
};

}  // namespace platform::uikit

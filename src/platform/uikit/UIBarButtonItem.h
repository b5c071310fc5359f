#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIStyleProperties.h"

namespace platform::uikit {

class UIView;

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// A button of a navigation bar or toolbar: a title or an image, and an action.
// The action is a closure; one that calls an object should hold it weakly, as
// the platform holds targets. A tap, or `sendAction`, runs it.
class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem>, public UIStyleProperties {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    static std::shared_ptr<UIBarButtonItem> create(std::string title = {},
                                                   UIBarButtonItemStyle style = UIBarButtonItemStyle::Plain,
                                                   Action action = {});
    static std::shared_ptr<UIBarButtonItem> createWithImage(std::shared_ptr<UIImage> image,
                                                            UIBarButtonItemStyle style = UIBarButtonItemStyle::Plain,
                                                            Action action = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style) { style_ = style; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view) { customView_ = std::move(view); }

    bool hasAction() const { return static_cast<bool>(action_); }
    void setAction(Action action) { action_ = std::move(action); }
    // Sends the action as a tap does; false when the item has none.
    bool sendAction();

    // Values set on this item. Unset values fall back to the appearance store.
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = color; }
    UITextAttributes titleTextAttributes(UIControlState state) const;
    void setTitleTextAttributes(UITextAttributes attributes, UIControlState state);

    // What the item shows in a container: its own value, else the appearance store's.
    std::optional<UIColor> effectiveTintColor(UIAppearanceContainer container) const;
    UITextAttributes effectiveTitleTextAttributes(UIControlState state, UIAppearanceContainer container) const;

private:
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    Action action_;
    std::shared_ptr<UIView> customView_;
    std::optional<UIColor> tintColor_;
    std::map<UIControlState, UITextAttributes> titleTextAttributes_;
    int tag_ = 0;
    bool enabled_ = true;
};

}  // namespace platform::uikit

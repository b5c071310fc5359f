#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"

namespace platform::uikit {

enum class UIButtonType { Custom = 0, System = 1 };

// A button: a title and an image per control state; a state without its own
// falls back to the normal state's.
class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonType::Custom)
        : UIControl(frame), type_(type) {}
    static std::shared_ptr<UIButton> create(CGRect frame = CGRectZero, UIButtonType type = UIButtonType::Custom) {
        return std::make_shared<UIButton>(frame, type);
    }

    UIButtonType buttonType() const { return type_; }
    std::string titleForState(UIControlState state) const;
    void setTitle(std::string title, UIControlState state);
    // The title shown now, for the button's current state.
    std::string currentTitle() const;
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    void setImage(std::shared_ptr<UIImage> image, UIControlState state);

    std::string className() const override { return "UIButton"; }
    void drawRect(UIGraphicsImageContext& context, CGRect rect) const override;

private:
    UIButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_;
};

}  // namespace platform::uikit

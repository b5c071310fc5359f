/*
 * Declares a non-interactive view holding text, an optional colour and an optional font, which
 * drawRect renders.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A text line: text, colour and font.
class UILabel : public UIView {
public:
    // Labels ignore touches from construction; callers must re-enable interaction to receive any.
    explicit UILabel(CGRect frame = CGRectZero) : UIView(frame) { setUserInteractionEnabled(false); }
    static std::shared_ptr<UILabel> create(CGRect frame = CGRectZero) { return std::make_shared<UILabel>(frame); }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::optional<UIColor>& textColor() const { return textColor_; }
    // nullopt is allowed and stored as is.
    void setTextColor(std::optional<UIColor> color) { textColor_ = color; }
    const std::optional<UIFont>& font() const { return font_; }
    void setFont(std::optional<UIFont> font) { font_ = std::move(font); }

    std::string className() const override { return "UILabel"; }
    void drawRect(UIGraphicsImageContext& context, CGRect rect) const override;

private:
    std::string text_;
    std::optional<UIColor> textColor_;
    std::optional<UIFont> font_;
};

}  // namespace platform::uikit

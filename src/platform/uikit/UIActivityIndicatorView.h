/*
 * A spinner view that tracks only whether it is animating and ties its visibility to that state.
 * Starting shows it, and stopping hides it when hidesWhenStopped is set. Changing that flag while
 * stopped applies it at once. Style and color are only stored and returned here.
 */
#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/UIView.h"

namespace platform::uikit {

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// A spinner: animating or not; hidden while stopped unless told otherwise.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(CGRect frame = CGRectZero,
                                     UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White)
        : UIView(frame), style_(style) {
        // Hidden from the start, because a new spinner isn't animating and hidesWhenStopped_
        // starts true.
        setHidden(true);
    }
    static std::shared_ptr<UIActivityIndicatorView> create(
        CGRect frame = CGRectZero, UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White) {
        return std::make_shared<UIActivityIndicatorView>(frame, style);
    }

    UIActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(UIActivityIndicatorViewStyle style) { style_ = style; }
    const std::optional<UIColor>& color() const { return color_; }
    void setColor(std::optional<UIColor> color) { color_ = color; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides) {
        hidesWhenStopped_ = hides;
        // While animating, the view stays shown; the new setting only takes effect at the next
        // stop.
        if (!animating_) setHidden(hides);
    }
    bool isAnimating() const { return animating_; }
    void startAnimating() {
        animating_ = true;
        // Shown whatever hidesWhenStopped_ says, so a spinner with the flag off also appears.
        setHidden(false);
    }
    void stopAnimating() {
        animating_ = false;
        // With hidesWhenStopped off, the view keeps its current visibility, normally shown since
        // startAnimating.
        if (hidesWhenStopped_) setHidden(true);
    }

    std::string className() const override { return "UIActivityIndicatorView"; }

private:
    UIActivityIndicatorViewStyle style_;
    // Unset means no color was chosen; nothing here derives one from the style.
    std::optional<UIColor> color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace platform::uikit

/*
 * Declares a view whose scroll state consists of stored values: the content size, the two inset
 * sets, the deceleration rate, bounce and enable flags. Each setter stores what it is given
 * without checks. The content offset is not stored separately but read from the view's bounds.
 */
#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A scrolling view: the content offset is the bounds' origin, so subviews
// move with it; insets, the indicator insets and the deceleration rate are kept.
class UIScrollView : public UIView {
public:
    // Deceleration-rate presets; the normal one is the default for decelerationRate_.
    static constexpr double UIScrollViewDecelerationRateNormal = 0.998;
    static constexpr double UIScrollViewDecelerationRateFast = 0.99;

    explicit UIScrollView(CGRect frame = CGRectZero) : UIView(frame) {}
    static std::shared_ptr<UIScrollView> create(CGRect frame = CGRectZero) {
        return std::make_shared<UIScrollView>(frame);
    }

    // Because the offset is the bounds' origin, any change to the bounds' origin, not only
    // setContentOffset, changes the offset.
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset, bool animated = false);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets) { contentInset_ = insets; }
    UIEdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(UIEdgeInsets insets) { indicatorInsets_ = insets; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    // Within this class the flag is only stored and read back.
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

    std::string className() const override { return "UIScrollView"; }

private:
    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    UIEdgeInsets indicatorInsets_;
    double decelerationRate_ = UIScrollViewDecelerationRateNormal;
    bool bounces_ = true;
    bool scrollEnabled_ = true;
};

}  // namespace platform::uikit

#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace platform::uikit {

// A continuous long press: the required number of fingers stay down for the
// minimum press duration (on the main run loop's clock) without moving more
// than the allowable movement; then Began, Changed as they move, Ended when
// they lift. Lifting or moving too far before the duration fails it, as does
// an extra finger.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    UILongPressGestureRecognizer() { setContinuous(true); }
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

    std::string className() const override { return "UILongPressGestureRecognizer"; }

protected:
    void touchesBegan(const UITouchList& touches, UIEvent& event) override;
    void touchesMoved(const UITouchList& touches, UIEvent& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent& event) override;
    void reset() override;

private:
    void cancelTimer();

    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int touchesRequired_ = 1;
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace platform::uikit

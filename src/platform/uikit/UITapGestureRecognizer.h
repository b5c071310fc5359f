#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace platform::uikit {

// A discrete tap: the required number of fingers go down and up, the required
// number of times, without moving more than 10 points. Between taps the next
// tap must begin within 0.35 s, or the gesture fails.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    static constexpr double kMaximumTapInterval = 0.35;

    ~UITapGestureRecognizer() override;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

    std::string className() const override { return "UITapGestureRecognizer"; }

protected:
    void touchesBegan(const UITouchList& touches, UIEvent& event) override;
    void touchesMoved(const UITouchList& touches, UIEvent& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent& event) override;
    void reset() override;

private:
    void cancelTimer();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsDone_ = 0;
    size_t fingersThisTap_ = 0;
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace platform::uikit

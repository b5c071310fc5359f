#pragma once

#include "platform/uikit/UIGestureRecognizer.h"

namespace platform::uikit {

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1,
    UISwipeGestureRecognizerDirectionLeft = 2,
    UISwipeGestureRecognizerDirectionUp = 4,
    UISwipeGestureRecognizerDirectionDown = 8,
};

// A discrete swipe: the required fingers move at least 50 points in one of
// the allowed directions (more along it than across) within 0.5 s of going
// down. Recognised as soon as the distance is reached; lifting first, taking
// longer or moving the wrong way fails it.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;
    // Movement below this tells no direction yet.
    static constexpr double kDirectionThreshold = 10;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

    std::string className() const override { return "UISwipeGestureRecognizer"; }

protected:
    void touchesBegan(const UITouchList& touches, UIEvent& event) override;
    void touchesMoved(const UITouchList& touches, UIEvent& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent& event) override;

private:
    unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
    int touchesRequired_ = 1;
    double startTime_ = 0;
};

}  // namespace platform::uikit

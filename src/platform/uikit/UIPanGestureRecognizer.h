#pragma once

#include "platform/uikit/UIGestureRecognizer.h"

namespace platform::uikit {

// A continuous pan: Began once the fingers' centre has moved 10 points,
// Changed at every later move, Ended when the last finger lifts. Translation
// and velocity are those of the fingers' centre (window points, points per second).
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    UIPanGestureRecognizer() { setContinuous(true); }

    size_t minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minimumTouches_ = n < 1 ? 1 : n; }
    size_t maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maximumTouches_ = n; }

    CGPoint translationInView(const std::shared_ptr<UIView>& view) const;
    void setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view);
    CGPoint velocityInView(const std::shared_ptr<UIView>& view) const;

    std::string className() const override { return "UIPanGestureRecognizer"; }

protected:
    void touchesBegan(const UITouchList& touches, UIEvent& event) override;
    void touchesMoved(const UITouchList& touches, UIEvent& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent& event) override;
    void reset() override;
    // Whether a movement past the hysteresis begins the pan (or fails it).
    virtual bool mayBegin(CGPoint) const { return true; }
    // Whether the first touch may start a pan here (window coordinates).
    virtual bool acceptsStart(CGPoint) const { return true; }

private:
    // The fingers' centre; lifted fingers count only when asked.
    CGPoint centroid(const UITouchList& touches, bool withLifted = false) const;
    // Adds the centre's movement since the last event to the translation.
    void follow(UIEvent& event);

    size_t minimumTouches_ = 1;
    size_t maximumTouches_ = static_cast<size_t>(-1);
    CGPoint translation_;
    CGPoint lastCentroid_;
    CGPoint velocity_;
    double lastTime_ = 0;
};

}  // namespace platform::uikit

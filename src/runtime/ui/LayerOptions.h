#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The options of one layer: how it is pushed and popped, which bars it hides,
// whether the transition page stays over it, and the orientations a modal allows.
// A new record has every flag NO, every duration 0 and no names.
class LayerOptions {
public:
    static std::shared_ptr<LayerOptions> create() { return std::make_shared<LayerOptions>(); }
    // Reads "disableAnimation", "hidesNavigationBar", "hidesTabBar", "keepTransitionHelper",
    // "pushAnimation", "pushAnimationDuration", "pushAnimationCurve", "popAnimation",
    // "popAnimationDuration" and "popAnimationCurve" by key path. Flags follow the
    // platform's conversion (a non-zero number; text starting with Y, y, T, t or 1-9);
    // durations are numbers or numeric text in seconds (0 when absent, negative or not a
    // number; infinity is cut to the animation service's longest duration); names are
    // texts (a number gives its decimal text). Any other kind of value counts as absent.
    // The allowed orientations are not read here (the modal API sets them).
    static std::shared_ptr<LayerOptions> optionsFromDictionary(const platform::foundation::Dictionary& dictionary);

    bool disableAnimation() const { return disableAnimation_; }
    void setDisableAnimation(bool value) { disableAnimation_ = value; }
    bool hidesNavigationBar() const { return hidesNavigationBar_; }
    void setHidesNavigationBar(bool value) { hidesNavigationBar_ = value; }
    // Always YES while the running application is full-screen.
    bool hidesBottomBar() const;
    void setHidesBottomBar(bool value) { hidesBottomBar_ = value; }
    bool keepTransitionHelper() const { return keepTransitionHelper_; }
    void setKeepTransitionHelper(bool value) { keepTransitionHelper_ = value; }

    const std::optional<std::string>& pushTransitionString() const { return pushTransitionString_; }
    void setPushTransitionString(std::optional<std::string> value) { pushTransitionString_ = std::move(value); }
    double pushAnimationDuration() const { return pushAnimationDuration_; }
    void setPushAnimationDuration(double value) { pushAnimationDuration_ = value; }
    const std::optional<std::string>& pushCurveString() const { return pushCurveString_; }
    void setPushCurveString(std::optional<std::string> value) { pushCurveString_ = std::move(value); }

    const std::optional<std::string>& popTransitionString() const { return popTransitionString_; }
    void setPopTransitionString(std::optional<std::string> value) { popTransitionString_ = std::move(value); }
    double popAnimationDuration() const { return popAnimationDuration_; }
    void setPopAnimationDuration(double value) { popAnimationDuration_ = value; }
    const std::optional<std::string>& popCurveString() const { return popCurveString_; }
    void setPopCurveString(std::optional<std::string> value) { popCurveString_ = std::move(value); }

    // 0: none given.
    unsigned allowedOrientationMask() const { return allowedOrientationMask_; }
    void setAllowedOrientationMask(unsigned mask) { allowedOrientationMask_ = mask; }

private:
    bool disableAnimation_ = false;
    bool hidesNavigationBar_ = false;
    bool hidesBottomBar_ = false;
    bool keepTransitionHelper_ = false;
    std::optional<std::string> pushTransitionString_;
    double pushAnimationDuration_ = 0;
    std::optional<std::string> pushCurveString_;
    std::optional<std::string> popTransitionString_;
    double popAnimationDuration_ = 0;
    std::optional<std::string> popCurveString_;
    unsigned allowedOrientationMask_ = 0;
};

}  // namespace kestrane

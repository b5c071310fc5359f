#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace platform::uikit {
class UIView;
}  // namespace platform::uikit

namespace kestrane {

// Turns an animation description ({"duration", "curve", "transition"}) into a
// view transition: seven of the platform's own view transitions and four
// slides drawn from a snapshot of the view. It also freezes the whole screen
// behind a still picture of it, with touches ignored, until it is unfrozen.
//
// Exactly one of the completion and the failure is called: the failure (at
// once) when the curve or the transition is unknown, and nothing else
// happens then; the completion when the platform's transition has ended,
// never during the call that started it.
class AnimationService {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Animations = std::function<void()>;
    using Completion = std::function<void()>;

    // The service's error: domain "AnimationServiceError", code 1, user info
    // {"type", "message"}.
    struct Error {
        static constexpr const char* kDomain = "AnimationServiceError";
        static constexpr int kCode = 1;
        std::string domain = kDomain;
        int code = kCode;
        Dictionary userInfo;

        std::string type() const;
        std::string message() const;
    };
    using Failure = std::function<void(const Error&)>;

    // A duration that is missing, not a number, zero, negative or NaN becomes
    // this: effectively immediate, yet still completed by the platform.
    static constexpr double kShortestDuration = 1e-29;
    // Longer durations (infinity among them) are cut to this, so every transition ends.
    static constexpr double kLongestDuration = 1.0e6;

    static std::shared_ptr<AnimationService> instance();

    // Name -> the platform's view-animation option, as integer numbers.
    // Transitions: only the seven platform transitions (the slides are the service's own).
    static const Dictionary& transitionOptionMapping();
    static const Dictionary& curveOptionMapping();
    // Whether `name` is one of the four slides.
    static bool isSlideTransition(const std::string& name);
    // The description's "duration" (number or numeric text) as the transition will run it.
    static double durationFromOptions(const Dictionary& options);

    // Animates `view` by `options`; `animations` makes the change being animated.
    void transitionWithView(const std::shared_ptr<platform::uikit::UIView>& view, const Dictionary& options,
                            Animations animations, Completion completion, Failure failure);
    // The same with no change of its own (a view animated in place).
    void transitionWithView(const std::shared_ptr<platform::uikit::UIView>& view, const Dictionary& options,
                            Completion completion, Failure failure) {
        transitionWithView(view, options, Animations{}, std::move(completion), std::move(failure));
    }

    // Lays a snapshot of the key window's root view over it and ignores touches;
    // nothing when frozen already.
    void freezeWholeScreen();
    // Takes the snapshot away and lets touches through again; nothing when not frozen.
    void unfreezeWholeScreen();
    std::shared_ptr<platform::uikit::UIView> currentFreezeView() const;

private:
    void setCurrentFreezeView(std::shared_ptr<platform::uikit::UIView> view);

    mutable std::mutex freezeMutex_;
    std::shared_ptr<platform::uikit::UIView> currentFreezeView_;
};

}  // namespace kestrane

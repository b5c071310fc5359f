/*
 * Turns an option dictionary into one platform view transition. `transitionWithView` clamps the
 * duration, looks the curve up in `curveOptionMapping`, then looks the transition up first in
 * `transitionOptionMapping` and then among the slides. An unknown curve or transition reports an
 * `Error` through the failure closure and starts nothing. Slides lay a snapshot of the view into
 * its superview, move the view one frame away and animate both, and the completion removes the
 * snapshot. Freezing lays a snapshot over the key window's root view and ignores touches, with the
 * freeze view kept under a mutex.
 */
#include "runtime/ui/AnimationService.h"

#include <cmath>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/UIViewLayoutUtils.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

constexpr const char* kDuration = "duration";
constexpr const char* kCurve = "curve";
constexpr const char* kTransition = "transition";

// Where a slide starts the new content and where it sends the snapshot of the old,
// in widths (dx) and heights (dy) of the frame.
struct Slide {
    const char* name;
    int dx;
    int dy;
};
// Compared in this order.
constexpr Slide kSlides[] = {
    {"slideFromLeft", -1, 0},
    {"slideFromRight", 1, 0},
    {"slideFromTop", 0, -1},
    {"slideFromBottom", 0, 1},
};

// Only text matches a slide; a number, null or missing value gives none, so the caller falls
// through to its error.
const Slide* slideNamed(const Value* value) {
    if (!value || !value->is_string()) return nullptr;
    for (const auto& slide : kSlides)
        if (value->get_string() == slide.name) return &slide;
    return nullptr;
}

// Moves the frame by whole frame sizes. A 320×480 frame at (0,0) with dx = -1 lands at (-320,0),
// just left of where it rests.
CGRect offset(CGRect frame, double dx, double dy) {
    return CGRect(frame.x() + dx * frame.width(), frame.y() + dy * frame.height(), frame.width(), frame.height());
}

// The value as the error message shows it.
std::string describe(const Value* value) {
    // A missing key and a JSON null both read as "(none)". Text is shown as it is, and any other
    // value is written as JSON.
    if (!value || value->is_null()) return "(none)";
    if (auto text = stringValue(*value)) return *text;
    return writeJSON(*value);
}

AnimationService::Error makeError(const std::string& type, const std::string& message) {
    AnimationService::Error error;
    error.userInfo = Dictionary{{"type", type}, {"message", message}};
    return error;
}

// The option of `value` in `table`, when `value` is a text there.
std::optional<unsigned> optionFor(const Dictionary& table, const Value* value) {
    // A value that is not text and a name the table lacks both give nothing. A name that is found
    // has its stored number read as an integer and narrowed to unsigned.
    if (!value || !value->is_string()) return std::nullopt;
    auto it = table.find(value->get_string());
    if (it == table.end()) return std::nullopt;
    return static_cast<unsigned>(integerValue(it->value()));
}

}  // namespace

std::string AnimationService::Error::type() const { return stringAtKeyPath(userInfo, "type", ""); }

std::string AnimationService::Error::message() const { return stringAtKeyPath(userInfo, "message", ""); }

std::shared_ptr<AnimationService> AnimationService::instance() { return Instances::get<AnimationService>(); }

const Dictionary& AnimationService::transitionOptionMapping() {
    static const Dictionary table{
        {"fade", UIViewAnimationOptionTransitionCrossDissolve},
        {"curlUp", UIViewAnimationOptionTransitionCurlUp},
        {"curlDown", UIViewAnimationOptionTransitionCurlDown},
        {"flipVerticalFromBottom", UIViewAnimationOptionTransitionFlipFromBottom},
        {"flipVerticalFromTop", UIViewAnimationOptionTransitionFlipFromTop},
        {"flipHorizontalFromLeft", UIViewAnimationOptionTransitionFlipFromLeft},
        {"flipHorizontalFromRight", UIViewAnimationOptionTransitionFlipFromRight},
    };
    return table;
}

const Dictionary& AnimationService::curveOptionMapping() {
    static const Dictionary table{
        {"easeInOut", UIViewAnimationOptionCurveEaseInOut},
        {"easeIn", UIViewAnimationOptionCurveEaseIn},
        {"easeOut", UIViewAnimationOptionCurveEaseOut},
        {"linear", UIViewAnimationOptionCurveLinear},
    };
    return table;
}

bool AnimationService::isSlideTransition(const std::string& name) {
    // Wraps the name in a `Value` so the slide lookup is shared with `transitionWithView`.
    Value value(name);
    return slideNamed(&value) != nullptr;
}

double AnimationService::durationFromOptions(const Dictionary& options) {
    const Value* value = valueAtKeyPath(options, kDuration);
    // Only a number or text is converted; anything else counts as 0. Then 0, a negative value or
    // NaN gives `kShortestDuration`, and 5e6 gives `kLongestDuration`.
    double seconds = value && (isNumber(*value) || value->is_string()) ? doubleValue(*value) : 0;
    if (std::isnan(seconds) || seconds <= 0) return kShortestDuration;
    if (seconds > kLongestDuration) return kLongestDuration;
    return seconds;
}

void AnimationService::transitionWithView(const std::shared_ptr<UIView>& view, const Dictionary& options,
                                          Animations animations, Completion completion, Failure failure) {
    // `fail` captures the failure closure by reference, which holds because it is only called
    // before this function returns. An empty closure is skipped.
    auto fail = [&failure](const Error& error) {
        if (failure) failure(error);
    };
    if (!view) {
        fail(makeError("Invalid view", "There is no view to animate."));
        return;
    }
    // The resting frame is read before anything moves, so a slide puts the view back exactly where
    // it was.
    CGRect resting = view->frame();
    double duration = durationFromOptions(options);

    const Value* curveValue = valueAtKeyPath(options, kCurve);
    auto curve = optionFor(curveOptionMapping(), curveValue);
    // The curve is required: a missing "curve" key also fails here, before the transition is
    // looked at.
    if (!curve) {
        fail(makeError("Invalid curve value", "Curve value " + describe(curveValue) + " is invalid."));
        return;
    }

    const Value* transitionValue = valueAtKeyPath(options, kTransition);
    unsigned platformOptions = *curve;
    std::function<void()> step;
    std::shared_ptr<UIView> snapshot;
    // Platform transitions are tried before slides. The curve and transition bits are ORed into
    // one option mask.
    if (auto transition = optionFor(transitionOptionMapping(), transitionValue)) {
        platformOptions |= *transition;
        step = [animations] {
            if (animations) animations();
        };
    } else if (const Slide* slide = slideNamed(transitionValue)) {
        // The snapshot keeps the old content on screen while the view jumps one frame away. For
        // example, slideFromRight puts the view at x + width, and the step brings it back while
        // sending the snapshot to x - width.
        snapshot = view->snapshotViewAfterScreenUpdates(true);
        if (auto superview = view->superview()) superview->addSubview(snapshot);
        view->setFrame(offset(resting, slide->dx, slide->dy));
        // Captures the view and the snapshot by shared pointer, so both live until the platform
        // runs the step.
        step = [animations, snapshot, view, resting, slide] {
            if (animations) animations();
            snapshot->setFrame(offset(resting, -slide->dx, -slide->dy));
            view->setFrame(resting);
        };
    } else {
        fail(makeError("Invalid transition value", "Transition value " + describe(transitionValue) + " is invalid."));
        return;
    }

    // The transition runs on the superview, so the view's frame change and the snapshot's move
    // animate together. The completion removes the snapshot before it calls `completion`.
    UIView::transitionWithView(view->superview(), duration, platformOptions, step,
                               [snapshot, completion](bool) mutable {
                                   if (snapshot) {
                                       snapshot->removeFromSuperview();
                                       snapshot.reset();
                                   }
                                   if (completion) completion();
                               });
}

// --- freezing ---------------------------------------------------------------------------------

std::shared_ptr<UIView> AnimationService::currentFreezeView() const {
    std::lock_guard lock(freezeMutex_);
    return currentFreezeView_;
}

void AnimationService::setCurrentFreezeView(std::shared_ptr<UIView> view) {
    std::lock_guard lock(freezeMutex_);
    currentFreezeView_ = std::move(view);
}

void AnimationService::freezeWholeScreen() {
    // A second freeze is ignored, so each begin of touch ignoring is matched by exactly one end in
    // `unfreezeWholeScreen`.
    if (currentFreezeView()) return;
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        Log::warning("Cannot freeze the screen: there is no key window with a root view controller");
        return;
    }
    auto rootView = root->view();
    // The snapshot is taken after pending screen updates, so it shows the latest drawn state.
    auto freezeView = rootView->snapshotViewAfterScreenUpdates(true);
    setCurrentFreezeView(freezeView);
    rootView->addSubview(freezeView);
    // Pinned, so the picture follows a rotation.
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(rootView, freezeView);
    // Touches are ignored only once the picture is in place and pinned.
    application->beginIgnoringInteractionEvents();
}

void AnimationService::unfreezeWholeScreen() {
    auto freezeView = currentFreezeView();
    // Without a freeze nothing is ended, so an extra unfreeze never ends touch ignoring that was
    // begun elsewhere.
    if (!freezeView) return;
    freezeView->removeFromSuperview();
    setCurrentFreezeView(nullptr);
    // Only the freeze that began ignoring touches ends it: others may be ignoring them too.
    UIApplication::sharedApplication()->endIgnoringInteractionEvents();
}

}  // namespace kestrane

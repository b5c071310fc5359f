#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform::uikit {

class UIView;

// Animation options as the platform numbers them: curves, transitions and flags combine by `|`.
enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionNone = 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    UIViewAnimationOptionTransitionCurlUp = 3 << 20,
    UIViewAnimationOptionTransitionCurlDown = 4 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
    UIViewAnimationOptionTransitionFlipFromTop = 6 << 20,
    UIViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

inline constexpr unsigned UIViewAnimationOptionCurveMask = 3u << 16;
inline constexpr unsigned UIViewAnimationOptionTransitionMask = 7u << 20;

// Curves and transitions of the older animation blocks.
enum class UIViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class UIViewAnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

// Posted when an animation is committed and when it stops; user info "name"
// (when the animation has one) and, on stop, "finished".
inline constexpr const char* UIViewAnimationDidCommitNotification = "UIViewAnimationDidCommitNotification";
inline constexpr const char* UIViewAnimationDidStopNotification = "UIViewAnimationDidStopNotification";
// The name of the platform's own modal presentation and dismissal animations.
inline constexpr const char* UIModalTransitionAnimationName = "Modal Transition";

// What was asked of an animation, kept for tests and state descriptions.
struct UIViewAnimationRecord {
    enum class Kind {
        Animation,   // animateWithDuration, animation blocks
        Transition,  // transitionWithView, or a block with a view transition
        Controller,  // a controller transition (push, pop, presentation, ...)
        Layer,       // an animation added to a layer
    };
    uint64_t id = 0;
    Kind kind = Kind::Animation;
    std::string name;
    std::weak_ptr<UIView> view;  // the transition's view, if any
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    double startTime = 0;  // run loop clock, seconds
};

// The toolkit's animation clock-work. The changes an animation makes are
// applied at once (there is no drawing); the animation then runs for its delay
// plus duration on the main run loop's clock, and its completion is called
// once: finished YES at the end, NO when the animation is cancelled (its
// views' layers lose their animations), on the next run loop turn.
class UIViewAnimator {
public:
    using Completion = std::function<void(bool finished)>;
    using AnimationId = uint64_t;

    UIViewAnimator() = default;
    ~UIViewAnimator();
    UIViewAnimator(const UIViewAnimator&) = delete;
    UIViewAnimator& operator=(const UIViewAnimator&) = delete;

    static UIViewAnimator& shared();

    // Starts an animation: views changed until `commit` belong to it.
    AnimationId begin(UIViewAnimationRecord record);
    // Ends the change step, posts the commit notification and schedules the end.
    void commit(AnimationId id, Completion completion);
    // Both at once, for animations that change no view (controller transitions).
    AnimationId run(UIViewAnimationRecord record, Completion completion);

    // Called by views whenever an animatable value changes.
    static void noteChange(UIView& view);
    // Ends every running animation that changed `view` with finished NO.
    void cancelAnimationsOfView(const UIView& view);
    // Ends one animation now-ish (next turn) with `finished`.
    void finishSoon(AnimationId id, bool finished);
    // Ends one animation at once: its stop notification and completion run before this returns.
    void finishNow(AnimationId id, bool finished) { finish(id, finished); }

    // The older begin/commit blocks, innermost last.
    struct Block {
        AnimationId id;
        std::string name;
        std::function<void(const std::string& name, bool finished)> stopHandler;
    };
    std::vector<Block>& blocks() { return blocks_; }
    // The record of an animation whose change step is still open (null otherwise).
    UIViewAnimationRecord* openRecord(AnimationId id);

    bool isRunning(AnimationId id) const;
    size_t runningCount() const { return running_.size(); }
    // The latest records, at most kKeptRecords: a running application asks for
    // animations without end.
    static constexpr size_t kKeptRecords = 1024;
    const std::deque<UIViewAnimationRecord>& records() const { return records_; }
    void clearRecords() { records_.clear(); }

private:
    struct Running {
        AnimationId id;
        std::vector<std::weak_ptr<UIView>> views;
        Completion completion;
        foundation::RunLoop::TimerId timer = 0;
        std::string name;
        bool committed = false;
    };

    Running* find(AnimationId id);
    void finish(AnimationId id, bool finished);

    std::vector<Running> running_;
    std::deque<UIViewAnimationRecord> records_;
    std::vector<AnimationId> open_;  // animations whose change step runs now, innermost last
    std::vector<Block> blocks_;
    AnimationId nextId_ = 1;
};

}  // namespace platform::uikit

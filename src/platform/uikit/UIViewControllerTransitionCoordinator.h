#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform::uikit {

// Describes a running controller transition (push, pop, presentation,
// dismissal) to those who ask a controller for it while it runs. An
// interactive transition (the back swipe) tells, when the user's interaction
// ends, whether it will finish or was cancelled; a transition that is not
// interactive never calls those handlers.
class UIViewControllerTransitionCoordinator {
public:
    using Handler = std::function<void(const UIViewControllerTransitionCoordinator&)>;

    UIViewControllerTransitionCoordinator(bool animated, bool interactive, double duration)
        : animated_(animated), interactive_(interactive), duration_(duration) {}

    bool isAnimated() const { return animated_; }
    bool isInteractive() const { return interactive_; }
    bool isCancelled() const { return cancelled_; }
    double transitionDuration() const { return duration_; }
    double percentComplete() const { return percent_; }

    // Called when the user's interaction ends (interactive transitions only).
    void notifyWhenInteractionEnds(Handler handler);
    // `completion` runs when the transition has ended (finished or cancelled).
    void animateAlongsideTransition(Handler animation, Handler completion);

    // --- the container running the transition ---
    void setPercentComplete(double percent) { percent_ = percent; }
    void interactionEnded(bool cancelled);
    void transitionEnded();

private:
    std::vector<Handler> interactionHandlers_;
    std::vector<Handler> completions_;
    bool animated_;
    bool interactive_;
    bool cancelled_ = false;
    bool ended_ = false;
    double duration_;
    double percent_ = 0;
};

}  // namespace platform::uikit

/*
 * Stores a transition's callbacks until its container reports. Animations run at once, completions
 * wait for `transitionEnded` (or run immediately after it), and interaction handlers are kept only
 * for interactive transitions.
 */
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

namespace platform::uikit {

void UIViewControllerTransitionCoordinator::notifyWhenInteractionEnds(Handler handler) {
    if (interactive_ && handler) interactionHandlers_.push_back(std::move(handler));
}

void UIViewControllerTransitionCoordinator::animateAlongsideTransition(Handler animation, Handler completion) {
    if (animation) animation(*this);
    if (!completion) return;
    if (ended_) completion(*this);
    else completions_.push_back(std::move(completion));
}

void UIViewControllerTransitionCoordinator::interactionEnded(bool cancelled) {
    cancelled_ = cancelled;
    // Moving the list out first runs each handler once, and handlers added during the loop stay
    // out of this pass.
    auto handlers = std::move(interactionHandlers_);
    interactionHandlers_.clear();
    for (auto& h : handlers) h(*this);
}

void UIViewControllerTransitionCoordinator::transitionEnded() {
    ended_ = true;
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& c : completions) c(*this);
}

}  // namespace platform::uikit

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

class UINavigationController;

// Told around every transition of a navigation controller (see docs/uikit.md).
class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(UINavigationController&,
                                                            const std::shared_ptr<UIViewController>&, bool) {}
    virtual void navigationControllerDidShowViewController(UINavigationController&,
                                                           const std::shared_ptr<UIViewController>&, bool) {}
};

// A navigation stack: push, pop, pop to a controller or to the root, or set
// the whole stack, animated (0.35 s on the run loop's clock) or not (the next
// run loop turn). The stack and the child list change at once; the views,
// the appearance callbacks and the delegate follow the transition (docs/uikit.md).
// The navigation bar shows the stack's navigation items; a left-edge swipe
// (the interactive pop recogniser) pops interactively and may be cancelled.
class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarHideShowDuration = 0.2;
    // An interactive pop finishes when the swipe covered this share of the width...
    static constexpr double kInteractiveFinishFraction = 0.5;
    // ...or ended moving right at least this fast (points per second).
    static constexpr double kInteractiveFinishVelocity = 300;

    UINavigationController();
    ~UINavigationController() override;
    static std::shared_ptr<UINavigationController> createWithRoot(const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<UIViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top controller, or what is presented over the navigation controller.
    std::shared_ptr<UIViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped controller; nothing (and no transition) when only the root is left.
    // The user's back (the bar's back button, the back swipe) comes through
    // here too; during the swipe's begin, an animated pop of the platform's is
    // the interactive one.
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    // The controllers popped above `controller`; nothing when it is the top or not in the stack.
    virtual std::vector<std::shared_ptr<UIViewController>> popToViewController(
        const std::shared_ptr<UIViewController>& controller, bool animated);
    // A transition runs only when the top controller changes.
    virtual void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);

    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UINavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    virtual void setNavigationBarHidden(bool hidden, bool animated);

    // The bar's back button: pops the top controller through
    // `popViewControllerAnimated(true)` (nothing while a transition runs) and
    // answers NO, as the pop has set the bar's items.
    bool navigationBarShouldPopItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) override;

    // The left-edge swipe that pops interactively; enabled by default.
    std::shared_ptr<UIScreenEdgePanGestureRecognizer> interactivePopGestureRecognizer();
    // A push, pop or stack change is under way.
    bool isTransitioning() const { return transition_.has_value(); }

    std::string className() const override { return "UINavigationController"; }

    // Lays the bar and the top controller's view out in the controller's view.
    void layoutContent();

protected:
    void loadView() override;
    // The controller named to the delegate for `controller` (the More list names another).
    virtual std::shared_ptr<UIViewController> controllerToAnnounce(const std::shared_ptr<UIViewController>& c) {
        return c;
    }

private:
    struct Transition {
        std::shared_ptr<UIViewController> from;
        std::shared_ptr<UIViewController> to;
        std::vector<std::shared_ptr<UIViewController>> removed;
        std::vector<std::shared_ptr<UIViewController>> added;
        std::shared_ptr<UIViewControllerTransitionCoordinator> coordinator;
        UIViewAnimator::AnimationId animation = 0;
        bool animated = false;
        bool interactive = false;
        bool cancelling = false;
        // The bar's hidden flag when the swipe began; a cancelled swipe restores it.
        bool barHiddenBefore = false;
    };

    std::shared_ptr<UIViewController> popTop(bool animated, bool interactive);
    void startTransition(Transition t);
    void endTransition();
    void finishRunningTransition();
    void syncBarItems();
    bool onScreen() const;
    CGRect contentFrame() const;
    void handlePopGesture(UIGestureRecognizer& recognizer);
    void endInteraction(bool finish);
    void cancelInteractiveTransition();

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::weak_ptr<UINavigationControllerDelegate> delegate_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIScreenEdgePanGestureRecognizer> popRecognizer_;
    std::shared_ptr<UIGestureRecognizerDelegate> popRecognizerDelegate_;
    std::optional<Transition> transition_;
    bool barHidden_ = false;
    // The back swipe is beginning: the platform's animated pop is interactive.
    bool swipeBeginning_ = false;
};

}  // namespace platform::uikit

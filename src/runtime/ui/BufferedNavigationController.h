#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/uikit/UINavigationController.h"

namespace kestrane {

// A navigation controller that never asks the platform for a push or pop while
// another one is running: requests made during a transition are held back in a
// queue, and one of them runs each time a transition finishes. Outside a
// transition, requests go straight to the platform.
//
// A held-back request later calls the platform's own operation (never an
// override) with the arguments it was given, keeping the controllers it names
// alive until then. A request that starts no transition leaves the rest of the
// queue waiting for the next transition that finishes; a back swipe that the
// user cancels ends the transition without running a queued request.
//
// The controller is its own navigation delegate; subclasses that handle the
// delegate calls call these after their own handling.
class BufferedNavigationController : public platform::uikit::UINavigationController,
                                     public platform::uikit::UINavigationControllerDelegate {
public:
    using Request = std::function<void()>;
    using Controller = std::shared_ptr<platform::uikit::UIViewController>;
    using Controllers = std::vector<Controller>;

    BufferedNavigationController();
    static std::shared_ptr<BufferedNavigationController> create();

    // The platform's operations, or held back (answering nothing) during a transition.
    void pushViewController(const Controller& controller, bool animated) override;
    Controller popViewControllerAnimated(bool animated) override;
    Controllers popToRootViewControllerAnimated(bool animated) override;
    Controllers popToViewController(const Controller& controller, bool animated) override;
    void setViewControllers(Controllers controllers, bool animated) override;

    // Queues `request` behind the held-back ones; outside a transition the
    // request at the head of the queue runs now.
    void pushCodeBlock(Request request);
    // Runs the request at the head of the queue, if any.
    void runNextBlock();

    bool transitioning() const;
    void setTransitioning(bool value);
    size_t queuedRequestCount() const;

    void navigationControllerWillShowViewController(platform::uikit::UINavigationController& navigationController,
                                                    const Controller& controller, bool animated) override;
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController& navigationController,
                                                   const Controller& controller, bool animated) override;

    std::string className() const override { return "BufferedNavigationController"; }

protected:
    void viewDidLoad() override;

private:
    // During a transition, queues `later` and answers YES; otherwise answers NO
    // and the caller runs the platform's operation (still under the lock).
    bool holdBack(Request later);
    std::weak_ptr<platform::uikit::UINavigationController> weakSelf();

    // Recursive: a request that runs may make further requests.
    mutable std::recursive_mutex lock_;
    std::deque<Request> queue_;
    bool transitioning_ = false;
};

}  // namespace kestrane

/*
 * Keeps platform navigation calls from overlapping a running transition. Each push, pop or replace
 * takes the recursive lock. During a transition it wraps the base class's operation in a Request
 * and queues it; otherwise it calls the platform at once. The will-show delegate call sets
 * transitioning_, and did-show clears it and runs one queued request, which may start a new
 * transition and so hold back the rest. A cancelled interactive pop clears the flag without
 * running anything, and queue_ and transitioning_ are only touched under lock_.
 */
#include "runtime/ui/BufferedNavigationController.h"

namespace kestrane {

using namespace platform::uikit;

using Lock = std::lock_guard<std::recursive_mutex>;

BufferedNavigationController::BufferedNavigationController() = default;

std::shared_ptr<BufferedNavigationController> BufferedNavigationController::create() {
    return std::make_shared<BufferedNavigationController>();
}

void BufferedNavigationController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    // Without this registration transitioning_ is never set, and every request goes straight to
    // the platform.
    setDelegate(std::static_pointer_cast<BufferedNavigationController>(shared_from_this()));
    // The queue exists from construction: a request held back before the view
    // loaded (the delegate may have been set earlier) is never dropped.
}

// Queued requests hold this weak reference, so a controller destroyed before its queued request
// runs turns that request into a no-op instead of being kept alive by it.
std::weak_ptr<UINavigationController> BufferedNavigationController::weakSelf() {
    return std::static_pointer_cast<UINavigationController>(shared_from_this());
}

// The flag test and the push_back share one lock, so a did-show on another thread cannot clear
// transitioning_ between them and strand the request in the queue.
bool BufferedNavigationController::holdBack(Request later) {
    Lock lock(lock_);
    if (!transitioning_) return false;
    queue_.push_back(std::move(later));
    return true;
}

// --- requests --------------------------------------------------------------------------------

void BufferedNavigationController::pushViewController(const Controller& controller, bool animated) {
    Lock lock(lock_);
    auto weak = weakSelf();
    // The qualified call reaches the platform's operation directly, skipping this override's
    // check; `controller` is captured by value and stays alive until the request runs or is
    // dropped.
    if (holdBack([weak, controller, animated] {
            if (auto navigation = weak.lock()) navigation->UINavigationController::pushViewController(controller, animated);
        })) {
        return;
    }
    UINavigationController::pushViewController(controller, animated);
}

BufferedNavigationController::Controller BufferedNavigationController::popViewControllerAnimated(bool animated) {
    Lock lock(lock_);
    auto weak = weakSelf();
    if (holdBack([weak, animated] {
            if (auto navigation = weak.lock()) navigation->UINavigationController::popViewControllerAnimated(animated);
        })) {
        // Held back: the caller gets null now, and whatever the queued pop later returns is
        // discarded.
        return nullptr;
    }
    return UINavigationController::popViewControllerAnimated(animated);
}

BufferedNavigationController::Controllers BufferedNavigationController::popToRootViewControllerAnimated(bool animated) {
    Lock lock(lock_);
    auto weak = weakSelf();
    if (holdBack([weak, animated] {
            if (auto navigation = weak.lock()) navigation->UINavigationController::popToRootViewControllerAnimated(animated);
        })) {
        // Held back: an empty list now; nothing later reports which controllers the queued call
        // pops.
        return {};
    }
    return UINavigationController::popToRootViewControllerAnimated(animated);
}

BufferedNavigationController::Controllers BufferedNavigationController::popToViewController(const Controller& controller,
                                                                                           bool animated) {
    Lock lock(lock_);
    auto weak = weakSelf();
    if (holdBack([weak, controller, animated] {
            if (auto navigation = weak.lock()) navigation->UINavigationController::popToViewController(controller, animated);
        })) {
        return {};
    }
    return UINavigationController::popToViewController(controller, animated);
}

void BufferedNavigationController::setViewControllers(Controllers controllers, bool animated) {
    Lock lock(lock_);
    auto weak = weakSelf();
    // The lambda copies `controllers`, so the move below happens only when nothing was queued.
    if (holdBack([weak, controllers, animated] {
            if (auto navigation = weak.lock()) navigation->UINavigationController::setViewControllers(controllers, animated);
        })) {
        return;
    }
    UINavigationController::setViewControllers(std::move(controllers), animated);
}

// --- the queue -------------------------------------------------------------------------------

void BufferedNavigationController::pushCodeBlock(Request request) {
    // Unlike the overrides, this appends even outside a transition and then runs the head, which
    // may be an older request: with [A] queued, pushing B runs A and leaves B waiting.
    Lock lock(lock_);
    queue_.push_back(std::move(request));
    if (!transitioning_) runNextBlock();
}

// The request leaves the queue before it runs, so one that queues more or re-enters runNextBlock
// (the lock is recursive) never sees itself; a null Request is dropped without effect.
void BufferedNavigationController::runNextBlock() {
    Lock lock(lock_);
    if (queue_.empty()) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    if (request) request();
}

bool BufferedNavigationController::transitioning() const {
    Lock lock(lock_);
    return transitioning_;
}

void BufferedNavigationController::setTransitioning(bool value) {
    Lock lock(lock_);
    transitioning_ = value;
}

size_t BufferedNavigationController::queuedRequestCount() const {
    Lock lock(lock_);
    return queue_.size();
}

// --- delegate --------------------------------------------------------------------------------

void BufferedNavigationController::navigationControllerWillShowViewController(UINavigationController& navigationController,
                                                                             const Controller&, bool) {
    // Set before the animation starts, so any request made from here on is queued.
    setTransitioning(true);
    auto top = navigationController.topViewController();
    auto coordinator = top ? top->transitionCoordinator() : nullptr;
    // With no coordinator there is no cancel to watch, and the flag waits for did-show.
    if (!coordinator) return;
    // Weak capture: the coordinator's callback must not keep the controller alive.
    std::weak_ptr<UIViewController> weak = shared_from_this();
    coordinator->notifyWhenInteractionEnds([weak](const UIViewControllerTransitionCoordinator& context) {
        // A cancelled back swipe shows nothing new: no did-show follows, and
        // the held-back requests wait for the next transition that finishes.
        if (!context.isCancelled()) return;
        if (auto navigation = std::static_pointer_cast<BufferedNavigationController>(weak.lock())) {
            navigation->setTransitioning(false);
        }
    });
}

void BufferedNavigationController::navigationControllerDidShowViewController(UINavigationController&, const Controller&,
                                                                            bool) {
    // Clears the flag and runs at most one request under one lock; if that request starts a
    // transition, will-show sets the flag again and the rest wait for the next did-show.
    Lock lock(lock_);
    transitioning_ = false;
    runNextBlock();
}

}  // namespace kestrane

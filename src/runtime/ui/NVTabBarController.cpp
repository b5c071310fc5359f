/*
 * Makes the tab bar controller the delegate of its More navigation controller once its view loads,
 * keeping the delegate it replaces. Both show callbacks are forwarded to that earlier delegate
 * first, when there is one. Before a container layer is shown through the More list, its main page
 * is told which navigation controller shows it.
 */
#include "runtime/ui/NVTabBarController.h"

#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::uikit;

std::shared_ptr<NVTabBarController> NVTabBarController::create() { return std::make_shared<NVTabBarController>(); }

void NVTabBarController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    auto more = moreNavigationController();
    // Read before the delegate is replaced, or forwarding would lose it; it may be null, and then
    // forwarding is skipped.
    moreDelegate_ = more->delegate();
    more->setDelegate(std::static_pointer_cast<NVTabBarController>(shared_from_this()));
}

void NVTabBarController::navigationControllerWillShowViewController(UINavigationController& navigationController,
                                                                    const Controller& controller, bool animated) {
    if (moreDelegate_) {
        moreDelegate_->navigationControllerWillShowViewController(navigationController, controller, animated);
    }
    // Only a container layer with a main page is notified; any other controller gets only the
    // forward.
    auto layer = std::dynamic_pointer_cast<ContainerViewController>(controller);
    auto page = layer ? layer->mainWebViewController() : nullptr;
    if (page) page->willBeDisplayedByUIMoreNavigationController(navigationController);
}

void NVTabBarController::navigationControllerDidShowViewController(UINavigationController& navigationController,
                                                                   const Controller& controller, bool animated) {
    if (moreDelegate_) {
        moreDelegate_->navigationControllerDidShowViewController(navigationController, controller, animated);
    }
}

}  // namespace kestrane

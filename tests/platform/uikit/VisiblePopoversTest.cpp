/*
 * Checks that UIPopoverController::visiblePopovers() lists each shown popover once, in the order
 * it was first shown. A popover stays listed while its dismissal is starting and leaves once its
 * content has gone. The first test swaps the run-time method behind dismissPopoverAnimated: so it
 * can take a snapshot of the list mid-dismissal. The second test checks that, after dismissal, the
 * list holds no strong reference to the popover.
 */
#include <gtest/gtest.h>

#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::uikit;
using Popovers = std::vector<std::shared_ptr<UIPopoverController>>;

class VisiblePopoversTest : public RuntimeTest {};

TEST_F(VisiblePopoversTest, APopoverIsListedFromItsShowingUntilItsContentLeaves) {
    // The anchor must sit in a window so the popovers have a view to be shown from.
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    auto first = UIPopoverController::create(std::make_shared<UIViewController>());
    auto second = UIPopoverController::create(std::make_shared<UIViewController>());
    EXPECT_TRUE(UIPopoverController::visiblePopovers().empty());

    first->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    second->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    // Presenting an already shown popover must not add a second entry or change the order.
    first->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);  // shown already
    EXPECT_EQ(UIPopoverController::visiblePopovers(), (Popovers{first, second}));

    // Still listed when its dismissal operation begins, gone once the content has left.
    Popovers seenDuringDismissal;
    auto cls = platform::objrt::Runtime::instance()->classNamed("UIPopoverController");
    // The replacement takes a snapshot of the list before handing over to performDismissal. "v@:c"
    // is the run-time type encoding for a void method taking self, the selector and a char-sized
    // bool.
    cls->replaceMethod("dismissPopoverAnimated:",
                       platform::objrt::implementation<UIPopoverController, void, bool>(
                           [&seenDuringDismissal](UIPopoverController& p, bool animated) {
                               seenDuringDismissal = UIPopoverController::visiblePopovers();
                               p.performDismissal(animated);
                           }),
                       "v@:c");
    first->dismissPopoverAnimated(true);
    EXPECT_EQ(seenDuringDismissal, (Popovers{first, second}));
    EXPECT_EQ(UIPopoverController::visiblePopovers(), (Popovers{second}));
    // A dismissal started by the user also removes the popover from the list.
    second->userDismiss();
    EXPECT_TRUE(UIPopoverController::visiblePopovers().empty());

    // Shown again: listed again, once.
    first->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    EXPECT_EQ(UIPopoverController::visiblePopovers(), (Popovers{first}));
}

TEST_F(VisiblePopoversTest, TheListDoesNotKeepADismissedPopoverAlive) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    std::weak_ptr<UIPopoverController> weak;
    {
        // This shared_ptr is the test's only strong reference, and it ends with the block.
        auto popover = UIPopoverController::create(std::make_shared<UIViewController>());
        popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
        weak = popover;
    }
    // The toolkit holds a shown popover until its dismissal.
    ASSERT_EQ(UIPopoverController::visiblePopovers().size(), 1u);
    // The temporary from lock() lives only until the end of this statement, so afterwards nothing
    // but the toolkit could still own the popover.
    weak.lock()->dismissPopoverAnimated(false);
    // Expired means neither the list nor anything else kept the dismissed popover alive.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(UIPopoverController::visiblePopovers().empty());
}

}  // namespace
}  // namespace kestrane::test

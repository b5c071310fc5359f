/*
 * Tests alert views, action sheets, popovers, popover presentation controllers and the image
 * picker on the RuntimeTest fixture's run loop. Each test builds a panel and drives it through
 * show, tap and dismissal. It checks the delegate callbacks in the order they were recorded, and
 * uses weak pointers to check whether the toolkit keeps a shown panel alive. Calls to runUntilIdle
 * separate what happens inside a call from what the next run-loop turn delivers. Two tests replace
 * a method through the object runtime to prove that a dismissal or a dimming-view tap is
 * dispatched through it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Instances.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using Record = std::vector<std::string>;
using platform::foundation::Seconds;

namespace {

// Stores each alert callback as a string, with its button index where there is one, so a test
// checks the whole callback order with one Record comparison.
class RecordingAlertDelegate : public UIAlertViewDelegate {
public:
    Record record;
    void alertViewClickedButtonAtIndex(UIAlertView&, int i) override { record.push_back("clicked " + std::to_string(i)); }
    void willPresentAlertView(UIAlertView&) override { record.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { record.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int i) override {
        record.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int i) override {
        record.push_back("didDismiss " + std::to_string(i));
    }
};

// The fixture adds nothing; runUntilIdle, advance and log used below come from RuntimeTest.
class PanelsTest : public RuntimeTest {};

TEST_F(PanelsTest, AnAlertPresentsOnTheNextTurnAndLivesWhileShown) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    std::vector<std::string> observed;
    // The observer captures observed by reference and receives the presented alert; the test
    // expects it to run only on the turn after show, together with didPresent.
    UIAlertView::addPresentationObserver([&](UIAlertView& a) { observed.push_back(a.title()); });
    std::weak_ptr<UIAlertView> weak;
    {
        // The cancel title takes index 0 and the other titles follow it, so "Retry" is index 1.
        auto alert = UIAlertView::create("Error", "Application loading failed.", delegate, "OK", {"Retry"});
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
        alert->show();
        weak = alert;
    }
    // The local shared pointer died at the end of the block, so weak can only lock because the
    // toolkit keeps its own reference while the alert is shown.
    ASSERT_TRUE(weak.lock());  // the toolkit holds a shown alert
    EXPECT_TRUE(weak.lock()->isVisible());
    // willPresent is sent inside show; didPresent and the presentation observer wait for the next
    // turn.
    EXPECT_EQ(delegate->record, (Record{"willPresent"}));
    EXPECT_TRUE(observed.empty());
    runUntilIdle();
    EXPECT_EQ(delegate->record, (Record{"willPresent", "didPresent"}));
    EXPECT_EQ(observed, (std::vector<std::string>{"Error"}));

    // A user tap sends clicked and willDismiss at once and hides the alert; didDismiss waits for
    // the next turn.
    weak.lock()->tapButtonAtIndex(1);
    EXPECT_EQ(delegate->record, (Record{"willPresent", "didPresent", "clicked 1", "willDismiss 1"}));
    EXPECT_FALSE(weak.lock()->isVisible());
    runUntilIdle();
    EXPECT_EQ(delegate->record.back(), "didDismiss 1");
    // After didDismiss the toolkit drops its reference, and no other owner is left.
    EXPECT_FALSE(weak.lock());  // let go after the dismissal
}

TEST_F(PanelsTest, ADismissalByTheProgramDoesNotClickAndAnAlertWithoutDelegateStillWorks) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = UIAlertView::create("No common supported orientations", "text", delegate, "OK");
    alert->show();
    runUntilIdle();
    // A dismissal by the program sends no clicked callback; the second call finds the alert
    // already dismissing, so the record holds just one willDismiss and one didDismiss.
    alert->dismissWithClickedButtonIndex(0, true);
    alert->dismissWithClickedButtonIndex(0, true);  // already gone: nothing
    runUntilIdle();
    EXPECT_EQ(delegate->record, (Record{"willPresent", "didPresent", "willDismiss 0", "didDismiss 0"}));

    // The empty delegate argument gives an alert with no delegate, which must still show and
    // dismiss.
    auto plain = UIAlertView::create("t", "m", {}, "OK");
    plain->show();
    // With only the "OK" button, index 3 is out of range and is ignored, so the alert stays
    // visible.
    plain->tapButtonAtIndex(3);  // no such button
    EXPECT_TRUE(plain->isVisible());
    plain->tapButtonAtIndex(0);
    runUntilIdle();
    EXPECT_FALSE(plain->isVisible());
}

TEST_F(PanelsTest, AModalAlertIsUpWhileItsUserActsAndAnsweredBeforeTheCallReturns) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    std::vector<std::string> observed;
    UIAlertView::addPresentationObserver([&](UIAlertView& a) { observed.push_back(a.title()); });
    auto alert = UIAlertView::create("http://localhost", "Name?", delegate, "Cancel", {"OK"});
    // The plain text input style provides exactly one text field: index 0 exists and index 1
    // returns null.
    alert->setAlertViewStyle(UIAlertViewStyle::PlainTextInput);
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    EXPECT_FALSE(alert->textFieldAtIndex(1));
    bool upWhileActing = false;
    // runModal calls this user with the shown alert. Here the user checks that the alert is
    // visible and that didPresent has already arrived, so runModal delivers didPresent before the
    // user acts. It then types a name and taps OK.
    UIAlertView::setModalUser([&](UIAlertView& shown) {
        upWhileActing = shown.isVisible() && !delegate->record.empty() && delegate->record.back() == "didPresent";
        shown.textFieldAtIndex(0)->setText("Bob");
        shown.tapButtonAtIndex(1);
    });
    // runModal returns the index the user tapped, here 1 for "OK", before any further turn of the
    // run loop.
    EXPECT_EQ(alert->runModal(), 1);
    EXPECT_TRUE(upWhileActing);
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "Bob");
    EXPECT_EQ(observed, (std::vector<std::string>{"http://localhost"}));
    EXPECT_EQ(delegate->record, (Record{"willPresent", "didPresent", "clicked 1", "willDismiss 1"}));
    // Only didDismiss is still pending, so the record grows by exactly one entry.
    runUntilIdle();  // the did-present of `show`'s turn does not come again
    EXPECT_EQ(delegate->record, (Record{"willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"}));

    // A user who does nothing leaves it with the cancel button, else the first one.
    UIAlertView::setModalUser([](UIAlertView&) {});
    // The user does nothing, so the cancel button at index 0 is chosen.
    EXPECT_EQ(UIAlertView::create("t", "m", {}, "Cancel", {"OK"})->runModal(), 0);
    // The empty cancel title means there is no cancel button, so "Yes" is index 0 and "No" is
    // index 1.
    auto noCancel = UIAlertView::create("t", "m", {}, "", {"Yes", "No"});
    EXPECT_EQ(noCancel->runModal(), 0);
    // The alert is no longer visible after runModal returns.
    EXPECT_FALSE(noCancel->isVisible());
    // The run's user taps the preferred button.
    UIAlertView::setModalUser(UIAlertView::tapPreferredButton);
    EXPECT_EQ(UIAlertView::create("t", "m", {}, "Cancel", {"OK"})->runModal(), 1);
    EXPECT_EQ(UIAlertView::create("t", "m", {}, "OK")->runModal(), 0);
}

TEST_F(PanelsTest, AnActionSheetNumbersOthersFirstAndCancelLast) {
    // This delegate overrides only didDismiss, so it shows that an action sheet delegate may leave
    // the other callbacks out.
    struct Sheet : UIActionSheetDelegate {
        std::vector<int> dismissed;
        void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int i) override { dismissed.push_back(i); }
    };
    auto delegate = std::make_shared<Sheet>();
    // The other buttons are numbered first (Camera 0, Library 1) and cancel comes last at 2; the
    // empty destructive title gives no destructive button.
    auto sheet = UIActionSheet::create("Choose", delegate, "Cancel", "", {"Camera", "Library"});
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Library");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->destructiveButtonIndex(), UIButtonPanel::kNoButton);
    auto view = UIView::create();
    sheet->showInView(view);
    EXPECT_EQ(sheet->shownInView(), view);
    // Tapping the cancel index reports index 2 to didDismiss once the turn has run.
    sheet->tapButtonAtIndex(2);
    runUntilIdle();
    EXPECT_EQ(delegate->dismissed, (std::vector<int>{2}));
    // A destructive button takes index 0 ahead of the others, so "Keep" is 1 and cancel is still
    // last at 2.
    auto withDestructive = UIActionSheet::create("t", {}, "Cancel", "Delete", {"Keep"});
    EXPECT_EQ(withDestructive->destructiveButtonIndex(), 0);
    EXPECT_EQ(withDestructive->cancelButtonIndex(), 2);
}

TEST_F(PanelsTest, APopoverClosedByTheUserTellsItsDelegateAndOneClosedByTheProgramDoesNot) {
    // allow lets a test veto a dismissal by the user; dismissed counts the did-dismiss callbacks.
    struct Delegate : UIPopoverControllerDelegate {
        int dismissed = 0;
        bool allow = true;
        bool popoverControllerShouldDismissPopover(UIPopoverController&) override { return allow; }
        void popoverControllerDidDismissPopover(UIPopoverController&) override { ++dismissed; }
    };
    // The anchor sits in a window, so presenting from it puts the content's view into that window.
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    auto content = std::make_shared<UIViewController>();
    auto delegate = std::make_shared<Delegate>();
    std::weak_ptr<UIPopoverController> weak;
    {
        // Only this block-scoped pointer owns the popover; after the block the weak pointer shows
        // that the toolkit holds it while it is visible.
        auto popover = UIPopoverController::create(content);
        popover->setDelegate(delegate);
        popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
        weak = popover;
    }
    auto popover = weak.lock();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // Presenting moves the content view into the anchor's window and takes the content to the
    // Appeared state.
    EXPECT_EQ(content->view()->window(), window);
    EXPECT_EQ(content->appearState(), UIAppearState::Appeared);
    // With the delegate refusing, a tap outside leaves the popover visible and sends no
    // did-dismiss.
    delegate->allow = false;
    popover->userDismiss();
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allow = true;
    // Once allowed, the same tap hides the popover, sends did-dismiss once and takes the content
    // to Disappeared.
    popover->userDismiss();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(content->appearState(), UIAppearState::Disappeared);

    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, true);
    // A dismissal by the program skips the delegate, so the count stays at 1.
    popover->dismissPopoverAnimated(true);
    EXPECT_EQ(delegate->dismissed, 1);
}

TEST_F(PanelsTest, APopoversDismissalRunsThroughTheObjectRunTime) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    auto popover = UIPopoverController::create(std::make_shared<UIViewController>());
    Record record;
    auto cls = platform::objrt::Runtime::instance()->classNamed("UIPopoverController");
    // This replaces the runtime's implementation of dismissPopoverAnimated: with one that records
    // the call and then calls performDismissal, so the popover still closes. The type string
    // declares a void method with one char-sized argument.
    cls->replaceMethod("dismissPopoverAnimated:",
                       platform::objrt::implementation<UIPopoverController, void, bool>(
                           [&record](UIPopoverController& p, bool animated) {
                               record.push_back(animated ? "wrapped animated" : "wrapped");
                               p.performDismissal(animated);
                           }),
                       "v@:c");

    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, false);
    // The direct call is dispatched through the runtime to the replacement, which records
    // "wrapped".
    popover->dismissPopoverAnimated(false);
    EXPECT_FALSE(popover->isPopoverVisible());
    popover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, false);
    popover->userDismiss();  // the user's tap outside goes through the same dismissal
    EXPECT_FALSE(popover->isPopoverVisible());
    // The user's dismissal reaches the replacement with animated set, giving "wrapped animated".
    EXPECT_EQ(record, (Record{"wrapped", "wrapped animated"}));
}

// A reset must release panels that only the toolkit still holds.
TEST_F(PanelsTest, PanelsAndPopoversStillShownAreLetGoWhenTheProcessStateIsReset) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto anchor = UIView::create(CGRect(0, 0, 10, 10));
    window->addSubview(anchor);
    std::weak_ptr<UIAlertView> alert;
    std::weak_ptr<UIActionSheet> sheet;
    std::weak_ptr<UIPopoverController> popover;
    {
        // Each panel is owned only by this block, so after it only the toolkit's references keep
        // the three alive.
        auto shownAlert = UIAlertView::create("t", "m", {}, "OK");
        shownAlert->show();
        auto shownSheet = UIActionSheet::create("t", {}, "Cancel", "", {});
        shownSheet->showInView(anchor);
        auto shownPopover = UIPopoverController::create(std::make_shared<UIViewController>());
        shownPopover->presentPopoverFromRect(CGRect(0, 0, 1, 1), anchor, UIPopoverArrowDirectionAny, false);
        alert = shownAlert;
        sheet = shownSheet;
        popover = shownPopover;
    }
    runUntilIdle();
    ASSERT_TRUE(alert.lock() && sheet.lock() && popover.lock());  // held while shown

    // Resetting the process state drops the toolkit's references to shown panels, so all three
    // weak pointers expire.
    platform::foundation::Instances::reset();
    EXPECT_TRUE(alert.expired());
    EXPECT_TRUE(sheet.expired());
    EXPECT_TRUE(popover.expired());
}

// A presenter that records the dismissal requests it receives.
class RequestRecordingController : public UIViewController {
public:
    // Each dismissal request received, recorded as "dismiss animated" or "dismiss".
    Record requests;
    // The request is recorded and then forwarded to the base, so the dismissal still takes place.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override {
        requests.push_back(animated ? "dismiss animated" : "dismiss");
        UIViewController::dismissViewControllerAnimated(animated, std::move(completion));
    }
};

TEST_F(PanelsTest, OnlyAControllerInThePopoverStyleHasAPopoverPresentationController) {
    auto controller = std::make_shared<UIViewController>();
    // A controller in the default style has no popover presentation controller.
    EXPECT_FALSE(controller->popoverPresentationController());
    controller->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto presentation = controller->popoverPresentationController();
    ASSERT_TRUE(presentation);
    // The presentation controller is created once and returned again on later calls; it has a
    // dimming view but no presenter until the controller is presented.
    EXPECT_EQ(controller->popoverPresentationController(), presentation);
    EXPECT_EQ(presentation->presentedViewController(), controller);
    EXPECT_FALSE(presentation->presentingViewController());
    EXPECT_TRUE(presentation->dimmingView());
}

TEST_F(PanelsTest, ATapOnTheDimmingViewAsksThePresenterToDismissThePopover) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto presenter = std::make_shared<RequestRecordingController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto content = std::make_shared<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto presentation = content->popoverPresentationController();

    presentation->tapDimmingView();  // not presented: nothing to tap
    EXPECT_TRUE(presenter->requests.empty());

    // The presentation is unanimated, and runUntilIdle lets it finish before the presenter is
    // checked.
    presenter->presentViewController(content, false);
    runUntilIdle();
    EXPECT_EQ(presentation->presentingViewController(), presenter);
    // The tap sends an animated dismissal request to the presenter and marks the content as being
    // dismissed.
    presentation->tapDimmingView();
    EXPECT_EQ(presenter->requests, (Record{"dismiss animated"}));
    EXPECT_TRUE(content->isBeingDismissed());
    presentation->tapDimmingView();  // already going: no second request
    EXPECT_EQ(presenter->requests.size(), 1u);
    // Advancing the clock by 0.4 s lets the animated dismissal finish in this test, which clears
    // both links and takes the content's view out of the window.
    advance(Seconds(0.4));
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_FALSE(presentation->presentingViewController());
    EXPECT_FALSE(content->view()->window());
}

TEST_F(PanelsTest, TheDimmingViewTapRunsThroughTheObjectRunTimeWithTheDimmingView) {
    auto content = std::make_shared<UIViewController>();
    content->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto presentation = content->popoverPresentationController();
    auto cls = platform::objrt::Runtime::instance()->classNamed("UIPopoverPresentationController");
    std::shared_ptr<UIView> seen;
    using ViewRef = const std::shared_ptr<UIView>&;
    // The replacement captures the argument of dimmingViewWasTapped:, which the expectation below
    // requires to be the presentation's dimming view; the type string declares a void method with
    // one object argument.
    cls->replaceMethod("dimmingViewWasTapped:",
                       platform::objrt::implementation<UIPopoverPresentationController, void, ViewRef>(
                           [&seen](UIPopoverPresentationController&, ViewRef view) { seen = view; }),
                       "v@:@");
    // This presenter is not in a window, yet presenting still records it as the presenting
    // controller.
    auto presenter = std::make_shared<UIViewController>();
    presenter->presentViewController(content, false);
    presentation->tapDimmingView();
    EXPECT_EQ(seen, presentation->dimmingView());
    // The presenting controller is read through a runtime message send as well, not only through
    // the C++ accessor.
    EXPECT_EQ(platform::objrt::send<std::shared_ptr<UIViewController>>(*cls, *presentation,
                                                                       "presentingViewController"),
              presenter);
}

TEST_F(PanelsTest, TheImagePickerOffersTheDevicesSourcesAndReportsToItsDelegate) {
    using Source = UIImagePickerControllerSourceType;
    // By default the photo library is available and the camera is not.
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(Source::Camera));
    auto picker = std::make_shared<UIImagePickerController>();
    // Asking for an unavailable source keeps the photo library and logs a message containing "not
    // available".
    picker->setSourceType(Source::Camera);
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    EXPECT_TRUE(log->contains("not available"));

    // Marking the camera available with the image media type makes that type its only available
    // media type and lets the picker switch to it.
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, true, {kUTTypeImage});
    EXPECT_EQ(UIImagePickerController::availableMediaTypesForSourceType(Source::Camera),
              (std::vector<std::string>{kUTTypeImage}));
    picker->setSourceType(Source::Camera);
    EXPECT_EQ(picker->sourceType(), Source::Camera);

    struct Delegate : UIImagePickerControllerDelegate {
        Record record;
        void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                const UIImagePickerMediaInfo& info) override {
            record.push_back("picked " + info.mediaType);
        }
        void imagePickerControllerDidCancel(UIImagePickerController&) override { record.push_back("cancelled"); }
    };
    auto delegate = std::make_shared<Delegate>();
    picker->setImagePickerDelegate(delegate);
    // The test never sets mediaType, yet the delegate receives "public.image" for it.
    UIImagePickerMediaInfo info;
    info.originalImage = UIImage::imageWithSize({100, 100});
    picker->finishPicking(info);
    // A cancel after a finish is reported too, in call order.
    picker->cancelPicking();
    EXPECT_EQ(delegate->record, (Record{"picked public.image", "cancelled"}));
}

}  // namespace
}  // namespace kestrane::test

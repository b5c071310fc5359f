/*
 * Verifies view controller appearance, presentation, dismissal and app-wide notifications against
 * a window whose root is a recording controller named "root". RecordingController instances log
 * "<name> willAppear", "didAppear" and similar events into the shared record. The fixture also
 * logs "modal commit" and "modal stop" when the modal transition animation starts and finishes.
 * Tests compare these records in exact order, using advance for animated steps of 0.4 s and
 * runUntilIdle for work deferred to the next turn. The cases pin ordering rules: which controllers
 * disappear under a presentation, how queued requests wait for a running transition, and that
 * waiting requests do not keep controllers alive.
 */
#include <gtest/gtest.h>

#include "Recorder.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::Seconds;

namespace {

class ViewControllerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        // The root is installed before the record is cleared, so its own appearance entries never
        // reach a test.
        root = RecordingController::make("root", record);
        window->setRootViewController(root);
        record.clear();
        // Observes both animation notifications and keeps only those whose userInfo "name" is the
        // modal transition animation. Other view animations, such as tab or navigation pushes,
        // leave no trace in the record.
        for (auto name : {UIViewAnimationDidCommitNotification, UIViewAnimationDidStopNotification})
            NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                auto name = n.userInfo.if_contains("name");
                if (name && name->as_string() == UIModalTransitionAnimationName)
                    record.push_back(n.name == UIViewAnimationDidCommitNotification ? "modal commit" : "modal stop");
            });
    }

    // Returns a completion closure that appends the given text. It captures the fixture, so it
    // must only run while the test is alive.
    std::function<void()> note(const std::string& what) {
        return [this, what] { record.push_back(what); };
    }

    Record record;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingController> root;
};

TEST_F(ViewControllerTest, AViewEnteringAWindowBringsWillThenDidAppearOuterFirst) {
    auto outer = RecordingController::make("outer", record);
    auto inner = RecordingController::make("inner", record);
    // The child is contained by hand: added as child, its view added to the parent's view, then
    // told it moved. Its appearance then follows the outer controller's.
    outer->addChildViewController(inner);
    outer->view()->addSubview(inner->view());
    inner->didMoveToParentViewController(outer);
    record.clear();

    // Entering the window produces both will-calls, outer first, before both did-calls, outer
    // first. Removal mirrors this order.
    root->view()->addSubview(outer->view());
    EXPECT_EQ(record, (Record{"outer willAppear", "inner willAppear", "outer didAppear", "inner didAppear"}));
    EXPECT_EQ(inner->appearState(), UIAppearState::Appeared);

    record.clear();
    outer->view()->removeFromSuperview();
    EXPECT_EQ(record,
              (Record{"outer willDisappear", "inner willDisappear", "outer didDisappear", "inner didDisappear"}));
}

TEST_F(ViewControllerTest, AppearanceByHandIsNotRepeatedByTheWindow) {
    auto child = RecordingController::make("child", record);
    // After a manual begin, the window does not begin again when the view enters it. The record
    // gets a single willAppear, and didAppear comes only from the manual end.
    child->beginAppearanceTransition(true, true);
    child->beginAppearanceTransition(true, true);  // a repeated begin does nothing
    root->view()->addSubview(child->view());       // the window leaves it to the hand
    EXPECT_EQ(record, (Record{"child willAppear"}));
    child->endAppearanceTransition();
    child->endAppearanceTransition();  // an end without a begin does nothing
    EXPECT_EQ(record, (Record{"child willAppear", "child didAppear"}));
}

TEST_F(ViewControllerTest, AnimatedPresentationOrderAndTiming) {
    auto modal = RecordingController::make("modal", record);
    root->presentViewController(modal, true, note("completion"));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(modal->isBeingPresented());
    // Presenting adds the modal's view to the window itself during the call. The modal's
    // transition coordinator exists only while the transition runs.
    EXPECT_EQ(modal->view()->superview(), window);
    ASSERT_TRUE(modal->transitionCoordinator());
    EXPECT_TRUE(modal->transitionCoordinator()->isAnimated());
    // The full-screen presentation makes the presenter disappear.
    EXPECT_EQ(record, (Record{"root willDisappear", "modal willAppear", "modal commit"}));
    // The animation takes 0.4 s: at 0.39 s nothing has finished, and at 0.40 s the stop, both
    // did-calls and the completion all arrive.
    advance(Seconds(0.39));
    EXPECT_EQ(record.size(), 3u);
    advance(Seconds(0.01));
    EXPECT_EQ(record, (Record{"root willDisappear", "modal willAppear", "modal commit", "modal stop",
                              "modal didAppear", "root didDisappear", "completion"}));
    EXPECT_EQ(root->appearState(), UIAppearState::Disappeared);
    EXPECT_EQ(root->view()->window(), window);  // its views stay, covered
    EXPECT_FALSE(modal->isBeingPresented());
    EXPECT_FALSE(modal->transitionCoordinator());
}

TEST_F(ViewControllerTest, APresentationWithoutAnimationEndsOnTheNextTurnWithoutTheModalAnimation) {
    auto modal = RecordingController::make("modal", record);
    root->presentViewController(modal, false, note("completion"));
    // Without animation there is no modal commit or stop. The did-calls and the completion wait
    // for the next turn of the run loop.
    EXPECT_EQ(record, (Record{"root willDisappear", "modal willAppear"}));
    runUntilIdle();
    EXPECT_EQ(record,
              (Record{"root willDisappear", "modal willAppear", "modal didAppear", "root didDisappear", "completion"}));
}

TEST_F(ViewControllerTest, TheTopOfAContainmentPresentsAndEveryControllerInItSeesTheLinks) {
    auto child = RecordingController::make("child", record);
    root->addChildViewController(child);
    auto modal = RecordingController::make("modal", record);
    auto modalChild = RecordingController::make("modalChild", record);
    modal->addChildViewController(modalChild);
    // The child of root asks to present, but the presentation happens from root, the top of the
    // containment.
    child->presentViewController(modal, false);
    runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(child->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    // Controllers inside the presented controller see root as their presenter. The child that made
    // the request has no presenting controller.
    EXPECT_EQ(modalChild->presentingViewController(), root);
    EXPECT_EQ(child->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, ARefusedPresentationStillCallsItsCompletionOnce) {
    auto first = RecordingController::make("first", record);
    root->presentViewController(first, false);
    runUntilIdle();
    record.clear();
    int calls = 0;
    bool linked = true;
    auto second = RecordingController::make("second", record);
    // root already presents first, so this request is refused. The completion records whether
    // second had been linked when it ran.
    root->presentViewController(second, false, [&] {
        ++calls;
        linked = root->presentedViewController() == second;
    });
    // The caller knows at once: an accepted presentation links the controller during the call.
    EXPECT_NE(root->presentedViewController(), second);
    // Even a refused presentation does not run its completion during the call, only on the next
    // turn.
    EXPECT_EQ(calls, 0);
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(linked);
    EXPECT_TRUE(record.empty());  // nothing appeared or disappeared
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // The refusal is logged with a message containing "Cannot present".
    EXPECT_TRUE(log->contains("Cannot present"));
}

TEST_F(ViewControllerTest, WhatAFullScreenPresentationCoversDisappearsWithItsControllersAndComesBack) {
    auto child = RecordingController::make("child", record);
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root);
    auto modal = RecordingController::make("modal", record);
    record.clear();
    root->presentViewController(modal, false);
    runUntilIdle();
    // A full-screen presentation takes root and its contained child through disappearance, each
    // will-call before the matching did-call.
    EXPECT_EQ(record, (Record{"root willDisappear", "child willDisappear", "modal willAppear", "modal didAppear",
                              "root didDisappear", "child didDisappear"}));
    // A view that comes into the covered presenter waits for its appearance.
    auto late = RecordingController::make("late", record);
    // late's view joins root's covered view, so it gets no appearance calls and stays Disappeared
    // until the modal leaves.
    root->view()->addSubview(late->view());
    EXPECT_EQ(record.size(), 6u);
    EXPECT_EQ(late->appearState(), UIAppearState::Disappeared);

    record.clear();
    modal->dismissViewControllerAnimated(false);
    runUntilIdle();
    // Dismissal brings back root, child and late in that order, and the modal's didDisappear comes
    // last.
    EXPECT_EQ(record, (Record{"modal willDisappear", "root willAppear", "child willAppear", "late willAppear",
                              "root didAppear", "child didAppear", "late didAppear", "modal didDisappear"}));
}

TEST_F(ViewControllerTest, OnlyAFullScreenPresentationMakesThePresenterDisappear) {
    const struct {
        const char* name;
        UIModalPresentationStyle style;
    } cases[] = {{"popover", UIModalPresentationStyle::Popover},
                 {"form sheet", UIModalPresentationStyle::FormSheet},
                 {"page sheet", UIModalPresentationStyle::PageSheet},
                 {"current context", UIModalPresentationStyle::CurrentContext}};
    // Each iteration presents and dismisses a fresh modal with a style other than full screen.
    // Only the modal's appearance entries are expected, and root stays Appeared throughout.
    for (const auto& c : cases) {
        auto modal = RecordingController::make("modal", record);
        modal->setModalPresentationStyle(c.style);
        record.clear();
        root->presentViewController(modal, false);
        runUntilIdle();
        modal->dismissViewControllerAnimated(false);
        runUntilIdle();
        EXPECT_EQ(record, (Record{"modal willAppear", "modal didAppear", "modal willDisappear", "modal didDisappear"}))
            << c.name;
        EXPECT_EQ(root->appearState(), UIAppearState::Appeared) << c.name;
    }
}

TEST_F(ViewControllerTest, DismissalFromThePresenterThePresentedOrItsChild) {
    struct Case {
        const char* name;
        int from;  // 0 presenter, 1 presented, 2 child of presented
    } cases[] = {{"presenter", 0}, {"presented", 1}, {"child of presented", 2}};
    for (auto& c : cases) {
        auto modal = RecordingController::make("modal", record);
        auto modalChild = RecordingController::make("modalChild", record);
        modal->addChildViewController(modalChild);
        root->presentViewController(modal, false);
        runUntilIdle();
        record.clear();
        // Picks which controller asks for the dismissal. The expected records are the same for all
        // three.
        std::shared_ptr<UIViewController> asker = c.from == 0 ? std::shared_ptr<UIViewController>(root)
                                                  : c.from == 1 ? std::shared_ptr<UIViewController>(modal)
                                                                : modalChild;
        asker->dismissViewControllerAnimated(true, note("completion"));
        // What the modal covered comes back.
        EXPECT_EQ(record, (Record{"modal willDisappear", "root willAppear", "modal commit"})) << c.name;
        EXPECT_TRUE(modal->isBeingDismissed()) << c.name;
        EXPECT_EQ(root->presentedViewController(), modal) << c.name;  // until the end
        // After 0.4 s the animation has stopped, root has reappeared, the modal has disappeared,
        // and every link and the modal's view are gone.
        advance(Seconds(0.4));
        EXPECT_EQ(record, (Record{"modal willDisappear", "root willAppear", "modal commit", "modal stop",
                                  "root didAppear", "modal didDisappear", "completion"}))
            << c.name;
        EXPECT_EQ(root->appearState(), UIAppearState::Appeared) << c.name;
        EXPECT_EQ(root->presentedViewController(), nullptr) << c.name;
        EXPECT_EQ(modal->presentingViewController(), nullptr) << c.name;
        EXPECT_EQ(modal->view()->superview(), nullptr) << c.name;
    }
}

TEST_F(ViewControllerTest, DismissingWhatIsNotPresentedStillCallsTheCompletionOnTheNextTurn) {
    int calls = 0;
    // With nothing presented there is nothing to dismiss, but the completion still runs once, on
    // the next turn, and no appearance entry is logged.
    root->dismissViewControllerAnimated(true, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(record.empty());
}

TEST_F(ViewControllerTest, DismissingALowerModalTakesTheOnesAboveAnimatingOnlyTheTop) {
    auto lower = RecordingController::make("lower", record);
    auto upper = RecordingController::make("upper", record);
    root->presentViewController(lower, false);
    runUntilIdle();
    lower->presentViewController(upper, false);
    runUntilIdle();
    EXPECT_EQ(lower->presentedViewController(), upper);
    EXPECT_EQ(upper->presentingViewController(), lower);
    record.clear();
    // Dismissing from root removes both modals. Only upper's transition is animated and recorded,
    // because lower had already disappeared under it.
    root->dismissViewControllerAnimated(true, note("completion"));
    // The lower modal, covered by the upper one, has disappeared already.
    EXPECT_EQ(record, (Record{"upper willDisappear", "root willAppear", "modal commit"}));
    advance(Seconds(0.4));
    EXPECT_EQ(record, (Record{"upper willDisappear", "root willAppear", "modal commit", "modal stop",
                              "root didAppear", "upper didDisappear", "completion"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(upper->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, RequestsDuringARunningPresentationWaitForItsEnd) {
    auto modal = RecordingController::make("modal", record);
    root->presentViewController(modal, true, note("presented"));
    // This dismissal is requested while the animated presentation runs. It waits, then runs
    // without animation after the presentation's completion, as the last eight entries show.
    root->dismissViewControllerAnimated(false, note("dismissed"));
    advance(Seconds(0.39));
    EXPECT_EQ(record.back(), "modal commit");
    advance(Seconds(0.01));
    runUntilIdle();
    EXPECT_EQ(record, (Record{"root willDisappear", "modal willAppear", "modal commit", "modal stop",
                              "modal didAppear", "root didDisappear", "presented", "modal willDisappear",
                              "root willAppear", "root didAppear", "modal didDisappear", "dismissed"}));
}

TEST_F(ViewControllerTest, RequestsWaitingForATransitionDoNotKeepTheirControllersAlive) {
    // A run that ends mid-transition (a reset, a test's end) must not leave the
    // waiting requests holding the controllers they were made on.
    auto modal = RecordingController::make("modal", record);
    auto over = RecordingController::make("over", record);
    root->presentViewController(modal, true, nullptr);
    root->dismissViewControllerAnimated(true, nullptr);  // waits on the root
    modal->presentViewController(over, true, nullptr);   // waits on the root too
    // The weak pointers observe whether anything still owns the controllers after the test drops
    // every strong reference it holds.
    std::weak_ptr<UIViewController> rootGone = root, modalGone = modal, overGone = over;
    window.reset();
    root.reset();
    modal.reset();
    over.reset();
    platform::foundation::Instances::reset();  // the running animation is dropped, never ended
    EXPECT_TRUE(rootGone.expired());
    EXPECT_TRUE(modalGone.expired());
    EXPECT_TRUE(overGone.expired());
}

TEST_F(ViewControllerTest, AMemoryWarningReachesEveryLiveControllerOldestFirst) {
    auto detached = RecordingController::make("detached", record);
    {
        // This controller is destroyed at the end of the block, before the warning, so it is not
        // expected to get the warning.
        auto gone = RecordingController::make("gone", record);
    }
    UIApplication::sharedApplication()->receiveMemoryWarning();
    // Live controllers get the warning in creation order: root, made in SetUp, before detached.
    // This holds whether or not they are in a window.
    EXPECT_EQ(record, (Record{"root memoryWarning", "detached memoryWarning"}));
}

TEST_F(ViewControllerTest, TheStatusBarAnswersComeFromTheControllerOnTop) {
    struct Styled : UIViewController {
        int style = 0;
        bool hidden = false;
        std::shared_ptr<UIViewController> child;
        int preferredStatusBarStyle() const override { return style; }
        bool prefersStatusBarHidden() const override { return hidden; }
        std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const override { return child; }
    };
    auto app = UIApplication::sharedApplication();
    auto top = std::make_shared<Styled>();
    window->setRootViewController(top);
    top->style = 1;
    // The style is read from the top controller once the update is requested, and the request is
    // counted once.
    top->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app->statusBarStyleFromControllers(), 1);
    EXPECT_EQ(top->statusBarAppearanceUpdateCount(), 1);

    auto named = std::make_shared<Styled>();
    named->style = 2;
    top->child = named;
    top->setNeedsStatusBarAppearanceUpdate();
    // The top controller names a child for status bar style, so that child's style 2 is used in
    // place of its own.
    EXPECT_EQ(app->statusBarStyleFromControllers(), 2);

    auto modal = std::make_shared<Styled>();
    modal->hidden = true;
    top->presentViewController(modal, false);
    runUntilIdle();
    modal->setNeedsStatusBarAppearanceUpdate();
    // The full-screen modal is now on top. It asks for the bar hidden, and its default style of 0
    // replaces the child's 2.
    EXPECT_TRUE(app->statusBarHiddenFromControllers());
    EXPECT_EQ(app->statusBarStyleFromControllers(), 0);
}

TEST_F(ViewControllerTest, TurningTheDeviceRotatesTheInterfaceWhenTheTopControllerAllowsIt) {
    struct Turning : RecordingController {
        using RecordingController::RecordingController;
        // The default mask excludes upside-down, so the first turn below is refused while
        // landscape is accepted.
        unsigned mask = UIInterfaceOrientationMaskAllButUpsideDown;
        Record* calls = nullptr;
        unsigned supportedInterfaceOrientations() const override { return mask; }
        void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double) override {
            calls->push_back("willRotate " + std::to_string(int(o)));
        }
        void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double) override {
            calls->push_back("willAnimate " + std::to_string(int(o)));
        }
        void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override {
            calls->push_back("didRotateFrom " + std::to_string(int(o)));
        }
    };
    auto top = std::make_shared<Turning>("top", record);
    top->calls = &record;
    window->setRootViewController(top);
    auto device = UIDevice::currentDevice();
    auto app = UIApplication::sharedApplication();
    int notices = 0;
    NotificationCenter::defaultCenter().addObserver(UIDeviceOrientationDidChangeNotification,
                                                    [&](const Notification&) { ++notices; });
    record.clear();

    // The unsupported orientation leaves the interface as it is. No rotation calls happen, and no
    // notice is posted because notifications were not yet turned on.
    device->setOrientation(UIDeviceOrientation::PortraitUpsideDown);  // not allowed
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(notices, 0);  // nobody asked for the notifications

    device->beginGeneratingDeviceOrientationNotifications();
    // Each log entry carries the orientation's integer value. The will-calls happen during the
    // call, and didRotateFrom waits for the 0.4 s animation.
    device->setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(record, (Record{"willRotate 3", "willAnimate 3"}));
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(top->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    // In landscape the screen, window, root view and status bar all take the swapped size, 667 by
    // 375.
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRect(0, 0, 667, 375));
    EXPECT_EQ(window->frame(), CGRect(0, 0, 667, 375));
    EXPECT_EQ(top->view()->frame(), CGRect(0, 0, 667, 375));  // the root's view fills the window
    EXPECT_EQ(app->statusBarFrame().width(), 667);
    advance(Seconds(0.4));
    EXPECT_EQ(record.back(), "didRotateFrom 1");

    device->endGeneratingDeviceOrientationNotifications();
    // With notifications off, no further notice is posted, but the interface still rotates back to
    // Portrait.
    device->setOrientation(UIDeviceOrientation::Portrait);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
}

TEST_F(ViewControllerTest, TitleGoesToTheNavigationAndTabBarItems) {
    // Setting the title also sets the title of the navigation item and the tab bar item.
    root->setTitle("Home");
    EXPECT_EQ(root->navigationItem()->title(), "Home");
    EXPECT_EQ(root->tabBarItem()->title(), "Home");
}

}  // namespace
}  // namespace kestrane::test

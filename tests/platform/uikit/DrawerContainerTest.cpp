/*
 * Tests UIDrawerContainerController, which holds a centre view between a left and a right drawer.
 * The tests drive it through a 320 x 480 key window and the runtime's clock. SetUp caps the
 * drawers at 200 and 240 points, so an open left drawer puts the centre at x = 200 and an open
 * right one at x = -240. Animated moves last distance over velocity, at least 0.15 s, and their
 * completions fire only once advance or runUntilIdle carries the clock past that time. Gestures
 * come from TouchSequence, and the open and close masks decide which touches can move a drawer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIDrawerContainerController.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Seconds;
using C = UIDrawerContainerController;

namespace {

// Table-driven tests call SetUp again for each case, so every case starts from a new, closed
// container.
class DrawerContainerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        center = std::make_shared<UIViewController>();
        left = std::make_shared<UIViewController>();
        right = std::make_shared<UIViewController>();
        container = std::make_shared<UIDrawerContainerController>();
        // The left drawer comes with the centre at initialization. The right one is added
        // afterwards.
        container->initWithCenterViewController(center, left);
        container->setRightDrawerViewController(right);
        container->setMaximumLeftDrawerWidth(200);
        container->setMaximumRightDrawerWidth(240);
    }
    // The container fills a 320 x 480 key window.
    void showInWindow() {
        // Each call makes a new window, which replaces the one from any earlier call, along with
        // where touches go.
        window = UIWindow::create(CGRect(0, 0, 320, 480));
        window->setRootViewController(container);
        window->makeKeyAndVisible();
    }
    // The centre's x origin tells the state: 0 when closed, 200 with the left drawer open, -240
    // with the right one open.
    double centerX() { return container->centerContainerView()->frame().origin.x; }
    bool drawerOut(const std::shared_ptr<UIViewController>& drawer) {
        auto drawerView = drawer->viewIfLoaded();
        // A drawer whose view was never loaded counts as not out. A loaded one counts only while
        // it sits in the child container view.
        return drawerView && drawerView->superview() == container->childControllerContainerView();
    }
    // A completion that records what it got, once.
    C::Completion recorder(std::vector<bool>& into) {
        // The vector is captured by reference, so it must outlive the completion. Each call
        // appends its finished flag.
        return [&into](bool finished) { into.push_back(finished); };
    }
    // Moves the finger in four equal steps and advances the clock by a quarter of seconds before
    // each. From 100 to 260 over 2 s, for example, the finger moves 40 points every 0.5 s, 80
    // points per second. The 0.2 s default gives a fast pan.
    void pan(CGPoint from, CGPoint to, double seconds = 0.2) {
        TouchSequence finger(window);
        finger.begin(from);
        int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            advance(Seconds(seconds / steps));
            finger.move(CGPoint{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        finger.end();
    }

    std::shared_ptr<UIViewController> center, left, right;
    std::shared_ptr<UIDrawerContainerController> container;
    std::shared_ptr<UIWindow> window;
};

// Duration is distance over velocity but never below 0.15 s. A zero, infinite or NaN velocity
// falls to that minimum. A negative distance counts by its size: -200 at 400 gives 0.5 s. 10 at
// 840 is about 0.012 s, so it is raised to 0.15.
TEST_F(DrawerContainerTest, DurationIsDistanceOverVelocityNeverBelowTheMinimum) {
    struct Case {
        double distance;
        double velocity;
        double seconds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {280, 840, 280.0 / 840}, {200, 400, 0.5},   {10, 840, 0.15}, {0, 840, 0.15},
        {280, inf, 0.15},        {280, 0, 0.15},    {-200, 400, 0.5}, {280, std::nan(""), 0.15},
    };
    for (const auto& c : cases) {
        container->setAnimationVelocity(c.velocity);
        // 280.0 / 840 is computed the same way on both sides, so exact double equality holds.
        EXPECT_DOUBLE_EQ(container->animationDurationForAnimationDistance(c.distance), c.seconds)
            << c.distance << " at " << c.velocity;
    }
}

TEST_F(DrawerContainerTest, OpeningAndClosingRunOnTheClockAndPlaceTheViews) {
    showInWindow();
    container->setAnimationVelocity(400);
    std::vector<bool> opened, closed;
    container->openDrawerSide(C::Left, true, recorder(opened));
    // The change is applied at once; the drawer lies under the centre.
    EXPECT_EQ(centerX(), 200);
    ASSERT_TRUE(drawerOut(left));
    auto siblings = container->childControllerContainerView()->subviews();
    EXPECT_EQ(siblings.front(), left->view());
    EXPECT_EQ(siblings.back(), container->centerContainerView());
    // The left drawer fills its 200-point width from x 0, at the full window height.
    EXPECT_EQ(left->view()->frame(), CGRect(0, 0, 200, 480));
    // percentVisible is already 1 right after the call, before the animation time has passed.
    EXPECT_EQ(container->percentVisible(C::Left), 1.0);
    // At 400 points per second the 200-point move lasts 0.5 s. At 0.49 s the completion is still
    // pending and openSide still reads None.
    advance(Seconds(0.49));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(container->openSide(), C::None);
    advance(Seconds(0.02));
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_EQ(container->openSide(), C::Left);

    // Closing moves the centre back at once. Over the same 200 points it also reports after 0.5 s,
    // and the drawer view then leaves the child container.
    container->closeDrawerAnimated(true, recorder(closed));
    EXPECT_EQ(centerX(), 0);
    advance(Seconds(0.49));
    EXPECT_TRUE(closed.empty());
    advance(Seconds(0.02));
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_EQ(container->openSide(), C::None);
    EXPECT_FALSE(drawerOut(left));

    // The right drawer opens to the other side; a side without a drawer refuses.
    container->openDrawerSide(C::Right, false, recorder(opened));
    // The right drawer is 240 wide, so the centre moves to -240 and the drawer sits against the
    // right edge at 320 - 240 = 80.
    EXPECT_EQ(centerX(), -240);
    EXPECT_EQ(right->view()->frame(), CGRect(80, 0, 240, 480));
    // Even without animation, openSide reads the new side only after pending work runs.
    runUntilIdle();
    EXPECT_EQ(container->openSide(), C::Right);
    // Removing the open right drawer closes the container at once.
    container->setRightDrawerViewController(nullptr);
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(container->openSide(), C::None);
    // Right has no drawer now. Nothing is added until the clock runs; then the completion gets
    // false, after the two earlier trues.
    container->openDrawerSide(C::Right, true, recorder(opened));
    EXPECT_EQ(opened.size(), 2u);
    runUntilIdle();
    EXPECT_EQ(opened, (std::vector<bool>{true, true, false}));
}

// An open moves the centre at once, so the close started 0.1 s later still covers 200 points and
// also lasts 0.5 s at velocity 400.
TEST_F(DrawerContainerTest, ALaterMovementInterruptsAnEarlierOne) {
    showInWindow();
    container->setAnimationVelocity(400);
    std::vector<bool> opened, closed;
    container->openDrawerSide(C::Left, true, recorder(opened));
    advance(Seconds(0.1));
    container->closeDrawerAnimated(true, recorder(closed));
    runUntilIdle();
    // The interrupted open ends NO at once; the close takes its own time.
    EXPECT_EQ(opened, std::vector<bool>{false});
    EXPECT_TRUE(closed.empty());
    advance(Seconds(0.5));
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_EQ(container->openSide(), C::None);
}

// The open is recorded without animating, and its completion still fires once the clock runs.
TEST_F(DrawerContainerTest, OpeningBeforeTheViewIsInAWindowShowsItOpenWhenItArrives) {
    std::vector<bool> opened;
    // Not even loaded yet.
    container->openDrawerSide(C::Left, true, recorder(opened));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(container->isViewLoaded());
    runUntilIdle();
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_EQ(container->openSide(), C::Left);
    // Counts animations so far, so the end can check that no later step added any.
    auto before = UIView::recordedAnimations().size();
    showInWindow();
    // Showing the window lays the centre out already open at the left drawer's 200-point width.
    EXPECT_EQ(centerX(), 200);
    EXPECT_TRUE(drawerOut(left));
    // Loaded but off screen: nothing animates either.
    auto other = std::make_shared<UIDrawerContainerController>();
    other->initWithCenterViewController(std::make_shared<UIViewController>(), std::make_shared<UIViewController>());
    other->view();
    std::vector<bool> otherOpened;
    other->openDrawerSide(C::Left, true, recorder(otherOpened));
    // other never set a width, so its open left drawer uses C::kDefaultDrawerWidth.
    EXPECT_EQ(other->centerContainerView()->frame().origin.x, C::kDefaultDrawerWidth);
    runUntilIdle();
    EXPECT_EQ(otherOpened, std::vector<bool>{true});
    EXPECT_EQ(UIView::recordedAnimations().size(), before);
}

// Centre pans need kPanCenterView, pans starting near either edge need kPanBezelCenterView, and
// pans near the top at y 30 need kPanNavBar. Tap bits and kPanDrawerView never open a drawer, and
// a 50-point pan falls back closed.
TEST_F(DrawerContainerTest, PansOpenOnlyWhereTheOpenMaskAllows) {
    struct Case {
        const char* what;
        unsigned mask;
        CGPoint from;
        CGPoint to;
        int opens;
    };
    const Case cases[] = {
        {"centre pan, centre allowed", C::kPanCenterView, {100, 200}, {260, 200}, C::Left},
        {"centre pan, nothing allowed", 0, {100, 200}, {260, 200}, C::None},
        {"centre pan, only the bezel", C::kPanBezelCenterView, {100, 200}, {260, 200}, C::None},
        {"bezel pan, bezel allowed", C::kPanBezelCenterView, {5, 200}, {180, 200}, C::Left},
        {"bezel pan from the right edge", C::kPanBezelCenterView, {315, 200}, {100, 200}, C::Right},
        {"navigation bar pan, bar allowed", C::kPanNavBar, {100, 30}, {260, 30}, C::Left},
        {"centre pan, only the bar", C::kPanNavBar, {100, 200}, {260, 200}, C::None},
        {"tap bits never open", C::kTapCenterView | C::kTapNavBar | C::kPanDrawerView, {100, 200}, {260, 200},
         C::None},
        {"a short pan falls back", C::kPanCenterView, {100, 200}, {150, 200}, C::None},
    };
    for (const auto& c : cases) {
        // Runs SetUp again, so each case gets a new container and window.
        SetUp();
        showInWindow();
        container->setOpenDrawerGestureModeMask(c.mask);
        // A slow pan: only the distance decides.
        pan(c.from, c.to, 2.0);
        advance(Seconds(1));
        EXPECT_EQ(container->openSide(), c.opens) << c.what;
        // The expected x follows the side: 200 for left, -240 for right, 0 when nothing opened.
        EXPECT_EQ(centerX(), c.opens == C::Left ? 200 : c.opens == C::Right ? -240 : 0) << c.what;
    }
}

TEST_F(DrawerContainerTest, AFastFlickOpensWhateverTheDistance) {
    showInWindow();
    container->setOpenDrawerGestureModeMask(C::kPanCenterView);
    // 60 points in 0.05 s, 1200 points per second, opens the left drawer, while the slow 50-point
    // case above falls back.
    pan({100, 200}, {160, 200}, 0.05);
    advance(Seconds(1));
    EXPECT_EQ(container->openSide(), C::Left);
}

// Tapping the drawer itself never closes it. A pan over the drawer closes it only with
// kPanDrawerView.
TEST_F(DrawerContainerTest, TapsAndPansCloseOnlyWhereTheCloseMaskAllows) {
    struct Case {
        const char* what;
        unsigned mask;
        bool tap;
        CGPoint from;
        CGPoint to;
        bool closes;
    };
    const Case cases[] = {
        {"tap on the centre, allowed", C::kTapCenterView, true, {250, 200}, {250, 200}, true},
        {"tap on the centre, not allowed", C::kTapNavBar, true, {250, 200}, {250, 200}, false},
        {"tap on the bar, allowed", C::kTapNavBar, true, {250, 30}, {250, 30}, true},
        {"tap on the drawer", C::kTapCenterView, true, {50, 200}, {50, 200}, false},
        {"pan on the centre, allowed", C::kPanCenterView, false, {250, 200}, {60, 200}, true},
        {"pan on the drawer, allowed", C::kPanDrawerView, false, {150, 200}, {0, 200}, true},
        {"pan on the drawer, only the centre", C::kPanCenterView, false, {150, 200}, {0, 200}, false},
    };
    for (const auto& c : cases) {
        SetUp();
        showInWindow();
        container->setCloseDrawerGestureModeMask(c.mask);
        // With the left drawer open the centre starts at x 200. Points right of 200 hit the
        // centre; points left of it hit the drawer.
        container->openDrawerSide(C::Left, false);
        runUntilIdle();
        if (c.tap) {
            TouchSequence::tap(window, c.from);
        } else {
            pan(c.from, c.to, 2.0);
        }
        advance(Seconds(1));
        EXPECT_EQ(container->openSide(), c.closes ? C::None : C::Left) << c.what;
    }
}

// While the animating flag is set, a pan leaves the container closed and an animated open
// completes with false. Clearing the flag lets the same pan open the drawer.
TEST_F(DrawerContainerTest, TheAnimatingFlagBlocksGesturesAndMovements) {
    showInWindow();
    container->setOpenDrawerGestureModeMask(C::kPanCenterView);
    container->setAnimatingDrawer(true);
    pan({100, 200}, {260, 200}, 2.0);
    advance(Seconds(1));
    EXPECT_EQ(container->openSide(), C::None);
    EXPECT_EQ(centerX(), 0);
    std::vector<bool> opened;
    container->openDrawerSide(C::Left, true, recorder(opened));
    runUntilIdle();
    EXPECT_EQ(opened, std::vector<bool>{false});
    container->setAnimatingDrawer(false);
    pan({100, 200}, {260, 200}, 2.0);
    advance(Seconds(1));
    EXPECT_EQ(container->openSide(), C::Left);
}

// The bar is a plain 64-point view at the top of the centre, and content covers the rest. None
// disables the centre container, Full keeps everything, and NavigationBarOnly keeps the container
// but disables content. Closing restores both in every mode, and the bar is never touched.
TEST_F(DrawerContainerTest, TheCentreTakesTouchesWhileOpenOnlyAsItsModeSays) {
    showInWindow();
    auto bar = std::make_shared<UIView>(CGRect(0, 0, 320, 64));
    auto content = std::make_shared<UIView>(CGRect(0, 64, 320, 416));
    center->view()->addSubview(bar);
    center->view()->addSubview(content);
    struct Case {
        int mode;
        bool centre;
        bool content;
    };
    for (const auto& c : {Case{C::InteractionNone, false, true}, Case{C::InteractionFull, true, true},
                          Case{C::InteractionNavigationBarOnly, true, false}}) {
        container->setCenterHiddenInteractionMode(c.mode);
        container->openDrawerSide(C::Left, false);
        runUntilIdle();
        EXPECT_EQ(container->centerContainerView()->isUserInteractionEnabled(), c.centre) << c.mode;
        EXPECT_EQ(content->isUserInteractionEnabled(), c.content) << c.mode;
        EXPECT_TRUE(bar->isUserInteractionEnabled()) << c.mode;
        container->closeDrawerAnimated(false);
        runUntilIdle();
        EXPECT_TRUE(container->centerContainerView()->isUserInteractionEnabled()) << c.mode;
        EXPECT_TRUE(content->isUserInteractionEnabled()) << c.mode;
    }
    // A mode outside the three is ignored.
    container->setCenterHiddenInteractionMode(7);
    // The last mode set in the loop stays.
    EXPECT_EQ(container->centerHiddenInteractionMode(), C::InteractionNavigationBarOnly);
}

// The container need not be shown: updating a side at a fraction visible stores a transform that
// can be read back and reset. The parallax rows agree with width times (1 - fraction) over the
// factor, signed by side: 200 x 0.5 / 2 = 50 and 200 / 4 = 50 to the left, 240 / 2 = 120 to the
// right. The swinging door rows agree with 90 degrees times (1 - fraction).
TEST_F(DrawerContainerTest, VisualStatesFollowTheFractionVisible) {
    struct Case {
        DrawerVisualState state;
        int side;
        double percent;
        DrawerTransform expected;
    };
    const Case cases[] = {
        {DrawerVisualState::slide(), C::Left, 0.5, {}},
        {DrawerVisualState::parallax(0), C::Left, 0.5, {-50, 1, 0, 1}},
        {DrawerVisualState::parallax(4), C::Left, 0.0, {-50, 1, 0, 1}},
        {DrawerVisualState::parallax(2), C::Right, 0.0, {120, 1, 0, 1}},
        {DrawerVisualState::swingingDoor(), C::Left, 0.0, {0, 1, 90, 1}},
        {DrawerVisualState::swingingDoor(), C::Right, 0.5, {0, 1, -45, 1}},
        {DrawerVisualState::slideAndScale(), C::Left, 0.5, {0, 0.95, 0, 0.5}},
        {DrawerVisualState::slideAndScale(), C::Left, 1.0, {}},
    };
    for (const auto& c : cases) {
        container->setDrawerVisualState(c.state);
        container->updateDrawerVisualStateForDrawerSide(c.side, c.percent);
        const auto& t = container->drawerTransform(c.side);
        EXPECT_NEAR(t.translationX, c.expected.translationX, 1e-9) << c.state.name << " " << c.percent;
        EXPECT_NEAR(t.scale, c.expected.scale, 1e-9) << c.state.name << " " << c.percent;
        EXPECT_NEAR(t.rotationDegrees, c.expected.rotationDegrees, 1e-9) << c.state.name << " " << c.percent;
        EXPECT_NEAR(t.alpha, c.expected.alpha, 1e-9) << c.state.name << " " << c.percent;
        // Resetting returns the side to the default DrawerTransform, so each case starts clean.
        container->resetDrawerVisualStateForDrawerSide(c.side);
        EXPECT_EQ(container->drawerTransform(c.side), DrawerTransform{});
    }
    // parallax(0) falls back to a factor of 2, as its -50 row above also shows.
    EXPECT_EQ(DrawerVisualState::parallax(0).parallaxFactor, 2.0);
}

// With stretching on, a drag past the 200-point width moves the centre beyond 200 and scales the
// drawer above 1. Either way, the release settles at 200.
TEST_F(DrawerContainerTest, APanPastTheWidthStretchesOnlyAStretchingDrawer) {
    showInWindow();
    container->setOpenDrawerGestureModeMask(C::kPanCenterView);
    for (bool stretch : {false, true}) {
        container->setShouldStretchDrawer(stretch);
        TouchSequence finger(window);
        finger.begin(CGPoint{10, 200});
        advance(Seconds(0.1));
        // The finger first moves 20 points, then to x 290, 280 points from where it began and well
        // past the drawer's width.
        finger.move(CGPoint{30, 200});
        advance(Seconds(0.1));
        finger.move(CGPoint{290, 200});
        EXPECT_EQ(centerX() > 200, stretch);
        EXPECT_EQ(container->drawerTransform(C::Left).scale > 1, stretch);
        finger.end();
        advance(Seconds(1));
        EXPECT_EQ(centerX(), 200);
        // Closed again so the next pass starts from x 0.
        container->closeDrawerAnimated(false);
        runUntilIdle();
    }
}

// Swapping the centre while the left drawer is open gives the new controller both the parent and
// the view slot and removes the old one. The drawer stays open, with the centre at 200 and still
// not taking touches.
TEST_F(DrawerContainerTest, ReplacingTheCentreKeepsTheOpenDrawer) {
    showInWindow();
    container->openDrawerSide(C::Left, false);
    runUntilIdle();
    auto next = std::make_shared<UIViewController>();
    container->setCenterViewController(next, true);
    EXPECT_EQ(container->centerViewController(), next);
    EXPECT_EQ(next->parentViewController(), container);
    EXPECT_FALSE(center->parentViewController());
    EXPECT_FALSE(center->view()->superview());
    EXPECT_EQ(next->view()->superview(), container->centerContainerView());
    EXPECT_EQ(container->openSide(), C::Left);
    EXPECT_EQ(centerX(), 200);
    EXPECT_FALSE(container->centerContainerView()->isUserInteractionEnabled());
}

}  // namespace
}  // namespace kestrane::test

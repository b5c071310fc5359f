/*
 * Drives the screen, orientation, alert, freeze, splash and status-bar calls of the API the way a
 * page does. Each test checks both the answers on the page's socket and the state the call leaves
 * in screens, device and application. The fixture builds two tabs with one loaded page each, and
 * most tests send from those pages. callWithoutPlace skips the socket and calls the dispatcher
 * with a bare context. Waiting calls (setOrientation, setupStatusBarOnTap) keep their socket and
 * add a later answer when the device turns or the bar is tapped, so tests read a socket's answers
 * right after sending and again after the event.
 */
#include <climits>

#include <gmock/gmock.h>

#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/SplashScreenView.h"
#include "runtime/ui/AnimationService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"
#include "runtime/ui/UIWindowTouchBypass.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::CGPoint;
using platform::uikit::CGRect;
using platform::uikit::UIApplication;
using platform::uikit::UIDevice;
using platform::uikit::UIDeviceOrientation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// The screen and status-bar families as pages reach them: messages into the
// dispatcher from a page of a tab (or of a modal), answers read from the socket.
class ScreenCallsTest : public APITest {
protected:
    // Two tabs, each with one pushed page. first lives in tab 0 and other in tab 1, so tests can
    // tell a call's own tab from the rest.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(2);
        first = pushPage(screens[0], "globals.html");
        other = pushPage(screens[1], "second.html");
    }

    // Returns only the answers the socket holds when the send returns. Answers that come later (a
    // turn, a tap) are seen only through the socket that sendFromPage hands back.
    std::vector<Dictionary> send(const std::shared_ptr<WebViewController>& page, const std::string& method,
                                 Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters))->answers();
    }
    // A single tap on the status bar, through the window as a finger gives it.
    void tapStatusBar() {
        // The point (100, 10) lies inside the 20-point-high status-bar frame the tap tests set.
        // The clock moves 0.1 s between touching down and lifting.
        platform::uikit::TouchSequence touch(window);
        touch.begin(CGPoint{100, 10}, 1);
        advance(Seconds(0.1));
        touch.end(CGPoint{100, 10});
    }
    // A call whose context has no screen, layer or page (as for a page outside
    // every screen); the successes it gets.
    std::vector<Dictionary> callWithoutPlace(const std::string& method, Dictionary parameters) {
        // Held by shared_ptr so the success block, copied into the context, can append to it. The
        // copy returned is taken as soon as callMethod returns, so only answers given
        // synchronously are counted.
        auto answers = std::make_shared<std::vector<Dictionary>>();
        auto context = APICallContext::create();
        context->setMessage(Dictionary{{"method", method}, {"parameters", std::move(parameters)}});
        // Only the success path is hooked. This block gets the bare result parameters, which is
        // why these calls compare against Dictionary{} rather than ok().
        context->setDefaultSuccessCallbackBlock([answers](const Dictionary& d) { answers->push_back(d); });
        APICalls::instance()->callMethod(method, context);
        return *answers;
    }
    // Builds the Array of strings that allowedRotations takes.
    static Array names(std::initializer_list<const char*> list) {
        Array array;
        for (const char* name : list) array.emplace_back(name);
        return array;
    }

    std::shared_ptr<WebViewController> first;
    std::shared_ptr<WebViewController> other;
};

// --- orientations --------------------------------------------------------------------------

TEST_F(ScreenCallsTest, AllowedRotationsBecomeTheScreensMask) {
    struct Case {
        const char* what;
        std::optional<Value> rotations;
        unsigned mask;
    };
    // The expected masks give each name its bit: portrait 2, portraitupsidedown 4, landscaperight
    // 8, landscapeleft 16. For instance Portrait plus LANDSCAPELEFT gives 2 + 16 = 18, and all
    // four give 30.
    const Case cases[] = {
        {"letter case does not matter", Value(names({"Portrait", "LANDSCAPELEFT"})), 18},
        {"every orientation", Value(names({"portrait", "portraitupsidedown", "landscaperight", "landscapeleft"})), 30},
        {"an unknown name sets the bit no orientation uses", Value(names({"bogus"})), 1},
        {"an empty list", Value(Array{}), 0},
        {"absent", std::nullopt, 0},
        {"not a list", Value("portrait"), 0},
    };
    for (const auto& c : cases) {
        // Reset to 4 before each case, so an expected mask of 0 proves the call replaced the mask
        // rather than leaving it alone.
        screens[0]->setAllowedOrientationMask(4);
        Dictionary parameters;
        // Leaving the key out covers the absent case; every case is still answered ok.
        if (c.rotations) parameters["allowedRotations"] = *c.rotations;
        EXPECT_THAT(send(first, "setAllowedOrientation", parameters), ElementsAre(ok())) << c.what;
        EXPECT_EQ(screens[0]->allowedOrientationMask(), c.mask) << c.what;
    }
}

TEST_F(ScreenCallsTest, AMaskFromATabsPageGoesToEveryTab) {
    // Sent from tab 1's page, yet tab 0 takes the same mask: portrait 2 plus landscaperight 8
    // gives 10.
    EXPECT_THAT(send(other, "setAllowedOrientation", {{"allowedRotations", names({"portrait", "landscaperight"})}}),
                ElementsAre(ok()));
    EXPECT_EQ(screens[0]->allowedOrientationMask(), 10u);
    EXPECT_EQ(screens[1]->allowedOrientationMask(), 10u);
}

TEST_F(ScreenCallsTest, AMaskFromAModalsPageStaysOnTheModal) {
    ApplicationManager::instance()->setupModalNotificationsWatcher();
    // Both tabs start at 2, so the later checks show the modal's mask (16, landscapeleft) did not
    // spread to them.
    screens[0]->setAllowedOrientationMask(2);
    screens[1]->setAllowedOrientationMask(2);
    ASSERT_THAT(send(first, "openModal", {{"url", "second.html"}}), ElementsAre(ok()));
    auto modal = screens[0]->presentedScreenController();
    ASSERT_TRUE(modal);
    // The modal's page is the main web view of its current layer. It must finish loading and
    // settle for a second before it sends.
    auto page = modal->currentLayer() ? modal->currentLayer()->mainWebViewController() : nullptr;
    ASSERT_TRUE(page);
    waitForLoad(page);
    advance(Seconds(1));

    EXPECT_THAT(send(page, "setAllowedOrientation", {{"allowedRotations", names({"landscapeleft"})}}),
                ElementsAre(ok()));
    EXPECT_EQ(modal->allowedOrientationMask(), 16u);
    EXPECT_EQ(screens[0]->allowedOrientationMask(), 2u);
    EXPECT_EQ(screens[1]->allowedOrientationMask(), 2u);
}

TEST_F(ScreenCallsTest, WithoutAScreenTheMaskIsLeftOutAndTheCallStillSucceeds) {
    screens[0]->setAllowedOrientationMask(2);
    screens[1]->setAllowedOrientationMask(2);
    // With no screen in the context the mask has nowhere to go. The success block still fires,
    // with empty parameters.
    EXPECT_THAT(callWithoutPlace("setAllowedOrientation", {{"allowedRotations", names({"landscapeleft"})}}),
                ElementsAre(Dictionary{}));
    EXPECT_EQ(screens[0]->allowedOrientationMask(), 2u);
    EXPECT_EQ(screens[1]->allowedOrientationMask(), 2u);
}

TEST_F(ScreenCallsTest, SetOrientationAnswersOnceAtTheNextTurn) {
    auto device = UIDevice::currentDevice();
    ASSERT_EQ(device->orientation(), UIDeviceOrientation::Portrait);
    // Counted first, so the check after the call shows the device's notification requests were
    // left balanced.
    int requests = device->deviceOrientationNotificationRequests();
    // Kept as a socket because the second answer comes after the send returns.
    auto socket = sendFromPage(first, "setOrientation", {{"orientation", "LandscapeLeft"}});
    // The device is told to turn (interface landscape left is device landscape
    // right), and that turn is the next one.
    EXPECT_EQ(device->orientation(), UIDeviceOrientation::LandscapeRight);
    // Telling the device to turn is itself the turn the call waits for. So ok and the later answer
    // are both already there, and no notification request stays open.
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), again()));
    EXPECT_EQ(device->deviceOrientationNotificationRequests(), requests);

    // A further turn adds nothing: a waiting call is answered once.
    device->setOrientation(UIDeviceOrientation::Portrait);
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), again()));
}

TEST_F(ScreenCallsTest, EveryWaitingSetOrientationIsAnsweredOnce) {
    auto device = UIDevice::currentDevice();
    int requests = device->deviceOrientationNotificationRequests();
    // The interface shows portrait already: the device is not told anything,
    // and both wait for the user to turn it.
    auto one = sendFromPage(first, "setOrientation", {{"orientation", "portrait"}});
    // The interface already shows portrait, so both calls are parked, each with its own socket.
    auto two = sendFromPage(other, "setOrientation", {{"orientation", "portrait"}});
    EXPECT_THAT(one->answers(), ElementsAre(ok()));
    EXPECT_THAT(two->answers(), ElementsAre(ok()));
    EXPECT_EQ(device->orientation(), UIDeviceOrientation::Portrait);
    // While anyone waits, the device keeps at least one extra notification request open.
    EXPECT_GT(device->deviceOrientationNotificationRequests(), requests);

    // One turn answers every parked call.
    device->setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_THAT(one->answers(), ElementsAre(ok(), again()));
    EXPECT_THAT(two->answers(), ElementsAre(ok(), again()));
    // Ended once nobody waits any more.
    EXPECT_EQ(device->deviceOrientationNotificationRequests(), requests);

    // Neither socket gets a third answer from another turn.
    device->setOrientation(UIDeviceOrientation::Portrait);
    EXPECT_EQ(one->answers().size(), 2u);
    EXPECT_EQ(two->answers().size(), 2u);
}

TEST_F(ScreenCallsTest, APageClosedWhileWaitingForTheTurnIsNeitherKeptNorAnswered) {
    auto device = UIDevice::currentDevice();
    int requests = device->deviceOrientationNotificationRequests();
    auto closing = pushPage(screens[0], "second.html");
    // Portrait shows already: both wait for the user to turn the device.
    auto gone = sendFromPage(closing, "setOrientation", {{"orientation", "portrait"}});
    auto stays = sendFromPage(other, "setOrientation", {{"orientation", "portrait"}});
    ASSERT_THAT(gone->answers(), ElementsAre(ok()));

    // The weak pointer checks that the parked call does not keep the page alive once it is popped
    // and destroyed.
    std::weak_ptr<WebViewController> weak = closing;
    screens[0]->popViewControllerAnimated(false);
    // Pops without animation and runs the loop until the page's view is gone. The fixture's own
    // reference is dropped next, so only the parked call could still hold the page.
    ASSERT_TRUE(loop().runUntil([&] { return closing->viewDestroyed(); }));
    closing.reset();
    advance(Seconds(1));
    EXPECT_TRUE(weak.expired());

    // The turn answers the page still open and skips the closed one. The request count returns to
    // its start, so the closed page's wait was removed too.
    device->setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_THAT(gone->answers(), ElementsAre(ok()));
    EXPECT_THAT(stays->answers(), ElementsAre(ok(), again()));
    EXPECT_EQ(device->deviceOrientationNotificationRequests(), requests);
}

TEST_F(ScreenCallsTest, AnUnknownOrientationIsRefusedAndTheDeviceStaysAsItIs) {
    auto device = UIDevice::currentDevice();
    int requests = device->deviceOrientationNotificationRequests();
    // An unknown name and a missing one are both refused before anything is parked.
    for (const auto& parameters : {Dictionary{{"orientation", "sideways"}}, Dictionary{}}) {
        auto socket = sendFromPage(first, "setOrientation", parameters);
        EXPECT_THAT(socket->answers(), ElementsAre(refused("Unknown orientation")));
        EXPECT_EQ(device->orientation(), UIDeviceOrientation::Portrait);
        EXPECT_EQ(device->deviceOrientationNotificationRequests(), requests);
        // Two turns, away and back, show no waiter was left behind: the socket still holds only
        // the refusal.
        device->setOrientation(UIDeviceOrientation::LandscapeLeft);
        device->setOrientation(UIDeviceOrientation::Portrait);
        EXPECT_EQ(socket->answers().size(), 1u);
    }
}

// --- alerts, freezing, splash --------------------------------------------------------------

class RecordingAlertDelegate : public platform::uikit::UIAlertViewDelegate {
public:
    // Records every button index the alert reports, in order.
    void alertViewClickedButtonAtIndex(platform::uikit::UIAlertView&, int index) override { clicked.push_back(index); }
    std::vector<int> clicked;
};

TEST_F(ScreenCallsTest, DismissAlertWithNoAlertOpenGivesTheTwoKeyFailure) {
    // With nothing shown, the failure carries both an errorTitle and an errorDescription, unlike
    // the single-key refusals elsewhere.
    EXPECT_THAT(send(first, "dismissAlert", {{"buttonIndex", 0}}),
                ElementsAre(Dictionary{{"callback", "bad"},
                                       {"parameters", Dictionary{{"errorTitle", "No Alert View Found"},
                                                                 {"errorDescription",
                                                                  "There are no Alert Views being displayed"}}}}));
}

TEST_F(ScreenCallsTest, DismissAlertTapsTheButtonForTheAlertsDelegate) {
    // Hooks alert presentation so that shown alerts are known to hasAlertOpen and can be dismissed
    // by the call.
    UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = platform::uikit::UIAlertView::create("Question", "Go on?", delegate, "Cancel", {"OK"});
    alert->show();
    // Showing completes on the loop, so hasAlertOpen is checked only after the loop runs idle.
    runUntilIdle();
    ASSERT_TRUE(UIAlertViewDissmissFromAnyWhere::hasAlertOpen());

    EXPECT_THAT(send(first, "dismissAlert", {{"buttonIndex", 1}}), ElementsAre(ok()));
    runUntilIdle();
    // Dismissal acts as a tap on button 1: the delegate hears index 1 and the alert is no longer
    // visible.
    EXPECT_EQ(delegate->clicked, std::vector<int>{1});
    EXPECT_FALSE(alert->isVisible());
    // Dismissed once: a second request finds none.
    EXPECT_EQ(send(first, "dismissAlert", {{"buttonIndex", 1}}).at(0)["callback"], "bad");
}

TEST_F(ScreenCallsTest, DismissAlertReadsAnyButtonIndexWithoutFailing) {
    UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation();
    struct Case {
        const char* what;
        std::optional<Value> index;
        int told;
    };
    // How the index is read. Text is parsed. Out-of-range numbers clamp: 1e30 becomes INT_MAX and
    // -5000000000 becomes INT_MIN. A list or a missing key gives 0, and each case still succeeds.
    const Case cases[] = {
        {"a number as text", Value("1"), 1},
        {"negative", Value(-3), -3},
        {"too large for an index", Value(1e30), INT_MAX},
        {"too small for an index", Value(int64_t{-5000000000}), INT_MIN},
        {"a list", Value(Array{Value(1)}), 0},
        {"absent", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // A fresh delegate and alert for each case, since the previous one was dismissed.
        auto delegate = std::make_shared<RecordingAlertDelegate>();
        auto alert = platform::uikit::UIAlertView::create("Question", "Go on?", delegate, "Cancel", {"OK"});
        alert->show();
        runUntilIdle();
        Dictionary parameters;
        if (c.index) parameters["buttonIndex"] = *c.index;
        EXPECT_THAT(send(first, "dismissAlert", parameters), ElementsAre(ok())) << c.what;
        runUntilIdle();
        EXPECT_EQ(delegate->clicked, std::vector<int>{c.told}) << c.what;
        EXPECT_FALSE(alert->isVisible()) << c.what;
    }
}

TEST_F(ScreenCallsTest, FreezeCoversTheScreenAndIgnoresTouchesUntilUnfrozen) {
    // The status bar gets a 20-point frame at the top, which the tap at (100, 10) falls inside.
    // The window is extended to route such touches to the bar's handlers.
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 20));
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    // Registered before freezing, so its socket shows whether a tap got through.
    auto taps = sendFromPage(first, "setupStatusBarOnTap");

    EXPECT_THAT(send(first, "freeze"), ElementsAre(ok()));
    auto cover = AnimationService::instance()->currentFreezeView();
    ASSERT_TRUE(cover);
    // The cover is added to the root view.
    EXPECT_EQ(cover->superview(), root->view());
    tapStatusBar();
    // Only the registration's ok: the tap during the freeze reached no handler.
    EXPECT_THAT(taps->answers(), ElementsAre(ok()));

    EXPECT_THAT(send(first, "unfreeze"), ElementsAre(ok()));
    EXPECT_FALSE(AnimationService::instance()->currentFreezeView());
    // Unfreezing removes the cover from its superview and clears the service's current freeze
    // view.
    EXPECT_FALSE(cover->superview());
    tapStatusBar();
    // The same tap now reaches the handler and adds one answer.
    EXPECT_THAT(taps->answers(), ElementsAre(ok(), again()));
}

TEST_F(ScreenCallsTest, SplashVisibilityShowsAndHidesTheSplash) {
    auto manager = ApplicationManager::instance();
    EXPECT_THAT(send(first, "setSplashScreenVisibility", {{"visible", true}}), ElementsAre(ok()));
    auto splash = manager->currentSplashScreenView();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->superview());
    // While the splash is up, the application ignores interaction events.
    EXPECT_TRUE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());

    EXPECT_THAT(send(first, "setSplashScreenVisibility", {{"visible", false}}), ElementsAre(ok()));
    EXPECT_FALSE(manager->currentSplashScreenView());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
    // Absent reads as false: nothing to hide, and still an answer.
    EXPECT_THAT(send(first, "setSplashScreenVisibility"), ElementsAre(ok()));
    EXPECT_FALSE(manager->currentSplashScreenView());
}

// --- status bar ----------------------------------------------------------------------------

TEST_F(ScreenCallsTest, TheStatusBarHidesAndShowsInTheRequestedStyle) {
    auto application = UIApplication::sharedApplication();
    struct Case {
        const char* what;
        std::optional<const char*> style;
        int shown;
    };
    const Case cases[] = {
        {"light", "light", 1},
        {"black is the default", "black", 0},
        {"the comparison is exact", "Light", 0},
        {"absent", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // Style 7 is set before each case, so an expected 0 shows that showStatusBar wrote the
        // style rather than leaving it.
        application->setStatusBarStyle(7);
        EXPECT_THAT(send(first, "hideStatusBar"), ElementsAre(ok())) << c.what;
        EXPECT_TRUE(application->isStatusBarHidden()) << c.what;
        Dictionary parameters;
        if (c.style) parameters["style"] = *c.style;
        EXPECT_THAT(send(first, "showStatusBar", parameters), ElementsAre(ok())) << c.what;
        EXPECT_FALSE(application->isStatusBarHidden()) << c.what;
        // Only the exact text light gives style 1. Light, black and a missing style all give 0.
        EXPECT_EQ(application->statusBarStyle(), c.shown) << c.what;
    }
}

TEST_F(ScreenCallsTest, ShowingTheStatusBarLaysTheLayersBarOutAgain) {
    auto bar = screens[0]->navigationBar();
    CGRect f = bar->frame();
    // The bar is squeezed to 10 points, so the width check below shows a new layout happened.
    bar->setFrame(CGRect(0, f.y(), 10, f.height()));
    EXPECT_THAT(send(first, "showStatusBar", {{"style", "light"}}), ElementsAre(ok()));
    EXPECT_FALSE(screens[0]->isNavigationBarHidden());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame().width(), screens[0]->view()->bounds().width());

    // A layer without a bar keeps it hidden.
    auto options = LayerOptions::create();
    // A layer with hidesNavigationBar is pushed on tab 1; its hidden bar must survive
    // showStatusBar.
    options->setHidesNavigationBar(true);
    auto bare = screens[1]->pushLayerWithURL(pageURL("globals.html"), options);
    waitForLoad(bare);
    advance(Seconds(1));
    ASSERT_TRUE(screens[1]->isNavigationBarHidden());
    EXPECT_THAT(send(bare, "showStatusBar"), ElementsAre(ok()));
    EXPECT_TRUE(screens[1]->isNavigationBarHidden());
    EXPECT_TRUE(screens[1]->navigationBar()->isHidden());

    // A call with no layer still shows the bar.
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    // With no layer in the context there is no bar to lay out. The status bar is still shown, and
    // the success carries empty parameters.
    EXPECT_THAT(callWithoutPlace("showStatusBar", {{"style", "light"}}), ElementsAre(Dictionary{}));
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
}

TEST_F(ScreenCallsTest, EachStatusBarTapSetupAnswersEveryTap) {
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 20));
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    // One socket for both registrations, so both handlers' answers land on it.
    auto socket = FakeWebSocket::create();
    sendAsPage(first, "setupStatusBarOnTap", {}, socket);
    sendAsPage(first, "setupStatusBarOnTap", {}, socket);
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), ok()));

    tapStatusBar();
    // Each registration answers each tap: two taps to two handlers plus the two oks give six
    // answers in all.
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), ok(), again(), again()));
    tapStatusBar();
    EXPECT_EQ(socket->answers().size(), 6u);
    // A touch in the content is no tap on the bar.
    platform::uikit::TouchSequence touch(window);
    // A touch at y 300 is below the 20-point bar, so no handler fires.
    touch.begin(CGPoint{100, 300}, 1);
    touch.end(CGPoint{100, 300});
    EXPECT_EQ(socket->answers().size(), 6u);
}

TEST_F(ScreenCallsTest, AClosedPagesStatusBarTapHandlerIsDropped) {
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 20));
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    auto closing = pushPage(screens[0], "second.html");
    auto gone = sendFromPage(closing, "setupStatusBarOnTap");
    auto stays = sendFromPage(other, "setupStatusBarOnTap");
    tapStatusBar();
    // Before closing, the page's handler answers a tap like any other.
    ASSERT_THAT(gone->answers(), ElementsAre(ok(), again()));

    screens[0]->popViewControllerAnimated(false);
    ASSERT_TRUE(loop().runUntil([&] { return closing->viewDestroyed(); }));
    tapStatusBar();
    // Once the page is destroyed its handler is gone. The closed page's socket gets nothing new,
    // while the other page's socket does.
    EXPECT_THAT(gone->answers(), ElementsAre(ok(), again()));
    EXPECT_THAT(stays->answers(), ElementsAre(ok(), again(), again()));
}

// Each document of a page opens its own socket, binds it to the page and asks for
// taps; answers go to the socket bound last, so a handler of an earlier document
// would reach the new one. Only the handlers of the document shown answer a tap.
TEST_F(ScreenCallsTest, ATapHandlerBelongsToTheDocumentThatRegisteredIt) {
    UIApplication::sharedApplication()->changeStatusBarFrame(CGRect(0, 0, 375, 20));
    UIWindowTouchBypass::extendWithStatusBarEventHandling();
    auto manager = ApplicationManager::instance();
    std::vector<std::shared_ptr<FakeWebSocket>> sockets;
    // Five loads of the same page. From the second on, the previous socket is closed, the API is
    // told, and the page reloads before a new socket binds and registers.
    for (int load = 0; load < 5; ++load) {
        if (load > 0) {
            sockets.back()->close();
            NVNativeAPI::instance()->socketDidClose(sockets.back()->connectionId());
            first->reloadWebView();
            waitForLoad(first);
        }
        auto socket = FakeWebSocket::create();
        // Binding the socket to the page's context gives no answer of its own, which is why the
        // socket holds just the one ok.
        sendAsPage(first, "mapWebSocketConnectionToContext", {}, socket);
        sendAsPage(first, "setupStatusBarOnTap", {}, socket);
        ASSERT_THAT(socket->answers(), ElementsAre(ok())) << load;
        sockets.push_back(socket);
    }
    // Registering from five documents in turn still leaves one handler, the newest's.
    EXPECT_EQ(manager->statusBarTapCallbackList().size(), 1u);
    tapStatusBar();
    // The tap reaches only the last socket.
    EXPECT_THAT(sockets.back()->answers(), ElementsAre(ok(), again()));

    // A new location is a new document too; the other page's handler stays.
    auto stays = sendFromPage(other, "setupStatusBarOnTap");
    // Navigating first to another document drops its handler. The tap afterwards reaches only
    // other's handler, so the list again holds one.
    first->loadURLToWebView(pageURL("second.html"));
    waitForLoad(first);
    tapStatusBar();
    EXPECT_THAT(sockets.back()->answers(), ElementsAre(ok(), again()));
    EXPECT_THAT(stays->answers(), ElementsAre(ok(), again()));
    EXPECT_EQ(manager->statusBarTapCallbackList().size(), 1u);
}

}  // namespace
}  // namespace kestrane::test

/*
 * Tests the app-selection screen loaded from its interface file: its outlets, the segment that
 * switches between the URL and PIN panels, and what willEnterView fills in from the defaults and
 * the current application. It also covers how the server host text is parsed, PIN and URL starts
 * against the loopback test server, the failure alert and its Retry, touch and return handling,
 * and orientation. Each test drives the screen through its controls: segment taps, typed text and
 * fired button actions. It then reads the outcome from three places: the requests the test server
 * saw, UserDefaults and SecureStore, and the alerts the base fixture's presentation observer
 * collected.
 */
#include "runtime/legacy/AppSelectionViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITouch.h"
#include "runtime/legacy/AppSelectionTest.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/SecureStore.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using Screen = AppSelectionViewController;

// Adds helpers for touches, the four text fields, PIN starts and server origins to the shared
// app-selection fixture.
class AppSelectionViewControllerTest : public AppSelectionTest {
protected:
    // A point in the window a little inside `view`.
    static CGPoint pointIn(const std::shared_ptr<UIView>& view) { return view->convertPointToView({4, 4}, nullptr); }

    // The screen's own handling of a touch that ended at `point` (window coordinates).
    void touchEndedAt(CGPoint point) {
        // Builds the touch by hand and calls touchesEnded directly, skipping hit-testing, so the
        // screen's own handler is what gets tested whatever view lies under the point.
        auto touch = std::make_shared<UITouch>();
        touch->setWindow(window);
        touch->setLocationInWindow(point);
        // Only an ended touch with a window and a location in it gives the handler a point it can
        // test against the fields.
        touch->setPhase(UITouchPhase::Ended);
        auto event = UIEvent::touchEvent({touch}, UIEvent::currentTimestamp());
        screen->touchesEnded({touch}, *event);
    }

    // The two server fields and the two application fields in one fixed order, so loops can visit
    // every field across both panels.
    std::vector<std::shared_ptr<UITextField>> fields() const {
        return {screen->serverHostField(), screen->serverPortField(), screen->appIDField(), screen->appPINField()};
    }

    // Starts in the PIN panel with the id and PIN typed.
    void startWithPin(const std::string& appId, const std::string& pin) {
        // Selecting the PIN login type first makes the start take the PIN path whatever panel was
        // showing.
        screen->connectTypeSelectionSegment()->tapSegmentAtIndex(Screen::LoginTypeAppIdAndPin);
        type(screen->appIDField(), appId);
        type(screen->appPINField(), pin);
        // Fires the start button's touch-up-inside actions as a real tap would.
        screen->startButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    std::string origin(const TestHTTPServer& target) const {
        // The scheme, host and port of a loopback server; the secure-store item for a PIN is named
        // from this text.
        return "http://127.0.0.1:" + std::to_string(target.port());
    }
};

TEST_F(AppSelectionViewControllerTest, TheInterfaceFileBuildsTheOutletsWithTheUrlPanelInUse) {
    auto view = screen->view();
    // The nib name decides the layout; here the phone layout gives a 320 by 480 frame.
    EXPECT_EQ(screen->nibName(), "AppSelectionViewController");
    EXPECT_EQ(view->frame(), CGRect(0, 0, 320, 480));
    for (const auto& field : fields()) {
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->isDescendantOfView(view));
        // Each field's delegate is the screen itself, so return and editing events reach the
        // screen's handlers.
        EXPECT_EQ(field->delegate().get(), static_cast<UITextFieldDelegate*>(screen.get()));
    }
    EXPECT_TRUE(screen->appPINField()->isSecureTextEntry());
    // "4567" is the port text the interface file puts in the field.
    EXPECT_EQ(screen->serverPortField()->text(), "4567");
    ASSERT_TRUE(screen->enableShakeSwitch());
    EXPECT_TRUE(screen->enableShakeSwitch()->isOn());
    auto segment = screen->connectTypeSelectionSegment();
    ASSERT_EQ(segment->numberOfSegments(), 2u);
    // Two segments, with index 0 selected, which is the URL panel.
    EXPECT_EQ(segment->selectedSegmentIndex(), 0);

    // Both panels lie in the container; the URL panel is in use and shows.
    EXPECT_EQ(screen->loginWithURLView()->superview(), screen->panelContainerView());
    EXPECT_EQ(screen->loginWithPINView()->superview(), screen->panelContainerView());
    // Both panels stay in the container; switching only hides one, and currentContainerView names
    // the visible one.
    EXPECT_EQ(screen->currentContainerView(), screen->loginWithURLView());
    EXPECT_FALSE(screen->loginWithURLView()->isHidden());
    EXPECT_TRUE(screen->loginWithPINView()->isHidden());
    EXPECT_TRUE(screen->serverHostField()->isDescendantOfView(screen->loginWithURLView()));
    EXPECT_TRUE(screen->appPINField()->isDescendantOfView(screen->loginWithPINView()));
    EXPECT_EQ(screen->startButton()->titleForState(UIControlStateNormal), "Start");

    // The larger variant.
    auto pad = std::make_shared<Screen>("AppSelectionViewController_iPad");
    EXPECT_EQ(pad->view()->frame(), CGRect(0, 0, 768, 1024));
    // The larger nib builds the same outlets at a larger size, with a wider host field.
    EXPECT_GT(pad->serverHostField()->frame().width(), screen->serverHostField()->frame().width());
}

TEST_F(AppSelectionViewControllerTest, TheSegmentShowsItsPanelAndMakesItThePanelInUse) {
    auto segment = screen->connectTypeSelectionSegment();
    // Editing starts in the URL panel so the switch can be seen to end it.
    screen->serverHostField()->becomeFirstResponder();
    segment->tapSegmentAtIndex(1);
    EXPECT_EQ(screen->currentContainerView(), screen->loginWithPINView());
    EXPECT_FALSE(screen->loginWithPINView()->isHidden());
    EXPECT_TRUE(screen->loginWithURLView()->isHidden());
    // Editing in the panel that went away has ended.
    EXPECT_FALSE(screen->serverHostField()->isFirstResponder());

    segment->tapSegmentAtIndex(0);
    EXPECT_EQ(screen->currentContainerView(), screen->loginWithURLView());
    EXPECT_TRUE(screen->loginWithPINView()->isHidden());

    // A type that names no panel changes nothing.
    for (int type : {-1, 2, 7}) {
        // Types outside 0 and 1, such as -1, 2 and 7, leave the URL panel current and visible.
        screen->displayLoginTypeView(type);
        EXPECT_EQ(screen->currentContainerView(), screen->loginWithURLView()) << type;
        EXPECT_FALSE(screen->loginWithURLView()->isHidden()) << type;
    }
}

TEST_F(AppSelectionViewControllerTest, EnteringShowsWhatTheDefaultsAndTheCurrentApplicationHold) {
    auto& defaults = UserDefaults::standard();

    // Nothing stored: the interface file's values, the switch on.
    screen->enableShakeSwitch()->setOn(false);
    screen->startButton()->setEnabled(false);
    screen->startButton()->setHidden(true);
    screen->appIDField()->setEnabled(false);
    // Moving to segment 1 first shows that willEnterView goes back to segment 0 and the URL panel.
    screen->connectTypeSelectionSegment()->tapSegmentAtIndex(1);
    screen->willEnterView(nullptr);
    EXPECT_EQ(screen->serverHostField()->text(), "");
    EXPECT_EQ(screen->serverPortField()->text(), "4567");
    EXPECT_EQ(screen->appIDField()->text(), "");
    EXPECT_TRUE(screen->enableShakeSwitch()->isOn());
    // Without a current application the button and the id field are usable again.
    EXPECT_TRUE(screen->startButton()->isEnabled());
    EXPECT_FALSE(screen->startButton()->isHidden());
    EXPECT_TRUE(screen->appIDField()->isEnabled());
    // Back to the first segment and its panel.
    EXPECT_EQ(screen->connectTypeSelectionSegment()->selectedSegmentIndex(), 0);
    EXPECT_EQ(screen->currentContainerView(), screen->loginWithURLView());

    // A current application: its id shows; the button is left as it is.
    auto app = std::make_shared<NVApp>();
    // The id is set as the number 42 and comes back in the field as the text "42".
    app->setValue("id", 42);
    FeatureService::instance()->setCurrentApp(app);
    screen->startButton()->setHidden(true);
    screen->willEnterView(nullptr);
    EXPECT_EQ(screen->appIDField()->text(), "42");
    // With a current application, willEnterView leaves the start button's hidden state as it was.
    EXPECT_TRUE(screen->startButton()->isHidden());

    // Stored keys win, the port too (the screen never writes it); a stored NO turns the switch off.
    defaults.setString(Screen::kServerHostKey, "http://10.0.0.2");
    // The port key is read back although the screen never writes it, so only outside code could
    // have stored it.
    defaults.setString(Screen::kServerPortKey, "8080");
    defaults.setString(Screen::kApplicationIdKey, "17");
    // A stored NO turns the switch off; without a stored value it stays on, as shown earlier.
    defaults.setBool(Screen::kEnableShakeSwitchKey, false);
    screen->willEnterView(nullptr);
    EXPECT_EQ(screen->serverHostField()->text(), "http://10.0.0.2");
    EXPECT_EQ(screen->serverPortField()->text(), "8080");
    EXPECT_EQ(screen->appIDField()->text(), "17");
    EXPECT_FALSE(screen->enableShakeSwitch()->isOn());
    // A stored YES turns the switch back on, so the key is read on each entry, not just the first.
    defaults.setBool(Screen::kEnableShakeSwitchKey, true);
    screen->willEnterView(nullptr);
    EXPECT_TRUE(screen->enableShakeSwitch()->isOn());
}

TEST_F(AppSelectionViewControllerTest, HostTextsThatAreNoHttpOriginAreRefused) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::optional<std::string> port;
    };
    const Case cases[] = {
        {"http://127.0.0.1", "http://127.0.0.1", std::nullopt},
        {"http://127.0.0.1/", "http://127.0.0.1", std::nullopt},
        {"HTTPS://Dev.Example:8443", "https://dev.example", "8443"},
        {"http://[::1]:9000/", "http://[::1]", "9000"},
        {"http://[::1]", "http://[::1]", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"127.0.0.1", std::nullopt, std::nullopt},
        {"ftp://127.0.0.1", std::nullopt, std::nullopt},
        {"file:///etc", std::nullopt, std::nullopt},
        {"javascript:alert(1)", std::nullopt, std::nullopt},
        {"http:127.0.0.1", std::nullopt, std::nullopt},
        {"http://", std::nullopt, std::nullopt},
        {"http://127.0.0.1/norvalis", std::nullopt, std::nullopt},
        {"http://127.0.0.1/a/../", std::nullopt, std::nullopt},
        {"http://127.0.0.1?x=1", std::nullopt, std::nullopt},
        {"http://127.0.0.1/?", std::nullopt, std::nullopt},
        {"http://127.0.0.1#top", std::nullopt, std::nullopt},
        {"http://user@127.0.0.1", std::nullopt, std::nullopt},
        {"http://user:pw@127.0.0.1", std::nullopt, std::nullopt},
        {"http://@127.0.0.1", std::nullopt, std::nullopt},
        {"http://127.0.0.1:", std::nullopt, std::nullopt},
        {"http://127.0.0.1:0", std::nullopt, std::nullopt},
        {"http://127.0.0.1:99999", std::nullopt, std::nullopt},
        {" http://127.0.0.1", std::nullopt, std::nullopt},
        {"http://127.0.0.1 ", std::nullopt, std::nullopt},
        {"http://:8080", std::nullopt, std::nullopt},
        {"http://[::1", std::nullopt, std::nullopt},
        {"http://127.0.0.1:http", std::nullopt, std::nullopt},
        {"http://127.0.0.1:-1", std::nullopt, std::nullopt},
        {"http://127.0.0.1\\evil", std::nullopt, std::nullopt},
        {"http://127.0.0.1%2Fevil", std::nullopt, std::nullopt},
        {"http://127.0.0.1:08080", "http://127.0.0.1", "8080"},
    };
    for (const auto& c : cases) {
        auto address = Screen::serverAddressFromHostText(c.text);
        // The parser returns no value at all for a refused text, not an empty host.
        ASSERT_EQ(address.has_value(), c.host.has_value()) << c.text;
        if (!address) continue;
        EXPECT_EQ(address->host, *c.host) << c.text;
        // A text without an explicit port gives an empty optional, not a default port.
        EXPECT_EQ(address->port, c.port) << c.text;
    }

    // A refused text starts nothing, stores nothing and says why.
    type(screen->appIDField(), "5");
    size_t shown = 0;
    // Valid rows are skipped; each refused text must add exactly one more invalid-host alert,
    // which is dismissed with OK before the next text is tried.
    for (const auto& c : cases) {
        if (c.host) continue;
        type(screen->serverHostField(), c.text);
        screen->startButtonPressed();
        runUntilIdle();
        auto refused = alertsTitled(Screen::kInvalidHostTitle);
        ASSERT_EQ(refused.size(), ++shown) << c.text;
        EXPECT_EQ(refused.back()->message(), Screen::kInvalidHostMessage);
        EXPECT_EQ(refused.back()->buttonTitleAtIndex(0), "OK");
        refused.back()->tapButtonAtIndex(0);
        runUntilIdle();
    }
    // No refused text got as far as a feature-service request or a hit on the test server.
    EXPECT_EQ(startedRequests(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(UserDefaults::standard().objectForKey(Screen::kServerHostKey));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(Screen::kApplicationIdKey));
    // Passes when the secure-store folder is missing or empty, so no PIN was kept either.
    EXPECT_FALSE(std::filesystem::exists(SecureStore::folder()) && !std::filesystem::is_empty(SecureStore::folder()));
}

TEST_F(AppSelectionViewControllerTest, APinStartSendsThePinToTheServerInUseAndKeepsItInTheSecureStore) {
    serve(server, "23");
    // A clear-text PIN under the service's defaults key is planted first; a PIN start must remove
    // it.
    UserDefaults::standard().setString(FeatureService::kApplicationPinKey, "old clear text");
    // The server in use is whatever the service points at: the port field is not read.
    type(screen->serverPortField(), "1");
    // The PIN contains a space, so its URL encoding shows in the query as "12%2034".
    startWithPin("23", "12 34");
    ASSERT_TRUE(waitForLoaded("23"));

    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, documentPath("23"));
    EXPECT_EQ(server.requests()[0].query, "schema=client&pin=12%2034");
    auto& defaults = UserDefaults::standard();
    // Only the application id goes into the defaults; the host, shake and old PIN keys stay unset.
    EXPECT_EQ(defaults.stringForKey(Screen::kApplicationIdKey), "23");
    EXPECT_FALSE(defaults.objectForKey(FeatureService::kApplicationPinKey));
    EXPECT_FALSE(defaults.objectForKey(Screen::kServerHostKey));
    EXPECT_FALSE(defaults.objectForKey(Screen::kEnableShakeSwitchKey));
    // Kept for this server only, never in the clear defaults file or the log.
    EXPECT_EQ(Screen::pinItemForOrigin(origin(server)),
              "AppSelection_applicationPin." + NSStringSHA1::sha1(origin(server)));
    EXPECT_EQ(SecureStore::secret(Screen::pinItemForOrigin(origin(server))), "12 34");
    // Reads the whole defaults file to prove the PIN is not in it.
    std::ifstream file(UserDefaults::standard().file());
    std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("12 34"), std::string::npos);
    // The log is searched for both the encoded and the plain PIN.
    EXPECT_FALSE(log->contains("12%2034"));
    EXPECT_FALSE(log->contains("12 34"));
    EXPECT_FALSE(screen->appIDField()->isFirstResponder());

    // Another application on this server, started as a page would, gets no PIN.
    serve(server, "24");
    // A page-style start of a different id on the same server is sent without the stored PIN.
    StateManager::instance()->startWithAppId("24");
    ASSERT_TRUE(waitForLoaded("24"));
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].query, "schema=client");

    // Nor does another server (a page's start points the service there).
    TestHTTPServer other;
    serve(other, "23");
    // Pointing the service at another server's port sends the same id there without the PIN, since
    // the PIN was kept for the first origin.
    FeatureService::instance()->setServerPort(std::to_string(other.port()));
    StateManager::instance()->startWithAppId("23");
    ASSERT_TRUE(waitFor([&] { return other.requestCount() == 1; }));
    EXPECT_EQ(other.requests()[0].query, "schema=client");
}

TEST_F(AppSelectionViewControllerTest, AServerUrlStartSendsNoPinEvenWithOneStored) {
    // The host names its port here, so the start goes to this test's server.
    serve(server, "1");
    // A PIN is planted both in the secure store for this origin and in the service for application
    // "1", and a different PIN is typed.
    SecureStore::setSecret(Screen::pinItemForOrigin(origin(server)), "9999");
    FeatureService::instance()->setApplicationPin("9999", "1");
    type(screen->serverHostField(), origin(server));
    type(screen->appIDField(), "77");
    type(screen->appPINField(), "4321");
    screen->startButtonPressed();
    // The request is for application "1" although "77" is typed; the typed id ends up only in the
    // defaults.
    ASSERT_TRUE(waitForLoaded("1"));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, documentPath("1"));
    // Neither the stored PINs nor the typed one is sent on a server-URL start.
    EXPECT_EQ(server.requests()[0].query, "schema=client");
    // What was typed is kept, the PIN in the store.
    EXPECT_EQ(UserDefaults::standard().stringForKey(Screen::kServerHostKey), origin(server));
    EXPECT_EQ(UserDefaults::standard().stringForKey(Screen::kApplicationIdKey), "77");
    // The typed PIN replaces the planted one in the secure store for this origin.
    EXPECT_EQ(SecureStore::secret(Screen::pinItemForOrigin(origin(server))), "4321");
    EXPECT_FALSE(UserDefaults::standard().objectForKey(FeatureService::kApplicationPinKey));
}

TEST_F(AppSelectionViewControllerTest, RetryStartsTheFailedApplicationAgainInItsModeAndOkDoesNothing) {
    // No route serves "31" yet, so this start fails and brings up the error alert.
    startWithPin("31", "55");
    ASSERT_TRUE(waitForErrorAlerts(1));
    auto alert = alertsTitled("Error").front();
    EXPECT_EQ(alert->message(), "Application loading failed. Please try again.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
    // OK at index 0 is the cancel button and Retry is at index 1; the screen is the alert's
    // delegate and handles the tap.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->delegate().get(), static_cast<UIAlertViewDelegate*>(screen.get()));
    ASSERT_EQ(server.requestCount(), 1u);

    // What the fields show now does not matter: the failed start runs again, PIN and all.
    type(screen->appIDField(), "99");
    type(screen->appPINField(), "00");
    screen->connectTypeSelectionSegment()->tapSegmentAtIndex(0);
    serve(server, "31");
    alert->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForLoaded("31"));
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].path, documentPath("31"));
    // Retry repeated the failed start exactly: the same id and PIN, in PIN mode.
    EXPECT_EQ(server.requests()[1].query, "schema=client&pin=55");

    // A failure answered "OK": nothing more starts.
    server.route(documentPath("31"), Response::withStatus(404));
    startWithPin("31", "55");
    ASSERT_TRUE(waitForErrorAlerts(2));
    size_t started = startedRequests();
    alertsTitled("Error").back()->tapButtonAtIndex(0);
    runUntilIdle();
    // OK starts nothing: the count of started requests is unchanged and no new alert appears.
    EXPECT_EQ(startedRequests(), started);
    EXPECT_EQ(alertsTitled("Error").size(), 2u);
}

TEST_F(AppSelectionViewControllerTest, RetryWithoutAStartOfItsOwnStartsTheIdFieldsApplication) {
    serve(server, "12");
    type(screen->appIDField(), "12");
    // The failure is reported with no start made by this screen, so Retry has no remembered start
    // to repeat.
    screen->appLoadingFailed();
    ASSERT_TRUE(waitForErrorAlerts(1));
    alertsTitled("Error").front()->tapButtonAtIndex(1);
    ASSERT_TRUE(waitForLoaded("12"));
    ASSERT_EQ(server.requestCount(), 1u);
    // Retry then starts the id field's application without a PIN.
    EXPECT_EQ(server.requests()[0].query, "schema=client");
}

TEST_F(AppSelectionViewControllerTest, TouchesOutsideTheFieldsEndEditingInAllOfThem) {
    // A tap in a field starts editing it.
    TouchSequence::tap(window, pointIn(screen->serverHostField()));
    runUntilIdle();
    EXPECT_TRUE(screen->serverHostField()->isFirstResponder());

    // A touch that begins on the background and ends in a field: editing goes on.
    TouchSequence(window).begin(CGPoint(2, 2)).move(pointIn(screen->serverPortField())).end();
    EXPECT_TRUE(screen->serverHostField()->isFirstResponder());

    // One that ends on the background: every field resigns.
    TouchSequence(window).begin(CGPoint(2, 2)).end();
    EXPECT_FALSE(screen->serverHostField()->isFirstResponder());

    // Each field, ending the touch in it, keeps the editing one going.
    screen->connectTypeSelectionSegment()->tapSegmentAtIndex(1);
    for (const auto& inside : fields()) {
        // Shows the panel holding the field, index 1 for the PIN panel and 0 otherwise, since a
        // hidden field cannot take editing.
        screen->displayLoginTypeView(inside->isDescendantOfView(screen->loginWithPINView()) ? 1 : 0);
        inside->becomeFirstResponder();
        // Ending the touch inside the editing field keeps it editing; ending it on the background
        // then ends that editing.
        touchEndedAt(pointIn(inside));
        EXPECT_TRUE(inside->isFirstResponder());
        touchEndedAt(CGPoint(2, 2));
        EXPECT_FALSE(inside->isFirstResponder());
    }
}

TEST_F(AppSelectionViewControllerTest, ReturnEndsEditingAndTheNotImplementedAlertIsPlain) {
    screen->connectTypeSelectionSegment()->tapSegmentAtIndex(1);
    for (const auto& field : fields()) {
        screen->displayLoginTypeView(field->isDescendantOfView(screen->loginWithPINView()) ? 1 : 0);
        ASSERT_TRUE(field->becomeFirstResponder());
        // Return in any field ends its editing.
        field->pressReturn();
        EXPECT_FALSE(field->isFirstResponder());
    }
    runUntilIdle();
    // PIN login works, so the PIN field's return does not claim otherwise.
    EXPECT_TRUE(alerts->empty());
    EXPECT_EQ(startedRequests(), 0u);

    // Called directly, it shows a single-OK alert with no delegate, so tapping OK does nothing
    // more.
    screen->displayAlertForNotImplementedPINLogin();
    runUntilIdle();
    ASSERT_EQ(alerts->size(), 1u);
    auto alert = alerts->front();
    EXPECT_EQ(alert->title(), "Not implemented");
    EXPECT_EQ(alert->message(), "login with app ID and PIN code is not implemented yet.");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_FALSE(alert->delegate());
}

TEST_F(AppSelectionViewControllerTest, PortraitOnly) {
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    // Upside-down portrait, both landscapes and an unknown orientation are all refused.
    for (auto other : {UIInterfaceOrientation::PortraitUpsideDown, UIInterfaceOrientation::LandscapeLeft,
                       UIInterfaceOrientation::LandscapeRight, UIInterfaceOrientation::Unknown})
        EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(other));
    // The orientation mask matches the rotation answer: portrait only.
    EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskPortrait));
}

}  // namespace
}  // namespace kestrane::test

/*
 * Drives the login overlay controller through its interface file, a host view and a scripted local
 * server. It checks which option buttons show and in which of the four slot frames, the defaults
 * for missing or mistyped entries, the outlet and action wiring, portrait-only rotation and the
 * return key. For each login outcome it checks the request body, the saved session, the log lines,
 * and which session-service hook or page callback hears the answer. The fixture makes the state
 * manager before each test, so the setHooks calls in tests replace the hooks it installs. A
 * derived fixture puts the state manager over a real feature root with two tabbed pages written to
 * disk: a login at start must start the features, while a login a page asked for must leave the
 * shown tab alone.
 */
#include "runtime/legacy/LoginViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/NVTabItem.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/DebugWebView.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// Session the server answers by default. Its id 12 is what userId and the page callbacks are
// checked against, and its credential and name fields are among the strings expectLogsKeepSecrets
// requires to stay out of the log.
const Dictionary kServerSession{
    {"id", 12}, {"api_login", "user-12"}, {"api_password", "server-secret"},
    {"links", Array{Dictionary{{"type", "norvalis"}, {"details", Dictionary{{"name", "Ann Example"}}}}}}};

// Fixture for every test below. Each test gets the base test's server and log, a state manager
// already made, a success route for the sessions endpoint, and a fresh host view to show overlays
// on.
class LoginViewControllerTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // Made first, the state manager sets the session service's hooks before a test sets its own.
        StateManager::instance();
        // Every test starts with the sessions endpoint answering kServerSession as JSON. Tests
        // that need a failure or another body route the same path again, and the later tests rely
        // on that route replacing this answer.
        server.route("POST", "/client_api/sessions.json",
                     Response::text(writeJSON(kServerSession), "application/json"));
    }

    // Builds an overlay from the named interface file and asks for its view at once, so the
    // outlets are loaded before a test reads button frames or texts. The view is left without a
    // superview; shownOverlay adds it to the host.
    std::shared_ptr<LoginViewController> makeOverlay(const std::string& nib = LoginViewController::kNibName) {
        auto overlay = std::make_shared<LoginViewController>(nib);
        overlay->view();
        return overlay;
    }

    // The overlay shown over a host view, as the feature root shows it.
    std::shared_ptr<LoginViewController> shownOverlay(const Dictionary& authInfo) {
        auto overlay = makeOverlay();
        // Added to the host before showing, so tests can later check that a failed login leaves
        // the view in the host and that removing it from its superview empties the password.
        host->addSubview(overlay->view());
        overlay->showViewWithAuthInfo(authInfo);
        return overlay;
    }

    // Simulates a touch lifting inside the button, which fires the actions the interface file
    // wired to touch-up-inside.
    static void tap(const std::shared_ptr<UIButton>& button) {
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    // Sets both fields directly, without firing editing or return callbacks, so a login only
    // starts when a test taps a button or presses return.
    static void fill(LoginViewController& overlay, const std::string& user, const std::string& password) {
        overlay.username()->setText(user);
        overlay.password()->setText(password);
    }

    // Waits until the overlay no longer has a login pending, then drains the run loop so the
    // hooks, log lines and page answers queued after the answer have run. Returns whether the wait
    // saw the pending flag clear, which callers assert on.
    bool waitForAnswer(LoginViewController& overlay) {
        bool answered = waitFor([&] { return !overlay.isLoginPending(); });
        runUntilIdle();
        return answered;
    }

    // Nothing the user typed or the server gave as a secret reaches the log.
    void expectLogsKeepSecrets() {
        // Each string is either typed into the form or part of kServerSession's credential or name
        // fields, including the two key names of the server's credentials. A failed check names
        // the string that reached the log.
        for (const char* secret : {"hunter2", "server-secret", "user-12", "Ann Example", "api_password", "api_login"})
            EXPECT_FALSE(log->contains(secret)) << secret;
    }

    // Plain view standing in for the feature root's view. Each test gets its own, so superview
    // checks against it are per test.
    std::shared_ptr<UIView> host = UIView::create(CGRect(0, 0, 375, 667));
};

// Builds the dictionary showViewWithAuthInfo reads: one link-type entry per name in the given
// order, plus a title and message. The cancel key is only added when asked, since its mere
// presence shows the cancel button; authInfo({"anonymous"}, true) gives one entry and the cancel
// key.
Dictionary authInfo(std::initializer_list<const char*> names, bool cancel) {
    Array types;
    for (const char* name : names) types.push_back(Dictionary{{"name", name}});
    Dictionary info{{"link_types", types}, {"title", "Sign in"}, {"message", "To go on"}};
    if (cancel) info["show_cancel_button"] = "show_cancel_button";
    return info;
}

// Checks all eight mixes of the three option buttons, each with and without the cancel key. Shown
// buttons keep their order and move up into free slots.
TEST_F(LoginViewControllerTest, ButtonsMoveUpIntoFreeSlots) {
    struct Row {
        bool facebook, norvalis, anonymous;
        // Expected slot (1-4) per button; 0 = hidden.
        int facebookSlot, norvalisSlot, anonymousSlot, cancelSlot;
    };
    // Each row lists the shown buttons, then their expected slots. In every row the anonymous and
    // cancel buttons never take slot 1: with only anonymous shown it sits in slot 2, and with
    // nothing shown cancel sits in slot 2. For example, {false, true, true} puts the user-name
    // button in 1, anonymous in 2 and cancel in 3.
    const Row rows[] = {
        {true, true, true, 1, 2, 3, 4},   {false, true, true, 0, 1, 2, 3}, {true, false, true, 1, 0, 2, 3},
        {false, false, true, 0, 0, 2, 3}, {true, true, false, 1, 2, 0, 3}, {false, true, false, 0, 1, 0, 2},
        {true, false, false, 1, 0, 0, 2}, {false, false, false, 0, 0, 0, 2},
    };
    for (const Row& row : rows) {
        for (bool cancel : {true, false}) {
            std::vector<const char*> names;
            if (row.facebook) names.push_back("facebook");
            if (row.norvalis) names.push_back("norvalis");
            if (row.anonymous) names.push_back("anonymous");
            // The vector of names cannot be passed as authInfo's initializer list. So the title,
            // message and cancel key come from authInfo with no names, and the link types for this
            // row are built and put in afterwards.
            Dictionary info = authInfo({}, cancel);
            Array types;
            for (const char* name : names) types.push_back(Dictionary{{"name", name}});
            info["link_types"] = types;

            // A fresh overlay per case, so the frames read next are the interface file's own
            // rather than positions an earlier show moved buttons to.
            auto overlay = makeOverlay();
            // The interface file's frames are the four slots.
            const CGRect slots[] = {overlay->facebookButton()->frame(), overlay->norvalisLoginButton()->frame(),
                                    overlay->noLoginButton()->frame(), overlay->cancelLoginButton()->frame()};
            // Guards the slot numbering: the four frames must run strictly downward, so slot 1 is
            // the top one.
            for (int i = 1; i < 4; ++i) ASSERT_GT(slots[i].origin.y, slots[i - 1].origin.y);
            overlay->showViewWithAuthInfo(info);

            // Names the case in every failure message, for example "fb=0 nv=1 an=1 cancel=1".
            std::string label = std::string("fb=") + (row.facebook ? "1" : "0") + " nv=" + (row.norvalis ? "1" : "0") +
                                " an=" + (row.anonymous ? "1" : "0") + " cancel=" + (cancel ? "1" : "0");
            auto expect = [&](const std::shared_ptr<UIButton>& button, int slot, const char* name) {
                // Visibility must match a nonzero slot. A failing ASSERT here returns only from
                // this lambda, so the remaining buttons of the case are still checked; a hidden
                // button's frame is never compared.
                ASSERT_EQ(!button->isHidden(), slot != 0) << label << " " << name;
                if (slot) {
                    EXPECT_EQ(button->frame(), slots[slot - 1]) << label << " " << name;
                }
            };
            expect(overlay->facebookButton(), row.facebookSlot, "facebook");
            expect(overlay->norvalisLoginButton(), row.norvalisSlot, "norvalis");
            expect(overlay->noLoginButton(), row.anonymousSlot, "anonymous");
            // Without the key the cancel button is hidden; the others keep their slots.
            expect(overlay->cancelLoginButton(), cancel ? row.cancelSlot : 0, "cancel");
            // Showing starts on the option buttons with the user-name panel hidden, whatever the
            // mix.
            EXPECT_FALSE(overlay->optionsButtonView()->isHidden()) << label;
            EXPECT_TRUE(overlay->norvalisLoginView()->isHidden()) << label;
            EXPECT_EQ(overlay->titleLabel()->text(), "Sign in");
            EXPECT_EQ(overlay->description()->text(), "To go on");
        }
    }
}

TEST_F(LoginViewControllerTest, MissingAndWronglyTypedEntriesFallBackToTheDefaults) {
    // Only the anonymous button, in slot 2, and no cancel.
    auto overlay = makeOverlay();
    // Reads slot 2 before showing, since showing moves buttons; the user-name button's frame in
    // the file is slot 2.
    CGRect slot2 = overlay->norvalisLoginButton()->frame();
    // No title or message keys, so the overlay falls back to the default texts checked below.
    overlay->showViewWithAuthInfo(Dictionary{{"link_types", Array{Dictionary{{"name", "anonymous"}}}}});
    EXPECT_EQ(overlay->titleLabel()->text(), "Login required");
    EXPECT_EQ(overlay->description()->text(), "Please login");
    EXPECT_FALSE(overlay->noLoginButton()->isHidden());
    EXPECT_EQ(overlay->noLoginButton()->frame(), slot2);
    EXPECT_TRUE(overlay->facebookButton()->isHidden());
    EXPECT_TRUE(overlay->norvalisLoginButton()->isHidden());
    EXPECT_TRUE(overlay->cancelLoginButton()->isHidden());

    struct Case {
        const char* name;
        Dictionary info;
        bool facebook, norvalis, anonymous;
    };
    // Each case lists the buttons expected to show. Only a dictionary entry whose name exactly
    // matches a known string, case included, counts. In the third case only the user-name entry
    // shows: the bare string, the number and the non-string name are skipped without dropping the
    // entries after them.
    const Case cases[] = {
        {"texts of other kinds", Dictionary{{"title", 5}, {"message", Array{"x"}}}, false, false, false},
        {"link types not a list", Dictionary{{"link_types", "anonymous"}}, false, false, false},
        {"entries of other kinds",
         Dictionary{{"link_types", Array{"facebook", 3, Dictionary{{"name", 7}}, Dictionary{{"name", "norvalis"}}}}},
         false, true, false},
        {"unknown names", Dictionary{{"link_types", Array{Dictionary{{"name", "twitter"}}, Dictionary{{"name", ""}}}}},
         false, false, false},
        {"a name in another case", Dictionary{{"link_types", Array{Dictionary{{"name", "Facebook"}}}}}, false, false,
         false},
    };
    for (const Case& c : cases) {
        auto shown = makeOverlay();
        shown->showViewWithAuthInfo(c.info);
        EXPECT_EQ(shown->titleLabel()->text(), "Login required") << c.name;
        EXPECT_EQ(shown->description()->text(), "Please login") << c.name;
        EXPECT_EQ(!shown->facebookButton()->isHidden(), c.facebook) << c.name;
        EXPECT_EQ(!shown->norvalisLoginButton()->isHidden(), c.norvalis) << c.name;
        EXPECT_EQ(!shown->noLoginButton()->isHidden(), c.anonymous) << c.name;
        EXPECT_TRUE(shown->cancelLoginButton()->isHidden()) << c.name;
    }
}

TEST_F(LoginViewControllerTest, TheCancelKeysPresenceCountsNotItsValue) {
    // Any value under the cancel key shows the cancel button, even false or zero. With no link
    // types the button lands in slot 2.
    for (Value value : {Value(false), Value(0), Value(""), Value("show_cancel_button")}) {
        auto overlay = makeOverlay();
        CGRect slot2 = overlay->norvalisLoginButton()->frame();
        overlay->showViewWithAuthInfo(Dictionary{{"show_cancel_button", value}});
        EXPECT_FALSE(overlay->cancelLoginButton()->isHidden()) << serialize(value);
        EXPECT_EQ(overlay->cancelLoginButton()->frame(), slot2) << serialize(value);
    }
}

TEST_F(LoginViewControllerTest, TheInterfaceFileWiresOutletsAndActions) {
    auto overlay = makeOverlay();
    auto view = overlay->view();
    EXPECT_TRUE(overlay->titleLabel()->isDescendantOfView(view));
    EXPECT_TRUE(overlay->description()->isDescendantOfView(view));
    // The four option buttons sit in the options view and the form controls in the user-name
    // panel, so the two views swap as whole groups below.
    for (const auto& button : {overlay->facebookButton(), overlay->norvalisLoginButton(), overlay->noLoginButton(),
                               overlay->cancelLoginButton()})
        EXPECT_EQ(button->superview(), overlay->optionsButtonView());
    for (const std::shared_ptr<UIView>& inPanel : std::initializer_list<std::shared_ptr<UIView>>{
             overlay->username(), overlay->password(), overlay->loginButton(), overlay->cancelButton()})
        EXPECT_EQ(inPanel->superview(), overlay->norvalisLoginView());
    // The pointers are compared through the delegate base, since under multiple inheritance the
    // overlay's address as a UITextFieldDelegate can differ from its own.
    EXPECT_EQ(overlay->username()->delegate().get(), static_cast<UITextFieldDelegate*>(overlay.get()));
    EXPECT_EQ(overlay->password()->delegate().get(), static_cast<UITextFieldDelegate*>(overlay.get()));
    EXPECT_TRUE(overlay->password()->isSecureTextEntry());
    EXPECT_FALSE(overlay->username()->isSecureTextEntry());

    // The panel comes and goes through its buttons.
    overlay->showViewWithAuthInfo(authInfo({"norvalis"}, false));
    // Tapping the user-name button swaps the options for the panel; the panel's cancel button
    // swaps them back without sending anything.
    tap(overlay->norvalisLoginButton());
    EXPECT_FALSE(overlay->norvalisLoginView()->isHidden());
    EXPECT_TRUE(overlay->optionsButtonView()->isHidden());
    tap(overlay->cancelButton());
    EXPECT_TRUE(overlay->norvalisLoginView()->isHidden());
    EXPECT_FALSE(overlay->optionsButtonView()->isHidden());
    // Showing again returns to the options.
    tap(overlay->norvalisLoginButton());
    // A second show while the panel is open resets the overlay to the options.
    overlay->showViewWithAuthInfo(authInfo({"norvalis"}, false));
    EXPECT_TRUE(overlay->norvalisLoginView()->isHidden());
    EXPECT_FALSE(overlay->optionsButtonView()->isHidden());

    // The social button does nothing.
    tap(overlay->facebookButton());
    // Gives any queued request a chance to reach the server before zero requests are counted.
    runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);

    // The pad's interface file is larger.
    auto pad = makeOverlay("LoginView_iPad");
    EXPECT_GT(pad->facebookButton()->frame().size.width, overlay->facebookButton()->frame().size.width);
    EXPECT_GT(pad->facebookButton()->frame().size.height, overlay->facebookButton()->frame().size.height);
}

TEST_F(LoginViewControllerTest, PortraitOnly) {
    auto overlay = makeOverlay();
    // Only upright portrait rotates: upside down, both landscapes and the unknown orientation are
    // refused, and the mask names portrait alone.
    EXPECT_TRUE(overlay->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    for (auto other : {UIInterfaceOrientation::PortraitUpsideDown, UIInterfaceOrientation::LandscapeLeft,
                       UIInterfaceOrientation::LandscapeRight, UIInterfaceOrientation::Unknown})
        EXPECT_FALSE(overlay->shouldAutorotateToInterfaceOrientation(other));
    EXPECT_EQ(overlay->supportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskPortrait));
}

TEST_F(LoginViewControllerTest, ReturnInTheUserNameFieldOnlyResigns) {
    auto overlay = shownOverlay(authInfo({"norvalis"}, false));
    fill(*overlay, "ann", "hunter2");
    // Made first responder so the check after the return shows the return resigned it.
    ASSERT_TRUE(overlay->username()->becomeFirstResponder());
    overlay->username()->pressReturn();
    EXPECT_FALSE(overlay->username()->isFirstResponder());
    // After draining the run loop, no login is pending and no request went out. The password is
    // kept, unlike a login, which empties it.
    runUntilIdle();
    EXPECT_FALSE(overlay->isLoginPending());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(overlay->password()->text(), "hunter2");

    // Ending editing resigns too.
    ASSERT_TRUE(overlay->password()->becomeFirstResponder());
    // Called directly, as the field would call it on ending edit; the overlay resigns the field
    // then too.
    overlay->textFieldDidEndEditing(*overlay->password());
    EXPECT_FALSE(overlay->password()->isFirstResponder());
}

TEST_F(LoginViewControllerTest, ReturnInThePasswordFieldLogsInOnlyWithBothTexts) {
    // Each pair lacks one or both texts. Return still resigns the field but starts nothing.
    for (auto [user, password] : {std::pair{"", "hunter2"}, std::pair{"ann", ""}, std::pair{"", ""}}) {
        auto overlay = shownOverlay(authInfo({"norvalis"}, false));
        fill(*overlay, user, password);
        ASSERT_TRUE(overlay->password()->becomeFirstResponder());
        overlay->password()->pressReturn();
        EXPECT_FALSE(overlay->password()->isFirstResponder());
        EXPECT_FALSE(overlay->isLoginPending());
        // The login button with a missing text does nothing either.
        tap(overlay->loginButton());
        EXPECT_FALSE(overlay->isLoginPending());
    }
    // Drained once after all three cases, so any request they had queued would be counted.
    runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);

    auto overlay = shownOverlay(authInfo({"norvalis"}, false));
    fill(*overlay, "ann", "hunter2");
    ASSERT_TRUE(overlay->password()->becomeFirstResponder());
    overlay->password()->pressReturn();
    EXPECT_FALSE(overlay->password()->isFirstResponder());
    // Emptied at once: the password went to the session service only.
    EXPECT_EQ(overlay->password()->text(), "");
    EXPECT_EQ(overlay->username()->text(), "ann");
    // The answer must arrive before the request is inspected.
    ASSERT_TRUE(waitForAnswer(*overlay));
    ASSERT_EQ(server.requestCount(), 1u);
    Request sent = *server.lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/client_api/sessions.json");
    // The request carries the typed login and password, with the user-name link type, under a
    // session key.
    EXPECT_EQ(parseJSONObject(sent.body),
              (Dictionary{{"session", Dictionary{{"type", "norvalis"}, {"login", "ann"}, {"password", "hunter2"}}}}));
}

TEST_F(LoginViewControllerTest, ALoginAtStartSavesTheSessionAndLogsItWithoutSecrets) {
    auto overlay = shownOverlay(authInfo({"norvalis", "anonymous"}, false));
    tap(overlay->norvalisLoginButton());
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    // Pending right after the tap, since the request is answered asynchronously.
    EXPECT_TRUE(overlay->isLoginPending());
    ASSERT_TRUE(waitForAnswer(*overlay));

    ASSERT_EQ(server.requestCount(), 1u);
    auto session = SessionService::instance();
    // The saved session is kServerSession, so the user id is 12 and the user-name link is present.
    EXPECT_EQ(session->userId(), 12);
    EXPECT_TRUE(session->isLinkedForType("norvalis"));
    // Exactly one success line is written, carrying the id in compact JSON.
    EXPECT_EQ(log->count("Got session: "), 1u);
    EXPECT_FALSE(log->contains("Getting session failed"));
    EXPECT_TRUE(log->contains("\"id\":12"));
    expectLogsKeepSecrets();
    EXPECT_EQ(overlay->password()->text(), "");
}

TEST_F(LoginViewControllerTest, AFailedLoginAtStartLeavesTheOverlayForAnotherTry) {
    // An unauthorized answer with a body, replacing the success route set in SetUp.
    server.route("POST", "/client_api/sessions.json", Response::withStatus(401, R"({"error": "wrong password"})"));
    auto overlay = shownOverlay(authInfo({"norvalis"}, true));
    tap(overlay->norvalisLoginButton());
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));

    // The failure is logged with the network error's domain and the HTTP status. No session is
    // saved, and the overlay stays in the host with the panel open and the user name kept, for
    // another try.
    EXPECT_TRUE(log->contains("Getting session failed with error: Error Domain=NETWORK ERROR Code=401"));
    EXPECT_FALSE(log->contains("Got session"));
    EXPECT_FALSE(SessionService::instance()->savedSession());
    EXPECT_EQ(overlay->view()->superview(), host);
    EXPECT_FALSE(overlay->norvalisLoginView()->isHidden());
    EXPECT_EQ(overlay->username()->text(), "ann");
    expectLogsKeepSecrets();

    // Another try goes out.
    server.route("POST", "/client_api/sessions.json", Response::text(writeJSON(kServerSession), "application/json"));
    overlay->password()->setText("hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    EXPECT_EQ(server.requestCount(), 2u);
    // Only the second attempt writes a success line.
    EXPECT_EQ(log->count("Got session: "), 1u);
}

TEST_F(LoginViewControllerTest, PressesWhileALoginIsPendingAreIgnored) {
    auto overlay = shownOverlay(authInfo({"norvalis", "anonymous"}, true));
    tap(overlay->norvalisLoginButton());
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(overlay->isLoginPending());

    // Typed again and pressed again; the other ways out wait as well.
    overlay->password()->setText("hunter2");
    tap(overlay->loginButton());
    overlay->password()->pressReturn();
    tap(overlay->cancelButton());
    tap(overlay->noLoginButton());
    bool cancelled = false;
    // The second hook is the one a cancel press reaches, as CancelAnswersTheWaitingLogin shows. It
    // is installed after the other presses, so it must stay unfired while the login is pending.
    SessionService::instance()->setHooks({nullptr, [&] { cancelled = true; }, nullptr});
    tap(overlay->cancelLoginButton());
    EXPECT_FALSE(cancelled);

    // Only the first tap's request reached the server, despite the repeated presses.
    ASSERT_TRUE(waitForAnswer(*overlay));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(log->count("Got session: "), 1u);

    // Once answered, a press is heard again.
    tap(overlay->cancelLoginButton());
    EXPECT_TRUE(cancelled);
}

TEST_F(LoginViewControllerTest, ThePasswordIsEmptiedWhenTheOverlayHides) {
    auto overlay = shownOverlay(authInfo({"norvalis"}, false));
    tap(overlay->norvalisLoginButton());
    fill(*overlay, "ann", "hunter2");
    // Removing the view from its superview empties the password but keeps the user name.
    overlay->view()->removeFromSuperview();
    EXPECT_EQ(overlay->password()->text(), "");
    EXPECT_EQ(overlay->username()->text(), "ann");

    // Shown again in a window and hidden again.
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    window->addSubview(host);
    host->addSubview(overlay->view());
    overlay->password()->setText("hunter2");
    overlay->view()->removeFromSuperview();
    EXPECT_EQ(overlay->password()->text(), "");
}

TEST_F(LoginViewControllerTest, ALoginAPageAskedForAnswersThatPageAndLeavesTheFeatures) {
    auto session = SessionService::instance();
    std::optional<Dictionary> pageSession;
    std::optional<LegacyError> pageError;
    std::optional<std::string> shownType;
    // The first hook records the link type the session service asks to be shown; the other two are
    // left null.
    session->setHooks({[&](const std::string& type, const std::string&, const std::string&) { shownType = type; },
                       nullptr, nullptr});
    // A page asks for a login. Its success and failure callbacks are held as a pending login for
    // that type until the overlay's login answers one of them.
    session->displayLoginWithType(
        "norvalis", "Details", "Log in to see them", [&](const Dictionary& made) { pageSession = made; },
        [&](const LegacyError& error) { pageError = error; });
    ASSERT_EQ(shownType, "norvalis");
    ASSERT_TRUE(session->hasPendingLogin("norvalis"));
    EXPECT_FALSE(session->hasPendingLogin("facebook"));

    auto overlay = shownOverlay(Dictionary{{"link_types", Array{Dictionary{{"name", "norvalis"}}}},
                                           {"show_cancel_button", "show_cancel_button"}});
    tap(overlay->norvalisLoginButton());
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    // The pending login is taken as soon as the request goes out, before any answer.
    EXPECT_FALSE(session->hasPendingLogin("norvalis"));
    ASSERT_TRUE(waitForAnswer(*overlay));

    // The page's success callback got the server's session, and its failure callback stayed
    // silent.
    ASSERT_TRUE(pageSession);
    EXPECT_FALSE(pageError);
    EXPECT_EQ(integerAtKeyPath(*pageSession, "id"), 12);
    EXPECT_EQ(parseJSONObject(server.lastRequest()->body),
              (Dictionary{{"session", Dictionary{{"type", "norvalis"}, {"login", "ann"}, {"password", "hunter2"}}}}));
    // The overlay's own start-up line (and the features after it) stay out.
    EXPECT_FALSE(log->contains("Got session"));
    expectLogsKeepSecrets();
}

TEST_F(LoginViewControllerTest, AFailedPageLoginAnswersThePagesFailure) {
    server.route("POST", "/client_api/sessions.json", Response::withStatus(500));
    auto session = SessionService::instance();
    std::optional<LegacyError> pageError;
    int answers = 0;
    // Both callbacks count answers, so the check below shows exactly one of them ran.
    session->displayLoginWithType(
        "norvalis", "", "", [&](const Dictionary&) { answers++; },
        [&](const LegacyError& error) {
            pageError = error;
            answers++;
        });
    auto overlay = shownOverlay(authInfo({"norvalis"}, true));
    // The panel is never opened: the login button works on the filled fields anyway.
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(pageError);
    // The page's error carries the HTTP status as its code. The start-up failure line is not
    // written for a page login, and the overlay stays in the host.
    EXPECT_EQ(pageError->code, 500);
    EXPECT_FALSE(log->contains("Getting session failed"));
    EXPECT_EQ(overlay->view()->superview(), host);
}

TEST_F(LoginViewControllerTest, GoingOnWithoutLogin) {
    auto session = SessionService::instance();
    int started = 0;
    // Counts the third hook, which runs when the features start.
    session->setHooks({nullptr, nullptr, [&] { started++; }});

    // Not linked: the anonymous login makes a session, then the features start.
    server.route("POST", "/client_api/sessions.json",
                 Response::text(R"({"id": 3, "links": [{"type": "anonymous"}]})", "application/json"));
    auto overlay = shownOverlay(authInfo({"anonymous"}, false));
    tap(overlay->noLoginButton());
    EXPECT_TRUE(overlay->isLoginPending());
    // A second press while pending sends nothing more; one request is counted below.
    tap(overlay->noLoginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    ASSERT_EQ(server.requestCount(), 1u);
    // The anonymous login sends only its type.
    EXPECT_EQ(parseJSONObject(server.lastRequest()->body), (Dictionary{{"session", Dictionary{{"type", "anonymous"}}}}));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(session->isLinkedForType("anonymous"));

    // Linked: straight to the features, nothing sent.
    auto again = shownOverlay(authInfo({"anonymous"}, false));
    tap(again->noLoginButton());
    runUntilIdle();
    EXPECT_FALSE(again->isLoginPending());
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(LoginViewControllerTest, AFailedAnonymousLoginLeavesTheOverlayForAnotherTry) {
    auto session = SessionService::instance();
    int started = 0;
    session->setHooks({nullptr, nullptr, [&] { started++; }});
    server.route("POST", "/client_api/sessions.json", Response::withStatus(503));
    auto overlay = shownOverlay(authInfo({"anonymous"}, false));
    tap(overlay->noLoginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    // The failure line names the status, the features do not start and the overlay stays for
    // another try.
    EXPECT_TRUE(log->contains("Getting session failed with error: Error Domain=NETWORK ERROR Code=503"));
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(session->savedSession());
    EXPECT_EQ(overlay->view()->superview(), host);

    // The press is heard again.
    server.route("POST", "/client_api/sessions.json",
                 Response::text(R"({"id": 3, "links": [{"type": "anonymous"}]})", "application/json"));
    tap(overlay->noLoginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    // A second request goes out, and this time the features start once.
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(started, 1);
}

TEST_F(LoginViewControllerTest, CancelAnswersTheWaitingLogin) {
    auto session = SessionService::instance();
    int hidden = 0;
    session->setHooks({nullptr, [&] { hidden++; }, nullptr});
    std::optional<LegacyError> pageError;
    // Only a failure callback is given; the cancel press must answer it.
    session->displayLoginWithType("norvalis", "", "", nullptr, [&](const LegacyError& error) { pageError = error; });

    auto overlay = shownOverlay(authInfo({"norvalis"}, true));
    // Cancel runs the hide hook once and answers the waiting page's failure callback with the
    // login-cancelled code and the service's cancel message. It clears the pending login and sends
    // nothing.
    tap(overlay->cancelLoginButton());
    EXPECT_EQ(hidden, 1);
    ASSERT_TRUE(pageError);
    EXPECT_EQ(pageError->code, LegacyError::kLoginCancelled);
    EXPECT_EQ(pageError->localizedDescription, SessionService::kCancelMessage);
    EXPECT_FALSE(session->hasPendingLogin("norvalis"));
    runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LoginViewControllerTest, TheFeatureRootShowsAndHidesTheOverlay) {
    auto root = std::make_shared<RootViewController>();
    // The given title replaces the default, while the missing message falls back to the default
    // text.
    root->showLoginOptiosWithInfo(Dictionary{{"link_types", Array{Dictionary{{"name", "norvalis"}}}},
                                             {"title", "Members only"}});
    auto first = root->loginViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view()->superview(), root->view());
    EXPECT_EQ(first->titleLabel()->text(), "Members only");
    EXPECT_EQ(first->description()->text(), "Please login");
    EXPECT_FALSE(first->norvalisLoginButton()->isHidden());
    // The single user-name button sits in slot 1, the social button's frame in a fresh overlay.
    EXPECT_EQ(first->norvalisLoginButton()->frame(), makeOverlay()->facebookButton()->frame());

    // A newer overlay replaces it: the old one forgets its password.
    tap(first->norvalisLoginButton());
    fill(*first, "ann", "hunter2");
    // An empty dictionary is enough to replace the overlay; the replaced one's password is
    // emptied.
    root->showLoginOptiosWithInfo(Dictionary{});
    EXPECT_EQ(first->password()->text(), "");
    auto second = root->loginViewController();
    ASSERT_NE(second, first);
    fill(*second, "ann", "hunter2");
    // Hiding removes the current overlay from the root's view and empties its password; none of
    // this sends a request.
    root->hideLoginView();
    EXPECT_FALSE(second->view()->superview());
    EXPECT_EQ(second->password()->text(), "");
    runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LoginViewControllerTest, TheSessionLineShowsOnlyTheUserIdAndTheLinkTypes) {
    // The server answers extra personal and secret fields, link entries with extra keys, and a
    // bare string among the links.
    const Dictionary answered{
        {"id", 12},
        {"api_login", "user-12"},
        {"api_password", "server-secret"},
        {"email", "ann@example.org"},
        {"token", "tok-991"},
        {"links", Array{Dictionary{{"type", "norvalis"}, {"login", "ann-login"}, {"details", Dictionary{{"name", "Ann"}}}},
                        Dictionary{{"type", "anonymous"}, {"uid", "u-77"}}, "stray"}}};
    server.route("POST", "/client_api/sessions.json", Response::text(writeJSON(answered), "application/json"));
    // The logged line keeps only the id and each dictionary link's type, in order, and drops the
    // bare string. Both logins write it once.
    const std::string expected = R"(Got session: {"id":12,"links":[{"type":"norvalis"},{"type":"anonymous"}]})";

    // The login at start, then going on without login: both write the line.
    auto overlay = shownOverlay(authInfo({"norvalis", "anonymous"}, false));
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    // Logging out makes the anonymous press send a request instead of starting the features at
    // once, so both logins write the line.
    SessionService::instance()->logout();
    tap(overlay->noLoginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));

    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(log->count(expected), 2u);
    for (const char* hidden : {"ann@example.org", "tok-991", "ann-login", "u-77", "stray", "user-12", "server-secret"})
        EXPECT_FALSE(log->contains(hidden)) << hidden;
    // The session itself keeps everything.
    EXPECT_EQ(stringAtKeyPath(*SessionService::instance()->savedSession(), "email"), "ann@example.org");
}

// The state manager over a real feature root; the application has two tabs whose pages are on disk
// and asks for a login with the maker's account.
class LoginOnTheFeatureRootTest : public LoginViewControllerTest {
protected:
    // Writes the pages to disk, loads the root's view, makes the root the state manager's root,
    // and sets an app whose authentication lists only the user-name link type and whose two tabs
    // point at the a and b pages.
    void SetUp() override {
        LoginViewControllerTest::SetUp();
        for (const char* name : {"a", "b", "home"}) writePage(name);
        root = std::make_shared<RootViewController>();
        // Loaded up front, since overlayShown and shownPage compare against the root's views.
        root->view();
        state()->setRoot(root);
        auto features = FeatureService::instance();
        // With only the user-name link type, the overlay shown at start offers just that button.
        features->setCurrentApp(std::make_shared<NVApp>(Dictionary{
            {"id", 7}, {"authentication", Dictionary{{"link_types", Array{Dictionary{{"name", "norvalis"}}}}}}}));
        features->setTabbarItems(FeatureService::TabItems{tabItem("tab-a", "a/index.html"),
                                                          tabItem("tab-b", "b/index.html")});
    }

    static std::shared_ptr<StateManager> state() { return StateManager::instance(); }

    // Each page's text is "page " followed by its name, which is what shownPage results are
    // searched for.
    static void writePage(const std::string& name) { writeApplicationPage(name + "/index.html", "page " + name); }

    // The tab's name and identifier are the same string, which history reports for entries that
    // are not features.
    static std::shared_ptr<NVTabItem> tabItem(const std::string& identifier, const std::string& target) {
        return std::make_shared<NVTabItem>(Dictionary{{NVTabItem::kNameKey, identifier},
                                                      {NVTabItem::kIdentifierKey, identifier},
                                                      {NVTabItem::kTargetURLKey, target}});
    }

    void settle() { LegacyTest::settle(*root); }

    // Lists the root's view stack in its own order: the word feature for feature entries,
    // otherwise the identifier. After the second tab is selected this is {"tab-a", "tab-b"}.
    std::vector<std::string> history() const {
        std::vector<std::string> out;
        for (const auto& entry : root->viewStack())
            out.push_back(entry->feature() ? "feature" : entry->identifier());
        return out;
    }

    // The text of the page the root shows on top.
    std::string shownPage() const {
        const auto& shown = root->contentView()->subviews();
        if (shown.empty()) return "";
        for (const auto& [key, controller] : root->controllers()) {
            auto html = std::dynamic_pointer_cast<HTML5ViewController>(controller);
            // viewIfLoaded avoids loading a controller's view just to compare it.
            if (html && html->viewIfLoaded() == shown.back()) return html->webView()->documentText();
        }
        return "";
    }

    // True only when the root holds an overlay and its view sits directly in the root's view. An
    // overlay the root still holds after hiding counts as not shown.
    bool overlayShown() const {
        auto overlay = root->loginViewController();
        return overlay && overlay->view()->superview() == root->view();
    }

    // The user logs in on the overlay the root shows.
    std::shared_ptr<LoginViewController> logIn() {
        auto overlay = root->loginViewController();
        EXPECT_TRUE(overlay);
        if (!overlay) return nullptr;
        tap(overlay->norvalisLoginButton());
        fill(*overlay, "ann", "hunter2");
        tap(overlay->loginButton());
        EXPECT_TRUE(overlay->isLoginPending());
        return overlay;
    }

    // The features run, the second tab on top.
    void runFeaturesOnTheSecondTab() {
        // With a saved session in place, the start is checked below to lead straight to the tabs
        // with no overlay.
        SessionService::instance()->setSavedSession(kServerSession);
        state()->startApplication();
        settle();
        // Selecting tab index 1 pushes tab-b above tab-a.
        state()->tabWithIndexSelected(1);
        settle();
        ASSERT_EQ(history(), (std::vector<std::string>{"tab-a", "tab-b"}));
        ASSERT_NE(shownPage().find("page b"), std::string::npos);
    }

    // A page waits for a user-name login, as the page controller asks for one: its success hides the overlay.
    void pageAsksForALogin() {
        // The success callback records the id and hides the overlay itself through the state
        // manager. The failure callback only records the code, so the overlay stays for another
        // try.
        SessionService::instance()->displayLoginWithType(
            "norvalis", "Details", "Log in to see them",
            [this](const Dictionary& made) {
                pageAnswers.push_back("session " + std::to_string(integerAtKeyPath(made, "id")));
                state()->hideLoginView();
            },
            [this](const LegacyError& error) { pageAnswers.push_back("error " + std::to_string(error.code)); });
    }

    std::shared_ptr<RootViewController> root;
    std::vector<std::string> pageAnswers;
};

TEST_F(LoginOnTheFeatureRootTest, ALoginAtStartStartsTheFeatures) {
    // With no saved session, starting shows the overlay for the start-up login: the stack is empty
    // and the overlay is not shown for a page.
    state()->startApplication();
    runUntilIdle();
    ASSERT_TRUE(overlayShown());
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_FALSE(root->loginViewController()->isShownForPage());

    auto overlay = logIn();
    ASSERT_TRUE(waitForAnswer(*overlay));
    settle();

    EXPECT_FALSE(overlayShown());
    // After the login the features start with the first tab on top, each tab's target is logged
    // once, and the tab bar has two items.
    EXPECT_EQ(history(), std::vector<std::string>{"tab-a"});
    EXPECT_NE(shownPage().find("page a"), std::string::npos) << shownPage();
    ASSERT_TRUE(root->tabBar());
    EXPECT_EQ(root->tabBar()->items().size(), 2u);
    EXPECT_EQ(log->count("targetURL = "), 2u);
    EXPECT_TRUE(SessionService::instance()->isLinkedForType("norvalis"));
    expectLogsKeepSecrets();
}

TEST_F(LoginOnTheFeatureRootTest, APageLoginAnswersThePageAndLeavesTheFeaturesAsTheyAre) {
    runFeaturesOnTheSecondTab();
    // Logged out after the features run, with the log cleared, so the counts below cover only the
    // page login.
    SessionService::instance()->logout();
    log->clear();

    pageAsksForALogin();
    ASSERT_TRUE(overlayShown());
    auto overlay = root->loginViewController();
    // Shown for the page, with the page's title; the cancel button shows as well.
    EXPECT_TRUE(overlay->isShownForPage());
    EXPECT_EQ(overlay->titleLabel()->text(), "Details");
    EXPECT_FALSE(overlay->cancelLoginButton()->isHidden());
    logIn();
    ASSERT_TRUE(waitForAnswer(*overlay));
    settle();

    EXPECT_EQ(pageAnswers, std::vector<std::string>{"session 12"});
    EXPECT_FALSE(overlayShown());
    // Not started again: the second tab stays on top, nothing preloaded anew.
    EXPECT_EQ(history(), (std::vector<std::string>{"tab-a", "tab-b"}));
    EXPECT_NE(shownPage().find("page b"), std::string::npos);
    // No target lines are logged, so the tabs were not loaded again.
    EXPECT_EQ(log->count("targetURL = "), 0u);
    expectLogsKeepSecrets();
}

TEST_F(LoginOnTheFeatureRootTest, ARetryAfterAFailedPageLoginOnlyHidesTheOverlay) {
    runFeaturesOnTheSecondTab();
    SessionService::instance()->logout();
    log->clear();
    // A failure without a body for the page login.
    server.route("POST", "/client_api/sessions.json", Response::withStatus(401));

    pageAsksForALogin();
    auto overlay = logIn();
    ASSERT_TRUE(waitForAnswer(*overlay));
    // The page heard the failure; the overlay stays for another try.
    EXPECT_EQ(pageAnswers, std::vector<std::string>{"error 401"});
    EXPECT_TRUE(overlayShown());
    // The failure answered the page's pending login and cleared it.
    EXPECT_FALSE(SessionService::instance()->hasPendingLogin("norvalis"));

    // Back to success for the retry on the same overlay.
    server.route("POST", "/client_api/sessions.json", Response::text(writeJSON(kServerSession), "application/json"));
    fill(*overlay, "ann", "hunter2");
    tap(overlay->loginButton());
    ASSERT_TRUE(waitForAnswer(*overlay));
    settle();

    // The session is made and the overlay goes; the page that asked has its answer already.
    EXPECT_TRUE(SessionService::instance()->isLinkedForType("norvalis"));
    EXPECT_FALSE(overlayShown());
    // The page's record is unchanged: the retry answers nobody and does not start the features
    // either.
    EXPECT_EQ(pageAnswers, std::vector<std::string>{"error 401"});
    EXPECT_EQ(history(), (std::vector<std::string>{"tab-a", "tab-b"}));
    EXPECT_NE(shownPage().find("page b"), std::string::npos);
    EXPECT_EQ(log->count("targetURL = "), 0u);
}

TEST_F(LoginOnTheFeatureRootTest, ALoginAfterALogoutStartsTheFeaturesAgain) {
    runFeaturesOnTheSecondTab();
    // A feature on top: the root has a current feature.
    auto home = std::make_shared<NVFeature>();
    home->setFeatureId(1);
    home->setName("home");
    ASSERT_TRUE(state()->navigateToFeature(home));
    settle();
    ASSERT_EQ(state()->currentFeature(), home);

    // The login check after the logout asks for the login again.
    state()->logout();
    runUntilIdle();
    ASSERT_TRUE(overlayShown());
    EXPECT_FALSE(root->loginViewController()->isShownForPage());
    auto overlay = logIn();
    ASSERT_TRUE(waitForAnswer(*overlay));
    settle();

    // As after a logout that needs no login: the features start again, the first tab on top.
    EXPECT_FALSE(overlayShown());
    // The earlier entries stay, and the first tab is pushed on top again.
    EXPECT_EQ(history(), (std::vector<std::string>{"tab-a", "tab-b", "feature", "tab-a"}));
    EXPECT_NE(shownPage().find("page a"), std::string::npos) << shownPage();
}

TEST_F(LoginOnTheFeatureRootTest, AnAnswerAfterTheOverlayWentEndsNothing) {
    enum class Gone { Replaced, Hidden };
    // The overlay goes in one of two ways before the answer arrives. In both, the login still
    // completes in the session service, but nothing starts: the stack stays empty and no tab
    // target is logged.
    for (Gone gone : {Gone::Replaced, Gone::Hidden}) {
        SCOPED_TRACE(gone == Gone::Replaced ? "replaced" : "hidden");
        // Each round starts logged out, with an empty root and a clean log.
        SessionService::instance()->logout();
        root->removeAllFeatures();
        log->clear();
        state()->startApplication();
        runUntilIdle();
        // Held weakly, so the test can see whether anything besides the test still keeps the first
        // overlay.
        std::weak_ptr<LoginViewController> first = logIn();
        if (gone == Gone::Replaced) {
            // Showing another overlay replaces the first, which is freed while its request is
            // still out.
            state()->showLoginWithAuthInfo(Dictionary{{"title", "Another"}});
            // Nothing else holds the first overlay.
            EXPECT_TRUE(first.expired());
        } else {
            state()->hideLoginView();
        }
        // Waits on the session service rather than the overlay, which may be gone.
        ASSERT_TRUE(waitFor([&] { return SessionService::instance()->isLinkedForType("norvalis"); }));
        settle();

        EXPECT_EQ(log->count("Got session: "), 1u);
        EXPECT_TRUE(root->viewStack().empty());
        EXPECT_EQ(log->count("targetURL = "), 0u);
        // Only the replacing overlay stays shown; after hiding, none is.
        EXPECT_EQ(overlayShown(), gone == Gone::Replaced);
        // If the hidden overlay still lives, its pending flag has cleared.
        if (auto overlay = first.lock()) {
            EXPECT_FALSE(overlay->isLoginPending());
        }
    }
}

TEST_F(LoginOnTheFeatureRootTest, GoingOnWithoutLoginStartsTheFeatures) {
    // An app offering both link types, so the anonymous button shows at start.
    FeatureService::instance()->setCurrentApp(std::make_shared<NVApp>(Dictionary{
        {"id", 7},
        {"authentication",
         Dictionary{{"link_types", Array{Dictionary{{"name", "norvalis"}}, Dictionary{{"name", "anonymous"}}}}}}}));
    server.route("POST", "/client_api/sessions.json",
                 Response::text(R"({"id": 3, "links": [{"type": "anonymous"}]})", "application/json"));
    // The first round links the session for anonymous, and with no logout in between, the second
    // round finds it already linked.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked for anonymous" : "not linked");
        root->removeAllFeatures();
        // Cleared so each round counts only its own requests.
        server.clearRequests();
        state()->startApplication();
        runUntilIdle();
        ASSERT_TRUE(overlayShown());
        auto overlay = root->loginViewController();
        ASSERT_FALSE(overlay->noLoginButton()->isHidden());
        tap(overlay->noLoginButton());
        ASSERT_TRUE(waitForAnswer(*overlay));
        settle();

        // Not linked, the anonymous session is made first; linked, nothing is sent.
        EXPECT_EQ(server.requestCount(), linked ? 0u : 1u);
        EXPECT_TRUE(SessionService::instance()->isLinkedForType("anonymous"));
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(history(), std::vector<std::string>{"tab-a"});
        EXPECT_NE(shownPage().find("page a"), std::string::npos) << shownPage();
    }
}

}  // namespace
}  // namespace kestrane::test

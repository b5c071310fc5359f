/*
 * Builds and drives a login overlay. loadView builds the views in code: a title, a message, a
 * four-slot options panel and a hidden user-name panel, sized by phone or pad metrics chosen from
 * the nib name. showViewWithAuthInfo fills the texts, shows only the offered link types and moves
 * their buttons up into free slots. The button actions call SessionService, and loginPending_
 * blocks a second request until an answer closure clears it. Buttons and the root view hold the
 * controller only weakly. shownForPage_, set when the overlay is shown, decides whether a
 * successful login starts the features or only hides the overlay.
 */
#include "runtime/legacy/LoginViewController.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/Log.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/legacy/SessionService.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

constexpr const char* kLinkTypesKey = "link_types";
constexpr const char* kTitleKey = "title";
constexpr const char* kMessageKey = "message";
constexpr const char* kShowCancelKey = "show_cancel_button";
constexpr const char* kNameKey = "name";
constexpr const char* kPadSuffix = "_iPad";

// The root view of "LoginView": tells the controller when it leaves its superview.
class LoginOverlayView : public UIView {
public:
    using UIView::UIView;
    // Runs only on removal, when the superview becomes null; moving into a superview does not call
    // it.
    std::function<void()> onRemoved;
    std::string className() const override { return "LoginOverlayView"; }

protected:
    void didMoveToSuperview() override {
        if (!superview() && onRemoved) onRemoved();
    }
};

// Sizes of the interface file; the pad variant is larger.
struct Metrics {
    double margin;
    double titleHeight;
    double messageHeight;
    double buttonWidth;
    double buttonHeight;
    double gap;
};

// Fields in order: margin, titleHeight, messageHeight, buttonWidth, buttonHeight, gap. On a phone
// each panel is 4*44+3*10 = 206 high.
constexpr Metrics kPhone{20, 30, 44, 280, 44, 10};
constexpr Metrics kPad{60, 44, 66, 480, 60, 16};

std::shared_ptr<UIButton> makeButton(CGRect frame, const char* title) {
    auto button = UIButton::create(frame, UIButtonType::System);
    button->setTitle(title, UIControlStateNormal);
    return button;
}

std::shared_ptr<UITextField> makeField(CGRect frame, const char* placeholder) {
    auto field = UITextField::create(frame);
    field->setPlaceholder(placeholder);
    field->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 1, 1));
    return field;
}

}  // namespace

LoginViewController::LoginViewController(const std::string& nibName) { setNibName(nibName); }
LoginViewController::~LoginViewController() = default;

std::shared_ptr<LoginViewController> LoginViewController::self() {
    return std::static_pointer_cast<LoginViewController>(shared_from_this());
}

// --- the interface file -----------------------------------------------------------------

void LoginViewController::wire(const std::shared_ptr<UIButton>& button,
                               void (LoginViewController::*action)(UIControl*)) {
    // The controller owns the button and the button keeps this closure, so a strong capture would
    // keep both alive.
    std::weak_ptr<LoginViewController> weak = self();
    button->addTarget(
        [weak, action](UIControl& sender) {
            // Calls the member action through its pointer; a press after the controller is gone
            // does nothing.
            if (auto controller = weak.lock()) ((*controller).*action)(&sender);
        },
        UIControlEventTouchUpInside);
}

void LoginViewController::loadView() {
    const std::string& nib = nibName();
    // The name must be longer than the suffix, so a nib named "_iPad" alone gets phone metrics.
    bool pad = nib.size() > std::string(kPadSuffix).size() && nib.ends_with(kPadSuffix);
    const Metrics& m = pad ? kPad : kPhone;
    CGRect screen = UIScreen::mainScreen()->bounds();
    double width = screen.size.width;
    // Centres the panels and clamps at 0 on screens narrower than a button. A 320-wide phone gives
    // (320-280)/2 = 20.
    double left = std::max(0.0, (width - m.buttonWidth) / 2);

    auto root = std::make_shared<LoginOverlayView>(screen);
    root->setBackgroundColor(UIColor::colorWithRGBA(0.1, 0.1, 0.1, 0.9));

    // Phone trace: the title sits at y=40, the message at 80, and the panels at 80+44+20 = 144.
    double y = m.margin * 2;
    titleLabel_ = UILabel::create(CGRect(m.margin, y, width - 2 * m.margin, m.titleHeight));
    titleLabel_->setTextColor(UIColor::colorWithRGBA(1, 1, 1, 1));
    root->addSubview(titleLabel_);
    y += m.titleHeight + m.gap;
    descriptionLabel_ = UILabel::create(CGRect(m.margin, y, width - 2 * m.margin, m.messageHeight));
    descriptionLabel_->setTextColor(UIColor::colorWithRGBA(0.85, 0.85, 0.85, 1));
    root->addSubview(descriptionLabel_);
    y += m.messageHeight + m.gap * 2;

    // Four vertical slots, from the top: social, maker, anonymous, cancel.
    double panelHeight = 4 * m.buttonHeight + 3 * m.gap;
    optionsButtonView_ = UIView::create(CGRect(left, y, m.buttonWidth, panelHeight));
    auto slot = [&](int index) {
        // Phone example: slot(2) starts at 2*(44+10) = 108 inside its panel.
        return CGRect(0, index * (m.buttonHeight + m.gap), m.buttonWidth, m.buttonHeight);
    };
    facebookButton_ = makeButton(slot(0), "Social login");
    norvalisLoginButton_ = makeButton(slot(1), "Log in with user name");
    noLoginButton_ = makeButton(slot(2), "Continue without login");
    cancelLoginButton_ = makeButton(slot(3), "Cancel");
    for (const auto& button : {facebookButton_, norvalisLoginButton_, noLoginButton_, cancelLoginButton_})
        optionsButtonView_->addSubview(button);
    root->addSubview(optionsButtonView_);

    // The user-name panel takes the place of the options.
    norvalisLoginView_ = UIView::create(CGRect(left, y, m.buttonWidth, panelHeight));
    username_ = makeField(slot(0), "User name");
    password_ = makeField(slot(1), "Password");
    password_->setSecureTextEntry(true);
    // Phone: (280-10)/2 = 135, so Login is 0-135 and Back starts at 145 on the third row.
    double half = (m.buttonWidth - m.gap) / 2;
    CGRect row = slot(2);
    loginButton_ = makeButton(CGRect(0, row.origin.y, half, m.buttonHeight), "Login");
    cancelButton_ = makeButton(CGRect(half + m.gap, row.origin.y, half, m.buttonHeight), "Back");
    for (const std::shared_ptr<UIView>& view : std::initializer_list<std::shared_ptr<UIView>>{
             username_, password_, loginButton_, cancelButton_})
        norvalisLoginView_->addSubview(view);
    norvalisLoginView_->setHidden(true);
    root->addSubview(norvalisLoginView_);

    std::shared_ptr<UITextFieldDelegate> delegate = self();
    username_->setDelegate(delegate);
    password_->setDelegate(delegate);
    wire(facebookButton_, &LoginViewController::facebookLoginButtonPressed);
    wire(norvalisLoginButton_, &LoginViewController::norvalisLoginButtonPressed);
    wire(noLoginButton_, &LoginViewController::noLoginButtonPressed);
    wire(loginButton_, &LoginViewController::loginButtonPressed);
    wire(cancelButton_, &LoginViewController::cancelButtonPressed);
    wire(cancelLoginButton_, &LoginViewController::cancelLoginButtonPressed);

    std::weak_ptr<LoginViewController> weak = self();
    // When the overlay leaves its superview, overlayHidden clears the password field.
    root->onRemoved = [weak] {
        if (auto controller = weak.lock()) controller->overlayHidden();
    };
    setView(root);
}

void LoginViewController::overlayHidden() {
    // The password stays with the session service only.
    if (password_) password_->setText("");
}

bool LoginViewController::isShown() const {
    // viewIfLoaded does not load the view, so an overlay that was never built reads as not shown.
    auto shown = viewIfLoaded();
    return shown && shown->superview();
}

// --- filling the overlay ----------------------------------------------------------------

void LoginViewController::showViewWithAuthInfo(const Dictionary& authInfo) {
    // view() makes sure loadView has run, so the labels and buttons used below exist.
    view();
    auto session = SessionService::instance();
    // Recorded when the overlay is shown and read later by loginButtonPressed when it chooses what
    // a success does.
    shownForPage_ = session->hasPendingLogin(SessionService::kMakerLinkType) ||
                    session->hasPendingLogin(SessionService::kSocialLinkType);
    // A missing key falls back to the default text.
    titleLabel_->setText(stringAtKeyPath(authInfo, kTitleKey).value_or(kDefaultTitle));
    descriptionLabel_->setText(stringAtKeyPath(authInfo, kMessageKey).value_or(kDefaultMessage));

    // Reset on every show: the options panel is visible and the three choice buttons stay hidden
    // unless a link type names them.
    norvalisLoginView_->setHidden(true);
    optionsButtonView_->setHidden(false);
    facebookButton_->setHidden(true);
    norvalisLoginButton_->setHidden(true);
    noLoginButton_->setHidden(true);

    if (const Array* types = arrayAtKeyPath(authInfo, kLinkTypesKey)) {
        for (const Value& entry : *types) {
            // Entries that are not objects or have no string name are skipped, unknown names
            // change nothing, and a repeated name only shows its button again.
            if (!entry.is_object()) continue;
            auto name = stringAtKeyPath(entry.get_object(), kNameKey);
            if (!name) continue;
            if (*name == SessionService::kSocialLinkType)
                facebookButton_->setHidden(false);
            else if (*name == SessionService::kMakerLinkType)
                norvalisLoginButton_->setHidden(false);
            else if (*name == SessionService::kAnonymousLinkType)
                noLoginButton_->setHidden(false);
        }
    }
    // Only the key's presence counts, whatever its value.
    cancelLoginButton_->setHidden(!authInfo.contains(kShowCancelKey));

    // Buttons move up into free slots; each step reads the frames as they are then.
    if (facebookButton_->isHidden() && !norvalisLoginButton_->isHidden()) {
        // Starting from the slots loadView set, with only maker login and cancel offered: maker
        // moves to slot 0, anonymous to slot 1 and cancel to slot 2.
        cancelLoginButton_->setFrame(noLoginButton_->frame());
        noLoginButton_->setFrame(norvalisLoginButton_->frame());
        norvalisLoginButton_->setFrame(facebookButton_->frame());
    }
    if (norvalisLoginButton_->isHidden() && !noLoginButton_->isHidden()) {
        // Only reached with the maker button hidden. Anonymous then moves into the maker's frame
        // and cancel into the anonymous frame.
        cancelLoginButton_->setFrame(noLoginButton_->frame());
        noLoginButton_->setFrame(norvalisLoginButton_->frame());
    }
    if (!noLoginButton_->isHidden()) return;
    // Continuing the maker-only example: the anonymous button is hidden, so cancel takes its
    // frame, slot 1, just under maker login.
    cancelLoginButton_->setFrame(norvalisLoginButton_->isHidden() ? norvalisLoginButton_->frame()
                                                                  : noLoginButton_->frame());
}

// --- buttons ----------------------------------------------------------------------------

// The social login is not offered by this overlay's button.
void LoginViewController::facebookLoginButtonPressed(UIControl*) {}

void LoginViewController::norvalisLoginButtonPressed(UIControl*) {
    view();
    // Swaps the options for the user-name panel; cancelButtonPressed swaps them back.
    norvalisLoginView_->setHidden(false);
    optionsButtonView_->setHidden(true);
}

void LoginViewController::cancelButtonPressed(UIControl*) {
    view();
    norvalisLoginView_->setHidden(true);
    optionsButtonView_->setHidden(false);
}

std::function<void()> LoginViewController::answeredBlock(const std::weak_ptr<LoginViewController>& weak) {
    return [weak] {
        // Only clears the pending flag, and only while the controller still exists.
        if (auto controller = weak.lock()) controller->loginPending_ = false;
    };
}

void LoginViewController::noLoginButtonPressed(UIControl*) {
    // Ignored while a login request is still unanswered.
    if (loginPending_) return;
    auto session = SessionService::instance();
    if (session->isLinkedForType(SessionService::kAnonymousLinkType)) {
        // Already linked anonymously: the features start at once and no new login is sent.
        StateManager::instance()->startFeatures();
        return;
    }
    loginPending_ = true;
    // The flag stays set until doAnonymousLogin calls the answer closure.
    session->doAnonymousLogin(answeredBlock(self()));
}

void LoginViewController::cancelLoginButtonPressed(UIControl*) {
    // Cancelling is ignored while a request is pending.
    if (loginPending_) return;
    SessionService::instance()->loginCancelled();
}

void LoginViewController::loginButtonPressed(UIControl*) {
    view();
    // The keyboard goes away even when nothing is sent.
    username_->resignFirstResponder();
    password_->resignFirstResponder();
    if (loginPending_) return;
    std::string login = username_->text();
    std::string secret = password_->text();
    // Either field empty: nothing is sent and the password stays in its field.
    if (login.empty() || secret.empty()) return;
    // Cleared before sending; the request uses the local copies.
    password_->setText("");

    auto session = SessionService::instance();
    std::weak_ptr<LoginViewController> weak = self();
    // Set before either request; the answer closures below clear it.
    loginPending_ = true;

    // A page asked for the login: its closures hear the outcome, the features run on.
    if (session->hasPendingLogin(SessionService::kMakerLinkType)) {
        // Both success and failure reach this controller only through answeredBlock, which clears
        // the flag.
        session->fetchRemoteSessionFromFeatureWithLogin(login, secret, SessionService::kMakerLinkType,
                                                        answeredBlock(weak));
        return;
    }
    // Shown for a page that has had its answer (a failed try): the features run on, so a
    // session made now only hides the overlay. Otherwise the login check showed it (at
    // start, or after a logout) and the features start, as they do when no login is needed.
    bool startsFeatures = !shownForPage_;
    session->fetchRemoteSessionWithLogin(
        login, secret, SessionService::kMakerLinkType,
        [weak, startsFeatures](const Dictionary& made) {
            // The session is redacted before it is written to the log.
            StructuredLog::info(str("Got session: ", writeJSON(SessionService::redactedSession(made))));
            auto controller = weak.lock();
            if (!controller) return;
            controller->loginPending_ = false;
            // Hidden or replaced meanwhile: what is shown now is not this login's to end.
            if (!controller->isShown()) return;
            if (startsFeatures)
                StateManager::instance()->startFeatures();
            else
                StateManager::instance()->hideLoginView();
        },
        [answered = answeredBlock(weak)](const LegacyError& reason) {
            // On failure only the flag is cleared; the overlay stays up with an empty password.
            StructuredLog::info(str("Getting session failed with error: ", BaseService::describe(reason)));
            answered();
        });
}

// --- text fields ------------------------------------------------------------------------

void LoginViewController::textFieldDidEndEditing(UITextField& textField) { textField.resignFirstResponder(); }

bool LoginViewController::textFieldShouldReturn(UITextField& textField) {
    textField.resignFirstResponder();
    // Return in the password field submits only when both texts are non-empty; loginButtonPressed
    // checks them again.
    if (&textField == password_.get() && username_ && !username_->text().empty() && !password_->text().empty())
        loginButtonPressed(loginButton_.get());
    return true;
}

// --- orientation ------------------------------------------------------------------------

bool LoginViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // Portrait is the only orientation this controller accepts, and the mask below agrees.
    return orientation == UIInterfaceOrientation::Portrait;
}

unsigned LoginViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

}  // namespace kestrane

#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

// The older flow's login overlay: a social login, a login with the maker's
// user name and password, going on without login, and an optional cancel.
// The feature root makes it from the interface file "LoginView" and shows it
// over its own view; the session service does the login.
class LoginViewController : public platform::uikit::UIViewController, public platform::uikit::UITextFieldDelegate {
public:
    static constexpr const char* kNibName = "LoginView";
    static constexpr const char* kDefaultTitle = "Login required";
    static constexpr const char* kDefaultMessage = "Please login";

    explicit LoginViewController(const std::string& nibName = kNibName);
    ~LoginViewController() override;

    // Fills the overlay from an authentication dictionary and lays its buttons out.
    void showViewWithAuthInfo(const platform::foundation::Dictionary& authInfo);

    // --- the buttons' actions (the sender may be null) ---
    void facebookLoginButtonPressed(platform::uikit::UIControl* sender = nullptr);
    void norvalisLoginButtonPressed(platform::uikit::UIControl* sender = nullptr);
    void cancelButtonPressed(platform::uikit::UIControl* sender = nullptr);
    void noLoginButtonPressed(platform::uikit::UIControl* sender = nullptr);
    void cancelLoginButtonPressed(platform::uikit::UIControl* sender = nullptr);
    void loginButtonPressed(platform::uikit::UIControl* sender = nullptr);

    // --- text fields ---
    void textFieldDidEndEditing(platform::uikit::UITextField& textField) override;
    bool textFieldShouldReturn(platform::uikit::UITextField& textField) override;

    // Portrait only.
    bool shouldAutorotateToInterfaceOrientation(platform::uikit::UIInterfaceOrientation orientation) const;
    unsigned supportedInterfaceOrientations() const override;

    // A login this overlay started has not been answered yet; presses wait for it.
    bool isLoginPending() const { return loginPending_; }
    // Shown while a page's login waited: a login made here leaves the features running.
    bool isShownForPage() const { return shownForPage_; }

    // --- outlets (made with the view) ---
    const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::uikit::UILabel>& description() const { return descriptionLabel_; }
    const std::shared_ptr<platform::uikit::UIView>& optionsButtonView() const { return optionsButtonView_; }
    const std::shared_ptr<platform::uikit::UIButton>& facebookButton() const { return facebookButton_; }
    const std::shared_ptr<platform::uikit::UIButton>& norvalisLoginButton() const { return norvalisLoginButton_; }
    const std::shared_ptr<platform::uikit::UIButton>& noLoginButton() const { return noLoginButton_; }
    const std::shared_ptr<platform::uikit::UITextField>& username() const { return username_; }
    const std::shared_ptr<platform::uikit::UITextField>& password() const { return password_; }
    const std::shared_ptr<platform::uikit::UIView>& norvalisLoginView() const { return norvalisLoginView_; }
    const std::shared_ptr<platform::uikit::UIButton>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::uikit::UIButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<platform::uikit::UIButton>& cancelLoginButton() const { return cancelLoginButton_; }

    std::string className() const override { return "LoginViewController"; }

protected:
    // Builds "LoginView" (or the larger "LoginView_iPad") with its outlets.
    void loadView() override;

private:
    std::shared_ptr<LoginViewController> self();
    void wire(const std::shared_ptr<platform::uikit::UIButton>& button,
              void (LoginViewController::*action)(platform::uikit::UIControl*));
    // The view left its superview: the overlay is hidden.
    void overlayHidden();
    // The view is loaded and over something: the overlay is what the user sees.
    bool isShown() const;
    // Ends the wait for the login under way.
    static std::function<void()> answeredBlock(const std::weak_ptr<LoginViewController>& weak);

    std::shared_ptr<platform::uikit::UILabel> titleLabel_;
    std::shared_ptr<platform::uikit::UILabel> descriptionLabel_;
    std::shared_ptr<platform::uikit::UIView> optionsButtonView_;
    std::shared_ptr<platform::uikit::UIButton> facebookButton_;
    std::shared_ptr<platform::uikit::UIButton> norvalisLoginButton_;
    std::shared_ptr<platform::uikit::UIButton> noLoginButton_;
    std::shared_ptr<platform::uikit::UITextField> username_;
    std::shared_ptr<platform::uikit::UITextField> password_;
    std::shared_ptr<platform::uikit::UIView> norvalisLoginView_;
    std::shared_ptr<platform::uikit::UIButton> loginButton_;
    std::shared_ptr<platform::uikit::UIButton> cancelButton_;
    std::shared_ptr<platform::uikit::UIButton> cancelLoginButton_;
    bool loginPending_ = false;
    bool shownForPage_ = false;
};

}  // namespace kestrane

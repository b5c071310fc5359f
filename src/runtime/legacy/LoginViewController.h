#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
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

    explicit LoginViewController(const std::string& nibName = kNibName);
    ~LoginViewController() override;

    // Fills the overlay from an authentication dictionary and lays its buttons out.
    void showViewWithAuthInfo(const platform::foundation::Dictionary& authInfo);

    std::string className() const override { return "LoginViewController"; }

protected:
    void loadView() override;
};

}  // namespace kestrane

#include "runtime/legacy/LoginViewController.h"

namespace kestrane {

LoginViewController::LoginViewController(const std::string& nibName) { setNibName(nibName); }
LoginViewController::~LoginViewController() = default;

void LoginViewController::showViewWithAuthInfo(const platform::foundation::Dictionary&) {}
void LoginViewController::loadView() { UIViewController::loadView(); }

}  // namespace kestrane

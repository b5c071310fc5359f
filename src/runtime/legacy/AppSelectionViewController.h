#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITextField.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/StateManager.h"

namespace platform::uikit {
class UIButton;
class UIControl;
class UISegmentedControl;
class UISwitch;
class UIView;
}  // namespace platform::uikit

namespace kestrane {

// The older flow's developer screen: the server and the application to run,
// by server URL or by application id and PIN. It covers the feature root
// while an application loads and offers a retry when loading fails. Its view
// comes from the interface file "AppSelectionViewController" ("_iPad").
class AppSelectionViewController : public BaseViewController,
                                   public platform::uikit::UITextFieldDelegate,
                                   public platform::uikit::UIAlertViewDelegate,
                                   public AppLoadingDelegate {
public:
    static constexpr const char* kNibName = "AppSelectionViewController";

    // What the screen keeps in the user defaults (the PIN goes to the secure store).
    static constexpr const char* kServerHostKey = "AppSelection_serverHost";
    static constexpr const char* kServerPortKey = "AppSelection_serverPort";
    static constexpr const char* kApplicationIdKey = "AppSelection_applicationId";
    static constexpr const char* kEnableShakeSwitchKey = "AppSelection_enableShakeSwitch";
    // The secure-store item of a server's PIN is this followed by the sha1 of
    // the server's "scheme://host:port".
    static constexpr const char* kPinItemPrefix = "AppSelection_applicationPin.";
    // A start by server URL runs this application on this port.
    static constexpr const char* kServerURLApplicationId = "1";
    static constexpr const char* kServerURLPort = "4567";

    static constexpr const char* kInvalidHostTitle = "Invalid server host";
    static constexpr const char* kInvalidHostMessage =
        "The server host must be an http or https address: scheme and host, optionally a port, "
        "and nothing else (no path, query, fragment or user name), such as http://192.168.0.10.";

    // The segments of `connectTypeSelectionSegment`.
    enum LoginType { LoginTypeServerURL = 0, LoginTypeAppIdAndPin = 1 };

    // A server named by the host field.
    struct ServerAddress {
        // "scheme://host", scheme in lower case.
        std::string host;
        // The port the text named, if any.
        std::optional<std::string> port;
    };
    // Nothing unless `text` is an http(s) origin: scheme and host, an optional
    // port, no user information, no path but "" or "/", no query or fragment.
    static std::optional<ServerAddress> serverAddressFromHostText(const std::string& text);
    // The secure-store item that holds the PIN of a server ("scheme://host:port").
    static std::string pinItemForOrigin(const std::string& origin);

    explicit AppSelectionViewController(const std::string& nibName = kNibName);
    ~AppSelectionViewController() override;

    // Fills the fields from the current application and the user defaults.
    void willEnterView(const std::shared_ptr<NVFeature>& ignored) override;
    // Starts the application the panel in use names.
    void startButtonPressed(platform::uikit::UIControl* sender = nullptr);
    // Shows the panel of the segment the control selects.
    void segmentSelected(platform::uikit::UIControl* sender);
    // Shows the panel of `loginType` and makes it the panel in use; other values change nothing.
    void displayLoginTypeView(int loginType);
    void displayAlertForNotImplementedPINLogin();
    // Loading failed: the retry alert.
    void appLoadingFailed() override;

    // Text fields and alerts.
    bool textFieldShouldReturn(platform::uikit::UITextField& textField) override;
    void alertViewClickedButtonAtIndex(platform::uikit::UIAlertView& alertView, int buttonIndex) override;
    // A touch that ends outside the four fields ends editing in all of them.
    void touchesEnded(const platform::uikit::UITouchList& touches, platform::uikit::UIEvent& event) override;

    // Portrait only.
    bool shouldAutorotateToInterfaceOrientation(platform::uikit::UIInterfaceOrientation orientation) const;
    unsigned supportedInterfaceOrientations() const override;

    // Outlets (set by `loadView`).
    const std::shared_ptr<platform::uikit::UIButton>& startButton() const { return startButton_; }
    const std::shared_ptr<platform::uikit::UITextField>& serverHostField() const { return serverHostField_; }
    const std::shared_ptr<platform::uikit::UITextField>& serverPortField() const { return serverPortField_; }
    const std::shared_ptr<platform::uikit::UISwitch>& enableShakeSwitch() const { return enableShakeSwitch_; }
    const std::shared_ptr<platform::uikit::UISegmentedControl>& connectTypeSelectionSegment() const {
        return connectTypeSelectionSegment_;
    }
    const std::shared_ptr<platform::uikit::UITextField>& appIDField() const { return appIDField_; }
    const std::shared_ptr<platform::uikit::UITextField>& appPINField() const { return appPINField_; }
    const std::shared_ptr<platform::uikit::UIView>& loginWithURLView() const { return loginWithURLView_; }
    const std::shared_ptr<platform::uikit::UIView>& loginWithPINView() const { return loginWithPINView_; }
    const std::shared_ptr<platform::uikit::UIView>& currentContainerView() const { return currentContainerView_; }
    const std::shared_ptr<platform::uikit::UIView>& panelContainerView() const { return panelContainerView_; }

    std::string className() const override { return "AppSelectionViewController"; }

protected:
    void loadView() override;

private:
    // What the last start ran, for "Retry".
    struct Start {
        std::string appId;
        LoginType mode = LoginTypeServerURL;
        std::string serverHost;
        std::string serverPort;
        std::optional<std::string> pin;
    };

    void startByServerURL();
    void startByAppIdAndPin();
    // Points the feature service at the start's server, arms its PIN and starts it.
    void run(const Start& start);
    // Stores the PIN for the server; the old clear-text user default goes.
    static void storePin(const std::string& origin, const std::string& pin);
    void showInvalidHostAlert();
    // The host, port, application-id and PIN fields, in that order.
    std::array<std::shared_ptr<platform::uikit::UITextField>, 4> fields() const;
    std::weak_ptr<AppLoadingDelegate> weakDelegate();
    std::shared_ptr<AppSelectionViewController> self();

    std::shared_ptr<platform::uikit::UIButton> startButton_;
    std::shared_ptr<platform::uikit::UITextField> serverHostField_;
    std::shared_ptr<platform::uikit::UITextField> serverPortField_;
    std::shared_ptr<platform::uikit::UISwitch> enableShakeSwitch_;
    std::shared_ptr<platform::uikit::UISegmentedControl> connectTypeSelectionSegment_;
    std::shared_ptr<platform::uikit::UITextField> appIDField_;
    std::shared_ptr<platform::uikit::UITextField> appPINField_;
    std::shared_ptr<platform::uikit::UIView> loginWithURLView_;
    std::shared_ptr<platform::uikit::UIView> loginWithPINView_;
    std::shared_ptr<platform::uikit::UIView> currentContainerView_;
    std::shared_ptr<platform::uikit::UIView> panelContainerView_;
    std::optional<Start> lastStart_;
};

}  // namespace kestrane

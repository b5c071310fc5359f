/*
 * Builds the application-selection screen in code and starts an application from it. loadView lays
 * out a title, a two-way segmented control, two stacked panels (server URL, or application ID and
 * PIN) and a start button, and wires the controls to this controller through weak references.
 * willEnterView refills the fields from the current application and from user defaults. The start
 * button reads whichever panel is shown, saves the entries, keeps the PIN in the secure store per
 * server, and hands a Start to run, which configures FeatureService and asks StateManager to load.
 * A loading failure shows an alert whose Retry replays the last Start.
 */
#include "runtime/legacy/AppSelectionViewController.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITouch.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/SecureStore.h"

namespace kestrane {

using namespace platform::uikit;
using platform::foundation::Log;
using platform::foundation::URL;
using platform::foundation::UserDefaults;

namespace {

constexpr const char* kErrorTitle = "Error";
constexpr const char* kErrorMessage = "Application loading failed. Please try again.";
constexpr const char* kRetryTitle = "Retry";
constexpr const char* kOKTitle = "OK";
constexpr const char* kNotImplementedTitle = "Not implemented";
constexpr const char* kNotImplementedMessage = "login with app ID and PIN code is not implemented yet.";
// OK is the alert's cancel button at index 0, so Retry, the first extra button, gets index 1.
constexpr int kRetryButtonIndex = 1;

// The interface file's measures: the phone's, or the larger "_iPad" variant.
struct Metrics {
    double width, height;
    double margin;     // left and right of the content
    double top;        // above the title
    double row;        // height of a field, the segments and the button
    double label;      // height of a field's label
    double gap;        // between rows
    double fontSize;
};

// Content width on the phone is 320 − 2 × 20 = 280.
constexpr Metrics kPhone{320, 480, 20, 30, 31, 21, 10, 17};
// Content width on the pad is 768 − 2 × 184 = 400.
constexpr Metrics kPad{768, 1024, 184, 80, 44, 30, 18, 24};

// Every label shares the Helvetica size and the dark grey colour of the chosen metrics.
std::shared_ptr<UILabel> makeLabel(const std::string& text, CGRect frame, const Metrics& m) {
    auto label = UILabel::create(frame);
    label->setText(text);
    label->setFont(UIFont{"Helvetica", m.fontSize});
    label->setTextColor(UIColor::colorWithWhite(0.2, 1));
    return label;
}

std::shared_ptr<UITextField> makeField(const std::string& placeholder, CGRect frame) {
    auto field = UITextField::create(frame);
    field->setPlaceholder(placeholder);
    field->setBackgroundColor(UIColor::whiteColor());
    return field;
}

// Whether the touch lies on the field while the field shows (a field of the
// hidden panel is not under the finger).
bool touchIsInField(const UITouch& touch, const std::shared_ptr<UITextField>& field) {
    if (!field) return false;
    // Walks from the field up through its superviews; a hidden panel, or any hidden ancestor,
    // makes the field count as not touched.
    for (auto view = std::static_pointer_cast<UIView>(field); view; view = view->superview())
        if (view->isHidden()) return false;
    // The touch is converted into the field's own coordinates before the bounds test.
    return field->pointInside(touch.locationInView(field));
}

}  // namespace

AppSelectionViewController::AppSelectionViewController(const std::string& nibName) : BaseViewController(nibName) {}
AppSelectionViewController::~AppSelectionViewController() = default;

std::shared_ptr<AppSelectionViewController> AppSelectionViewController::self() {
    // shared_from_this requires the controller to be owned by a shared_ptr already; otherwise it
    // throws std::bad_weak_ptr.
    return std::static_pointer_cast<AppSelectionViewController>(shared_from_this());
}

std::weak_ptr<AppLoadingDelegate> AppSelectionViewController::weakDelegate() {
    // Lets StateManager report back without keeping the screen alive; the cast requires this class
    // to derive from AppLoadingDelegate.
    return std::static_pointer_cast<AppLoadingDelegate>(self());
}

// --- the interface file ---------------------------------------------------------------------

void AppSelectionViewController::loadView() {
    // A nib name ending in kPadSuffix selects the larger measures.
    const Metrics& m = nibName().ends_with(kPadSuffix) ? kPad : kPhone;
    const double width = m.width - 2 * m.margin;
    auto root = UIView::create(CGRect(0, 0, m.width, m.height));
    root->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));

    // y moves down the root view. On the phone the title sits at 30, the segments at 71, the
    // panels at 122 and the button at 318.
    double y = m.top;
    root->addSubview(makeLabel("Select an application", CGRect(m.margin, y, width, m.row), m));
    y += m.row + m.gap;

    connectTypeSelectionSegment_ =
        UISegmentedControl::create({"Server URL", "App ID and PIN"}, CGRect(m.margin, y, width, m.row));
    connectTypeSelectionSegment_->setSelectedSegmentIndex(LoginTypeServerURL);
    root->addSubview(connectTypeSelectionSegment_);
    y += m.row + 2 * m.gap;

    // Three label-and-field rows fit in the panels.
    const double rowBlock = m.label + m.row + m.gap;
    // On the phone, rowBlock is 21 + 31 + 10 = 62, so the panel area is 186 high.
    panelContainerView_ = UIView::create(CGRect(m.margin, y, width, 3 * rowBlock));
    root->addSubview(panelContainerView_);
    y += 3 * rowBlock + m.gap;

    // By server URL: host, port (shown only) and the shake switch.
    loginWithURLView_ = UIView::create(panelContainerView_->bounds());
    double py = 0;
    loginWithURLView_->addSubview(makeLabel("Server host", CGRect(0, py, width, m.label), m));
    serverHostField_ = makeField("http://192.168.0.10", CGRect(0, py + m.label, width, m.row));
    loginWithURLView_->addSubview(serverHostField_);
    py += rowBlock;
    loginWithURLView_->addSubview(makeLabel("Server port", CGRect(0, py, width, m.label), m));
    serverPortField_ = makeField(kServerURLPort, CGRect(0, py + m.label, width, m.row));
    // The fixed port serves as both the placeholder and the text.
    serverPortField_->setText(kServerURLPort);
    loginWithURLView_->addSubview(serverPortField_);
    py += rowBlock;
    const double switchWidth = 51, switchHeight = 31;
    loginWithURLView_->addSubview(
        makeLabel("Shake gesture", CGRect(0, py + m.label, width - switchWidth - m.gap, m.row), m));
    enableShakeSwitch_ = UISwitch::create(CGRect(width - switchWidth, py + m.label, switchWidth, switchHeight));
    enableShakeSwitch_->setOn(true);
    loginWithURLView_->addSubview(enableShakeSwitch_);
    panelContainerView_->addSubview(loginWithURLView_);

    // By application id and PIN.
    loginWithPINView_ = UIView::create(panelContainerView_->bounds());
    py = 0;
    loginWithPINView_->addSubview(makeLabel("Application ID", CGRect(0, py, width, m.label), m));
    appIDField_ = makeField("Application ID", CGRect(0, py + m.label, width, m.row));
    loginWithPINView_->addSubview(appIDField_);
    py += rowBlock;
    loginWithPINView_->addSubview(makeLabel("PIN", CGRect(0, py, width, m.label), m));
    appPINField_ = makeField("PIN", CGRect(0, py + m.label, width, m.row));
    appPINField_->setSecureTextEntry(true);
    loginWithPINView_->addSubview(appPINField_);
    // Starts hidden, matching the URL segment selected above and the currentContainerView_ set
    // below.
    loginWithPINView_->setHidden(true);
    panelContainerView_->addSubview(loginWithPINView_);
    // currentContainerView_ tells startButtonPressed and displayLoginTypeView which panel is in
    // use.
    currentContainerView_ = loginWithURLView_;

    startButton_ = UIButton::create(CGRect(m.margin, y, width, m.row + m.gap), UIButtonType::System);
    startButton_->setTitle("Start", UIControlStateNormal);
    root->addSubview(startButton_);

    // Outlets' delegate and actions: this screen, held weakly.
    std::weak_ptr<AppSelectionViewController> weak = self();
    // fields() includes the PIN panel's fields, so all four report to textFieldShouldReturn.
    for (const auto& field : fields())
        field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(self()));
    startButton_->addTarget(
        [weak](UIControl& sender) {
            // Once the screen is gone, the lock fails and the tap does nothing.
            if (auto screen = weak.lock()) screen->startButtonPressed(&sender);
        },
        UIControlEventTouchUpInside);
    connectTypeSelectionSegment_->addTarget(
        [weak](UIControl& sender) {
            if (auto screen = weak.lock()) screen->segmentSelected(&sender);
        },
        UIControlEventValueChanged);

    setView(root);
}

std::array<std::shared_ptr<UITextField>, 4> AppSelectionViewController::fields() const {
    // Fixed order: host, port, application ID, PIN. Each entry is null until loadView has run.
    return {serverHostField_, serverPortField_, appIDField_, appPINField_};
}

// --- entering ------------------------------------------------------------------------------

void AppSelectionViewController::willEnterView(const std::shared_ptr<NVFeature>&) {
    // Calling view() loads the interface first, so every outlet used below exists.
    view();
    if (auto app = FeatureService::instance()->currentApp()) {
        // A stored application ID in defaults, read below, overrides this one.
        if (auto appId = app->appId()) appIDField_->setText(*appId);
    } else {
        // Without a current application, the start button and the ID field are made usable.
        startButton_->setEnabled(true);
        startButton_->setHidden(false);
        appIDField_->setEnabled(true);
    }

    auto& defaults = UserDefaults::standard();
    if (auto host = defaults.stringForKey(kServerHostKey)) serverHostField_->setText(*host);
    if (auto port = defaults.stringForKey(kServerPortKey)) serverPortField_->setText(*port);
    if (auto appId = defaults.stringForKey(kApplicationIdKey)) appIDField_->setText(*appId);

    // objectForKey tells an unset key from a stored false, so an unset key leaves the switch on.
    enableShakeSwitch_->setOn(defaults.objectForKey(kEnableShakeSwitchKey) ? defaults.boolForKey(kEnableShakeSwitchKey)
                                                                           : true);

    // Every entry to the screen returns to the URL panel, whatever was shown before.
    connectTypeSelectionSegment_->setSelectedSegmentIndex(LoginTypeServerURL);
    displayLoginTypeView(LoginTypeServerURL);
}

void AppSelectionViewController::segmentSelected(UIControl* sender) {
    auto* segment = dynamic_cast<UISegmentedControl*>(sender);
    // A sender that is not a segmented control falls back to the outlet.
    if (!segment) segment = connectTypeSelectionSegment_.get();
    if (segment) displayLoginTypeView(segment->selectedSegmentIndex());
}

void AppSelectionViewController::displayLoginTypeView(int loginType) {
    view();
    std::shared_ptr<UIView> panel;
    if (loginType == LoginTypeServerURL) panel = loginWithURLView_;
    else if (loginType == LoginTypeAppIdAndPin) panel = loginWithPINView_;
    // An unknown login type leaves the panels as they are.
    if (!panel) return;
    // Editing in the panel that goes away ends with it.
    if (currentContainerView_ && currentContainerView_ != panel) currentContainerView_->endEditing(true);
    loginWithURLView_->setHidden(panel != loginWithURLView_);
    loginWithPINView_->setHidden(panel != loginWithPINView_);
    currentContainerView_ = panel;
}

// --- starting ------------------------------------------------------------------------------

std::optional<AppSelectionViewController::ServerAddress> AppSelectionViewController::serverAddressFromHostText(
    const std::string& text) {
    auto url = URL::URLWithString(text);
    if (!url) return std::nullopt;
    std::string scheme = url->scheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // "scheme://" must be there: "http:host" has no host of its own.
    if (text.size() < scheme.size() + 3 || text.compare(scheme.size(), 3, "://") != 0) return std::nullopt;
    // Credentials, a path, a query or a fragment refuse the text instead of being dropped
    // silently.
    if (url->user() || url->password()) return std::nullopt;
    std::string path = url->percentEncodedPath();
    if (!path.empty() && path != "/") return std::nullopt;
    if (url->query() || url->fragment()) return std::nullopt;
    if (url->host().empty()) return std::nullopt;
    // "http://host:" names no port: say so rather than guess one.
    std::string written = text.substr(scheme.size() + 3);
    // written is the authority exactly as typed, up to the first slash.
    written = written.substr(0, written.find('/'));
    if (written.empty() || written.back() == ':') return std::nullopt;

    // The host as written (IPv6 in brackets), split from a port.
    std::string authority = url->hostAndPort();
    std::string host = authority;
    std::optional<std::string> port;
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        auto number = url->port();
        // A port of 0 or one above 65535 refuses the text. The port is rebuilt from the number, so
        // "08080" becomes "8080".
        if (!number || *number <= 0 || *number > 65535) return std::nullopt;
        port = std::to_string(*number);
    }
    if (host.empty()) return std::nullopt;
    // Only the host is lower-cased; the scheme is kept as url->scheme() returned it.
    return ServerAddress{scheme + "://" + platform::foundation::toLower(host), port};
}

std::string AppSelectionViewController::pinItemForOrigin(const std::string& origin) {
    // One secure-store item per server origin, named by the prefix and the SHA-1 of the origin
    // text.
    return kPinItemPrefix + NSStringSHA1::sha1(origin);
}

void AppSelectionViewController::storePin(const std::string& origin, const std::string& pin) {
    // The plain PIN key in user defaults is removed even when the secure store refused the PIN.
    if (!SecureStore::setSecret(pinItemForOrigin(origin), pin)) Log::error("Could not keep the PIN in the secure store");
    UserDefaults::standard().removeObjectForKey(FeatureService::kApplicationPinKey);
}

void AppSelectionViewController::startButtonPressed(UIControl*) {
    view();
    // The visible panel, not the segment's index, decides the mode.
    if (currentContainerView_ == loginWithURLView_) startByServerURL();
    else if (currentContainerView_ == loginWithPINView_) startByAppIdAndPin();
}

void AppSelectionViewController::startByServerURL() {
    const std::string hostText = serverHostField_->text();
    auto address = serverAddressFromHostText(hostText);
    // An invalid host shows an alert; nothing is saved or started.
    if (!address) return showInvalidHostAlert();

    Start start;
    start.appId = kServerURLApplicationId;
    start.mode = LoginTypeServerURL;
    start.serverHost = address->host;
    // The port field is shown only; a port written in the host wins over the fixed one.
    start.serverPort = address->port.value_or(kServerURLPort);

    auto& defaults = UserDefaults::standard();
    // The host is saved as typed, so the field shows it unchanged next time.
    defaults.setString(kServerHostKey, hostText);
    defaults.setString(kApplicationIdKey, appIDField_->text());
    storePin(start.serverHost + ":" + start.serverPort, appPINField_->text());
    defaults.setBool(kEnableShakeSwitchKey, enableShakeSwitch_->isOn());
    defaults.synchronize();

    StateManager::instance()->setShakeGestureEnabled(false);
    appIDField_->resignFirstResponder();
    serverHostField_->resignFirstResponder();
    serverPortField_->resignFirstResponder();
    run(start);
}

void AppSelectionViewController::startByAppIdAndPin() {
    auto service = FeatureService::instance();
    Start start;
    start.appId = appIDField_->text();
    start.mode = LoginTypeAppIdAndPin;
    // In this mode the server comes from FeatureService, not from the URL panel's fields.
    start.serverHost = service->serverHost();
    start.serverPort = service->serverPort();
    start.pin = appPINField_->text();

    auto& defaults = UserDefaults::standard();
    defaults.setString(kApplicationIdKey, start.appId);
    // The PIN is stored under FeatureService's origin, the server this login will use.
    storePin(service->serverOrigin(), *start.pin);
    defaults.synchronize();

    appIDField_->resignFirstResponder();
    appPINField_->resignFirstResponder();
    run(start);
}

void AppSelectionViewController::run(const Start& start) {
    // Saved first, so a retry after a loading failure replays exactly this start.
    lastStart_ = start;
    auto service = FeatureService::instance();
    service->setServerHost(start.serverHost);
    service->setServerPort(start.serverPort);
    // Set after the server: the PIN is bound to the server in use.
    service->setApplicationPin(start.pin, start.appId);
    // StateManager reports back through the weak delegate, so it never keeps this screen alive.
    StateManager::instance()->startWithAppId(start.appId, weakDelegate());
}

// --- alerts --------------------------------------------------------------------------------

void AppSelectionViewController::showInvalidHostAlert() {
    UIAlertView::create(kInvalidHostTitle, kInvalidHostMessage, {}, kOKTitle)->show();
}

void AppSelectionViewController::displayAlertForNotImplementedPINLogin() {
    UIAlertView::create(kNotImplementedTitle, kNotImplementedMessage, {}, kOKTitle)->show();
}

void AppSelectionViewController::appLoadingFailed() {
    // This controller is the alert's delegate, so alertViewClickedButtonAtIndex sees the tap; OK
    // is the cancel button and Retry the extra one.
    UIAlertView::create(kErrorTitle, kErrorMessage, std::static_pointer_cast<UIAlertViewDelegate>(self()), kOKTitle,
                        {kRetryTitle})
        ->show();
}

void AppSelectionViewController::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    // OK, or any button other than Retry, just closes the alert.
    if (buttonIndex != kRetryButtonIndex) return;
    // The application that failed, in its mode, on its server; not what the fields show now.
    if (lastStart_) return run(*lastStart_);
    // Without a saved start, the ID field's text is started on whatever server FeatureService
    // already holds.
    view();
    StateManager::instance()->startWithAppId(appIDField_->text(), weakDelegate());
}

// --- editing -------------------------------------------------------------------------------

bool AppSelectionViewController::textFieldShouldReturn(UITextField& textField) {
    // PIN login works (the PIN field's start is the PIN panel's), so the PIN
    // field's return says nothing about it not being built.
    textField.resignFirstResponder();
    // The keyboard is already dismissed; returning true lets the field finish its return as usual.
    return true;
}

void AppSelectionViewController::touchesEnded(const UITouchList& touches, UIEvent&) {
    // Only the first touch counts; an empty list or a null touch does nothing.
    if (touches.empty() || !touches.front()) return;
    const UITouch& touch = *touches.front();
    for (const auto& field : fields())
        if (touchIsInField(touch, field)) return;
    // A touch outside every visible field dismisses the keyboard from all four fields.
    for (const auto& field : fields())
        if (field) field->resignFirstResponder();
}

// --- orientation ---------------------------------------------------------------------------

bool AppSelectionViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // Only portrait is allowed.
    return orientation == UIInterfaceOrientation::Portrait;
}

// The same portrait-only rule, given as a mask.
unsigned AppSelectionViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

}  // namespace kestrane

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButtonPanel.h"

namespace platform::uikit {

class UIAlertView;
class UITextField;

// The platform's alert styles: with a text field (plain or secure) or without.
enum class UIAlertViewStyle { Default, SecureTextInput, PlainTextInput };

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, int) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, int) {}
};

// An alert: title, message and buttons (the cancel button first, then the
// others). Timing as UIButtonPanel. Besides its delegate, the process-wide
// presentation observers hear of every alert that did present.
class UIAlertView : public UIButtonPanel {
public:
    using PresentationObserver = std::function<void(UIAlertView&)>;

    static std::shared_ptr<UIAlertView> create(std::string title, std::string message,
                                               std::weak_ptr<UIAlertViewDelegate> delegate,
                                               std::string cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});

    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    int firstOtherButtonIndex() const { return firstOther_; }

    void show() { presentPanel(); }

    UIAlertViewStyle alertViewStyle() const { return style_; }
    // A text input style gives the alert its text field (index 0).
    void setAlertViewStyle(UIAlertViewStyle style);
    // The text field at `index`, or nothing (only index 0 of a text input style exists).
    std::shared_ptr<UITextField> textFieldAtIndex(int index) const;

    // A modal alert, for a caller that cannot go on before it is answered:
    // shown as `show` (did-present within the modal session, before this
    // returns), then answered by the modal user, and the index of the button
    // tapped is returned. Headless there is no one to wait for: the modal user
    // (a process-wide hook) acts while the alert is up, typing and tapping as
    // a person would; an alert it leaves up, or every alert when there is
    // none, is left with its cancel button (else its first button). Never
    // waits for the run loop.
    int runModal();
    using ModalUser = std::function<void(UIAlertView&)>;
    static void setModalUser(ModalUser user);
    // The modal user of a run without a person: it taps the preferred
    // button (the first other button, else the cancel button) and leaves the
    // text as it is.
    static void tapPreferredButton(UIAlertView& alert);

    // Runs for every alert after its did-present, after its delegate.
    static void addPresentationObserver(PresentationObserver observer);

private:
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;

    std::string message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    int firstOther_ = kNoButton;
    UIAlertViewStyle style_ = UIAlertViewStyle::Default;
    std::shared_ptr<UITextField> textField_;
    int clicked_ = kNoButton;
};

}  // namespace platform::uikit

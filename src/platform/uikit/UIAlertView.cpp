/*
 * Builds alerts, gives them an optional text field, runs them modally without a run loop and
 * passes the panel's hooks on to the delegate. Two process-wide records are reached through
 * `Instances::get`, so every alert shares them: the presentation observers and the modal user
 * hook. `runModal` presents, delivers did-present itself, lets the modal user act, then falls back
 * to a button. It returns the index that `clickedButton` recorded.
 */
#include "platform/uikit/UIAlertView.h"

#include "platform/foundation/Instances.h"
#include "platform/uikit/UITextField.h"

namespace platform::uikit {

namespace {
struct AlertObservers {
    std::vector<UIAlertView::PresentationObserver> observers;
};
struct ModalAlertUser {
    UIAlertView::ModalUser user;
};
}  // namespace

std::shared_ptr<UIAlertView> UIAlertView::create(std::string title, std::string message,
                                                 std::weak_ptr<UIAlertViewDelegate> delegate,
                                                 std::string cancelButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<UIAlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = std::move(delegate);
    // Cancel comes first here, unlike the action sheet: with a cancel title and two others, cancel
    // is added first and firstOther_ is the index of the next one added.
    if (!cancelButtonTitle.empty()) alert->cancelIndex_ = alert->addButtonWithTitle(std::move(cancelButtonTitle));
    for (auto& t : otherButtonTitles) {
        int index = alert->addButtonWithTitle(std::move(t));
        if (alert->firstOther_ == kNoButton) alert->firstOther_ = index;
    }
    return alert;
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) {
    style_ = style;
    if (style == UIAlertViewStyle::Default) {
        // Going back to Default drops the field, so any typed text is lost; a later input style
        // makes a new field.
        textField_.reset();
        return;
    }
    // Switching between the two input styles keeps the same field and its text, and only toggles
    // secure entry.
    if (!textField_) textField_ = UITextField::create();
    textField_->setSecureTextEntry(style == UIAlertViewStyle::SecureTextInput);
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(int index) const {
    return index == 0 ? textField_ : nullptr;
}

int UIAlertView::runModal() {
    // A strong reference held for the whole call, so the alert outlives a delegate or modal user
    // that drops its own reference. shared_from_this needs the alert to be owned by a shared_ptr,
    // as create gives.
    auto keep = std::static_pointer_cast<UIAlertView>(shared_from_this());
    // Reset so this run doesn't return the previous run's answer.
    clicked_ = kNoButton;
    presentPanel();
    // The modal session's first turn: the alert is up before anyone answers
    // (the did-present posted by `presentPanel` then finds it answered).
    didPresent();
    // Checked because the delegate's did-present may already have dismissed the alert.
    if (isVisible()) {
        // With no modal user set, the stored function is empty and nothing acts.
        if (auto user = foundation::Instances::get<ModalAlertUser>()->user) user(*this);
    }
    if (isVisible()) {
        // Fallback: with a cancel button its index is tapped; without one, index 0, the first
        // button. With no buttons at all, 0 is not below numberOfButtons(), so the alert is
        // dismissed without a button.
        int fallback = cancelButtonIndex() != kNoButton ? cancelButtonIndex() : 0;
        if (fallback < numberOfButtons()) {
            tapButtonAtIndex(fallback);
        } else {
            dismissWithClickedButtonIndex(kNoButton, false);
        }
    }
    return clicked_;
}

void UIAlertView::setModalUser(ModalUser user) { foundation::Instances::get<ModalAlertUser>()->user = std::move(user); }

void UIAlertView::tapPreferredButton(UIAlertView& alert) {
    // With neither an other nor a cancel button, kNoButton is passed on as it is.
    alert.tapButtonAtIndex(alert.firstOtherButtonIndex() != kNoButton ? alert.firstOtherButtonIndex()
                                                                       : alert.cancelButtonIndex());
}

void UIAlertView::addPresentationObserver(PresentationObserver observer) {
    // Empty functions are never stored, so every stored observer can be called.
    if (observer) foundation::Instances::get<AlertObservers>()->observers.push_back(std::move(observer));
}

void UIAlertView::willPresent() {
    if (auto d = delegate()) d->willPresentAlertView(*this);
}

void UIAlertView::didPresent() {
    if (auto d = delegate()) d->didPresentAlertView(*this);
    // Loops over a copy, so an observer that adds another observer doesn't disturb the loop; the
    // new one only hears of later alerts.
    auto observers = foundation::Instances::get<AlertObservers>()->observers;
    for (auto& o : observers) o(*this);
}

void UIAlertView::clickedButton(int index) {
    // Recorded before the delegate runs, and runModal returns this value.
    clicked_ = index;
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void UIAlertView::willDismiss(int index) {
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}

void UIAlertView::didDismiss(int index) {
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

}  // namespace platform::uikit

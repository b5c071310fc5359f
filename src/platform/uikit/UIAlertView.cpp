#include "platform/uikit/UIAlertView.h"

#include "platform/foundation/Instances.h"

namespace platform::uikit {

namespace {
struct AlertObservers {
    std::vector<UIAlertView::PresentationObserver> observers;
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
    if (!cancelButtonTitle.empty()) alert->cancelIndex_ = alert->addButtonWithTitle(std::move(cancelButtonTitle));
    for (auto& t : otherButtonTitles) {
        int index = alert->addButtonWithTitle(std::move(t));
        if (alert->firstOther_ == kNoButton) alert->firstOther_ = index;
    }
    return alert;
}

void UIAlertView::addPresentationObserver(PresentationObserver observer) {
    if (observer) foundation::Instances::get<AlertObservers>()->observers.push_back(std::move(observer));
}

void UIAlertView::willPresent() {
    if (auto d = delegate()) d->willPresentAlertView(*this);
}

void UIAlertView::didPresent() {
    if (auto d = delegate()) d->didPresentAlertView(*this);
    auto observers = foundation::Instances::get<AlertObservers>()->observers;
    for (auto& o : observers) o(*this);
}

void UIAlertView::clickedButton(int index) {
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void UIAlertView::willDismiss(int index) {
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}

void UIAlertView::didDismiss(int index) {
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

}  // namespace platform::uikit

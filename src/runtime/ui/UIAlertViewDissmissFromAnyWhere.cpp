/*
 * Tracks the alert presented last through a presentation observer that is registered once. Any
 * code can then ask whether that alert is still showing, or dismiss it as if a button were tapped.
 * All of this shares one process-wide AlertState.
 */
#include "runtime/ui/UIAlertViewDissmissFromAnyWhere.h"

#include "platform/foundation/Instances.h"
#include "platform/uikit/UIAlertView.h"
#include "runtime/core/EventService.h"

namespace kestrane {

using platform::uikit::UIAlertView;

namespace {

// Process-wide, main thread only.
struct AlertState {
    // Weak, so a released alert reads as gone rather than being kept alive by this record.
    std::weak_ptr<UIAlertView> last;
    bool open = false;
    bool attached = false;
};

AlertState& state() { return *platform::foundation::Instances::get<AlertState>(); }

}  // namespace

void UIAlertViewDissmissFromAnyWhere::attachToAlertPresentation() {
    // A second registration would record each alert, and fire the show event, twice.
    if (state().attached) return;
    state().attached = true;
    UIAlertView::addPresentationObserver([](UIAlertView& alert) { didPresentAlertView(alert); });
}

bool UIAlertViewDissmissFromAnyWhere::isAttached() { return state().attached; }

void UIAlertViewDissmissFromAnyWhere::didPresentAlertView(UIAlertView& alert) {
    auto& current = state();
    current.last = std::static_pointer_cast<UIAlertView>(alert.shared_from_this());
    current.open = true;
    EventService::instance()->fireEvent(NVEvent::screenAlertDidShow, {{"title", alert.title()}});
}

std::shared_ptr<UIAlertView> UIAlertViewDissmissFromAnyWhere::lastShownAlert() { return state().last.lock(); }

bool UIAlertViewDissmissFromAnyWhere::hasAlertOpen() {
    auto& current = state();
    auto alert = current.last.lock();
    // Closed by the user meanwhile: the platform's alert is no longer visible.
    if (current.open && (!alert || !alert->isVisible())) current.open = false;
    return current.open;
}

void UIAlertViewDissmissFromAnyWhere::dissmissWithButtonIndex(int buttonIndex, bool animated) {
    if (!hasAlertOpen()) return;
    auto alert = state().last.lock();
    // Cleared before dismissing, so a delegate reacting to the click, or a nested call, sees no
    // open alert and cannot dismiss and answer it again.
    state().open = false;
    alert->dismissWithClickedButtonIndex(buttonIndex, animated);
    if (auto delegate = alert->delegate()) delegate->alertViewClickedButtonAtIndex(*alert, buttonIndex);
}

}  // namespace kestrane

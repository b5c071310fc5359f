/*
 * Keeps whether the keyboard's accessory bar is hidden and applies it to the shared keyboard both
 * when it is set and, through an observer added in pluginInitialize, each time the keyboard is
 * about to show. The observer's token is removed in dispose and in the destructor.
 */
#include "platform/web/KeyboardPlugin.h"

#include "platform/uikit/UIKeyboard.h"
#include "platform/web/UIWebView.h"

namespace platform::web {

KeyboardPlugin::~KeyboardPlugin() { foundation::NotificationCenter::defaultCenter().removeObserver(keyboardObserver_); }

void KeyboardPlugin::setHideKeyboardAccessoryBar(bool hide) {
    hideKeyboardAccessoryBar_ = hide;
    applyToKeyboard();
}

void KeyboardPlugin::applyToKeyboard() const {
    auto view = webView();
    // With no view or no window the value is only stored; the observer's next call applies it.
    if (view && view->window()) uikit::UIKeyboard::shared().setAccessoryBarHidden(hideKeyboardAccessoryBar_);
}

void KeyboardPlugin::pluginInitialize() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Dropping the earlier token first means a repeated initialize does not leave a second
    // observer behind.
    center.removeObserver(keyboardObserver_);
    // The plug-in's owner outlives the observer: dispose and the destructor remove it.
    keyboardObserver_ = center.addObserver(uikit::UIKeyboardWillShowNotification,
                                           [this](const foundation::Notification&) { applyToKeyboard(); });
}

void KeyboardPlugin::dispose() { foundation::NotificationCenter::defaultCenter().removeObserver(keyboardObserver_); }

bool KeyboardPlugin::execute(const BridgeCommand& command) {
    // Other actions return false and are left unanswered here.
    if (command.action != "hideKeyboardAccessoryBar") return false;
    const auto& arguments = command.arguments;
    // Only a boolean true as the first argument hides the bar; a missing, non-boolean or false
    // argument shows it, so ["yes"] shows it.
    setHideKeyboardAccessoryBar(!arguments.empty() && arguments[0].is_bool() && arguments[0].as_bool());
    command.success();
    return true;
}

}  // namespace platform::web

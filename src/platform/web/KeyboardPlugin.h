#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/web/BridgePlugin.h"

namespace platform::web {

// The framework's keyboard plug-in: whether the keyboard of its web view shows
// the bar of form controls above it. The setting is applied to the keyboard
// when it is set and each time the keyboard is about to show, while the web
// view is in a window. Pages reach it as the plug-in "Keyboard" (action
// "hideKeyboardAccessoryBar" with one boolean); the native side through
// the controller's registry under the same name.
class KeyboardPlugin : public BridgePlugin {
public:
    static constexpr const char* kClassName = "KeyboardPlugin";
    static constexpr const char* kRegistryName = "Keyboard";

    ~KeyboardPlugin() override;

    bool hideKeyboardAccessoryBar() const { return hideKeyboardAccessoryBar_; }
    void setHideKeyboardAccessoryBar(bool hide);

    void pluginInitialize() override;
    void dispose() override;
    bool execute(const BridgeCommand& command) override;

private:
    // The keyboard takes the setting while the web view is on screen.
    void applyToKeyboard() const;

    bool hideKeyboardAccessoryBar_ = false;
    foundation::NotificationCenter::Token keyboardObserver_;
};

}  // namespace platform::web

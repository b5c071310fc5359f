/*
 * Keeps one styling hook in a function-local static; each call to setUIStylingHook replaces the
 * previous hook.
 */
#include "platform/uikit/UIStyleProperties.h"

namespace platform::uikit {

namespace {
UIStylingHook& hookSlot() {
    static UIStylingHook hook;
    return hook;
}
}  // namespace

void setUIStylingHook(UIStylingHook hook) { hookSlot() = std::move(hook); }
const UIStylingHook& uiStylingHook() { return hookSlot(); }

}  // namespace platform::uikit

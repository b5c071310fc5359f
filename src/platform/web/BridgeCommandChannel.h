#pragma once

#include <memory>

#include "platform/js/JSContext.h"
#include "platform/web/BridgeCommand.h"

namespace platform::web {

class BridgeViewController;
class UIWebView;

// The native end of the framework's page script (resources/www/bridge.js): the
// global `__BridgeNative` with `exec(callbackId, service, action, argumentsJSON)`.
// A command runs on a later turn of the main run loop: the controller's plug-in
// of that service (`getCommandInstance`) executes it, and its answers call
// `bridge.callbackFromNative(callbackId, isSuccess, status, message, keepCallback)`
// in the document that sent it, as long as that document is still shown.
class BridgeCommandChannel {
public:
    static constexpr const char* kNativeGlobal = "__BridgeNative";
    static constexpr const char* kPageGlobal = "bridge";

    static void install(js::JSContext& context, std::weak_ptr<BridgeViewController> controller,
                        std::weak_ptr<UIWebView> webView);
    // "OK", "CLASS_NOT_FOUND", "INVALID_ACTION", "ERROR".
    static const char* statusName(BridgeCommandStatus status);
};

}  // namespace platform::web

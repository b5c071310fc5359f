/*
 * Connects page script to native plug-ins. `install` puts an object with one `exec` function into
 * the context's globals. `exec` builds a BridgeCommand from its four text arguments and posts it
 * to the main run loop. Later, `run` looks up the controller's plug-in for the service and lets it
 * execute the command. Each command carries a reply from `replyTo` that calls the page's
 * `callbackFromNative`, and unknown services or actions are answered there with their status and a
 * message.
 */
#include "platform/web/BridgeCommandChannel.h"

#include <boost/json.hpp>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/BridgePlugin.h"
#include "platform/web/BridgeViewController.h"
#include "platform/web/PageObject.h"
#include "platform/web/UIWebView.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// The answer goes to the document that sent the command, and only while it is shown.
BridgeCommand::Reply replyTo(std::weak_ptr<JSContext> weakContext, std::weak_ptr<UIWebView> weakView,
                             std::string callbackId) {
    // `done` is shared by every copy of the reply. Once a final answer (keepCallback false) has
    // gone out, any later success or error call is ignored.
    auto done = std::make_shared<bool>(false);
    // Created by `replyTo`, this closure is the command's only route back into the page.
    return [weakContext, weakView, callbackId, done](BridgeCommandStatus status, const boost::json::value& message,
                                                     bool keepCallback) {
        if (*done) return;
        auto context = weakContext.lock();
        auto view = weakView.lock();
        // The reply is dropped while the context or view is gone, or while the view shows a
        // different context. Such a dropped reply is not marked done.
        if (!context || !view || view->javaScriptContext() != context) return;
        if (!keepCallback) *done = true;
        JSValue page = context->global(BridgeCommandChannel::kPageGlobal);
        JSValue callback = page.isObject() ? page.get("callbackFromNative") : JSValue();
        // A page without `bridge.callbackFromNative` receives nothing, yet the reply already
        // counts as used.
        if (!callback.isFunction()) return;
        callback.callWithThis(page, {JSValue::fromString(*context, callbackId),
                                     JSValue::fromBool(*context, status == BridgeCommandStatus::OK),
                                     JSValue::fromString(*context, BridgeCommandChannel::statusName(status)),
                                     JSValue::fromJSON(*context, message), JSValue::fromBool(*context, keepCallback)});
    };
}

void run(const std::shared_ptr<BridgeViewController>& controller, BridgeCommand command) {
    // A controller that no longer exists is treated like an unknown plug-in.
    auto plugin = controller ? controller->getCommandInstance(command.service) : nullptr;
    if (!plugin) {
        Log::warning(str("Bridge command for unknown plug-in \"", command.service, "\""));
        command.reply(BridgeCommandStatus::ClassNotFound, boost::json::string("Class not found: " + command.service),
                      false);
        return;
    }
    // A false result from `execute` means the action is unknown; for any other outcome, answering
    // is left to the plug-in.
    if (!plugin->execute(command)) {
        Log::warning(str("Bridge command \"", command.action, "\" unknown to plug-in \"", command.service, "\""));
        command.reply(BridgeCommandStatus::InvalidAction, boost::json::string("Invalid action: " + command.action),
                      false);
    }
}

}  // namespace

const char* BridgeCommandChannel::statusName(BridgeCommandStatus status) {
    switch (status) {
    case BridgeCommandStatus::OK: return "OK";
    case BridgeCommandStatus::ClassNotFound: return "CLASS_NOT_FOUND";
    case BridgeCommandStatus::InvalidAction: return "INVALID_ACTION";
    case BridgeCommandStatus::Error: return "ERROR";
    }
    // Reached only for values outside the four enumerators.
    return "ERROR";
}

void BridgeCommandChannel::install(JSContext& context, std::weak_ptr<BridgeViewController> controller,
                                   std::weak_ptr<UIWebView> webView) {
    std::weak_ptr<JSContext> weakContext = context.shared_from_this();
    JSValue native = context.makeObject({
        {"exec", [controller, webView, weakContext](JSContext& context, const JSContext::Arguments& arguments) {
             BridgeCommand command;
             command.callbackId = argumentText(arguments, 0);
             command.service = argumentText(arguments, 1);
             command.action = argumentText(arguments, 2);
             boost::system::error_code error;
             // Arguments that aren't valid JSON, or aren't an array, leave `arguments` empty
             // instead of failing the call.
             boost::json::value parsed = boost::json::parse(argumentText(arguments, 3), error);
             if (!error && parsed.is_array()) command.arguments = std::move(parsed.get_array());
             command.reply = replyTo(weakContext, webView, command.callbackId);
             // As on the phone, the page's call returns before the plug-in runs.
             RunLoop::main().post([controller, command = std::move(command)]() mutable {
                 run(controller.lock(), std::move(command));
             });
             // The page's call returns undefined at once, and the result arrives only through the
             // callback.
             return JSValue::undefined(context);
         }},
    });
    context.setGlobal(kNativeGlobal, native);
}

}  // namespace platform::web

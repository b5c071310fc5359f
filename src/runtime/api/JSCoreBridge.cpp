/*
 * Installs the bridge's `send` object into a page's script context and routes what the page sends
 * through it. "noop" and "log" are handled at once; a method of the API table is posted to the
 * main run loop, where a fresh call context gets default callbacks that look up the page's
 * callback names in the message and evaluate the answer back into the web view. `installedObject_`
 * remembers what the bridge put in, so the same document is not given a second object and a global
 * the page made itself is never removed. Answers carry the sending document's context weakly, and
 * `fireCallback` drops them once the web view shows another document.
 */
#include "runtime/api/JSCoreBridge.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/core/ApplicationOrigin.h"
#include "runtime/ui/APICallContext.h"
#include "runtime/ui/NVHybridViewController.h"

namespace kestrane {

using namespace platform::foundation;
using platform::js::JSContext;
using platform::js::JSValue;

std::shared_ptr<JSCoreBridge> JSCoreBridge::initWithUIWebView(const std::shared_ptr<platform::web::UIWebView>& webView,
                                                              const std::shared_ptr<NVHybridViewController>& controller) {
    auto bridge = std::make_shared<JSCoreBridge>();
    bridge->webView_ = webView;
    bridge->webViewController_ = controller;
    return bridge;
}

std::shared_ptr<JSCoreBridge> JSCoreBridge::initWithJSContext(std::shared_ptr<JSContext> context) {
    auto bridge = std::make_shared<JSCoreBridge>();
    bridge->jsContext_ = std::move(context);
    return bridge;
}

void JSCoreBridge::attachToWebView() {
    auto view = webView();
    if (!view) return;
    if (!ApplicationOrigin::isApplicationOrigin(view->documentURL())) {
        // A foreign document gets no bridge; an earlier document's context is over.
        jsContext_.reset();
        installedObject_ = JSValue();
        return;
    }
    jsContext_ = view->javaScriptContext();
    attachToJsContext();
}

void JSCoreBridge::attachToJsContext() {
    auto context = jsContext_;
    if (!context) return;
    JSValue kestraneObject = context->global("kestrane");
    JSValue installed = context->global(kBridgeGlobal);
    // Both tests are needed: a new document brings a new context, so an object installed in the
    // previous one no longer counts and is installed again. On the same document a second call
    // installs nothing but still fires the usable event.
    bool ours = installedObject_.context() == context && installed.strictEquals(installedObject_);
    if (!ours) {
        // Held weakly, so the object in the page does not keep the bridge alive; once the bridge
        // is gone, `send` in the page does nothing and returns undefined.
        std::weak_ptr<JSCoreBridge> weak = weak_from_this();
        JSValue object = context->makeObject(
            {{"send", [weak](JSContext& ctx, const JSContext::Arguments& arguments) {
                  auto bridge = weak.lock();
                  // An argument JSON cannot hold (a cycle, a function) gives nothing and is ignored.
                  if (bridge && !arguments.empty()) {
                      // The calling context goes along weakly, so that the answers can later check
                      // that they still reach the document that asked.
                      if (auto message = arguments[0].toJSON()) bridge->send(*message, ctx.weak_from_this());
                  }
                  return JSValue::undefined(ctx);
              }}});
        context->setGlobal(kBridgeGlobal, object);
        installedObject_ = object;
        if (auto controller = webViewController()) controller->setupJSContext(context);
    }
    // `kestraneObject` was read before the install; the event fires on every attach, whether or
    // not a new object went in.
    if (kestraneObject.isObject()) context->evaluate(kUsableScript);
}

void JSCoreBridge::detachFromWebView() {
    removeFromJSContext();
    jsContext_.reset();
}

void JSCoreBridge::detachFromJSContext() {
    removeFromJSContext();
    jsContext_.reset();
}

void JSCoreBridge::removeFromJSContext() {
    // Only our own object goes; a global the page made itself is the page's.
    if (jsContext_ && installedObject_.context() == jsContext_ &&
        jsContext_->global(kBridgeGlobal).strictEquals(installedObject_)) {
        jsContext_->removeGlobal(kBridgeGlobal);
    }
    installedObject_ = JSValue();
}

// With no context held, the weak reference is already expired, so any answer to this message is
// dropped and logged.
void JSCoreBridge::send(const Value& value) { send(value, jsContext_); }

void JSCoreBridge::send(const Value& value, const std::weak_ptr<JSContext>& document) {
    if (!value.is_object()) return;
    const Dictionary& message = value.as_object();
    if (handleSpecialApiMethods(message)) return;
    auto method = stringAtKeyPath(message, "method");
    // The socket's binding message has no meaning here and is not in the table.
    if (!method || !APICallTable::isMethodName(*method)) return;

    // Copied once into shared, read-only storage, so the posted task and all three reply closures
    // read the same message without copying it again.
    auto shared = std::make_shared<const Dictionary>(message);
    std::weak_ptr<JSCoreBridge> weak = weak_from_this();
    RunLoop::main().post([weak, shared, document, name = *method] {
        auto context = APICallContext::create();
        if (auto bridge = weak.lock()) {
            if (auto controller = bridge->webViewController()) controller->setupCallContext(*context);
        }
        // The callback name is looked up only when an answer comes. If the message has no name at
        // that key path, the answer is silently dropped; for example, a message without
        // "callbacks.failure" never hears of a failure.
        auto reply = [&](const char* keyPath) {
            return [weak, shared, document, keyPath](const Dictionary& parameters) {
                auto callback = stringAtKeyPath(*shared, keyPath);
                if (!callback) return;
                if (auto bridge = weak.lock()) bridge->fireCallback(*callback, parameters, document);
            };
        };
        context->setDefaultFailureCallbackBlock(reply("callbacks.failure"));
        context->setDefaultRecurringCallbackBlock(reply("callbacks.recurring"));
        context->setDefaultSuccessCallbackBlock(reply("callbacks.success"));
        context->setMessage(*shared);
        APICalls::instance()->callMethod(name, context);
    });
}

bool JSCoreBridge::handleSpecialApiMethods(const Dictionary& message) {
    auto method = stringAtKeyPath(message, "method");
    if (method == "noop") return true;
    if (method == "log") {
        Log::info(NVNativeAPI::logLineForMessage(message));
        return true;
    }
    return false;
}

std::string JSCoreBridge::callbackScript(const std::string& name, const Dictionary& parameters) {
    Dictionary callback{{"callback", name}, {"parameters", parameters}};
    // For example, name "cb1" with empty parameters gives
    // `window.kestrane.nativeBridge.message_handler(` followed by the pretty JSON of {"callback":
    // "cb1", "parameters": {}} and `);`.
    return str("window.kestrane.nativeBridge.message_handler(", writeJSONPretty(callback), ");");
}

void JSCoreBridge::fireCallback(const std::string& name, const Dictionary& parameters) {
    auto view = webView();
    if (!view) return;
    view->stringByEvaluatingJavaScriptFromString(callbackScript(name, parameters));
}

void JSCoreBridge::fireCallback(const std::string& name, const Dictionary& parameters,
                                const std::weak_ptr<JSContext>& document) {
    auto view = webView();
    if (!view) return;
    auto asked = document.lock();
    // A reload or navigation gives the web view a new context, so a late answer meant for the old
    // page fails this test and is not evaluated in the new one.
    if (!asked || view->javaScriptContext() != asked) {
        Log::info(str("API: answer \"", name,
                      "\" dropped: the page has loaded another document since it asked"));
        return;
    }
    view->stringByEvaluatingJavaScriptFromString(callbackScript(name, parameters));
}

}  // namespace kestrane

#include "runtime/api/JSCoreBridge.h"

#include "platform/foundation/Log.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/ApplicationOrigin.h"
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
    if (!installed.isObject()) {
        std::weak_ptr<JSCoreBridge> weak = weak_from_this();
        context->setGlobal(kBridgeGlobal,
                           context->makeObject({{"send", [weak](JSContext& ctx, const JSContext::Arguments& arguments) {
                                                     auto bridge = weak.lock();
                                                     if (bridge && !arguments.empty()) {
                                                         if (auto message = arguments[0].toJSON()) bridge->send(*message);
                                                     }
                                                     return JSValue::undefined(ctx);
                                                 }}}));
        if (auto controller = webViewController()) controller->setupJSContext(context);
    }
    if (kestraneObject.isObject()) context->evaluate(kUsableScript);
}

void JSCoreBridge::detachFromWebView() {
    removeFromJSContext();
    jsContext_.reset();
}

void JSCoreBridge::removeFromJSContext() {
    if (jsContext_) jsContext_->removeGlobal(kBridgeGlobal);
}

void JSCoreBridge::send(const Value& value) {
    if (!value.is_object()) return;
    const Dictionary& message = value.as_object();
    if (handleSpecialApiMethods(message)) return;
    // The API methods are dispatched by the native API once it has its method
    // table; until then no other message is run or answered.
}

bool JSCoreBridge::handleSpecialApiMethods(const Dictionary& message) {
    auto method = stringAtKeyPath(message, "method");
    if (method == "noop") return true;
    if (method == "log") {
        Log::info(str("API: logging: ", stringAtKeyPath(message, "parameters.text").value_or("")));
        return true;
    }
    return false;
}

std::string JSCoreBridge::callbackScript(const std::string& name, const Dictionary& parameters) {
    Dictionary callback{{"callback", name}, {"parameters", parameters}};
    return str("window.kestrane.nativeBridge.message_handler(", writeJSONPretty(callback), ");");
}

void JSCoreBridge::fireCallback(const std::string& name, const Dictionary& parameters) {
    auto view = webView();
    if (!view) return;
    view->stringByEvaluatingJavaScriptFromString(callbackScript(name, parameters));
}

}  // namespace kestrane

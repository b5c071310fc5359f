/*
 * Builds page objects out of scripts. installPageObject adds a "report" native that logs a
 * JavaScript exception as a warning and wraps the natives in one object. It evaluates the shared
 * helper script on each install and calls it with that object, then evaluates the object's own
 * script and calls it with (native, global object, helpers). The helpers' fire() runs the "on"
 * handler first, then a copy of the listener list, so a listener added or removed during dispatch
 * does not change that dispatch.
 */
#include "platform/web/PageObject.h"

#include "platform/foundation/Log.h"
#include "platform/js/JSResult.h"

namespace platform::web {

using foundation::Log;
using js::JSContext;
using js::JSValue;

namespace {

// The helpers read and write listeners in `target._.listeners`, so each target must already have a
// `_` object before addEventListener or fire is used on it.
constexpr const char* kPageHelpers = R"JS((function (native) {
  function domError(name, message) {
    var error = new Error(name + ': ' + message);
    error.name = name;
    return error;
  }
  function run(listener, target, event) {
    try {
      if (typeof listener === 'function') listener.call(target, event);
      else if (listener && typeof listener.handleEvent === 'function') listener.handleEvent(event);
    } catch (error) {
      native.report(String(error && error.stack ? error + '\n' + error.stack : error));
    }
  }
  function fire(target, type, details) {
    var event = {type: type, target: target, currentTarget: target, bubbles: false, cancelable: false,
                 preventDefault: function () {}, stopPropagation: function () {}};
    for (var key in details) event[key] = details[key];
    run(target['on' + type], target, event);
    (target._.listeners[type] || []).slice().forEach(function (listener) { run(listener, target, event); });
  }
  function addListenerMethods(proto) {
    proto.addEventListener = function (type, listener) {
      if (!listener) return;
      var list = this._.listeners[type] || (this._.listeners[type] = []);
      if (list.indexOf(listener) < 0) list.push(listener);
    };
    proto.removeEventListener = function (type, listener) {
      var list = this._.listeners[type];
      if (!list) return;
      var at = list.indexOf(listener);
      if (at >= 0) list.splice(at, 1);
    };
  }
  return {domError: domError, fire: fire, addListenerMethods: addListenerMethods};
}))JS";

}  // namespace

std::string argumentText(const JSContext::Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index].toString() : std::string();
}

JSValue installPageObject(JSContext& context, std::string_view name, std::string_view script,
                          JSContext::NativeFunctions natives) {
    // It is appended after the caller's natives. The helpers' run() logs a throwing listener
    // through it, with the error's stack added when there is one.
    natives.emplace_back("report", [](JSContext& context, const JSContext::Arguments& arguments) {
        Log::warning("JavaScript exception: " + argumentText(arguments, 0));
        return JSValue::undefined(context);
    });
    JSValue native = context.makeObject(natives);
    // The helper script evaluates to a function; calling it with the native object yields the
    // {domError, fire, addListenerMethods} object passed to the page object's script.
    JSValue helpers = context.evaluate(kPageHelpers, "page objects").value().call({native}).value();
    JSValue object = context.evaluate(script, name).value();
    return object.call({native, context.globalObject(), helpers}).value();
}

}  // namespace platform::web

#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/js/JSException.h"
#include "platform/js/JSResult.h"
#include "platform/js/JSValue.h"
#include "platform/js/JSVirtualMachine.h"

namespace platform::js {

// One JavaScript global context (a realm: its own global object and built-ins)
// on a virtual machine. A web view makes one per document, with the global
// object serving as `window`; a headless runtime makes its own on a separate
// machine.
//
// Lifetime: the context lives while its handle or any JSValue of it exists.
// Native closures are owned by the engine and destroyed when the collector finds
// them unreachable or, at the latest, when the virtual machine goes.
//
// Threads: use a context from one thread at a time; it is not tied to the
// thread that created it. Contexts on separate virtual machines may run on
// separate threads at the same time. Contexts sharing a machine share its
// heap: use them all from one thread at a time (see JSVirtualMachine.h).
class JSContext : public std::enable_shared_from_this<JSContext> {
public:
    using Arguments = std::vector<JSValue>;
    // A native function: the context it is called in and the call's arguments.
    // To throw in JavaScript, return `context.throwError(message)`. A C++
    // exception that escapes is caught at the boundary and thrown in JavaScript
    // as an Error with its message.
    using NativeFunction = std::function<JSValue(JSContext& context, const Arguments& arguments)>;
    using NativeFunctions = std::vector<std::pair<std::string, NativeFunction>>;
    using ExceptionHandler = std::function<void(JSContext& context, const JSException& exception)>;

    // A context on a virtual machine of its own.
    static std::shared_ptr<JSContext> create();
    // A context on `machine`, sharing its heap with the machine's other contexts.
    static std::shared_ptr<JSContext> create(std::shared_ptr<JSVirtualMachine> machine);
    // The same, with a global object of the class named `globalClassName`
    // (a web document's "Window"): Object.prototype.toString names it, and
    // the prototype it gets, unlike the global object's own, can be replaced.
    static std::shared_ptr<JSContext> create(std::shared_ptr<JSVirtualMachine> machine,
                                             std::string_view globalClassName);

    ~JSContext();
    JSContext(const JSContext&) = delete;
    JSContext& operator=(const JSContext&) = delete;

    const std::shared_ptr<JSVirtualMachine>& virtualMachine() const { return machine_; }
    // A run of this context nested in another context's run is a run of its own
    // (JSVirtualMachine::Run): the watchdog names it, and its time is not the
    // enclosing run's. For a page, whose code native code may call from inside
    // another page's script.
    void setRunsApart(bool apart) { runsApart_ = apart; }
    bool runsApart() const { return runsApart_; }
    // For callers of the C interface; valid while this context lives.
    JSGlobalContextRef raw() const { return ctx_; }

    // Runs `script` as global code. `sourceURL` and `startingLine` name the place
    // in exceptions and stacks.
    JSResult evaluate(std::string_view script, std::string_view sourceURL = {},
                      int startingLine = 1);
    // The same without telling the exception handler: for script run from inside
    // a native function, whose exception goes back to the calling script.
    JSResult evaluateUnreported(std::string_view script, std::string_view sourceURL = {},
                                int startingLine = 1);
    // Runs `script` and answers its result's string conversion; "" when it threw,
    // and the exception goes to the handler or, without one, to the log.
    std::string evaluateToString(std::string_view script, std::string_view sourceURL = {});

    JSValue globalObject();
    // Globals by name: undefined, nothing or "" when absent.
    JSValue global(std::string_view name);
    std::optional<boost::json::value> globalJSON(std::string_view name);
    std::string globalString(std::string_view name);
    void setGlobal(std::string_view name, const JSValue& value);
    void setGlobalJSON(std::string_view name, const boost::json::value& json);
    void setGlobalString(std::string_view name, std::string_view text);
    bool hasGlobal(std::string_view name);
    // Deletes the global; false when it could not be deleted (`var` globals).
    bool removeGlobal(std::string_view name);

    // A JavaScript function (typeof "function", with call, apply and bind) that
    // runs `function`. Do not capture JSValues of this context in `function`:
    // they would keep the context alive; it gets the context and its arguments.
    JSValue makeFunction(std::string_view name, NativeFunction function);
    // Makes a function and sets it as the global `name`, or as the property
    // `name` of `object`. Answers the function.
    JSValue exportFunction(std::string_view name, NativeFunction function);
    JSValue exportFunction(const JSValue& object, std::string_view name, NativeFunction function);
    // A plain object whose properties are the given native functions, in order.
    JSValue makeObject(const NativeFunctions& functions);

    // From inside a native function: throw `exception`, or a new Error with
    // `message`, once the function returns. Both answer undefined, so that
    // `return context.throwError("...")` reads naturally. Outside a native call
    // there is nothing to throw from; the request is logged and ignored.
    JSValue throwError(std::string_view message);
    JSValue throwValue(const JSValue& exception);

    // Called with every exception that reaches native code (evaluate, calls,
    // property access, conversions), on the thread that ran the script. Without a
    // handler, results carry their exceptions and the rest are logged.
    void setExceptionHandler(ExceptionHandler handler);
    // Hands an exception to the handler, or logs it when there is none.
    void reportException(const JSException& exception);

private:
    friend class JSValue;
    friend class JSVirtualMachine;
    struct NativeCall;

    JSContext(std::shared_ptr<JSVirtualMachine> machine, JSClassRef globalClass);
    bool notifyHandler(const JSException& exception);
    JSValue wrap(JSValueRef value);
    static JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                 size_t argumentCount, const JSValueRef arguments[],
                                 JSValueRef* exception);
    static void finalizeNative(JSObjectRef function);
    // Runs the machine's queued microtasks inside a call of this context: at the
    // end of an outermost run of it.
    void runMicrotasks() const;

    std::shared_ptr<JSVirtualMachine> machine_;
    JSGlobalContextRef ctx_ = nullptr;
    // Made on first use, protected while the context lives.
    mutable JSObjectRef microtaskRunner_ = nullptr;
    bool runsApart_ = false;
    ExceptionHandler exceptionHandler_;
    bool reporting_ = false;
    // The innermost native call in progress on this context, if any.
    NativeCall* nativeCall_ = nullptr;
};

}  // namespace platform::js

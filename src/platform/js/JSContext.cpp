#include "platform/js/JSContext.h"

#include <exception>
#include <map>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/js/JSString.h"

namespace platform::js {

using foundation::Log;
using foundation::str;

// The state of one native call in progress: what the function asked to throw.
struct JSContext::NativeCall {
    NativeCall* outer = nullptr;
    JSValue pendingException;
};

namespace {

// What the engine keeps for each native function: the closure and whom to call
// it with. Owned by the function object and handed back by its finalizer.
struct NativeClosure {
    std::weak_ptr<JSContext> context;
    JSContext::NativeFunction function;
    std::string name;
    std::shared_ptr<JSVirtualMachine::ReleaseQueue> releases;
};

JSValueRef doNothing(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                     JSValueRef*) {
    return JSValueMakeUndefined(ctx);
}

JSValueRef makeErrorRef(JSContextRef ctx, std::string_view message) {
    JSValueRef text = JSValueMakeString(ctx, JSString(message).raw());
    return JSObjectMakeError(ctx, 1, &text, nullptr);
}

}  // namespace

std::shared_ptr<JSContext> JSContext::create() {
    return create(JSVirtualMachine::create());
}

std::shared_ptr<JSContext> JSContext::create(std::shared_ptr<JSVirtualMachine> machine) {
    if (!machine) machine = JSVirtualMachine::create();
    return std::shared_ptr<JSContext>(new JSContext(std::move(machine), nullptr));
}

std::shared_ptr<JSContext> JSContext::create(std::shared_ptr<JSVirtualMachine> machine,
                                             std::string_view globalClassName) {
    // One class per name for the life of the process (main thread only, as contexts are).
    static std::map<std::string, JSClassRef, std::less<>> classes;
    auto found = classes.find(globalClassName);
    if (found == classes.end()) {
        std::string name(globalClassName);
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = name.c_str();  // copied by the class
        found = classes.emplace(name, JSClassCreate(&definition)).first;
    }
    if (!machine) machine = JSVirtualMachine::create();
    return std::shared_ptr<JSContext>(new JSContext(std::move(machine), found->second));
}

JSContext::JSContext(std::shared_ptr<JSVirtualMachine> machine, JSClassRef globalClass)
    : machine_(std::move(machine)), ctx_(JSGlobalContextCreateInGroup(machine_->raw(), globalClass)) {}

JSContext::~JSContext() {
    if (microtaskRunner_) JSValueUnprotect(ctx_, microtaskRunner_);
    // The global object is abandoned here; closures made in this context are
    // finalized by the machine's collector, or when the machine itself goes
    // right after (when this context was its last user).
    JSGlobalContextRelease(ctx_);
    machine_->drainReleases();
}

void JSContext::runMicrotasks() const {
    if (!microtaskRunner_) {
        microtaskRunner_ = JSObjectMakeFunctionWithCallback(ctx_, nullptr, &JSVirtualMachine::runMicrotasks);
        JSValueProtect(ctx_, microtaskRunner_);
    }
    // What the jobs throw is theirs (reported by the engine) or the watchdog's end
    // of them: nothing for the caller of the run.
    JSValueRef ignored = nullptr;
    JSObjectCallAsFunction(ctx_, microtaskRunner_, nullptr, 0, nullptr, &ignored);
}

JSValue JSContext::wrap(JSValueRef value) {
    return JSValue(shared_from_this(), value);
}

JSResult JSContext::evaluate(std::string_view script, std::string_view sourceURL,
                             int startingLine) {
    // The handler may drop the last outside handle to this context; stay alive until done.
    auto self = shared_from_this();
    JSResult result = evaluateUnreported(script, sourceURL, startingLine);
    if (result.threw()) notifyHandler(*result.exception());
    return result;
}

JSResult JSContext::evaluateUnreported(std::string_view script, std::string_view sourceURL,
                                       int startingLine) {
    // A script may drop the last outside handle to this context; stay alive until done.
    auto self = shared_from_this();
    JSString source(script);
    std::optional<JSString> url;
    if (!sourceURL.empty()) url.emplace(sourceURL);
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*this);
    JSValueRef value = JSEvaluateScript(ctx_, source.raw(), nullptr, url ? url->raw() : nullptr,
                                        startingLine, &exception);
    JSResult result = exception ? JSResult(JSException::fromThrown(wrap(exception)))
                                : JSResult(wrap(value));
    machine_->drainReleases();
    return result;
}

std::string JSContext::evaluateToString(std::string_view script, std::string_view sourceURL) {
    JSResult result = evaluate(script, sourceURL);
    if (result.threw()) {
        if (!exceptionHandler_) Log::warning("JavaScript exception: " + result.exception()->description());
        return {};
    }
    return result.value().toString();
}

JSValue JSContext::globalObject() {
    return wrap(JSContextGetGlobalObject(ctx_));
}

JSValue JSContext::global(std::string_view name) {
    return globalObject().get(name);
}

std::optional<boost::json::value> JSContext::globalJSON(std::string_view name) {
    return global(name).toJSON();
}

std::string JSContext::globalString(std::string_view name) {
    JSValue value = global(name);
    return value.isUndefined() ? std::string() : value.toString();
}

void JSContext::setGlobal(std::string_view name, const JSValue& value) {
    globalObject().set(name, value);
}

void JSContext::setGlobalJSON(std::string_view name, const boost::json::value& json) {
    setGlobal(name, JSValue::fromJSON(*this, json));
}

void JSContext::setGlobalString(std::string_view name, std::string_view text) {
    setGlobal(name, JSValue::fromString(*this, text));
}

bool JSContext::hasGlobal(std::string_view name) {
    return globalObject().has(name);
}

bool JSContext::removeGlobal(std::string_view name) {
    return globalObject().remove(name);
}

JSValue JSContext::makeFunction(std::string_view name, NativeFunction function) {
    static const JSClassRef functionClass = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.className = "Function";
        definition.callAsFunction = &JSContext::callNative;
        definition.finalize = &JSContext::finalizeNative;
        return JSClassCreate(&definition);
    }();

    machine_->drainReleases();
    auto* closure = new NativeClosure{weak_from_this(), std::move(function), std::string(name),
                                      machine_->releaseQueue()};
    JSObjectRef object = JSObjectMake(ctx_, functionClass, closure);
    JSValue made = wrap(object);
    // The name goes on before the prototype: Function.prototype's read-only
    // "name" would otherwise refuse the write.
    JSObjectSetProperty(ctx_, object, JSString("name").raw(),
                        JSValueMakeString(ctx_, JSString(name).raw()),
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    // Function.prototype of this realm, whatever the page did to the global `Function`.
    JSObjectRef plain = JSObjectMakeFunctionWithCallback(ctx_, nullptr, &doNothing);
    JSObjectSetPrototype(ctx_, object, JSObjectGetPrototype(ctx_, plain));
    return made;
}

JSValue JSContext::exportFunction(std::string_view name, NativeFunction function) {
    return exportFunction(globalObject(), name, std::move(function));
}

JSValue JSContext::exportFunction(const JSValue& object, std::string_view name,
                                  NativeFunction function) {
    JSValue made = makeFunction(name, std::move(function));
    if (!object.set(name, made)) {
        Log::warning(str("Could not export the native function '", name, "'"));
    }
    return made;
}

JSValue JSContext::makeObject(const NativeFunctions& functions) {
    JSValue object = JSValue::newObject(*this);
    for (const auto& [name, function] : functions) exportFunction(object, name, function);
    return object;
}

JSValue JSContext::throwError(std::string_view message) {
    return throwValue(JSValue::newError(*this, message));
}

JSValue JSContext::throwValue(const JSValue& exception) {
    if (!nativeCall_) {
        Log::warning("A JavaScript exception was thrown outside any native call; ignored: " +
                     exception.toString());
    } else {
        nativeCall_->pendingException = exception;
    }
    return JSValue::undefined(*this);
}

void JSContext::setExceptionHandler(ExceptionHandler handler) {
    exceptionHandler_ = std::move(handler);
}

bool JSContext::notifyHandler(const JSException& exception) {
    if (!exceptionHandler_) return false;
    if (reporting_) {
        // The handler's own script threw: do not loop.
        Log::warning("JavaScript exception in the exception handler: " + exception.description());
        return true;
    }
    reporting_ = true;
    ExceptionHandler handler = exceptionHandler_;  // the handler may replace itself
    try {
        handler(*this, exception);
    } catch (const std::exception& error) {
        Log::error(str("The JavaScript exception handler failed: ", error.what()));
    } catch (...) {
        Log::error("The JavaScript exception handler failed");
    }
    reporting_ = false;
    return true;
}

void JSContext::reportException(const JSException& exception) {
    if (!notifyHandler(exception)) Log::warning("JavaScript exception: " + exception.description());
}

JSValueRef JSContext::callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef,
                                 size_t argumentCount, const JSValueRef arguments[],
                                 JSValueRef* exception) {
    auto* closure = static_cast<NativeClosure*>(JSObjectGetPrivate(function));
    std::shared_ptr<JSContext> context = closure ? closure->context.lock() : nullptr;
    if (!context) {
        *exception = makeErrorRef(ctx, "The native function's context is gone");
        return JSValueMakeUndefined(ctx);
    }

    NativeCall call;
    call.outer = context->nativeCall_;
    context->nativeCall_ = &call;
    JSValue result;
    // Nothing may unwind into the engine: C++ exceptions become JavaScript ones.
    try {
        Arguments values;
        values.reserve(argumentCount);
        for (size_t i = 0; i < argumentCount; ++i) values.emplace_back(context, arguments[i]);
        result = closure->function(*context, values);
    } catch (const std::exception& error) {
        Log::warning(str("Native function '", closure->name, "' failed: ", error.what()));
        call.pendingException = context->wrap(makeErrorRef(ctx, error.what()));
    } catch (...) {
        Log::warning(str("Native function '", closure->name, "' failed"));
        call.pendingException = context->wrap(makeErrorRef(ctx, "Native function failed"));
    }
    context->nativeCall_ = call.outer;

    JSValueRef answer = JSValueMakeUndefined(ctx);
    if (!call.pendingException.isEmpty()) {
        *exception = call.pendingException.raw();
    } else if (!result.isEmpty()) {
        answer = result.raw();
    }
    // The engine takes the raw values straight from here; no protection needed.
    call.pendingException = JSValue();
    result = JSValue();
    // When everything else let go of the context during the call, destroying it
    // here, inside the engine, is not allowed; the next safe point does it.
    if (context.use_count() == 1) {
        auto releases = context->machine_->releaseQueue();
        releases->add(std::move(context));
    }
    return answer;
}

void JSContext::finalizeNative(JSObjectRef function) {
    auto* closure = static_cast<NativeClosure*>(JSObjectGetPrivate(function));
    if (!closure) return;
    try {
        std::shared_ptr<NativeClosure> owned(closure);
        auto releases = std::move(closure->releases);
        if (releases) releases->add(std::move(owned));
    } catch (...) {
        // Out of memory while parking: the closure has been destroyed in place.
    }
}

}  // namespace platform::js

/*
 * Implements the JSValue handle: a context pointer plus a raw engine value kept protected from the
 * collector while any copy exists. Values are made through JSContext::wrap. Conversions that can
 * run script, property access and calls go through the C interface inside a JSVirtualMachine::Run
 * scope, and thrown exceptions go to the context. toJSON and fromJSON bridge to boost::json
 * through JSON text, repairing lone-surrogate escapes the parser rejects. An empty handle acts as
 * undefined throughout.
 */
#include "platform/js/JSValue.h"

#include <boost/json/parse.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSString.h"

namespace platform::js {

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character, which
// escapedUnit treats as a failed escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escapedUnit(std::string_view json, size_t at) {
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
    int unit = 0;
    for (size_t k = 2; k < 6; ++k) {
        int digit = hexDigit(json[at + k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// JSON.stringify writes a lone surrogate as a "\ud800"-style escape, which the
// JSON parser refuses; such escapes become U+FFFD, as they do in every other
// conversion of JavaScript text.
std::string replaceLoneSurrogateEscapes(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size();) {
        // Ordinary characters, and a backslash that is the very last character, are copied as they
        // are.
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        int unit = escapedUnit(json, i);
        if (unit < 0) {  // another escape: copy it whole so "\\u..." is not misread
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = escapedUnit(json, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(json.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\ufffd";
        } else {
            out.append(json.substr(i, 6));
        }
        i += 6;
    }
    return out;
}

}  // namespace

// A null raw value, or a null context, gives a handle with neither context nor value; otherwise
// the value stays protected until this handle lets it go.
JSValue::JSValue(std::shared_ptr<JSContext> context, JSValueRef value)
    : context_(value ? std::move(context) : nullptr), value_(context_ ? value : nullptr) {
    if (value_) JSValueProtect(ctx(), value_);
}

JSValue::JSValue(const JSValue& other) : context_(other.context_), value_(other.value_) {
    if (value_) JSValueProtect(ctx(), value_);
}

JSValue::JSValue(JSValue&& other) noexcept
    : context_(std::move(other.context_)), value_(std::exchange(other.value_, nullptr)) {}

// The temporary copy takes its own protect, and the move assignment below then releases the old
// value.
JSValue& JSValue::operator=(const JSValue& other) {
    if (this != &other) *this = JSValue(other);
    return *this;
}

// The old value is unprotected before context_ is replaced, because ctx() reads the current
// context; the moved-from handle ends up empty, so its destructor releases nothing.
JSValue& JSValue::operator=(JSValue&& other) noexcept {
    if (this != &other) {
        if (value_) JSValueUnprotect(ctx(), value_);
        context_ = std::move(other.context_);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

JSValue::~JSValue() {
    if (value_) JSValueUnprotect(ctx(), value_);
}

JSContextRef JSValue::ctx() const {
    return context_ ? context_->raw() : nullptr;
}

// The object test comes first, so primitives give nullptr rather than being converted to wrapper
// objects.
JSObjectRef JSValue::object() const {
    if (!value_ || !JSValueIsObject(ctx(), value_)) return nullptr;
    return JSValueToObject(ctx(), value_, nullptr);
}

void JSValue::reportIfThrown(JSValueRef exception) const {
    if (exception) context_->reportException(JSException::fromThrown(JSValue(context_, exception)));
}

JSValue JSValue::undefined(JSContext& context) {
    return context.wrap(JSValueMakeUndefined(context.raw()));
}

JSValue JSValue::null(JSContext& context) {
    return context.wrap(JSValueMakeNull(context.raw()));
}

JSValue JSValue::fromBool(JSContext& context, bool value) {
    return context.wrap(JSValueMakeBoolean(context.raw(), value));
}

JSValue JSValue::fromNumber(JSContext& context, double value) {
    return context.wrap(JSValueMakeNumber(context.raw(), value));
}

JSValue JSValue::fromString(JSContext& context, std::string_view text) {
    return context.wrap(JSValueMakeString(context.raw(), JSString(text).raw()));
}

// Scalars map directly. 64-bit integers become doubles, so magnitudes above 2^53 lose precision;
// e.g. 9007199254740993 reads as 9007199254740992.
JSValue JSValue::fromJSON(JSContext& context, const boost::json::value& json) {
    switch (json.kind()) {
        case boost::json::kind::null: return null(context);
        case boost::json::kind::bool_: return fromBool(context, json.get_bool());
        case boost::json::kind::int64: return fromNumber(context, static_cast<double>(json.get_int64()));
        case boost::json::kind::uint64:
            return fromNumber(context, static_cast<double>(json.get_uint64()));
        case boost::json::kind::double_: return fromNumber(context, json.get_double());
        case boost::json::kind::string: return fromString(context, json.get_string());
        case boost::json::kind::array:
        case boost::json::kind::object: break;
    }
    // The runtime's writer spells non-finite numbers as null, so only they are lost, not the whole value.
    JSValueRef value = JSValueMakeFromJSONString(context.raw(), JSString(foundation::writeJSON(json)).raw());
    // Arrays and objects go through JSON text and the engine's parser; a parse failure gives null
    // with a warning rather than an empty value.
    if (!value) {
        foundation::Log::warning("Could not turn a JSON value into JavaScript");
        return null(context);
    }
    return context.wrap(value);
}

JSValue JSValue::newObject(JSContext& context) {
    return context.wrap(JSObjectMake(context.raw(), nullptr, nullptr));
}

JSValue JSValue::newArray(JSContext& context) {
    return context.wrap(JSObjectMakeArray(context.raw(), 0, nullptr, nullptr));
}

JSValue JSValue::newError(JSContext& context, std::string_view message) {
    JSValueRef text = JSValueMakeString(context.raw(), JSString(message).raw());
    return context.wrap(JSObjectMakeError(context.raw(), 1, &text, nullptr));
}

// Copies the bytes into a malloc'd block that is freed by the deallocator passed to the engine. At
// least one byte is allocated because malloc(0) may return null, which would look like failure.
// The buffer's length is still bytes.size(), so "" gives a zero-length buffer.
JSValue JSValue::newArrayBuffer(JSContext& context, std::string_view bytes) {
    // The engine frees the copy with the buffer.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    JSValueRef exception = nullptr;
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        context.raw(), copy, bytes.size(), [](void* data, void*) { std::free(data); }, nullptr, &exception);
    // On failure the copy is freed here and undefined is returned; any exception that was set is
    // neither reported nor wrapped.
    if (!buffer) {
        std::free(copy);
        return undefined(context);
    }
    return context.wrap(buffer);
}

// Non-objects, and objects that are neither ArrayBuffers nor typed-array views, give nullopt; a
// buffer without a data pointer gives an empty string instead.
std::optional<std::string> JSValue::bytes() const {
    JSObjectRef object = this->object();
    if (!object) return std::nullopt;
    JSContextRef ctx = this->ctx();
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, value_, &exception);
    if (exception || type == kJSTypedArrayTypeNone) return std::nullopt;
    if (type == kJSTypedArrayTypeArrayBuffer) {
        auto* data = static_cast<const char*>(JSObjectGetArrayBufferBytesPtr(ctx, object, &exception));
        size_t length = JSObjectGetArrayBufferByteLength(ctx, object, &exception);
        if (exception) return std::nullopt;
        return data ? std::string(data, length) : std::string();
    }
    // A view: its buffer's bytes from its offset, as many as it spans.
    JSObjectRef buffer = JSObjectGetTypedArrayBuffer(ctx, object, &exception);
    if (exception || !buffer) return std::nullopt;
    auto* data = static_cast<const char*>(JSObjectGetArrayBufferBytesPtr(ctx, buffer, &exception));
    // For example, a Uint8Array with byteOffset 4 and length 8 over a 16-byte buffer gives bytes 4
    // to 11 of that buffer.
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, object, &exception);
    size_t length = JSObjectGetTypedArrayByteLength(ctx, object, &exception);
    if (exception) return std::nullopt;
    return data ? std::string(data + offset, length) : std::string();
}

bool JSValue::isUndefined() const {
    return !value_ || JSValueIsUndefined(ctx(), value_);
}

bool JSValue::isNull() const {
    return value_ && JSValueIsNull(ctx(), value_);
}

bool JSValue::isBoolean() const {
    return value_ && JSValueIsBoolean(ctx(), value_);
}

bool JSValue::isNumber() const {
    return value_ && JSValueIsNumber(ctx(), value_);
}

bool JSValue::isString() const {
    return value_ && JSValueIsString(ctx(), value_);
}

bool JSValue::isObject() const {
    return value_ && JSValueIsObject(ctx(), value_);
}

bool JSValue::isArray() const {
    return value_ && JSValueIsArray(ctx(), value_);
}

bool JSValue::isFunction() const {
    JSObjectRef target = object();
    return target && JSObjectIsFunction(ctx(), target);
}

// Empty handles read as "undefined" without touching the engine; a toString that throws gives ""
// after the exception is reported.
std::string JSValue::toString() const {
    if (!value_) return "undefined";
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    JSStringRef string = JSValueToStringCopy(ctx(), value_, &exception);
    if (!string) {
        reportIfThrown(exception);
        return {};
    }
    return JSString::adopt(string).utf8();
}

double JSValue::toNumber() const {
    // NaN stands both for an empty handle and for a conversion that threw, so neither can be told
    // apart from a value that is itself NaN.
    if (!value_) return std::nan("");
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    double number = JSValueToNumber(ctx(), value_, &exception);
    reportIfThrown(exception);
    return exception ? std::nan("") : number;
}

// Truthiness runs no script, so it needs no Run scope and reports nothing; an empty handle is
// false.
bool JSValue::toBool() const {
    return value_ && JSValueToBoolean(ctx(), value_);
}

std::optional<boost::json::value> JSValue::toJSON() const {
    if (!value_) return std::nullopt;
    JSValueRef exception = nullptr;
    JSStringRef string = nullptr;
    {
        // The scope covers only the stringify call, which can run toJSON methods and getters;
        // reading and parsing the text afterwards run no script.
        JSVirtualMachine::Run run(*context_);
        string = JSValueCreateJSONString(ctx(), value_, 0, &exception);
    }
    if (!string) {
        reportIfThrown(exception);
        return std::nullopt;
    }
    std::string text = JSString::adopt(string).utf8();
    boost::system::error_code error;
    boost::json::value json = boost::json::parse(text, error);
    // A failed parse is retried once with lone-surrogate escapes turned into U+FFFD; only a second
    // failure gives nullopt and a warning.
    if (error) {
        error.clear();
        json = boost::json::parse(replaceLoneSurrogateEscapes(text), error);
    }
    if (error) {
        foundation::Log::warning("Could not read JSON from JavaScript: " + error.message());
        return std::nullopt;
    }
    return json;
}

// Non-objects and empty handles give an empty value without touching the engine. A getter that
// throws is reported and also gives an empty value, so the result alone cannot tell the two apart.
JSValue JSValue::get(std::string_view name) const {
    JSObjectRef target = object();
    if (!target) return {};
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    JSValueRef value = JSObjectGetProperty(ctx(), target, JSString(name).raw(), &exception);
    if (exception) {
        reportIfThrown(exception);
        return {};
    }
    return JSValue(context_, value);
}

JSValue JSValue::get(uint32_t index) const {
    JSObjectRef target = object();
    if (!target) return {};
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    JSValueRef value = JSObjectGetPropertyAtIndex(ctx(), target, index, &exception);
    if (exception) {
        reportIfThrown(exception);
        return {};
    }
    return JSValue(context_, value);
}

bool JSValue::set(std::string_view name, const JSValue& value) const {
    JSObjectRef target = object();
    if (!target) return false;
    // An empty value is stored as undefined; the answer is false when the target is not an object
    // or when the store threw.
    JSValueRef raw = value.isEmpty() ? JSValueMakeUndefined(ctx()) : value.raw();
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    JSObjectSetProperty(ctx(), target, JSString(name).raw(), raw, kJSPropertyAttributeNone,
                        &exception);
    reportIfThrown(exception);
    return !exception;
}

bool JSValue::set(uint32_t index, const JSValue& value) const {
    JSObjectRef target = object();
    if (!target) return false;
    JSValueRef raw = value.isEmpty() ? JSValueMakeUndefined(ctx()) : value.raw();
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    JSObjectSetPropertyAtIndex(ctx(), target, index, raw, &exception);
    reportIfThrown(exception);
    return !exception;
}

bool JSValue::has(std::string_view name) const {
    JSObjectRef target = object();
    if (!target) return false;
    JSVirtualMachine::Run run(*context_);
    // The C call has no exception slot, so anything thrown during the lookup is not reported.
    return JSObjectHasProperty(ctx(), target, JSString(name).raw());
}

bool JSValue::remove(std::string_view name) const {
    JSObjectRef target = object();
    if (!target) return false;
    JSValueRef exception = nullptr;
    JSVirtualMachine::Run run(*context_);
    bool deleted = JSObjectDeleteProperty(ctx(), target, JSString(name).raw(), &exception);
    reportIfThrown(exception);
    return deleted && !exception;
}

std::vector<std::string> JSValue::propertyNames() const {
    std::vector<std::string> names;
    JSObjectRef target = object();
    if (!target) return names;
    JSPropertyNameArrayRef array = nullptr;
    {
        JSVirtualMachine::Run run(*context_);
        array = JSObjectCopyPropertyNames(ctx(), target);
    }
    // Only the copy runs under the Run scope. The array is released once every name has been
    // converted to UTF-8.
    size_t count = JSPropertyNameArrayGetCount(array);
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        names.push_back(JSString::toUTF8(JSPropertyNameArrayGetNameAtIndex(array, i)));
    }
    JSPropertyNameArrayRelease(array);
    return names;
}

JSResult JSValue::call(const std::vector<JSValue>& arguments) const {
    return callWithThis(JSValue(), arguments);
}

JSResult JSValue::callWithThis(const JSValue& thisValue,
                               const std::vector<JSValue>& arguments) const {
    if (!value_) return JSResult(JSException::withMessage("Cannot call an empty value"));
    // The call may drop every other handle to the context (even this one).
    std::shared_ptr<JSContext> context = context_;
    JSContextRef ctx = context->raw();
    // callee holds its own protected copy, so the function value stays alive even if the call
    // drops this handle.
    JSValue callee = *this;

    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    JSObjectRef function = callee.object();
    // Calling a non-function makes an Error in place, e.g. "42 is not a function", which is then
    // handled like one the call threw.
    if (!function || !JSObjectIsFunction(ctx, function)) {
        JSValueRef text = JSValueMakeString(ctx, JSString(toString() + " is not a function").raw());
        exception = JSObjectMakeError(ctx, 1, &text, nullptr);
    } else {
        std::vector<JSValueRef> raw;
        raw.reserve(arguments.size());
        for (const JSValue& argument : arguments) {
            raw.push_back(argument.isEmpty() ? JSValueMakeUndefined(ctx) : argument.raw());
        }
        JSObjectRef thisObject = nullptr;
        // A null or undefined this becomes a null this object; other primitives are converted to
        // their wrapper objects.
        if (!thisValue.isNullOrUndefined()) thisObject = JSValueToObject(ctx, thisValue.raw(), nullptr);
        JSVirtualMachine::Run run(*context);
        value = JSObjectCallAsFunction(ctx, function, thisObject, raw.size(), raw.data(), &exception);
    }

    JSResult result = exception ? JSResult(JSException::fromThrown(JSValue(context, exception)))
                                : JSResult(JSValue(context, value));
    context->virtualMachine()->drainReleases();
    // Here a thrown exception is not passed to reportException but given to notifyHandler, while
    // the result also carries it back to the caller.
    if (result.threw()) context->notifyHandler(*result.exception());
    return result;
}

bool JSValue::strictEquals(const JSValue& other) const {
    // An empty handle equals another empty handle or undefined, matching isUndefined; against
    // anything else it is unequal.
    if (!value_ || !other.value_) return isUndefined() && other.isUndefined();
    return JSValueIsStrictEqual(ctx(), value_, other.value_);
}

}  // namespace platform::js

#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::js {

class JSContext;
class JSResult;

// A JavaScript value together with its context. The value is protected from the
// collector and the context kept alive for as long as any copy of the handle
// exists, so a value can never outlive what it needs.
//
// Do not keep a value inside a native closure of its own context (see
// JSContext::makeFunction): the closure lives in that context, and the value
// would keep the context alive in turn.
//
// A default-constructed value is empty: it stands for "absent" and reads as
// undefined.
//
// Threads: a value belongs to its context's thread rules (see JSContext.h).
class JSValue {
public:
    JSValue() = default;
    // Wraps a raw value of `context` (for callers of the C interface); null gives
    // an empty value.
    JSValue(std::shared_ptr<JSContext> context, JSValueRef value);
    JSValue(const JSValue& other);
    JSValue(JSValue&& other) noexcept;
    JSValue& operator=(const JSValue& other);
    JSValue& operator=(JSValue&& other) noexcept;
    ~JSValue();

    static JSValue undefined(JSContext& context);
    static JSValue null(JSContext& context);
    static JSValue fromBool(JSContext& context, bool value);
    static JSValue fromNumber(JSContext& context, double value);
    static JSValue fromString(JSContext& context, std::string_view text);
    // Objects and arrays become fresh JavaScript objects and arrays; integers
    // beyond 2^53 lose precision, as they do in JavaScript.
    static JSValue fromJSON(JSContext& context, const boost::json::value& json);
    static JSValue newObject(JSContext& context);
    static JSValue newArray(JSContext& context);
    // An Error object with `message` (not thrown).
    static JSValue newError(JSContext& context, std::string_view message);
    // An ArrayBuffer holding a copy of `bytes`.
    static JSValue newArrayBuffer(JSContext& context, std::string_view bytes);

    bool isEmpty() const { return value_ == nullptr; }
    bool isUndefined() const;  // also true for an empty value
    bool isNull() const;
    bool isNullOrUndefined() const { return isUndefined() || isNull(); }
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;
    bool isObject() const;  // functions and arrays are objects too
    bool isArray() const;
    bool isFunction() const;

    // JavaScript's ToString; "" when it throws (the exception is reported to the context).
    std::string toString() const;
    // JavaScript's ToNumber; NaN when it throws.
    double toNumber() const;
    // JavaScript's ToBoolean.
    bool toBool() const;
    // What JSON.stringify makes of the value, parsed: nothing for undefined,
    // functions, symbols, and for values it rejects (cycles; reported).
    std::optional<boost::json::value> toJSON() const;

    // The bytes of an ArrayBuffer, or of the part of one a typed array
    // spans; nothing for any other value (a DataView too).
    std::optional<std::string> bytes() const;

    // Property access. Reading from a non-object gives an empty value; a getter or
    // setter that throws is reported to the context and reads as empty or writes
    // nothing. `set` answers whether the write went through.
    JSValue get(std::string_view name) const;
    JSValue get(uint32_t index) const;
    bool set(std::string_view name, const JSValue& value) const;
    bool set(uint32_t index, const JSValue& value) const;
    bool has(std::string_view name) const;
    // Deletes an own property; false when it could not be deleted.
    bool remove(std::string_view name) const;
    // Own enumerable property names, in the engine's order.
    std::vector<std::string> propertyNames() const;

    // Calls the value as a function; a result holds the exception when it threw
    // or the value is not a function. Without a `this` (or with null or
    // undefined) the function gets the global object, as the engine's native
    // calls do; other primitives are boxed.
    JSResult call(const std::vector<JSValue>& arguments = {}) const;
    JSResult callWithThis(const JSValue& thisValue, const std::vector<JSValue>& arguments) const;

    // JavaScript's ===; empty values equal each other and undefined.
    bool strictEquals(const JSValue& other) const;

    JSValueRef raw() const { return value_; }
    // The context; null only for an empty value.
    const std::shared_ptr<JSContext>& context() const { return context_; }

private:
    JSContextRef ctx() const;
    JSObjectRef object() const;  // null when not an object
    void reportIfThrown(JSValueRef exception) const;

    std::shared_ptr<JSContext> context_;
    JSValueRef value_ = nullptr;
};

}  // namespace platform::js

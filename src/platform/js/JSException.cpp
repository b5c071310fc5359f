/*
 * Builds JSException records from thrown values by reading the value's string form and the line,
 * column, sourceURL and stack properties that Error objects carry. Each read goes through helpers
 * that discard any exception the read raises. Values that are not objects yield only a message,
 * and an empty value yields an exception with no details at all. description() formats the result
 * for logs.
 */
#include "platform/js/JSException.h"

#include <cmath>
#include <utility>

#include "platform/js/JSContext.h"
#include "platform/js/JSString.h"

namespace platform::js {

namespace {

// Reads without reporting: a misbehaving exception object (a throwing getter or
// toString) must not set off another report while one is being built.
std::string quietString(JSContextRef ctx, JSValueRef value) {
    JSValueRef ignored = nullptr;
    JSStringRef string = JSValueToStringCopy(ctx, value, &ignored);
    if (!string) return {};
    return JSString::adopt(string).utf8();
}

JSValueRef quietProperty(JSContextRef ctx, JSObjectRef object, const char* name) {
    JSValueRef ignored = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, object, JSString(name).raw(), &ignored);
    // A getter that threw leaves `ignored` set, and its result is then discarded rather than taken
    // as the property's value.
    return ignored ? nullptr : value;
}

std::optional<int> quietInt(JSContextRef ctx, JSObjectRef object, const char* name) {
    JSValueRef value = quietProperty(ctx, object, name);
    if (!value || !JSValueIsNumber(ctx, value)) return std::nullopt;
    double number = JSValueToNumber(ctx, value, nullptr);
    // NaN and infinities have no int form and would make the cast undefined behaviour, so they
    // count as absent; finite values are truncated toward zero, e.g. 12.9 gives 12.
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<int>(number);
}

std::string quietText(JSContextRef ctx, JSObjectRef object, const char* name) {
    JSValueRef value = quietProperty(ctx, object, name);
    if (!value || !JSValueIsString(ctx, value)) return {};
    return quietString(ctx, value);
}

}  // namespace

JSException JSException::fromThrown(const JSValue& thrown) {
    JSException exception;
    exception.value_ = thrown;
    if (thrown.isEmpty()) return exception;
    JSContextRef ctx = thrown.context()->raw();
    exception.message_ = quietString(ctx, thrown.raw());
    if (JSValueIsObject(ctx, thrown.raw())) {
        JSObjectRef object = JSValueToObject(ctx, thrown.raw(), nullptr);
        exception.line_ = quietInt(ctx, object, "line");
        exception.column_ = quietInt(ctx, object, "column");
        exception.sourceURL_ = quietText(ctx, object, "sourceURL");
        exception.stack_ = quietText(ctx, object, "stack");
    }
    return exception;
}

JSException JSException::withMessage(std::string message) {
    JSException exception;
    exception.message_ = std::move(message);
    return exception;
}

std::string JSException::description() const {
    std::string text = message_.empty() ? std::string("exception") : message_;
    // The column is never shown, and an empty message reads as "exception", so withMessage("")
    // describes itself as just "exception".
    if (!sourceURL_.empty() && line_) {
        text += " (" + sourceURL_ + ":" + std::to_string(*line_) + ")";
    } else if (!sourceURL_.empty()) {
        text += " (" + sourceURL_ + ")";
    } else if (line_) {
        text += " (line " + std::to_string(*line_) + ")";
    }
    return text;
}

}  // namespace platform::js

#pragma once

#include <optional>
#include <string>

#include "platform/js/JSValue.h"

namespace platform::js {

// A JavaScript exception that reached native code: the thrown value and what
// could be learnt from it.
class JSException {
public:
    // Reads the details from a thrown value; never throws itself.
    static JSException fromThrown(const JSValue& thrown);
    // An exception with no value behind it, for failures found before any
    // JavaScript ran (calling an empty value).
    static JSException withMessage(std::string message);

    const JSValue& value() const { return value_; }
    // The thrown value as text, e.g. "TypeError: null is not an object".
    const std::string& message() const { return message_; }
    // Where it was thrown, when the engine knows (Error objects carry it).
    std::optional<int> line() const { return line_; }
    std::optional<int> column() const { return column_; }
    const std::string& sourceURL() const { return sourceURL_; }
    const std::string& stack() const { return stack_; }

    // The message followed by the place it came from when known:
    // "Error: boom (app.js:12)", "SyntaxError: Unexpected token ';' (line 3)".
    std::string description() const;

private:
    JSValue value_;
    std::string message_;
    std::optional<int> line_;
    std::optional<int> column_;
    std::string sourceURL_;
    std::string stack_;
};

}  // namespace platform::js

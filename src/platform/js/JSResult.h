#pragma once

#include <optional>
#include <string>

#include "platform/js/JSException.h"
#include "platform/js/JSValue.h"

namespace platform::js {

// The outcome of running JavaScript: the value it gave, or the exception it threw.
class JSResult {
public:
    explicit JSResult(JSValue value) : value_(std::move(value)) {}
    explicit JSResult(JSException exception) : exception_(std::move(exception)) {}

    bool ok() const { return !exception_; }
    bool threw() const { return exception_.has_value(); }

    // The value; empty when it threw.
    const JSValue& value() const { return value_; }
    const std::optional<JSException>& exception() const { return exception_; }

    // The value's JavaScript string conversion; "" when it threw.
    std::string toString() const;

private:
    JSValue value_;
    std::optional<JSException> exception_;
};

}  // namespace platform::js

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/ui/APICallContext.h"

namespace kestrane {

class ApplicationViewController;

// The running application's root controller; none while no application runs.
std::shared_ptr<ApplicationViewController> currentRoot();

// The three answers of a call, each sent only when the page gave its callback.
inline void succeed(const std::shared_ptr<APICallContext>& context, platform::foundation::Dictionary result = {}) {
    if (const auto& success = context->defaultSuccessCallbackBlock()) success(result);
}
inline void recur(const std::shared_ptr<APICallContext>& context, platform::foundation::Dictionary result = {}) {
    if (const auto& recurring = context->defaultRecurringCallbackBlock()) recurring(result);
}
inline void fail(const std::shared_ptr<APICallContext>& context, const std::string& description) {
    if (const auto& failure = context->defaultFailureCallbackBlock())
        failure(platform::foundation::Dictionary{{"errorDescription", description}});
}

// "parameters.<key>" of the call's message; null when absent.
inline const platform::foundation::Value* parameter(const std::shared_ptr<APICallContext>& context,
                                                    std::string_view key) {
    const auto* parameters = platform::foundation::dictionaryAtKeyPath(context->message(), "parameters");
    if (!parameters) return nullptr;
    auto it = parameters->find(key);
    return it == parameters->end() || it->value().is_null() ? nullptr : &it->value();
}
// "parameters.<key>" as text (a number gives its decimal text); nothing when absent or of another kind.
inline std::optional<std::string> optionalText(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    const platform::foundation::Value* value = parameter(context, key);
    return value ? platform::foundation::stringValue(*value) : std::nullopt;
}
inline const platform::foundation::Dictionary& parameters(const std::shared_ptr<APICallContext>& context) {
    static const platform::foundation::Dictionary none;
    const auto* found = platform::foundation::dictionaryAtKeyPath(context->message(), "parameters");
    return found ? *found : none;
}

}  // namespace kestrane

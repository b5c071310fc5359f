/*
 * Copies the three required animation keys from the page's description into a new dictionary,
 * stopping at the first that is missing.
 */
#include "runtime/api/calls/AnimationOptions.h"

#include <string>

namespace kestrane {

using namespace platform::foundation;

std::optional<Dictionary> parseAnimationOptions(const std::shared_ptr<APICallContext>& context,
                                                const Value* description) {
    const Dictionary* given = description ? description->if_object() : nullptr;
    Dictionary options;
    for (const char* key : {"curve", "transition", "duration"}) {
        const Value* value = nullptr;
        if (given) {
            auto it = given->find(key);
            // A null value counts as missing: {"curve": null} fails with "Parameter curve is
            // required".
            if (it != given->end() && !it->value().is_null()) value = &it->value();
        }
        if (!value) {
            // Without a failure callback the result is still nothing; the call just goes
            // unanswered.
            if (const auto& failure = context->defaultFailureCallbackBlock()) {
                failure(Dictionary{{"errorTitle", "Required parameter missing"},
                                   {"errorDescription", std::string("Parameter ") + key + " is required"}});
            }
            return std::nullopt;
        }
        options[key] = *value;
    }
    return options;
}

}  // namespace kestrane

#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Dictionary.h"
#include "runtime/ui/APICallContext.h"

namespace kestrane {

// Reads an animation description ({"curve", "transition", "duration"}) for the
// animation service. Answers the three values, passed on unchanged, or nothing
// after answering the context's failure with the first one missing (in that
// order). A description that is absent or not a dictionary misses its curve.
// The names are not checked here: the animation service judges them.
std::optional<platform::foundation::Dictionary> parseAnimationOptions(
    const std::shared_ptr<APICallContext>& context, const platform::foundation::Value* description);

}  // namespace kestrane

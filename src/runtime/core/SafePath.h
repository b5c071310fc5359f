#pragma once

// The runtime joins outside paths with the platform's one helper; this name
// keeps the runtime's callers as they are.
#include "platform/foundation/SafePath.h"

namespace kestrane {

using SafePath = platform::foundation::SafePath;

}  // namespace kestrane

#pragma once

// What the demonstrations share while they act as a user: waiting, on the main
// run loop, until the UI shows what the next step needs.

#include <functional>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace kestrane::demo {

// Checks of the UI while a demonstration waits for the next step.
inline constexpr platform::foundation::Seconds kCheckInterval{0.05};
// A step that has not come after this long is reported, and the walk ends there.
inline constexpr platform::foundation::Seconds kStepBound{30};
// The state must hold for this many checks in a row (a page may still be told it entered).
inline constexpr int kSteadyChecks = 3;

// Runs `then` once `ready` has held for `kSteadyChecks` checks in a row. A step
// that never comes is logged as "<walk>: <what> did not come within 30 s", and
// `stuck` runs instead (it tells what the UI shows then).
void waitForStep(const std::string& walk, const std::string& what, std::function<bool()> ready,
                 std::function<void()> then, std::function<void()> stuck);

}  // namespace kestrane::demo

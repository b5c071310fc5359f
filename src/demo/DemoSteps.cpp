/*
 * Waits for a condition on a repeating timer of the main run loop, checking it every 0.05 s. The
 * continuation runs once the condition has held for several checks in a row. If it has not after
 * the bound, the error is logged, the fallback runs, and the timer is cancelled either way.
 */
#include "demo/DemoSteps.h"

#include <memory>

#include "platform/foundation/Log.h"

namespace kestrane::demo {

using namespace platform::foundation;

void waitForStep(const std::string& walk, const std::string& what, std::function<bool()> ready,
                 std::function<void()> then, std::function<void()> stuck) {
    auto checks = std::make_shared<int>(0);
    auto steady = std::make_shared<int>(0);
    auto timer = std::make_shared<RunLoop::TimerId>(0);
    // 30 s / 0.05 s gives at most 600 checks.
    int most = static_cast<int>(kStepBound / kCheckInterval);
    *timer = RunLoop::main().scheduleRepeating(kCheckInterval, [=] {
        *steady = ready() ? *steady + 1 : 0;
        ++*checks;
        if (*steady < kSteadyChecks && *checks < most) return;
        RunLoop::main().cancel(*timer);
        if (*steady < kSteadyChecks) {
            Log::error(str(walk, ": ", what, " did not come within ", kStepBound.count(), " s"));
            if (stuck) stuck();
            return;
        }
        then();
    });
}

}  // namespace kestrane::demo

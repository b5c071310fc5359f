#pragma once

#include <array>
#include <cstdint>

#include "platform/foundation/RunLoop.h"

namespace platform::web {

// The script time one page took over the last `window` seconds of the run
// loop's clock, kept in a few slots so that a page costs the same however many
// runs it makes. A run counts in the slot of its end; a slot's time leaves the
// window as a whole, so the window is the given one to within one slot.
class ScriptTimeWindow {
public:
    static constexpr int kSlots = 30;

    void add(double seconds, foundation::TimePoint now, double window);
    double total(foundation::TimePoint now, double window) const;

private:
    static int64_t slotAt(foundation::TimePoint now, double window);

    std::array<double, kSlots> seconds_{};
    // Which slot of the clock each entry holds.
    std::array<int64_t, kSlots> slots_{};
};

}  // namespace platform::web

/*
 * Keeps one page's script seconds in a ring of kSlots entries, each tagged with the absolute clock
 * slot it holds. add resets an entry that still holds an older slot before adding to it. total
 * sums only the entries whose slot lies among the newest kSlots, so old time drops out without any
 * sweep.
 */
#include "platform/web/ScriptTimeWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::web {

int64_t ScriptTimeWindow::slotAt(foundation::TimePoint now, double window) {
    // With a 30 s window each slot is 1 s wide: at 65.3 s on the clock the slot is 66, stored at
    // index 6.
    double width = std::max(window, 1e-3) / kSlots;
    // Slot 0 never names a time, so the empty entries count for none.
    return static_cast<int64_t>(std::floor(std::chrono::duration<double>(now).count() / width)) + 1;
}

void ScriptTimeWindow::add(double seconds, foundation::TimePoint now, double window) {
    if (!(seconds > 0)) return;
    int64_t slot = slotAt(now, window);
    // Wraps a negative slot number into 0..kSlots-1 as well.
    auto index = static_cast<size_t>(((slot % kSlots) + kSlots) % kSlots);
    if (slots_[index] != slot) {
        slots_[index] = slot;
        seconds_[index] = 0;
    }
    seconds_[index] += seconds;
}

double ScriptTimeWindow::total(foundation::TimePoint now, double window) const {
    int64_t newest = slotAt(now, window);
    double sum = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i] > newest - kSlots && slots_[i] <= newest) sum += seconds_[i];
    }
    return sum;
}

}  // namespace platform::web

/*
 * Builds one view-history entry from a feature, transition and duration, and renders it as a
 * locale-independent log description.
 */
#include "runtime/legacy/ViewHistoryItem.h"

#include "platform/foundation/NumberText.h"
#include "runtime/legacy/NVFeature.h"

namespace kestrane {

ViewHistoryItem::ViewHistoryItem(std::shared_ptr<NVFeature> feature, int32_t transition, float time)
    : feature_(std::move(feature)), transition_(transition), time_(time) {}

std::string ViewHistoryItem::description() const {
    // Never a decimal comma, whatever the locale.
    std::string time = platform::foundation::sixDecimalText(static_cast<double>(time_));
    // A null feature reads "(null)"; e.g. transition 2 and time 0.5 end in "transition=2,
    // time=0.500000)".
    return "ViewHistoryItem: (state=" + (feature_ ? feature_->description() : std::string("(null)")) +
           ", transition=" + std::to_string(transition_) + ", time=" + time + ")";
}

}  // namespace kestrane

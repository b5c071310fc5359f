#include "runtime/legacy/ViewHistoryItem.h"

#include <charconv>

#include "runtime/legacy/NVFeature.h"

namespace kestrane {

ViewHistoryItem::ViewHistoryItem(std::shared_ptr<NVFeature> feature, int32_t transition, float time)
    : feature_(std::move(feature)), transition_(transition), time_(time) {}

std::string ViewHistoryItem::description() const {
    // to_chars ignores both the C and the C++ locale, so a decimal comma never slips in.
    char number[64];
    auto written =
        std::to_chars(number, number + sizeof number, static_cast<double>(time_), std::chars_format::fixed, 6);
    std::string time = written.ec == std::errc() ? std::string(number, written.ptr) : "nan";
    return "ViewHistoryItem: (state=" + (feature_ ? feature_->description() : std::string("(null)")) +
           ", transition=" + std::to_string(transition_) + ", time=" + time + ")";
}

}  // namespace kestrane

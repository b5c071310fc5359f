#include "runtime/legacy/ViewHistoryItem.h"

#include "runtime/legacy/NVFeature.h"

namespace kestrane {

ViewHistoryItem::ViewHistoryItem(std::shared_ptr<NVFeature> feature, int32_t transition, float time)
    : feature_(std::move(feature)), transition_(transition), time_(time) {}

std::string ViewHistoryItem::description() const { return {}; }

}  // namespace kestrane

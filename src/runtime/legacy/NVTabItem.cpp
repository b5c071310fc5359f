/*
 * Reads a tab entry's "feature_id"; gives nothing when it is absent or not a number.
 */
#include "runtime/legacy/NVTabItem.h"

namespace kestrane {

using namespace platform::foundation;

std::optional<int64_t> NVTabItem::featureId() const {
    const Value* value = valueForKey(kFeatureIdKey);
    if (!value || !isNumber(*value)) return std::nullopt;
    return integerValue(*value);
}

}  // namespace kestrane

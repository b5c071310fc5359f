/*
 * Overlays a drawer configuration dictionary on the option record, one key path per field. A field
 * changes only when its key is present and not null. A value of the wrong kind for a list or text
 * field leaves that field as it was.
 */
#include "runtime/ui/DrawerOptions.h"

namespace kestrane {

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Present and not null.
const Value* present(const Dictionary& dictionary, const char* keyPath) {
    // Null counts as absent, so an explicit null keeps the current value instead of clearing it.
    const auto* value = platform::foundation::valueAtKeyPath(dictionary, keyPath);
    return value && !value->is_null() ? value : nullptr;
}

// Returns nothing for a non-array, which leaves the gesture list unchanged. An empty array
// replaces the defaults with an empty list. Elements without a string value are dropped.
std::optional<std::vector<std::string>> names(const Value& value) {
    const auto* array = value.if_array();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *array) {
        if (auto text = platform::foundation::stringValue(element)) out.push_back(*text);
    }
    return out;
}

}  // namespace

std::shared_ptr<DrawerOptions> DrawerOptions::defaults() { return std::make_shared<DrawerOptions>(); }

void DrawerOptions::loadFromDictionary(const Dictionary& dictionary) {
    using namespace platform::foundation;
    // Shared by the three width fields, which are all int64_t.
    auto integer = [&](const char* keyPath, int64_t& field) {
        if (const auto* v = present(dictionary, keyPath)) field = integerValue(*v);
    };
    integer("left.widthOfDrawerInPixels", leftWidthOfDrawerInPixels);
    integer("right.widthOfDrawerInPixels", rightWidthOfDrawerInPixels);
    integer("options.widthOfLayerInPixels", widthOfLayerInPixels);
    if (const auto* v = present(dictionary, "options.showShadow")) showShadow = boolValue(*v);
    if (const auto* v = present(dictionary, "options.openGestures")) {
        if (auto list = names(*v)) openGestures = std::move(list);
    }
    if (const auto* v = present(dictionary, "options.closeGestures")) {
        if (auto list = names(*v)) closeGestures = std::move(list);
    }
    if (const auto* v = present(dictionary, "options.stretchDrawer")) stretchDrawer = boolValue(*v);
    if (const auto* v = present(dictionary, "options.centerViewInteractionMode")) {
        if (auto text = stringValue(*v)) centerViewInteractionMode = *text;
    }
    if (const auto* v = present(dictionary, "options.animation")) {
        if (auto text = stringValue(*v)) animation = *text;
    }
    if (const auto* v = present(dictionary, "options.animationDuration")) animationDuration = doubleValue(*v);
    if (const auto* v = present(dictionary, "options.parallaxFactor")) parallaxFactor = doubleValue(*v);
}

}  // namespace kestrane

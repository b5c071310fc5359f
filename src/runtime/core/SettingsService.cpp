/*
 * Copies values from the source dictionary into targets, one key path at a time. Each copy method
 * looks its key path up through sourceValue, which treats JSON null like a missing key, and calls
 * the setter only when a value is found. The value goes through the caller's converter when one is
 * given, and otherwise through the platform conversion or unchanged. copyDictionary merges into
 * the current dictionary instead of replacing it.
 */
#include "runtime/core/SettingsService.h"

namespace kestrane {

using namespace platform::foundation;

const Value* SettingsService::sourceValue(std::string_view keyPath) const {
    const Value* value = valueAtKeyPath(source_, keyPath);
    // Null is folded into "missing" here, so each copy method keeps the overlay rule without
    // checking for null itself.
    return value && !value->is_null() ? value : nullptr;
}

void SettingsService::copyBoolean(std::string_view keyPath, const std::function<void(bool)>& set,
                                  const std::function<bool(const Value&)>& convert) const {
    if (const Value* value = sourceValue(keyPath)) set(convert ? convert(*value) : boolValue(*value));
}

void SettingsService::copyInt(std::string_view keyPath, const std::function<void(int64_t)>& set,
                              const std::function<int64_t(const Value&)>& convert) const {
    if (const Value* value = sourceValue(keyPath))
        set(convert ? convert(*value) : integerValue(*value));
}

void SettingsService::copyString(std::string_view keyPath, const std::function<void(Value)>& set,
                                 const std::function<Value(const Value&)>& convert) const {
    if (const Value* value = sourceValue(keyPath)) set(convert ? convert(*value) : *value);
}

void SettingsService::copyArray(std::string_view keyPath, const std::function<void(Value)>& set,
                                const std::function<Value(const Value&)>& convert) const {
    if (const Value* value = sourceValue(keyPath)) set(convert ? convert(*value) : *value);
}

void SettingsService::copyDictionary(
    std::string_view keyPath, std::optional<Dictionary>& current,
    const std::function<Value(std::string_view, const Value&)>& convert) const {
    const Value* value = sourceValue(keyPath);
    if (!value || !value->is_object()) return;
    // The merge is built in a copy and assigned at the end, so current is not touched until it is
    // complete. For example, current {a:1, b:2} with source {b:3, c:4} gives {a:1, b:3, c:4}.
    Dictionary merged = current ? *current : Dictionary();
    for (const auto& entry : value->get_object())
        merged[entry.key()] = convert ? convert(entry.key(), entry.value()) : entry.value();
    current = std::move(merged);
}

}  // namespace kestrane

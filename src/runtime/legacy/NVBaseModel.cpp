/*
 * Implements the dictionary-backed record. Every lookup and write goes straight to the one storage
 * dictionary. Archiving puts that whole dictionary under "storage", which is where
 * storageFromCoder reads it back.
 */
#include "runtime/legacy/NVBaseModel.h"

namespace kestrane {

using namespace platform::foundation;

const Value* NVBaseModel::valueForKey(std::string_view key) const { return storage_.if_contains(key); }

// Overwrites any earlier value under the key.
void NVBaseModel::setValue(std::string_view key, Value value) { storage_[key] = std::move(value); }

void NVBaseModel::encodeWithCoder(Dictionary& coder) const { coder[kStorageKey] = storage_; }

Dictionary NVBaseModel::storageFromCoder(const Dictionary& coder) {
    const Value* storage = coder.if_contains(kStorageKey);
    // A missing or non-dictionary entry gives an empty storage rather than failing.
    return storage && storage->is_object() ? storage->get_object() : Dictionary{};
}

std::optional<std::string> NVBaseModel::stringForKey(std::string_view key) const {
    const Value* value = valueForKey(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
}

}  // namespace kestrane

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// One-shot copier from a dictionary into an object, key path by key path.
// The overlay rule: a missing or null source value changes nothing, so a
// settings file changes only the keys it holds. Targets are given as setters
// (and, for dictionaries, the current value to merge into).
class SettingsService {
public:
    using Value = platform::foundation::Value;
    using Dictionary = platform::foundation::Dictionary;

    SettingsService(const Dictionary& source) : source_(source) {}

    // Booleans: the platform's boolean conversion unless `convert` is given.
    void copyBoolean(std::string_view sourceKeyPath, const std::function<void(bool)>& set,
                     const std::function<bool(const Value&)>& convert = {}) const;
    // Integers: the platform's integer conversion unless `convert` is given.
    void copyInt(std::string_view sourceKeyPath, const std::function<void(int64_t)>& set,
                 const std::function<int64_t(const Value&)>& convert = {}) const;
    // Strings and arrays: the value as it comes (whatever its kind) unless `convert` is given.
    void copyString(std::string_view sourceKeyPath, const std::function<void(Value)>& set,
                    const std::function<Value(const Value&)>& convert = {}) const;
    void copyArray(std::string_view sourceKeyPath, const std::function<void(Value)>& set,
                   const std::function<Value(const Value&)>& convert = {}) const;
    // Dictionaries: merged one level deep into `current` (absent: an empty one),
    // each source entry replacing the entry of its key; `convert` sees key and value.
    // A source value that is not a dictionary changes nothing.
    void copyDictionary(std::string_view sourceKeyPath, std::optional<Dictionary>& current,
                        const std::function<Value(std::string_view, const Value&)>& convert = {}) const;

private:
    // The source value, or null when it is missing or JSON null.
    const Value* sourceValue(std::string_view keyPath) const;
    const Dictionary& source_;
};

}  // namespace kestrane

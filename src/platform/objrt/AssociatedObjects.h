#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::objrt {

// Values attached to objects under keys, as an extension keeps state on an
// object whose class it cannot change. A value is held (retained) until it is
// replaced or removed, or until its object is gone. Keys are addresses, usually
// of a static variable of the extension. Process-wide; any thread.
class AssociatedObjects {
public:
    static std::shared_ptr<AssociatedObjects> instance();

    // An empty value removes the entry.
    void set(const std::shared_ptr<const void>& object, const void* key, std::any value);
    // Empty when there is none.
    std::any get(const std::shared_ptr<const void>& object, const void* key) const;
    void removeAll(const std::shared_ptr<const void>& object);
    // Objects that still have values (those whose objects are gone are let go first).
    size_t objectCount();

    // The value as T, or nothing when absent or of another type.
    template <typename T>
    std::optional<T> value(const std::shared_ptr<const void>& object, const void* key) const {
        std::any held = get(object, key);
        if (const T* typed = std::any_cast<T>(&held)) return *typed;
        return std::nullopt;
    }

private:
    using Values = std::map<const void*, std::any>;
    // Takes out the values of objects that are gone, so that they are released
    // after the lock (their destructors may call back); caller holds mutex_.
    void sweep(std::vector<std::any>& released);

    mutable std::mutex mutex_;
    std::map<std::weak_ptr<const void>, Values, std::owner_less<>> table_;
};

}  // namespace platform::objrt

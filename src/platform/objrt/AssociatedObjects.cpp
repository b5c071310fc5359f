/*
 * Keeps a process-wide table from objects to their keyed values. Each object is held weakly, keyed
 * by its control block through owner_less, so an entry never keeps its object alive. Every call
 * that reaches the table takes mutex_. Values that leave the table are first moved into a local
 * vector or map declared before the lock guard; that container is destroyed after the guard, so
 * their destructors run unlocked.
 */
#include "platform/objrt/AssociatedObjects.h"

#include "platform/foundation/Instances.h"

namespace platform::objrt {

std::shared_ptr<AssociatedObjects> AssociatedObjects::instance() {
    return foundation::Instances::get<AssociatedObjects>();
}

void AssociatedObjects::sweep(std::vector<std::any>& released) {
    for (auto it = table_.begin(); it != table_.end();) {
        if (!it->first.expired()) {
            ++it;
            continue;
        }
        for (auto& entry : it->second) released.push_back(std::move(entry.second));
        it = table_.erase(it);
    }
}

void AssociatedObjects::set(const std::shared_ptr<const void>& object, const void* key, std::any value) {
    if (!object) return;
    // Declared before the lock so the replaced and swept values are destroyed after the mutex is
    // released.
    std::vector<std::any> released;
    std::lock_guard lock(mutex_);
    sweep(released);
    std::weak_ptr<const void> weak = object;
    // Creates an empty entry for a new object; the removal branch below erases it again if it
    // stays empty.
    auto& values = table_[weak];
    if (auto found = values.find(key); found != values.end()) released.push_back(std::move(found->second));
    if (value.has_value()) {
        values[key] = std::move(value);
    } else {
        values.erase(key);
        // No object is left in the table with an empty map, so objectCount counts only objects
        // that still have values.
        if (values.empty()) table_.erase(weak);
    }
}

std::any AssociatedObjects::get(const std::shared_ptr<const void>& object, const void* key) const {
    if (!object) return {};
    std::lock_guard lock(mutex_);
    auto entry = table_.find(std::weak_ptr<const void>(object));
    if (entry == table_.end()) return {};
    auto found = entry->second.find(key);
    return found == entry->second.end() ? std::any() : found->second;
}

void AssociatedObjects::removeAll(const std::shared_ptr<const void>& object) {
    if (!object) return;
    Values released;
    std::lock_guard lock(mutex_);
    auto entry = table_.find(std::weak_ptr<const void>(object));
    if (entry == table_.end()) return;
    released = std::move(entry->second);
    table_.erase(entry);
}

size_t AssociatedObjects::objectCount() {
    std::vector<std::any> released;
    std::lock_guard lock(mutex_);
    sweep(released);
    return table_.size();
}

}  // namespace platform::objrt

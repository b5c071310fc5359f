/*
 * Holds the one shared registry and tears it down. Reset first runs copies of the hooks, then
 * drops the instances newest first, one per lock.
 */
#include "platform/foundation/Instances.h"

namespace platform::foundation {

Instances& Instances::shared() {
    static Instances* instances = new Instances();  // outlives static destruction
    return *instances;
}

void Instances::addResetHook(std::function<void()> hook) {
    auto& self = shared();
    std::lock_guard lock(self.mutex_);
    self.resetHooks_.push_back(std::move(hook));
}

void Instances::reset() {
    auto& self = shared();
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(self.mutex_);
        // Hooks run from a copy, outside the lock, so a hook may look up instances without
        // deadlocking. A hook added during a reset runs only at the next one.
        hooks = self.resetHooks_;
    }
    for (auto& hook : hooks) hook();

    // Release outside the lock: destructors may look up other instances.
    for (;;) {
        std::shared_ptr<void> victim;
        {
            std::lock_guard lock(self.mutex_);
            if (self.order_.empty()) break;
            auto type = self.order_.back();
            self.order_.pop_back();
            auto it = self.objects_.find(type);
            if (it != self.objects_.end()) {
                victim = std::move(it->second);
                self.objects_.erase(it);
            }
        }
        // An instance that a destructor creates here is pushed onto order_, so a later pass of
        // this loop drops it too.
        victim.reset();
    }
}

}  // namespace platform::foundation

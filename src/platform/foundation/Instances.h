#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform::foundation {

// Owner of every process-wide object (`T::instance()`, the main run loop, the
// default notification centre, the standard user defaults, ...). Objects are
// created on first use and live until `reset`, which tears them down in
// reverse order of creation so that a test can start from a fresh process state.
class Instances {
public:
    // The instance of T, made with `make` on first use.
    template <typename T>
    static std::shared_ptr<T> get(const std::function<std::shared_ptr<T>()>& make) {
        auto& self = shared();
        std::unique_lock lock(self.mutex_);
        auto it = self.objects_.find(typeid(T));
        if (it != self.objects_.end()) return std::static_pointer_cast<T>(it->second);
        // Construction may ask for other instances: don't hold the lock meanwhile.
        lock.unlock();
        std::shared_ptr<T> made = make();
        lock.lock();
        auto [pos, inserted] = self.objects_.emplace(typeid(T), made);
        if (inserted) self.order_.push_back(typeid(T));
        return std::static_pointer_cast<T>(pos->second);
    }

    template <typename T>
    static std::shared_ptr<T> get() {
        return get<T>([] { return std::make_shared<T>(); });
    }

    // The instance of T if it has been made, else null.
    template <typename T>
    static std::shared_ptr<T> existing() {
        auto& self = shared();
        std::lock_guard lock(self.mutex_);
        auto it = self.objects_.find(typeid(T));
        return it == self.objects_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // Replaces (or installs) the instance of T; tests use it to put a fake in place.
    template <typename T>
    static void set(std::shared_ptr<T> object) {
        auto& self = shared();
        std::lock_guard lock(self.mutex_);
        if (!self.objects_.count(typeid(T))) self.order_.push_back(typeid(T));
        self.objects_[typeid(T)] = std::move(object);
    }

    // Drops every instance, newest first. Call only while no other thread uses them.
    static void reset();

    // Runs `hook` at every reset, before the instances are dropped (for state that
    // is not an instance, such as class-level registrations).
    static void addResetHook(std::function<void()> hook);

private:
    static Instances& shared();
    std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
    std::vector<std::type_index> order_;
    std::vector<std::function<void()>> resetHooks_;
};

}  // namespace platform::foundation

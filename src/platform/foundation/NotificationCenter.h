#pragma once

#include <any>
#include <atomic>
#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::foundation {

struct Notification {
    std::string name;
    // The posting object, if any. Objects are posted as shared pointers; `sender`
    // is their address, used to match observers that asked for one sender only.
    std::any object;
    const void* sender = nullptr;
    boost::json::object userInfo;

    template <typename T>
    std::shared_ptr<T> objectAs() const {
        if (auto p = std::any_cast<std::shared_ptr<T>>(&object)) return *p;
        return nullptr;
    }
    // For objects posted by value (a URL, say).
    template <typename T>
    const T* valueAs() const {
        return std::any_cast<T>(&object);
    }
};

// Synchronous, in-process notifications: `post` calls every matching observer on
// the posting thread before it returns. Observers may add or remove observers
// (themselves included) while a post runs; a removed observer is not called again.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    class Token {
    public:
        Token() = default;
        explicit operator bool() const { return id_ != 0; }
        bool operator==(const Token&) const = default;

    private:
        friend class NotificationCenter;
        explicit Token(uint64_t id) : id_(id) {}
        uint64_t id_ = 0;
    };

    static NotificationCenter& defaultCenter();

    // Observes `name` (empty: every name) from `sender` (null: any sender).
    Token addObserver(const std::string& name, const void* sender, Observer observer);
    Token addObserver(const std::string& name, Observer observer) {
        return addObserver(name, nullptr, std::move(observer));
    }
    void removeObserver(Token& token);

    void post(const Notification& notification);
    void post(const std::string& name, boost::json::object userInfo = {});
    template <typename T>
    void post(const std::string& name, const std::shared_ptr<T>& object,
              boost::json::object userInfo = {}) {
        post(Notification{name, object, object.get(), std::move(userInfo)});
    }
    // Posts a value object (no sender identity).
    void postValue(const std::string& name, std::any value, boost::json::object userInfo = {});

    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        uint64_t id;
        std::string name;
        const void* sender;
        std::shared_ptr<Observer> observer;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};

}  // namespace platform::foundation

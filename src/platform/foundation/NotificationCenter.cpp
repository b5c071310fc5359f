/*
 * Keeps observers in a mutex-guarded list of entries. Each entry holds an id, a name filter, a
 * sender filter, a shared observer function and a shared alive flag. Posting copies the matching
 * entries under the lock and calls them after releasing it, so observers may add or remove
 * observers during a post. Removal clears the alive flag that those copies share, which is how a
 * running post skips an observer that an earlier observer removed. The default centre is an
 * Instances entry, so Instances::reset replaces it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

#include "platform/foundation/Instances.h"

namespace platform::foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    return *Instances::get<NotificationCenter>();
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          const void* sender,
                                                          Observer observer) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, keeping 0 free for the empty token.
    uint64_t id = nextId_++;
    entries_.push_back(Entry{id, name, sender,
                             std::make_shared<Observer>(std::move(observer)),
                             std::make_shared<std::atomic<bool>>(true)});
    return Token(id);
}

void NotificationCenter::removeObserver(Token& token) {
    if (!token) return;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id == token.id_) {
            it->alive->store(false);
            entries_.erase(it);
            break;
        }
    }
    // The token is cleared even when no entry had its id, so removing twice does nothing.
    token = Token();
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (!entry.name.empty() && entry.name != notification.name) continue;
            if (entry.sender && entry.sender != notification.sender) continue;
            matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        // Removed by an earlier observer of this same post?
        if (!entry.alive->load()) continue;
        (*entry.observer)(notification);
    }
}

void NotificationCenter::post(const std::string& name, boost::json::object userInfo) {
    post(Notification{name, {}, nullptr, std::move(userInfo)});
}

void NotificationCenter::postValue(const std::string& name, std::any value,
                                   boost::json::object userInfo) {
    post(Notification{name, std::move(value), nullptr, std::move(userInfo)});
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    // Counts only exact-name entries; observers of every name (empty name) are not counted.
    for (const auto& entry : entries_)
        if (entry.name == name) ++n;
    return n;
}

}  // namespace platform::foundation

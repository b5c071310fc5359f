/*
 * Keeps answers to GET requests in memory, keyed by absolute URL, in a list ordered by last use
 * with an index from key to list position. Reads move an entry to the front, and stores evict from
 * the back once usage_ exceeds the memory capacity. The shared instance sits behind a mutex of its
 * own, so it can be replaced while the loading thread reads it.
 */
#include "platform/net/URLCache.h"

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SafePath.h"

namespace platform::net {

namespace {
constexpr size_t kDefaultMemoryCapacity = 4 * 1024 * 1024;
constexpr size_t kDefaultDiskCapacity = 20 * 1024 * 1024;
// One answer may use at most memoryCapacity_ / 20 bytes, which is 209715 bytes with the 4 MiB
// default.
constexpr size_t kLargestShareOfMemory = 20;

struct SharedCache {
    std::mutex mutex;
    std::shared_ptr<URLCache> cache =
        std::make_shared<URLCache>(kDefaultMemoryCapacity, kDefaultDiskCapacity, "URLCache");
};
}  // namespace

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    auto shared = foundation::Instances::get<SharedCache>();
    std::lock_guard lock(shared->mutex);
    return shared->cache;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    auto shared = foundation::Instances::get<SharedCache>();
    std::lock_guard lock(shared->mutex);
    shared->cache = std::move(cache);
}

std::optional<std::string> URLCache::keyFor(const URLRequest& request) {
    if (request.httpMethod() != "GET") return std::nullopt;
    return request.url().absoluteString();
}

std::shared_ptr<const CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
    auto key = keyFor(request);
    if (!key) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = index_.find(*key);
    if (it == index_.end()) return nullptr;
    // A hit becomes the most recently used entry; splice leaves every iterator in index_ valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->response;
}

void URLCache::storeCachedResponse(std::shared_ptr<const CachedURLResponse> response, const URLRequest& request) {
    auto key = keyFor(request);
    if (!key || !response || response->storagePolicy() == URLCacheStoragePolicy::NotAllowed) return;
    size_t size = response->data().size();
    std::lock_guard lock(mutex_);
    // An older answer for the key is removed first, so a new answer too large to keep still drops
    // the stale one.
    if (auto it = index_.find(*key); it != index_.end()) evictLocked(it->second);
    if (size > memoryCapacity_ / kLargestShareOfMemory) return;
    entries_.push_front(Entry{*key, std::move(response)});
    index_[*key] = entries_.begin();
    // Least recently used entries leave until usage fits. The new front entry is at most a
    // twentieth of the capacity, so it is never the one evicted.
    usage_ += size;
    while (usage_ > memoryCapacity_ && !entries_.empty()) evictLocked(std::prev(entries_.end()));
}

// Callers hold mutex_, because usage_, index_ and entries_ must change together.
void URLCache::evictLocked(std::list<Entry>::iterator it) {
    usage_ -= it->response->data().size();
    index_.erase(it->key);
    entries_.erase(it);
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
    auto key = keyFor(request);
    if (!key) return;
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(*key); it != index_.end()) evictLocked(it->second);
}

void URLCache::removeAllCachedResponses() {
    {
        std::lock_guard lock(mutex_);
        // Memory is cleared under the lock; the folder is removed after the lock is released.
        ++clearCount_;
        entries_.clear();
        index_.clear();
        usage_ = 0;
    }
    // Only a folder below the caches folder: an empty, "." or absolute path, or
    // one that climbs out, would remove the caches folder or something outside it.
    using foundation::SafePath;
    auto folder = SafePath::isInside(diskPath_, SafePath::Absolute::Refused)
                      ? SafePath::join(foundation::Home::caches().string(), diskPath_, SafePath::Absolute::Refused)
                      : std::nullopt;
    if (!folder) {
        foundation::Log::error(foundation::str("URL cache folder \"", diskPath_,
                                               "\" is not a folder inside the caches folder; nothing removed"));
        return;
    }
    std::error_code ec;
    // The error_code form reports a failure in ec instead of throwing.
    std::filesystem::remove_all(*folder, ec);
}

size_t URLCache::currentMemoryUsage() const {
    std::lock_guard lock(mutex_);
    return usage_;
}

int URLCache::clearCount() const {
    std::lock_guard lock(mutex_);
    return clearCount_;
}

}  // namespace platform::net

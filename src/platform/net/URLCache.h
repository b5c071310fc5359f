#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/net/CachedURLResponse.h"
#include "platform/net/URLRequest.h"

namespace platform::net {

// The shared URL cache. Answers are kept in memory, least recently used
// dropped first once the memory capacity is reached; one answer may take at
// most a twentieth of it. Only GET requests are kept, keyed by URL. The disk
// capacity and folder (under the caches folder) are recorded; "clear all"
// empties the memory and removes the folder, joined by SafePath: a folder
// that is not below the caches folder (empty, ".", absolute, climbing out) is
// never removed (logged). Thread-safe: the loading thread stores and reads,
// the main thread clears.
class URLCache {
public:
    URLCache(size_t memoryCapacity, size_t diskCapacity, std::string diskPath)
        : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

    static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);

    size_t memoryCapacity() const { return memoryCapacity_; }
    size_t diskCapacity() const { return diskCapacity_; }
    const std::string& diskPath() const { return diskPath_; }

    std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
    // Ignored for other methods than GET, for answers that do not allow storing
    // and for answers too large for the memory capacity.
    void storeCachedResponse(std::shared_ptr<const CachedURLResponse> response, const URLRequest& request);
    void removeCachedResponseForRequest(const URLRequest& request);
    void removeAllCachedResponses();

    size_t currentMemoryUsage() const;
    // How often everything was cleared.
    int clearCount() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const CachedURLResponse> response;
    };
    static std::optional<std::string> keyFor(const URLRequest& request);
    void evictLocked(std::list<Entry>::iterator it);

    size_t memoryCapacity_;
    size_t diskCapacity_;
    std::string diskPath_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    size_t usage_ = 0;
    int clearCount_ = 0;
};

}  // namespace platform::net

#include "platform/net/URLCache.h"

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"

namespace platform::net {

namespace {
struct SharedCache {
    std::shared_ptr<URLCache> cache = std::make_shared<URLCache>(4 * 1024 * 1024, 20 * 1024 * 1024, "URLCache");
};
}  // namespace

std::shared_ptr<URLCache> URLCache::sharedURLCache() { return foundation::Instances::get<SharedCache>()->cache; }

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    foundation::Instances::get<SharedCache>()->cache = std::move(cache);
}

void URLCache::removeAllCachedResponses() {
    ++clearCount_;
    std::error_code ec;
    std::filesystem::remove_all(foundation::Home::caches() / diskPath_, ec);
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
    return foundation::Instances::get<HTTPCookieStorage>();
}

}  // namespace platform::net

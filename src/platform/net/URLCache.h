#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform::net {

// The shared URL cache: sizes and the disk folder (under the caches folder).
class URLCache {
public:
    URLCache(size_t memoryCapacity, size_t diskCapacity, std::string diskPath)
        : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

    static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);

    size_t memoryCapacity() const { return memoryCapacity_; }
    size_t diskCapacity() const { return diskCapacity_; }
    const std::string& diskPath() const { return diskPath_; }

    void removeAllCachedResponses();
    int clearCount() const { return clearCount_; }

private:
    size_t memoryCapacity_;
    size_t diskCapacity_;
    std::string diskPath_;
    int clearCount_ = 0;
};

enum class HTTPCookieAcceptPolicy { Always, Never, OnlyFromMainDocumentDomain };

// The shared cookie storage's policy.
class HTTPCookieStorage {
public:
    static std::shared_ptr<HTTPCookieStorage> sharedHTTPCookieStorage();
    HTTPCookieAcceptPolicy cookieAcceptPolicy() const { return policy_; }
    void setCookieAcceptPolicy(HTTPCookieAcceptPolicy policy) { policy_ = policy; }

private:
    HTTPCookieAcceptPolicy policy_ = HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain;
};

}  // namespace platform::net

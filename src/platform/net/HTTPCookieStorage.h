#pragma once

#include <atomic>
#include <memory>

namespace platform::net {

enum class HTTPCookieAcceptPolicy { Always, Never, OnlyFromMainDocumentDomain };

// The shared cookie storage's policy. The cookies themselves are kept by the
// loading thread for the HTTP loads it runs: with the policy Never they are
// neither stored nor sent; the other two policies both keep them.
class HTTPCookieStorage {
public:
    static std::shared_ptr<HTTPCookieStorage> sharedHTTPCookieStorage();
    HTTPCookieAcceptPolicy cookieAcceptPolicy() const { return policy_.load(); }
    void setCookieAcceptPolicy(HTTPCookieAcceptPolicy policy) { policy_.store(policy); }

private:
    std::atomic<HTTPCookieAcceptPolicy> policy_{HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain};
};

}  // namespace platform::net

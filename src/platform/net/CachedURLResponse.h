#pragma once

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLCacheStoragePolicy.h"
#include "platform/net/URLResponse.h"

namespace platform::net {

// An answer kept by the URL cache: the response, its bytes, how it may be
// stored and when it was stored (on the main run loop's clock).
class CachedURLResponse {
public:
    CachedURLResponse(std::shared_ptr<const URLResponse> response, std::string data,
                      URLCacheStoragePolicy storagePolicy, foundation::TimePoint storedAt)
        : response_(std::move(response)), data_(std::move(data)), storagePolicy_(storagePolicy), storedAt_(storedAt) {}

    const std::shared_ptr<const URLResponse>& response() const { return response_; }
    const std::string& data() const { return data_; }
    URLCacheStoragePolicy storagePolicy() const { return storagePolicy_; }
    foundation::TimePoint storedAt() const { return storedAt_; }

    // True while the answer's "Cache-Control: max-age" has not run out at `now`.
    // Answers without a positive max-age, or with "no-cache", are never fresh.
    bool isFresh(foundation::TimePoint now) const;

private:
    std::shared_ptr<const URLResponse> response_;
    std::string data_;
    URLCacheStoragePolicy storagePolicy_;
    foundation::TimePoint storedAt_;
};

}  // namespace platform::net

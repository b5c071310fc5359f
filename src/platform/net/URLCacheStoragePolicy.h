#pragma once

namespace platform::net {

// What a protocol allows the loading system to keep of an answer.
enum class URLCacheStoragePolicy { Allowed, AllowedInMemoryOnly, NotAllowed };

}  // namespace platform::net

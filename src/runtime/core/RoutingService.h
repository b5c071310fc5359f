#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The application's route file "routes.json": rules that map a request method
// and a path prefix to a file of the application ("target_url"). The list is
// replaced on the main thread at each start and read from the URL-loading
// thread, so it is held as an atomic reference to an immutable list.
class RoutingService {
public:
    static constexpr const char* kRoutesFileName = "routes.json";
    static constexpr const char* kMethodKey = "method";
    static constexpr const char* kURLKey = "url";
    static constexpr const char* kTargetURLKey = "target_url";
    static constexpr const char* kLayoutKey = "layout";

    static std::shared_ptr<RoutingService> instance();

    // The parsed route file, or null.
    std::shared_ptr<const platform::foundation::Array> routeList() const { return routeList_.load(); }
    void setRouteList(std::shared_ptr<const platform::foundation::Array> routes) { routeList_.store(std::move(routes)); }

    // Reads the current application folder's route file. A missing file, one
    // that does not parse or one that is not a JSON array leaves no routes.
    void loadRoutesFromJSON();

    // The first route whose "method" equals `method` exactly and whose "url"
    // is a prefix of `path`; nothing when none matches.
    std::optional<platform::foundation::Dictionary> routeForMethod(std::string_view method,
                                                                   std::string_view path) const;

private:
    std::atomic<std::shared_ptr<const platform::foundation::Array>> routeList_;
};

}  // namespace kestrane

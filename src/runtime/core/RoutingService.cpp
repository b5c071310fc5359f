/*
 * Loads the application's route file into an immutable JSON array and looks requests up in it.
 * loadRoutesFromJSON decodes the file's bytes whatever their encoding, parses them, and swaps in
 * the new list (or null) with one atomic store. routeForMethod takes one snapshot of the list and
 * scans it in order, so a reload running at the same time never changes the list under a lookup.
 */
#include "runtime/core/RoutingService.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "runtime/core/FileService.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<RoutingService> RoutingService::instance() { return Instances::get<RoutingService>(); }

void RoutingService::loadRoutesFromJSON() {
    std::shared_ptr<const Array> routes;
    if (auto bytes = FileService::instance()->dataFromApplicationPath(kRoutesFileName)) {
        std::string error;
        auto parsed = parseJSON(TextDecoding::decodeDetectingEncoding(*bytes), &error);
        if (parsed && parsed->is_array()) {
            routes = std::make_shared<const Array>(std::move(parsed->get_array()));
        } else {
            Log::error(str("Cannot use ", kRoutesFileName, ": ", parsed ? "it is not a list of routes" : error));
        }
    }
    // Stored even when null, so a missing or broken file clears any routes loaded before.
    setRouteList(std::move(routes));
}

std::optional<Dictionary> RoutingService::routeForMethod(std::string_view method, std::string_view path) const {
    auto routes = routeList();
    if (!routes) return std::nullopt;
    for (const auto& entry : *routes) {
        const auto* route = entry.if_object();
        // Entries that are not objects, or whose method or url is missing, are skipped; they do
        // not end the lookup.
        if (!route) continue;
        auto routeMethod = stringAtKeyPath(*route, kMethodKey);
        auto routeURL = stringAtKeyPath(*route, kURLKey);
        if (!routeMethod || !routeURL) continue;
        // This is a prefix match only: the route "/api" matches "/api/items" and also "/apis". The
        // first match in file order wins.
        if (*routeMethod == method && hasPrefix(path, *routeURL)) return *route;
    }
    return std::nullopt;
}

}  // namespace kestrane

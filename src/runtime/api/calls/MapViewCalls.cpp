/*
 * Handles the map calls. openMapLayer shows a map page, taken from the root's preloaded pages by
 * "id" or made from a "url", either pushed as a layer or presented as a modal, and answers with
 * the map's identifier. addMarkersToMap finds a map page by identifier and adds the parsed
 * markers. The open path follows the other open calls: it refuses while the screen is busy, sets
 * the screen's navigation flag, and clears the flag through refuse on every refusal.
 */
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/MapOptions.h"
#include "runtime/ui/MapViewController.h"
#include "runtime/ui/ScreenController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kNoMapView = "Could not find a mapview layer with the identifier provided";
constexpr const char* kModalShown = "Cannot open modal while another modal is shown over this screen";


// p.id as text (a number gives its decimal text); nothing when absent.
std::optional<std::string> identifierParameter(const std::shared_ptr<APICallContext>& context) {
    return optionalText(context, "id");
}

// The page under `identifier` in `registry`, or null. Opening uses it with the preloaded map;
// markers use it with the root's full map.
std::shared_ptr<WebViewController> pageIn(ApplicationViewController::WebViewControllerMap& registry,
                                          const std::string& identifier) {
    auto it = registry.find(identifier);
    return it == registry.end() ? nullptr : it->second;
}

void show(const std::shared_ptr<ScreenController>& screen, const std::shared_ptr<WebViewController>& page,
          const std::shared_ptr<LayerOptions>& options, bool modal) {
    if (modal) screen->presentModalWithWebViewController(page, options);
    else screen->pushLayerWithWebViewController(page, options);
}

// Example: with "id" "7" and a preloaded map page under that key, the map gets the options and the
// answer is {"id": "7"}; with a URL, the answer carries the new page's own uniqueIdentifier.
void openMapLayer(const std::shared_ptr<APICallContext>& context) {
    const auto& screen = context->screenController();
    if (screen && screen->navigationBusy())
        return fail(context, "Cannot open layer while another transition is in progress");
    if (screen) screen->setNavigationInProgress(true);
    auto refuse = [&](const std::string& text) {
        if (screen) screen->setNavigationInProgress(false);
        fail(context, text);
    };
    auto layerOptions = LayerOptions::optionsFromDictionary(parameters(context));
    auto mapOptions = MapOptions::optionsFromDictionary(parameter(context, "map"));
    const Value* modalValue = parameter(context, "isModal");
    // An absent or false "isModal" pushes the map as a layer.
    bool modal = modalValue && boolValue(*modalValue);
    // A screen that shows a modal presents no second one: refused, as "openModal"
    // is, before a map page is made that would never appear.
    if (modal && screen && screen->presentedViewController()) return refuse(kModalShown);
    auto controller = currentRoot();

    if (auto identifier = identifierParameter(context)) {
        // A missing page and a page that is not a map are refused with different texts.
        auto page = controller ? pageIn(controller->preloadedWebViewControllers(), *identifier) : nullptr;
        if (!page) return refuse("Could not find a preloaded layer with the identifier provided");
        // Only a map layer has a map to configure.
        auto map = std::dynamic_pointer_cast<MapViewController>(page);
        if (!map) return refuse(kNoMapView);
        if (map->parentViewController())
            return refuse("Cannot open a preloaded layer which is currently in use elsewhere in the application");
        // Options are set even when there is no screen; the page is then configured but not shown,
        // and the answer still carries the id.
        map->setMapOptions(mapOptions);
        if (screen) show(screen, map, layerOptions, modal);
        return succeed(context, Dictionary{{"id", *identifier}});
    }

    const Value* location = parameter(context, "url");
    if (!location || !location->is_string())
        return refuse("WebView location is required for non-preloaded webviews.");
    auto url = ApplicationPaths::instance()->URLWithApplicationResourceString(std::string(location->as_string()));
    if (!url) return refuse("Invalid location");
    // A page in no screen (a drawer's) has nowhere to show a layer.
    if (!screen) return succeed(context);
    // Built only once a screen is known, so no map page is made that cannot be shown.
    auto map = MapViewController::controllerWithURL(url, mapOptions);
    show(screen, map, layerOptions, modal);
    succeed(context, Dictionary{{"id", map->uniqueIdentifier()}});
}

void addMarkersToMap(const std::shared_ptr<APICallContext>& context) {
    auto identifier = identifierParameter(context);
    // Without "id" there is nothing to find, and the call succeeds without adding markers.
    if (!identifier) return succeed(context);
    auto controller = currentRoot();
    // Looks among all the root's pages, not only the preloaded ones.
    auto map = controller ? std::dynamic_pointer_cast<MapViewController>(
                                pageIn(controller->allWebViewControllers(), *identifier))
                          : nullptr;
    if (!map) return fail(context, kNoMapView);
    map->addMarkers(MapMarkerOptions::markerOptionsFromList(parameter(context, "markers")));
    succeed(context);
}

}  // namespace

void registerMapViewCalls(APICallTable& table) {
    table.add("openMapLayer", openMapLayer);
    table.add("addMarkersToMap", addMarkersToMap);
}

}  // namespace kestrane

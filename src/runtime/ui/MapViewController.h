#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/map/MKMapView.h"
#include "runtime/ui/MapOptions.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

// A map layer: a page like any other whose web view lies transparent and
// untouchable over a map view, so the page draws over the map and the user's
// touches reach the map. Options are applied once per change, at once when the
// view is set up, else when it is; markers wait until then.
class MapViewController : public WebViewController {
public:
    using Markers = std::vector<std::shared_ptr<MapMarkerOptions>>;

    // A map layer for `url`, its options given to `setMapOptions`.
    static std::shared_ptr<MapViewController> controllerWithURL(const std::optional<platform::foundation::URL>& url,
                                                                std::shared_ptr<MapOptions> options);

    const std::shared_ptr<platform::map::MKMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<MapOptions>& mapOptions() const { return mapOptions_; }
    // Takes the record when there is none yet, else merges it in
    // (`MapOptions::copyOptions`); applied at once when the view is set up.
    void setMapOptions(const std::shared_ptr<MapOptions>& options);
    bool latestOptionsApplied() const { return latestOptionsApplied_; }
    bool viewDisplayed() const { return viewDisplayed_; }
    const std::optional<Markers>& markersToBeDisplayed() const { return markersToBeDisplayed_; }
    // Queues the markers; added at once when the view is set up.
    void addMarkers(const Markers& markers);

    void applyMapOptions();
    void applyMarkers();

    // Once: the view marked destroyed, its subviews gone, the plug-ins
    // disposed, out of the root's page registry, every observer and page
    // listener removed. No page-unloaded event.
    void die() override;

    std::string className() const override { return "MapViewController"; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::map::MKMapView> mapView_;
    std::shared_ptr<MapOptions> mapOptions_;
    bool latestOptionsApplied_ = false;
    bool viewDisplayed_ = false;
    std::optional<Markers> markersToBeDisplayed_;
    bool died_ = false;
};

}  // namespace kestrane

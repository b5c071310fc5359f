#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/map/MKGeometry.h"

namespace kestrane {

// What a page asks of a map layer: its type, the region or centre it shows
// and whether it shows the user's location. A new record is the standard map
// with nothing else set.
class MapOptions {
public:
    using Coordinate = platform::map::CLLocationCoordinate2D;
    using Region = platform::map::MKCoordinateRegion;

    static std::shared_ptr<MapOptions> create() { return std::make_shared<MapOptions>(); }
    // Reads the "map" parameter (none, or a value that is no dictionary, gives
    // a new record): "mapType" (lower-cased: "satellite", "hybrid", anything
    // else standard), "region.center.latitude" and "region.center.longitude"
    // (both, as numbers), "region.span.latitudinalMeters" and
    // "region.span.longitudinalMeters" (both: the region around the centre, or
    // around 0, 0 without one), "showsUserLocation". A centre out of range or
    // not finite is skipped, and so is a region around it; so is a span whose
    // distances are negative or not finite.
    static std::shared_ptr<MapOptions> optionsFromDictionary(const platform::foundation::Value* map);

    platform::map::MKMapType mapType() const { return mapType_; }
    void setMapType(platform::map::MKMapType type) { mapType_ = type; }
    Coordinate center() const { return center_; }
    bool centerSet() const { return centerSet_; }
    void setCenter(Coordinate center) {
        center_ = center;
        centerSet_ = true;
    }
    const Region& region() const { return region_; }
    bool regionSet() const { return regionSet_; }
    void setRegion(const Region& region) {
        region_ = region;
        regionSet_ = true;
    }
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows) { showsUserLocation_ = shows; }

    // Merges `other` in: its type unless standard, its region and its centre
    // when set (they become set here too, so a layer that had none takes
    // them), its user-location flag always.
    void copyOptions(const MapOptions& other);

private:
    platform::map::MKMapType mapType_ = platform::map::MKMapType::Standard;
    Coordinate center_;
    bool centerSet_ = false;
    Region region_;
    bool regionSet_ = false;
    bool showsUserLocation_ = false;
};

// One marker a page puts on a map.
class MapMarkerOptions {
public:
    using Coordinate = platform::map::CLLocationCoordinate2D;

    static std::shared_ptr<MapMarkerOptions> create() { return std::make_shared<MapMarkerOptions>(); }
    // Markers from a list of dictionaries, in order. An entry needs "latitude"
    // and "longitude" (numbers, in range) and may have "title" and "subtitle";
    // anything else (an entry that is no dictionary, lacks a coordinate or has
    // one out of range) is skipped. A value that is no list gives none.
    static std::vector<std::shared_ptr<MapMarkerOptions>> markerOptionsFromList(const platform::foundation::Value* list);

    Coordinate center() const { return center_; }
    void setCenter(Coordinate center) { center_ = center; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

private:
    Coordinate center_;
    std::string title_;
    std::string subtitle_;
};

}  // namespace kestrane

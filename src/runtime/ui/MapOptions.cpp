/*
 * Turns a page's map parameter into a MapOptions record and a list of MapMarkerOptions, and merges
 * one record into another. Both readers go through coordinateAt, which needs latitude and
 * longitude both present as numbers or numeric text. They then drop any coordinate the map library
 * calls invalid. optionsFromDictionary reads the centre before the span because a refused centre
 * also refuses the region, and the region is built around whatever center_ holds at that moment.
 */
#include "runtime/ui/MapOptions.h"

#include <cmath>
#include <optional>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace kestrane {

using namespace platform::foundation;
using platform::map::CLLocationCoordinate2DIsValid;
using platform::map::MKMapType;

namespace {

// A number, or text read as one; anything else is no number.
std::optional<double> numberAt(const Dictionary& dictionary, std::string_view keyPath) {
    const Value* value = valueAtKeyPath(dictionary, keyPath);
    // Text is passed on for doubleValue to read, so "12.5" gives 12.5. A boolean, a list or a
    // dictionary gives no number.
    if (!value || !(isNumber(*value) || value->is_string())) return std::nullopt;
    return doubleValue(*value);
}

// Both parts of a coordinate, or nothing when either is missing.
std::optional<MapOptions::Coordinate> coordinateAt(const Dictionary& dictionary, std::string_view latitudeKey,
                                                   std::string_view longitudeKey) {
    auto latitude = numberAt(dictionary, latitudeKey);
    auto longitude = numberAt(dictionary, longitudeKey);
    if (!latitude || !longitude) return std::nullopt;
    return MapOptions::Coordinate{*latitude, *longitude};
}

std::string textAt(const Dictionary& dictionary, std::string_view key) {
    const Value* value = valueAtKeyPath(dictionary, key);
    // An absent or non-scalar title becomes empty text rather than nothing, because a marker keeps
    // a plain string.
    if (!value || !(value->is_string() || isNumber(*value))) return {};
    return stringValue(*value).value_or("");
}

}  // namespace

std::shared_ptr<MapOptions> MapOptions::optionsFromDictionary(const Value* map) {
    auto options = create();
    const Dictionary* dictionary = map ? map->if_object() : nullptr;
    if (!dictionary) return options;

    if (auto type = stringAtKeyPath(*dictionary, "mapType")) {
        // Matching ignores case, so "Satellite" and "HYBRID" both count. Any other text leaves the
        // standard type that create() set.
        std::string lower = toLower(*type);
        if (lower == "satellite") options->mapType_ = MKMapType::Satellite;
        else if (lower == "hybrid") options->mapType_ = MKMapType::Hybrid;
    }

    auto center = coordinateAt(*dictionary, "region.center.latitude", "region.center.longitude");
    // Only a centre that was given can be refused. A missing or half-given centre leaves center_
    // unset and refuses nothing.
    bool centerRefused = center && !CLLocationCoordinate2DIsValid(*center);
    if (centerRefused) {
        Log::warning(str("Map options: centre ", center->latitude, ", ", center->longitude, " is out of range"));
    } else if (center) {
        options->setCenter(*center);
    }

    auto latitudinal = numberAt(*dictionary, "region.span.latitudinalMeters");
    auto longitudinal = numberAt(*dictionary, "region.span.longitudinalMeters");
    // Both distances are needed. With no centre given, center_ still holds its default value, and
    // the region is built around that.
    if (latitudinal && longitudinal && !centerRefused) {
        // isfinite rejects NaN and both infinities, and 0 metres is allowed.
        auto usable = [](double metres) { return std::isfinite(metres) && metres >= 0; };
        if (usable(*latitudinal) && usable(*longitudinal)) {
            options->setRegion(platform::map::MKCoordinateRegionMakeWithDistance(options->center_, *latitudinal,
                                                                                 *longitudinal));
        } else {
            Log::warning("Map options: a span must be a distance of 0 metres or more");
        }
    }

    // Whatever value sits under the key, even text or a list, is converted by boolValue. Without
    // the key the flag stays false.
    if (const Value* shows = valueAtKeyPath(*dictionary, "showsUserLocation")) options->showsUserLocation_ = boolValue(*shows);
    return options;
}

void MapOptions::copyOptions(const MapOptions& other) {
    // A standard type in `other` cannot be told apart from an unset one, so it never replaces a
    // satellite or hybrid type already here.
    if (other.mapType_ != MKMapType::Standard) mapType_ = other.mapType_;
    if (other.regionSet_) setRegion(other.region_);
    if (other.centerSet_) setCenter(other.center_);
    // Unlike the other fields, this flag is copied even when `other` never set it, so merging a
    // fresh record turns user location off.
    showsUserLocation_ = other.showsUserLocation_;
}

std::vector<std::shared_ptr<MapMarkerOptions>> MapMarkerOptions::markerOptionsFromList(const Value* list) {
    std::vector<std::shared_ptr<MapMarkerOptions>> markers;
    const Array* entries = list ? list->if_array() : nullptr;
    if (!entries) return markers;
    for (const auto& entry : *entries) {
        const Dictionary* marker = entry.if_object();
        if (!marker) continue;
        auto center = coordinateAt(*marker, "latitude", "longitude");
        // A missing or invalid coordinate drops the whole entry; no marker is made for it.
        if (!center || !CLLocationCoordinate2DIsValid(*center)) continue;
        auto options = create();
        options->setCenter(*center);
        options->setTitle(textAt(*marker, "title"));
        options->setSubtitle(textAt(*marker, "subtitle"));
        markers.push_back(std::move(options));
    }
    return markers;
}

}  // namespace kestrane

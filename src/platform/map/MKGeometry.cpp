/*
 * Checks coordinates and regions against their degree ranges, and turns distances in metres into a
 * region. Metres become degrees of latitude by a fixed divisor, and degrees of longitude by that
 * divisor times the cosine of the centre's latitude.
 */
#include "platform/map/MKGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::map {

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 && c.latitude <= 90 &&
           c.longitude >= -180 && c.longitude <= 180;
}

bool MKCoordinateRegionIsValid(const MKCoordinateRegion& region) {
    const auto& s = region.span;
    return CLLocationCoordinate2DIsValid(region.center) && std::isfinite(s.latitudeDelta) &&
           std::isfinite(s.longitudeDelta) && s.latitudeDelta >= 0 && s.latitudeDelta <= 180 &&
           s.longitudeDelta >= 0 && s.longitudeDelta <= 360;
}

MKCoordinateRegion MKCoordinateRegionMakeWithDistance(CLLocationCoordinate2D center, double latitudinalMeters,
                                                      double longitudinalMeters) {
    // NaN, infinity, zero and negative distances all become 0, so that axis gets a span of 0
    // instead of a non-finite or negative one.
    auto metres = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    // The clamped latitude only feeds the cosine; the returned region keeps `center` exactly as
    // passed, even when it is invalid.
    double latitude = std::isfinite(center.latitude) ? std::clamp(center.latitude, -90.0, 90.0) : 0.0;
    // At latitude 60 the cosine is 0.5, so 1110 metres east-west gives 1110 / (111000 × 0.5) =
    // 0.02 degrees. At a pole the cosine is about 0 and is held at 0.01.
    double cosine = std::max(std::cos(latitude * std::numbers::pi / 180), kLowestLatitudeCosine);
    double latitudeDelta = std::min(metres(latitudinalMeters) / kMetersPerDegreeOfLatitude, 180.0);
    // 1,000,000 metres at a pole gives 1e6 / (111000 × 0.01) ≈ 901 degrees, which is cut to 360.
    double longitudeDelta = std::min(metres(longitudinalMeters) / (kMetersPerDegreeOfLatitude * cosine), 360.0);
    return MKCoordinateRegion{center, MKCoordinateSpan{latitudeDelta, longitudeDelta}};
}

}  // namespace platform::map

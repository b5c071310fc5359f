#pragma once

namespace platform::map {

// A point on the earth in degrees.
struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const CLLocationCoordinate2D&) const = default;
};

// Latitude in -90..90 and longitude in -180..180, both finite.
bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate);

// Degrees of latitude and longitude a region spans.
struct MKCoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const MKCoordinateSpan&) const = default;
};

struct MKCoordinateRegion {
    CLLocationCoordinate2D center;
    MKCoordinateSpan span;
    bool operator==(const MKCoordinateRegion&) const = default;
};

// Finite spans of at most 180 degrees north-south and 360 east-west around a valid centre.
bool MKCoordinateRegionIsValid(const MKCoordinateRegion& region);

enum class MKMapType : unsigned { Standard = 0, Satellite = 1, Hybrid = 2 };

// Metres per degree of latitude (the mean over the globe; a degree of
// longitude is that times the cosine of the latitude).
inline constexpr double kMetersPerDegreeOfLatitude = 111000;
// Nearer the poles than this the cosine is held here, so a span in metres
// never becomes an endless number of degrees of longitude.
inline constexpr double kLowestLatitudeCosine = 0.01;

// The region around `center` spanning that many metres north-south and
// east-west. Spans are held to 180 and 360 degrees; a non-finite or negative
// distance gives a span of 0 on that axis.
MKCoordinateRegion MKCoordinateRegionMakeWithDistance(CLLocationCoordinate2D center, double latitudinalMeters,
                                                      double longitudinalMeters);

}  // namespace platform::map

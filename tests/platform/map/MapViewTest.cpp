/*
 * Checks the map geometry helpers and how MKMapView handles its state. The free-function tests
 * turn metre distances into degree spans, including the clamp near the poles, the whole-world cap
 * and the zero span for unusable input. The MKMapView tests use the RuntimeTest log to show that
 * each refused region, centre or annotation is logged and leaves the view unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/map/MKMapView.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::map;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bounds are inclusive at ±90 latitude and ±180 longitude; a value just past them, NaN or infinity
// makes the coordinate invalid.
TEST(MapGeometryTest, CoordinateValidity) {
    struct Case {
        CLLocationCoordinate2D coordinate;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0}, true},       {{90, 180}, true},    {{-90, -180}, true},  {{91, 0}, false},
        {{-90.5, 0}, false},  {{0, 180.1}, false},  {{0, -181}, false},   {{kNaN, 0}, false},
        {{0, kInfinity}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLLocationCoordinate2DIsValid(c.coordinate), c.valid)
            << c.coordinate.latitude << ", " << c.coordinate.longitude;
}

TEST(MapGeometryTest, RegionFromDistancesAtTheEquatorAndAtSixtyDegrees) {
    // 111000 m of latitude gives exactly 1.0 degree, so a degree is taken as 111000 m; at the
    // equator a degree of longitude is as long, so 222000 m gives 2.0.
    auto equator = MKCoordinateRegionMakeWithDistance({0, 0}, 111000, 222000);
    EXPECT_EQ(equator.center, (CLLocationCoordinate2D{0, 0}));
    EXPECT_DOUBLE_EQ(equator.span.latitudeDelta, 1.0);
    EXPECT_DOUBLE_EQ(equator.span.longitudeDelta, 2.0);

    // At 60 degrees a degree of longitude is half as long, so the same metres span twice the degrees.
    auto north = MKCoordinateRegionMakeWithDistance({60, 10}, 111000, 111000);
    EXPECT_DOUBLE_EQ(north.span.latitudeDelta, 1.0);
    // 111000 / (111000 × cos 60°) = 2.0; the cosine is computed, so the result is checked within
    // 1e-9.
    EXPECT_NEAR(north.span.longitudeDelta, 2.0, 1e-9);
    EXPECT_TRUE(MKCoordinateRegionIsValid(north));
}

TEST(MapGeometryTest, NearThePolesTheLongitudeSpanStaysBounded) {
    // Near ±90° the cosine is at or near zero and would make the span huge or infinite. All three
    // latitudes expect the same span, so the cosine is held at kLowestLatitudeCosine, which must
    // be above the cosine at 89.9999°.
    for (double latitude : {89.9999, 90.0, -90.0}) {
        auto region = MKCoordinateRegionMakeWithDistance({latitude, 0}, 1000, 1000);
        EXPECT_TRUE(std::isfinite(region.span.longitudeDelta)) << latitude;
        EXPECT_NEAR(region.span.longitudeDelta, 1000 / (kMetersPerDegreeOfLatitude * kLowestLatitudeCosine), 1e-9)
            << latitude;
        EXPECT_TRUE(MKCoordinateRegionIsValid(region)) << latitude;
    }
    // A whole-world distance is held to the whole world.
    auto huge = MKCoordinateRegionMakeWithDistance({89, 0}, 1e12, 1e12);
    // Both deltas are capped at 180 and 360.
    EXPECT_EQ(huge.span, (MKCoordinateSpan{180, 360}));
}

TEST(MapGeometryTest, UnusableDistancesGiveNoSpan) {
    // Negative, NaN and infinite distances give a {0, 0} span rather than a negative or non-finite
    // one.
    for (double metres : {-5.0, kNaN, kInfinity, -kInfinity}) {
        auto region = MKCoordinateRegionMakeWithDistance({10, 10}, metres, metres);
        EXPECT_EQ(region.span, (MKCoordinateSpan{0, 0})) << metres;
    }
}

class MapViewTest : public RuntimeTest {};

TEST_F(MapViewTest, KeepsTypeRegionCentreAndUserLocation) {
    auto map = MKMapView::create();
    EXPECT_EQ(map->mapType(), MKMapType::Standard);
    EXPECT_FALSE(map->showsUserLocation());
    map->setMapType(MKMapType::Hybrid);
    map->setShowsUserLocation(true);
    auto region = MKCoordinateRegionMakeWithDistance({48.2, 16.37}, 2000, 3000);
    map->setRegion(region, false);
    EXPECT_EQ(map->region(), region);
    // A new centre moves the region; its span stays.
    map->setCenterCoordinate({47.07, 15.44}, true);
    EXPECT_EQ(map->centerCoordinate(), (CLLocationCoordinate2D{47.07, 15.44}));
    EXPECT_EQ(map->region().span, region.span);
    EXPECT_TRUE(map->lastChangeAnimated());
    EXPECT_EQ(map->mapType(), MKMapType::Hybrid);
    EXPECT_TRUE(map->showsUserLocation());
}

TEST_F(MapViewTest, RefusesInvalidRegionsCentresAndAnnotations) {
    auto map = MKMapView::create();
    auto shown = map->region();
    // The three refusals are a centre latitude of 91, a NaN latitude span and a longitude span of
    // 400, past 360. Each logs "invalid region refused", hence the count of 3.
    map->setRegion(MKCoordinateRegion{{91, 0}, {1, 1}}, false);
    map->setRegion(MKCoordinateRegion{{0, 0}, {kNaN, 1}}, false);
    map->setRegion(MKCoordinateRegion{{0, 0}, {1, 400}}, false);
    map->setCenterCoordinate({0, kInfinity}, false);
    EXPECT_EQ(map->region(), shown);

    auto good = MKPointAnnotation::create();
    good->setCoordinate({1, 2});
    good->setTitle("Here");
    auto bad = MKPointAnnotation::create();
    bad->setCoordinate({-95, 2});
    map->addAnnotation(good);
    map->addAnnotation(bad);
    // The null annotation is dropped without adding to the invalid-coordinate count, which stays
    // at 1 for the -95 latitude.
    map->addAnnotation(nullptr);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->title(), "Here");
    EXPECT_EQ(log->count("invalid region refused"), 3u);
    EXPECT_EQ(log->count("invalid centre refused"), 1u);
    EXPECT_EQ(log->count("annotation at an invalid coordinate refused"), 1u);
}

}  // namespace
}  // namespace kestrane::test

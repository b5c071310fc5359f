/*
 * Sets the map view's region, centre and annotations, checking each input against the geometry
 * rules before storing it. Refused input is logged and leaves every field as it was, including
 * lastChangeAnimated.
 */
#include "platform/map/MKMapView.h"

#include "platform/foundation/Log.h"

namespace platform::map {

void MKMapView::setRegion(const MKCoordinateRegion& region, bool animated) {
    if (!MKCoordinateRegionIsValid(region)) {
        foundation::Log::error("MKMapView: invalid region refused");
        return;
    }
    region_ = region;
    lastChangeAnimated_ = animated;
}

void MKMapView::setCenterCoordinate(CLLocationCoordinate2D center, bool animated) {
    if (!CLLocationCoordinate2DIsValid(center)) {
        foundation::Log::error("MKMapView: invalid centre refused");
        return;
    }
    // The span is not checked again: it was valid when set, or is the whole-world default.
    region_.center = center;
    lastChangeAnimated_ = animated;
}

void MKMapView::addAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation) {
    if (!annotation) return;
    if (!CLLocationCoordinate2DIsValid(annotation->coordinate())) {
        foundation::Log::error("MKMapView: annotation at an invalid coordinate refused");
        return;
    }
    // Duplicates are kept, and a coordinate changed later through setCoordinate is not checked
    // again.
    annotations_.push_back(annotation);
}

}  // namespace platform::map

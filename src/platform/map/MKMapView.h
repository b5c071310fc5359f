#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/map/MKGeometry.h"
#include "platform/uikit/UIView.h"

namespace platform::map {

// A marker at a coordinate with a title and a subtitle.
class MKPointAnnotation {
public:
    static std::shared_ptr<MKPointAnnotation> create() { return std::make_shared<MKPointAnnotation>(); }

    CLLocationCoordinate2D coordinate() const { return coordinate_; }
    void setCoordinate(CLLocationCoordinate2D coordinate) { coordinate_ = coordinate; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

private:
    CLLocationCoordinate2D coordinate_;
    std::string title_;
    std::string subtitle_;
};

// The map view as the runtime sees it: its type, the region it shows, whether
// it shows the user's location, and its annotations. Nothing is drawn and no
// location is looked up. An invalid region or centre is refused (logged) and
// the view keeps what it showed.
class MKMapView : public uikit::UIView {
public:
    explicit MKMapView(uikit::CGRect frame = uikit::CGRectZero) : UIView(frame) {}
    static std::shared_ptr<MKMapView> create(uikit::CGRect frame = uikit::CGRectZero) {
        return std::make_shared<MKMapView>(frame);
    }

    MKMapType mapType() const { return mapType_; }
    void setMapType(MKMapType type) { mapType_ = type; }

    const MKCoordinateRegion& region() const { return region_; }
    void setRegion(const MKCoordinateRegion& region, bool animated);
    CLLocationCoordinate2D centerCoordinate() const { return region_.center; }
    // Moves the region's centre; its span stays.
    void setCenterCoordinate(CLLocationCoordinate2D center, bool animated);
    // Whether the last change of region or centre asked for animation.
    bool lastChangeAnimated() const { return lastChangeAnimated_; }

    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows) { showsUserLocation_ = shows; }

    const std::vector<std::shared_ptr<MKPointAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation);

    std::string className() const override { return "MKMapView"; }

private:
    MKMapType mapType_ = MKMapType::Standard;
    // The whole world until told otherwise.
    MKCoordinateRegion region_{{0, 0}, {180, 360}};
    bool lastChangeAnimated_ = false;
    bool showsUserLocation_ = false;
    std::vector<std::shared_ptr<MKPointAnnotation>> annotations_;
};

}  // namespace platform::map

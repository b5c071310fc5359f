/*
 * Runs a web page layer over a native map view and carries the map's options and markers into that
 * view. Options and markers may arrive before the view exists. setMapOptions clears
 * latestOptionsApplied_ and addMarkers queues into markersToBeDisplayed_. viewDidLoad then applies
 * both and sets viewDisplayed_, after which later calls apply at once. die tears the layer down
 * once, holding a reference to itself while it leaves the root controller's registry.
 */
#include "runtime/ui/MapViewController.h"

#include "platform/uikit/UIColor.h"
#include "platform/web/UIWebView.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/UIViewLayoutUtils.h"

namespace kestrane {

using platform::map::MKMapView;
using platform::map::MKPointAnnotation;

std::shared_ptr<MapViewController> MapViewController::controllerWithURL(
    const std::optional<platform::foundation::URL>& url, std::shared_ptr<MapOptions> options) {
    auto controller = WebViewController::controllerWithURL<MapViewController>(url);
    controller->setMapOptions(options);
    return controller;
}

void MapViewController::setMapOptions(const std::shared_ptr<MapOptions>& options) {
    if (!options) return;
    // The first record is copied, so later changes to the caller's record do not reach this layer.
    // Later records are merged into it rather than replacing it.
    if (!mapOptions_) mapOptions_ = std::make_shared<MapOptions>(*options);
    else mapOptions_->copyOptions(*options);
    // This is cleared on every call so that applyMapOptions, which returns early while the flag is
    // set, pushes the merged record again.
    latestOptionsApplied_ = false;
    if (viewDisplayed_) applyMapOptions();
}

void MapViewController::addMarkers(const Markers& markers) {
    // applyMarkers empties and resets the queue, so it is recreated here when needed. Markers
    // added before the view loads build up in order.
    if (!markersToBeDisplayed_) markersToBeDisplayed_.emplace();
    markersToBeDisplayed_->insert(markersToBeDisplayed_->end(), markers.begin(), markers.end());
    if (viewDisplayed_) applyMarkers();
}

void MapViewController::viewDidLoad() {
    WebViewController::viewDidLoad();
    auto root = view();
    if (!mapView_) mapView_ = MKMapView::create(root->frame());
    auto page = webView();
    if (page) {
        page->setOpaque(false);
        page->setBackgroundColor(platform::uikit::UIColor::clearColor());
        // The page is made see-through and stops taking touches, so the map beneath it shows
        // through and receives them.
        page->setUserInteractionEnabled(false);
    }
    // The map goes just under the web view when the web view is a direct child of the root.
    // Otherwise it goes to the bottom of the root's subviews.
    if (page && page->superview() == root) root->insertSubviewBelow(mapView_, page);
    else root->insertSubview(mapView_, 0);
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(root, mapView_);
    applyMapOptions();
    applyMarkers();
    // This is set only after the first apply, so setters called from now on apply at once instead
    // of waiting.
    viewDisplayed_ = true;
}

void MapViewController::applyMapOptions() {
    if (latestOptionsApplied_ || !mapView_) return;
    if (mapOptions_) {
        mapView_->setMapType(mapOptions_->mapType());
        if (mapOptions_->regionSet()) mapView_->setRegion(mapOptions_->region(), false);
        // A given centre wins over the region's.
        if (mapOptions_->centerSet()) mapView_->setCenterCoordinate(mapOptions_->center(), false);
        mapView_->setShowsUserLocation(mapOptions_->showsUserLocation());
    }
    latestOptionsApplied_ = true;
}

void MapViewController::applyMarkers() {
    if (!markersToBeDisplayed_ || !mapView_) return;
    // The queue is moved out and reset before any annotation is added, so each marker is added
    // once even if applyMarkers runs again.
    auto markers = std::move(*markersToBeDisplayed_);
    markersToBeDisplayed_.reset();
    for (const auto& marker : markers) {
        auto annotation = MKPointAnnotation::create();
        annotation->setCoordinate(marker->center());
        annotation->setTitle(marker->title());
        annotation->setSubtitle(marker->subtitle());
        mapView_->addAnnotation(annotation);
    }
}

void MapViewController::die() {
    // A second call, or a call after the view was already marked destroyed, does nothing.
    if (died_ || viewDestroyed()) return;
    died_ = true;
    // The registry may hold the last reference.
    auto keep = std::static_pointer_cast<MapViewController>(shared_from_this());
    markViewDestroyed();
    if (auto root = viewIfLoaded()) {
        auto subviews = root->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
    }
    disposePlugins();
    if (auto owner = ApplicationManager::instance()->currentRootViewController()) {
        auto& registry = owner->allWebViewControllers();
        // Only an entry that points to this very controller is erased, so another layer registered
        // under the same identifier stays.
        if (auto it = registry.find(uniqueIdentifier()); it != registry.end() && it->second.get() == this) {
            registry.erase(it);
        }
    }
    // Nothing of a map layer that has gone may still hear notifications or page events.
    unsubscribeToNotifications();
    cleanUpEventHandlers();
}

}  // namespace kestrane

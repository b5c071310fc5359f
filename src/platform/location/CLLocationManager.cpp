#include "platform/location/CLLocationManager.h"

namespace platform::location {

CLLocationProvider& CLLocationProvider::shared() {
    static CLLocationProvider provider;
    return provider;
}
void CLLocationProvider::setScript(std::vector<Step> steps) { script_ = std::move(steps); }
void CLLocationProvider::setFixedPosition(std::optional<CLLocation> position) { fixed_ = position; }
void CLLocationProvider::reset() {
    script_.clear();
    fixed_.reset();
}

std::shared_ptr<CLLocationManager> CLLocationManager::create() {
    return std::shared_ptr<CLLocationManager>(new CLLocationManager());
}
CLLocationManager::~CLLocationManager() = default;
void CLLocationManager::startUpdatingLocation() { updating_ = true; }
void CLLocationManager::stopUpdatingLocation() { updating_ = false; }
void CLLocationManager::playStep(size_t) {}

}  // namespace platform::location

/*
 * Plays a simulated location feed to each manager's delegate on the main run loop. The
 * process-wide provider holds a script of timed steps or a fixed position, the latter possibly
 * read from the bundle's settings. Each start copies both into the manager, so later provider
 * changes affect only the next start. Each step schedules the next one before reporting, so a
 * delegate that stops updates during a report cancels that pending timer.
 */
#include "platform/location/CLLocationManager.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/map/MKGeometry.h"

namespace platform::location {

using foundation::Log;
using foundation::RunLoop;
using foundation::Seconds;

CLLocationProvider& CLLocationProvider::shared() {
    // Held by the process state, so each test starts without a script.
    return *foundation::Instances::get<CLLocationProvider>();
}

void CLLocationProvider::setScript(std::vector<Step> steps) { script_ = std::move(steps); }
void CLLocationProvider::setFixedPosition(std::optional<CLLocation> position) { fixed_ = position; }
void CLLocationProvider::reset() {
    script_.clear();
    fixed_.reset();
}

void CLLocationProvider::configureFromBundleSettings(const foundation::Dictionary& info) {
    // Cleared first, so a missing or invalid entry leaves no position from an earlier call.
    fixed_.reset();
    auto entry = info.find(kSimulatedLocationKey);
    if (entry == info.end()) return;
    const foundation::Value& value = entry->value();
    auto number = [&](const char* key) -> std::optional<double> {
        if (!value.is_object()) return std::nullopt;
        auto found = value.get_object().find(key);
        if (found == value.get_object().end() || !foundation::isNumber(found->value())) return std::nullopt;
        return foundation::doubleValue(found->value());
    };
    auto latitude = number("latitude");
    auto longitude = number("longitude");
    if (!latitude || !longitude || !map::CLLocationCoordinate2DIsValid({*latitude, *longitude})) {
        Log::warning(foundation::str(kSimulatedLocationKey,
                                     " is ignored: it needs numeric \"latitude\" (-90..90) and \"longitude\" "
                                     "(-180..180)"));
        return;
    }
    fixed_ = CLLocation{*latitude, *longitude};
}

std::shared_ptr<CLLocationManager> CLLocationManager::create() {
    return std::shared_ptr<CLLocationManager>(new CLLocationManager());
}

CLLocationManager::~CLLocationManager() { cancelPending(); }

void CLLocationManager::startUpdatingLocation() {
    cancelPending();
    updating_ = true;
    // Cleared so that the first update after this start reports no previous location.
    last_.reset();
    const CLLocationProvider& provider = CLLocationProvider::shared();
    playing_ = provider.script();
    fixed_ = provider.fixedPosition();
    // A script wins over a fixed position: its first step waits its own `after`, while the fixed
    // position is reported at once.
    if (!playing_.empty())
        schedule(playing_.front().after, 0);
    else if (fixed_)
        schedule(0, 0);
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
    cancelPending();
}

void CLLocationManager::cancelPending() {
    if (timer_) {
        // Without a run loop (the process state torn down) nothing is pending.
        RunLoop::cancelInMain(timer_);
        timer_ = 0;
    }
    playing_.clear();
}

void CLLocationManager::schedule(double after, size_t index) {
    // Captured weakly, so a timer that fires after the manager is gone does nothing.
    std::weak_ptr<CLLocationManager> weak = weak_from_this();
    timer_ = RunLoop::main().postAfter(Seconds(after), [weak, index] {
        if (auto manager = weak.lock()) manager->playStep(index);
    });
}

void CLLocationManager::playStep(size_t index) {
    // The timer has fired, so there is nothing left to cancel.
    timer_ = 0;
    if (!updating_) return;
    if (playing_.empty()) {
        // The fixed position, again and again while updating.
        schedule(CLLocationProvider::kFixedPositionInterval, index + 1);
        report(fixed_);
        return;
    }
    // With a script of three steps, step 0 schedules step 1 and step 1 schedules step 2, which
    // schedules nothing; updating stays on, but nothing more is reported.
    if (index >= playing_.size()) return;
    std::optional<CLLocation> location = playing_[index].location;
    if (index + 1 < playing_.size()) schedule(playing_[index + 1].after, index + 1);
    report(location);
}

void CLLocationManager::report(const std::optional<CLLocation>& location) {
    // The delegate may stop or drop this manager; keep it alive meanwhile.
    auto keep = shared_from_this();
    auto delegate = delegate_.lock();
    if (!location) {
        if (delegate) delegate->locationManagerDidFailWithError(
                *this, CLLocationError{CLLocationError::kLocationUnknown, "The location is unknown"});
        return;
    }
    // Taken before the overwrite; failures never reach here, so they leave `last_` as it was.
    std::optional<CLLocation> previous = last_;
    last_ = location;
    if (delegate) delegate->locationManagerDidUpdateToLocation(*this, *location, previous);
}

}  // namespace platform::location

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform::location {

class CLLocationManager;

// A position on the earth in degrees.
struct CLLocation {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const CLLocation&) const = default;
};

// Why the location service gave up.
struct CLLocationError {
    int code = 0;
    std::string localizedDescription;
};

// What a location manager tells its delegate, on the main thread. The first
// update after a start has no previous location.
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocation& /*newLocation*/,
                                                    const std::optional<CLLocation>& /*oldLocation*/) {}
    virtual void locationManagerDidFailWithError(CLLocationManager&, const CLLocationError&) {}
};

// What the device's location hardware reports once updates start. Linux has
// no location service, so this stands in for it: a script of fixes played on
// the main run loop's timers (tests), or one fixed position reported at once
// (`kestrane run`, from the bundle's settings). Without either, updates start
// and nothing is ever reported, as indoors with no signal.
class CLLocationProvider {
public:
    // One step of a script: after `after` seconds from the start of updates
    // (counted from the previous step), a fix, or a failure when `location`
    // is missing.
    struct Step {
        double after = 0;
        std::optional<CLLocation> location;
    };

    static CLLocationProvider& shared();

    void setScript(std::vector<Step> steps);
    void setFixedPosition(std::optional<CLLocation> position);
    // Neither script nor fixed position.
    void reset();

    const std::vector<Step>& script() const { return script_; }
    const std::optional<CLLocation>& fixedPosition() const { return fixed_; }

private:
    std::vector<Step> script_;
    std::optional<CLLocation> fixed_;
};

// The platform's location manager. Each start plays the provider's script (or
// its fixed position) to the delegate, held weakly; a stop, or the manager's
// end, cancels whatever has not been reported.
class CLLocationManager : public std::enable_shared_from_this<CLLocationManager> {
public:
    static std::shared_ptr<CLLocationManager> create();
    ~CLLocationManager();

    std::shared_ptr<CLLocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

private:
    CLLocationManager() = default;
    void playStep(size_t index);

    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    bool updating_ = false;
    std::optional<CLLocation> last_;
    std::vector<CLLocationProvider::Step> playing_;
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace platform::location

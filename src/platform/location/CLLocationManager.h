#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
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
    // The platform's "location unknown" code, the one the stand-in reports.
    static constexpr int kLocationUnknown = 0;
    int code = kLocationUnknown;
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
// and then every `kFixedPositionInterval` seconds while updates run
// (`kestrane run`, from the bundle's settings). A script wins over a fixed
// position. Without either, updates start and nothing is ever reported, as
// indoors with no signal.
class CLLocationProvider {
public:
    // Info.plist key of the fixed position: {"latitude": number, "longitude": number}.
    static constexpr const char* kSimulatedLocationKey = "KestraneSimulatedLocation";
    static constexpr double kFixedPositionInterval = 1.0;

    // One step of a script: `after` seconds after the previous step (the
    // first: after the start of updates), a fix, or a failure when `location`
    // is missing. The script is played once per start.
    struct Step {
        double after = 0;
        std::optional<CLLocation> location;
    };

    // The process's provider (made on first use, dropped with the process state).
    static CLLocationProvider& shared();

    void setScript(std::vector<Step> steps);
    void setFixedPosition(std::optional<CLLocation> position);
    // Neither script nor fixed position.
    void reset();

    // The fixed position from the bundle's Info.plist (`kSimulatedLocationKey`).
    // Without the key there is none; a value that is not a dictionary with a
    // finite numeric latitude (-90..90) and longitude (-180..180) is ignored
    // with a log line, and there is none either.
    void configureFromBundleSettings(const foundation::Dictionary& info);

    const std::vector<Step>& script() const { return script_; }
    const std::optional<CLLocation>& fixedPosition() const { return fixed_; }

private:
    std::vector<Step> script_;
    std::optional<CLLocation> fixed_;
};

// The platform's location manager. Each start plays the provider's script (or
// its fixed position) to the delegate, held weakly, on the main run loop; a
// stop, or the manager's end, cancels whatever has not been reported.
class CLLocationManager : public std::enable_shared_from_this<CLLocationManager> {
public:
    static std::shared_ptr<CLLocationManager> create();
    ~CLLocationManager();
    CLLocationManager(const CLLocationManager&) = delete;
    CLLocationManager& operator=(const CLLocationManager&) = delete;

    std::shared_ptr<CLLocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts again from the beginning when already updating.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    // The last fix reported since the start, if any.
    const std::optional<CLLocation>& location() const { return last_; }

private:
    CLLocationManager() = default;
    void cancelPending();
    void schedule(double after, size_t index);
    void playStep(size_t index);
    // Reports a fix (or, without one, a failure) to the delegate.
    void report(const std::optional<CLLocation>& location);

    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    bool updating_ = false;
    std::optional<CLLocation> last_;
    std::vector<CLLocationProvider::Step> playing_;
    std::optional<CLLocation> fixed_;
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace platform::location

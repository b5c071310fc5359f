#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::uikit {

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };

enum class UIDeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// Posted (object: the device) when the device turns, while orientation notifications are generated.
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// The device's facts: idiom, model, system version and orientation.
class UIDevice : public std::enable_shared_from_this<UIDevice> {
public:
    static constexpr const char* kClassName = "UIDevice";
    // The run-time operation that forces an orientation (an integer argument).
    static constexpr const char* kSetOrientationOperation = "setOrientation:";

    static std::shared_ptr<UIDevice> currentDevice();

    // Absent on a device that does not answer the idiom query (counted as a phone).
    std::optional<UIUserInterfaceIdiom> userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(std::optional<UIUserInterfaceIdiom> idiom) { idiom_ = idiom; }
    bool isPad() const { return idiom_ == UIUserInterfaceIdiom::Pad; }

    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    // Compares the system version numerically, component by component ("7.0" < "10.1").
    int compareSystemVersion(const std::string& other) const;
    bool systemVersionAtLeast(const std::string& other) const { return compareSystemVersion(other) >= 0; }

    // The device's model name, as the platform's own devices name themselves.
    const std::string& model() const { return model_; }
    void setModel(std::string model) { model_ = std::move(model); }

    UIDeviceOrientation orientation() const { return orientation_; }
    // Turns the device (the platform's unpublished setter, and the test hook for
    // a user turning it): the interface follows when its controllers allow it
    // (UIApplication::rotateInterfaceIfAllowed); then, while notifications are
    // generated, UIDeviceOrientationDidChangeNotification is posted.
    void setOrientation(UIDeviceOrientation orientation);
    // The notifications are generated while more begins than ends were asked.
    void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
    void endGeneratingDeviceOrientationNotifications() {
        if (generating_ > 0) --generating_;
    }
    bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
    // Begins not yet ended.
    int deviceOrientationNotificationRequests() const { return generating_; }

private:
    UIDeviceOrientation orientation_ = UIDeviceOrientation::Portrait;
    int generating_ = 0;
    std::optional<UIUserInterfaceIdiom> idiom_ = UIUserInterfaceIdiom::Phone;
    std::string systemVersion_ = "9.0";
    std::string model_ = "Headless Device";
};

// Numeric comparison of dotted version texts: -1, 0 or 1.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace platform::uikit

#pragma once

#include <memory>
#include <string>

namespace platform::uikit {
class UIViewController;
}

namespace kestrane {

class BackgroundViewController;
class StartPreviewController;

// The controller of the older feature-based flow, and the holder of the
// controllers the current flow shares with it: the background page of the
// running application, the older flow's start-preview page and its
// app-selection screen while that covers the feature root.
class StateManager {
public:
    using Controller = std::shared_ptr<platform::uikit::UIViewController>;

    static std::shared_ptr<StateManager> instance();

    // --- held controllers (each nothing until set) ---
    const std::shared_ptr<StartPreviewController>& startPreviewViewVC() const { return startPreviewViewVC_; }
    void setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller) {
        startPreviewViewVC_ = std::move(controller);
    }
    const std::shared_ptr<BackgroundViewController>& backgroundViewVC() const { return backgroundViewVC_; }
    void setBackgroundViewVC(std::shared_ptr<BackgroundViewController> controller) {
        backgroundViewVC_ = std::move(controller);
    }
    // The app-selection screen while it covers the feature root.
    const Controller& tempAppSelVC() const { return tempAppSelVC_; }
    void setTempAppSelVC(Controller controller) { tempAppSelVC_ = std::move(controller); }

    // The older flow answers a shake only while this is set; a start through
    // the pages' API switches it off.
    bool shakeGestureIsEnabled() const { return shakeGestureEnabled_; }
    void setShakeGestureEnabled(bool value) { shakeGestureEnabled_ = value; }

    // The older server's base: the feature service's "<host>:<port>/norvalis/".
    std::string baseURL() const;

    bool applicationIsiPad() const { return applicationIsiPad_; }
    // Stores whether the device-family build runs on a pad.
    void setApplicationIsiPad(bool value) { applicationIsiPad_ = value; }

private:
    std::shared_ptr<StartPreviewController> startPreviewViewVC_;
    std::shared_ptr<BackgroundViewController> backgroundViewVC_;
    Controller tempAppSelVC_;
    bool applicationIsiPad_ = false;
    bool shakeGestureEnabled_ = false;
};

}  // namespace kestrane

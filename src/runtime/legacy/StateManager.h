#pragma once

#include <cstddef>
#include <memory>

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
    void setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller);
    // The start-preview controller as a plain view controller (screen index -1).
    Controller startPreviewViewController() const;

    const std::shared_ptr<BackgroundViewController>& backgroundViewVC() const { return backgroundViewVC_; }
    // Held both as itself and as a plain view controller, so that readers that
    // only look it up (screen index -2) need not know its class.
    template <typename T>
    void setBackgroundViewVC(std::shared_ptr<T> controller) {
        backgroundViewController_ = controller;
        backgroundViewVC_ = std::move(controller);
    }
    void setBackgroundViewVC(std::nullptr_t) {
        backgroundViewController_.reset();
        backgroundViewVC_.reset();
    }
    const Controller& backgroundViewController() const { return backgroundViewController_; }

    // The app-selection screen while it covers the feature root.
    const Controller& tempAppSelVC() const { return tempAppSelVC_; }
    void setTempAppSelVC(Controller controller) { tempAppSelVC_ = std::move(controller); }

    bool applicationIsiPad() const { return applicationIsiPad_; }
    // Stores whether the device-family build runs on a pad.
    void setApplicationIsiPad(bool value) { applicationIsiPad_ = value; }

private:
    std::shared_ptr<StartPreviewController> startPreviewViewVC_;
    std::shared_ptr<BackgroundViewController> backgroundViewVC_;
    Controller backgroundViewController_;
    Controller tempAppSelVC_;
    bool applicationIsiPad_ = false;
};

}  // namespace kestrane

#pragma once

#include <memory>

#include "platform/capture/AVCaptureDevice.h"
#include "platform/capture/AVCaptureSession.h"

namespace kestrane {

// Switches the camera's torch on and off, as a lamp. The torch stays on while
// the capture session of the last switch-on runs. Main thread only.
class CameraFlashService {
public:
    static constexpr const char* kNoTorch = "Device does not support flash torching.";
    static constexpr const char* kAlreadyOn = "Camera flash is already on";

    // The service, its device looked up again on every call (a camera may come or go).
    static std::shared_ptr<CameraFlashService> instance();

    void turnFlashOn();
    // Stops the current session; the torch goes off with it.
    void turnFlashOff();
    void toggleFlash();

    const std::shared_ptr<platform::capture::AVCaptureDevice>& device() const { return device_; }
    // The session of the last switch-on; it stays once stopped, and is dropped
    // when the torch could not be switched on.
    const std::shared_ptr<platform::capture::AVCaptureSession>& currentSession() const { return currentSession_; }

private:
    // Stops the current session and lets it go.
    void dropSession();

    std::shared_ptr<platform::capture::AVCaptureDevice> device_;
    std::shared_ptr<platform::capture::AVCaptureSession> currentSession_;
};

}  // namespace kestrane

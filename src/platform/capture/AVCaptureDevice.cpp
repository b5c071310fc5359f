/*
 * Models one camera in software. A process-wide slot holds the default video camera, which tests
 * or the run setup fill. Each device keeps its own torch and flash modes, a configuration lock,
 * and refusals that tests can switch on. A torch or flash mode can only be set after
 * lockForConfiguration has succeeded, and only if the device supports that mode.
 */
#include "platform/capture/AVCaptureDevice.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::capture {

namespace {

// The device's cameras; a fresh process state has none.
struct Cameras {
    // Shared, so sessions and inputs that hold the camera see the same torch and flash state as
    // later callers of defaultDeviceWithMediaType.
    std::shared_ptr<AVCaptureDevice> video;
};

Cameras& cameras() { return *foundation::Instances::get<Cameras>(); }

}  // namespace

AVCaptureDevice::AVCaptureDevice(std::string name, Features features)
    : name_(std::move(name)), features_(features) {}

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType) {
    // Audio and every other media type give null, even while a video camera is set.
    return mediaType == AVMediaTypeVideo ? cameras().video : nullptr;
}

void AVCaptureDevice::setDefaultVideoDevice(std::shared_ptr<AVCaptureDevice> device) {
    cameras().video = std::move(device);
}

void AVCaptureDevice::setUpRunDevice() {
    // Features{} keeps both defaults, so this camera has a torch and a flash; it replaces any
    // camera set before.
    setDefaultVideoDevice(std::make_shared<AVCaptureDevice>("Back Camera", Features{}));
}

bool AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode) {
    // The platform raises here; a log line and no change is enough for a stand-in.
    if (!locked_ || !isTorchModeSupported(mode)) {
        foundation::Log::error("The torch mode of " + name_ + " cannot be set: " +
                               (locked_ ? "no torch" : "not locked for configuration"));
        return false;
    }
    torchMode_ = mode;
    return true;
}

bool AVCaptureDevice::setFlashMode(AVCaptureFlashMode mode) {
    if (!locked_ || !isFlashModeSupported(mode)) {
        foundation::Log::error("The flash mode of " + name_ + " cannot be set: " +
                               (locked_ ? "no flash" : "not locked for configuration"));
        return false;
    }
    flashMode_ = mode;
    return true;
}

bool AVCaptureDevice::lockForConfiguration(CaptureError* error) {
    if (lockRefused_) {
        // A refusal leaves locked_ as it was, so an earlier successful lock stays in force.
        if (error) *error = {CaptureError::LockRefused, "The camera " + name_ + " could not be locked for configuration"};
        return false;
    }
    locked_ = true;
    return true;
}

}  // namespace platform::capture

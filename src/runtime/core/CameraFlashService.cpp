/*
 * Lights the torch by building and starting a capture session on the default video device, then
 * locking the device to set the torch and flash modes. The session left running is what keeps the
 * torch lit. instance looks device_ up again on every call. turnFlashOn drops any earlier session
 * first, so at most one is held; turnFlashOff only stops it.
 */
#include "runtime/core/CameraFlashService.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace kestrane {

using namespace platform::capture;
using platform::foundation::Log;

std::shared_ptr<CameraFlashService> CameraFlashService::instance() {
    auto service = platform::foundation::Instances::get<CameraFlashService>();
    service->device_ = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    return service;
}

void CameraFlashService::dropSession() {
    if (currentSession_) currentSession_->stopRunning();
    currentSession_.reset();
}

void CameraFlashService::turnFlashOn() {
    // The device needs both a torch and a flash; if either is missing, this logs and does nothing.
    if (!device_ || !device_->hasTorch() || !device_->hasFlash()) {
        Log::info(kNoTorch);
        return;
    }
    if (device_->torchMode() == AVCaptureTorchMode::On) {
        Log::info(kAlreadyOn);
        return;
    }
    // A session still running (of another camera, or one whose torch went off)
    // would hold its camera: it goes before the new one.
    dropSession();
    CaptureError error;
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device_, &error);
    if (!input) {
        Log::error("The torch stays off: " + error.description);
        return;
    }
    auto output = std::make_shared<AVCaptureVideoDataOutput>();
    currentSession_ = std::make_shared<AVCaptureSession>();
    currentSession_->beginConfiguration();
    currentSession_->addInput(input);
    currentSession_->addOutput(output);
    currentSession_->commitConfiguration();
    currentSession_->startRunning();
    // The device is locked only once the session runs, and unlocked right after both modes are
    // set.
    if (!device_->lockForConfiguration(&error)) {
        // A running session without its torch would only hold the camera.
        Log::error("The torch stays off: " + error.description);
        dropSession();
        return;
    }
    device_->setTorchMode(AVCaptureTorchMode::On);
    device_->setFlashMode(AVCaptureFlashMode::On);
    device_->unlockForConfiguration();
}

void CameraFlashService::turnFlashOff() {
    if (currentSession_) currentSession_->stopRunning();
}

void CameraFlashService::toggleFlash() {
    // Any mode other than Off, such as Auto, counts as on and is switched off.
    if (device_ && device_->torchMode() != AVCaptureTorchMode::Off) turnFlashOff();
    else turnFlashOn();
}

}  // namespace kestrane

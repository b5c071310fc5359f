/*
 * Builds capture sessions from camera inputs and video outputs. deviceInputWithDevice turns a
 * camera into an input unless the camera is null or carries an input error. A session keeps each
 * distinct non-null input and output once, in the order added. Stopping a running session,
 * directly or through its destructor, turns the torch off on every input's camera.
 */
#include "platform/capture/AVCaptureSession.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace platform::capture {

std::shared_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(
    const std::shared_ptr<AVCaptureDevice>& device, CaptureError* error) {
    if (!device) {
        // A null camera is reported with the DeviceBusy code.
        if (error) *error = {CaptureError::DeviceBusy, "No camera"};
        return nullptr;
    }
    // The camera's own error is copied out whole, code and description.
    if (const auto& refusal = device->inputError()) {
        if (error) *error = *refusal;
        return nullptr;
    }
    return std::make_shared<AVCaptureDeviceInput>(device);
}

AVCaptureSession::~AVCaptureSession() {
    // Only a running session reaches its cameras, so destroying a stopped one leaves their torches
    // as they are.
    if (running_) stopRunning();
}

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const {
    // Inputs are compared by pointer, so two inputs made from the same camera can both be added.
    return input && std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end();
}

void AVCaptureSession::addInput(const std::shared_ptr<AVCaptureDeviceInput>& input) {
    if (!canAddInput(input)) {
        foundation::Log::error("The capture session cannot add this input");
        return;
    }
    inputs_.push_back(input);
}

bool AVCaptureSession::canAddOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output) const {
    return output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void AVCaptureSession::addOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output) {
    if (!canAddOutput(output)) {
        foundation::Log::error("The capture session cannot add this output");
        return;
    }
    outputs_.push_back(output);
}

void AVCaptureSession::stopRunning() {
    if (!running_) return;
    running_ = false;
    // startRunning does not turn a torch back on; the modes stay off until set again under the
    // lock.
    for (const auto& input : inputs_) input->device()->captureStopped();
}

}  // namespace platform::capture

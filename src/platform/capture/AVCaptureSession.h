#pragma once

#include <memory>
#include <vector>

#include "platform/capture/AVCaptureDevice.h"

namespace platform::capture {

// A camera as a session's source.
class AVCaptureDeviceInput {
public:
    // None, with `error` filled, while the camera is busy or not permitted.
    static std::shared_ptr<AVCaptureDeviceInput> deviceInputWithDevice(const std::shared_ptr<AVCaptureDevice>& device,
                                                                       CaptureError* error);
    explicit AVCaptureDeviceInput(std::shared_ptr<AVCaptureDevice> device) : device_(std::move(device)) {}

    const std::shared_ptr<AVCaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<AVCaptureDevice> device_;
};

// Where a session's video frames go. Headless, there are no frames to deliver.
class AVCaptureVideoDataOutput {
public:
    bool alwaysDiscardsLateVideoFrames() const { return discardsLate_; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { discardsLate_ = discards; }

private:
    bool discardsLate_ = true;
};

// Joins inputs to outputs and runs the capture. Stopping it (or letting it go
// while it runs) puts the torch of its cameras off. Main thread only.
class AVCaptureSession {
public:
    ~AVCaptureSession();

    void beginConfiguration() { ++configuring_; }
    void commitConfiguration() {
        if (configuring_ > 0) --configuring_;
    }
    bool isConfiguring() const { return configuring_ > 0; }

    // An input is added once; a null one never.
    bool canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output) const;
    void addOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output);
    const std::vector<std::shared_ptr<AVCaptureDeviceInput>>& inputs() const { return inputs_; }
    const std::vector<std::shared_ptr<AVCaptureVideoDataOutput>>& outputs() const { return outputs_; }

    void startRunning() { running_ = true; }
    void stopRunning();
    bool isRunning() const { return running_; }

private:
    int configuring_ = 0;
    bool running_ = false;
    std::vector<std::shared_ptr<AVCaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<AVCaptureVideoDataOutput>> outputs_;
};

}  // namespace platform::capture

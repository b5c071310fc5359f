#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::capture {

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum class AVCaptureTorchMode { Off, On, Auto };
enum class AVCaptureFlashMode { Off, On, Auto };

// Why a device could not be used.
struct CaptureError {
    enum Code { DeviceBusy, NotAuthorized, LockRefused };
    Code code;
    std::string description;
};

// A camera of the device. There is no camera hardware here: the device keeps
// its torch and flash modes, refuses what tests tell it to refuse (an input
// when the camera is busy or not permitted, the configuration lock) and puts
// its torch off when the session using it stops. Main thread only.
class AVCaptureDevice {
public:
    struct Features {
        bool hasTorch = true;
        bool hasFlash = true;
    };

    explicit AVCaptureDevice(std::string name, Features features);

    // The device for that media type; none when the device has no camera.
    static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);

    const std::string& localizedName() const { return name_; }
    bool hasTorch() const { return features_.hasTorch; }
    bool hasFlash() const { return features_.hasFlash; }

    AVCaptureTorchMode torchMode() const { return torchMode_; }
    bool isTorchModeSupported(AVCaptureTorchMode mode) const { return hasTorch() || mode == AVCaptureTorchMode::Off; }
    // Only while locked for configuration, and only a supported mode; false otherwise.
    bool setTorchMode(AVCaptureTorchMode mode);
    AVCaptureFlashMode flashMode() const { return flashMode_; }
    bool isFlashModeSupported(AVCaptureFlashMode mode) const { return hasFlash() || mode == AVCaptureFlashMode::Off; }
    bool setFlashMode(AVCaptureFlashMode mode);

    // False with `error` filled while the lock is refused.
    bool lockForConfiguration(CaptureError* error);
    void unlockForConfiguration() { locked_ = false; }
    bool isLockedForConfiguration() const { return locked_; }

    // --- the camera, as tests and `kestrane run` set it ---
    // The video camera `defaultDeviceWithMediaType` gives; none for a device without one.
    static void setDefaultVideoDevice(std::shared_ptr<AVCaptureDevice> device);
    // `kestrane run`'s device: a back camera with torch and flash.
    static void setUpRunDevice();
    // While set, inputs for this camera cannot be made (busy, not permitted).
    void setInputError(std::optional<CaptureError> error) { inputError_ = std::move(error); }
    const std::optional<CaptureError>& inputError() const { return inputError_; }
    void setLockRefused(bool refused) { lockRefused_ = refused; }

    // A session using the camera stopped: its light goes off with it.
    void captureStopped() { torchMode_ = AVCaptureTorchMode::Off; }

private:
    std::string name_;
    Features features_;
    AVCaptureTorchMode torchMode_ = AVCaptureTorchMode::Off;
    AVCaptureFlashMode flashMode_ = AVCaptureFlashMode::Off;
    bool locked_ = false;
    bool lockRefused_ = false;
    std::optional<CaptureError> inputError_;
};

}  // namespace platform::capture

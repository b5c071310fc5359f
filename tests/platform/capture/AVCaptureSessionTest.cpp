/*
 * Checks the capture device's default-device registry, its configuration lock and torch and flash
 * modes, how device inputs report errors, and how a capture session takes inputs and outputs and
 * puts its camera's torch off when it stops or is destroyed while running. The fixture helpers are
 * meant to be used in order: install a camera as the default video device, build a running session
 * on it, then switch the torch on under the lock. The log checked by several tests comes from the
 * RuntimeTest fixture.
 */
#include <gmock/gmock.h>

#include "platform/capture/AVCaptureDevice.h"
#include "platform/capture/AVCaptureSession.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::capture;
using ::testing::ElementsAre;

class AVCaptureSessionTest : public RuntimeTest {
protected:
    // Makes a camera with the given features and registers it as the default video device, so
    // later default lookups return this same object. The default-constructed Features must allow
    // both torch and flash, since the lock test sets both after calling this with no argument.
    std::shared_ptr<AVCaptureDevice> installCamera(AVCaptureDevice::Features features = {}) {
        auto camera = std::make_shared<AVCaptureDevice>("Back Camera", features);
        AVCaptureDevice::setDefaultVideoDevice(camera);
        return camera;
    }
    // The lock is taken first because setTorchMode returns false on an unlocked device. A failed
    // ASSERT here returns only from this helper, not from the calling test.
    static void torchOn(AVCaptureDevice& camera) {
        ASSERT_TRUE(camera.lockForConfiguration(nullptr));
        ASSERT_TRUE(camera.setTorchMode(AVCaptureTorchMode::On));
        camera.unlockForConfiguration();
    }
    // A running session on the camera.
    static std::shared_ptr<AVCaptureSession> runningSession(const std::shared_ptr<AVCaptureDevice>& camera) {
        auto session = std::make_shared<AVCaptureSession>();
        session->addInput(AVCaptureDeviceInput::deviceInputWithDevice(camera, nullptr));
        // Started here so the tests can check what stopping or destruction does to a torch
        // switched on afterwards.
        session->startRunning();
        return session;
    }
};

// Until setUpRunDevice is called there is no default video device; the one it installs has both a
// torch and a flash, each starting Off.
TEST_F(AVCaptureSessionTest, AFreshDeviceHasNoCameraAndTheRunDeviceHasATorch) {
    EXPECT_FALSE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo));
    AVCaptureDevice::setUpRunDevice();
    auto camera = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->hasTorch());
    EXPECT_TRUE(camera->hasFlash());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_EQ(camera->flashMode(), AVCaptureFlashMode::Off);
    // Audio has no capture device here.
    EXPECT_FALSE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio));
}

TEST_F(AVCaptureSessionTest, ModesChangeOnlyWhileLockedAndOnlyWhenSupported) {
    auto camera = installCamera();
    // Without the lock both setters return false, leave the mode unchanged and log the reason.
    EXPECT_FALSE(camera->setTorchMode(AVCaptureTorchMode::On));
    EXPECT_FALSE(camera->setFlashMode(AVCaptureFlashMode::On));
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_TRUE(log->contains("not locked for configuration"));

    ASSERT_TRUE(camera->lockForConfiguration(nullptr));
    EXPECT_TRUE(camera->isLockedForConfiguration());
    EXPECT_TRUE(camera->setTorchMode(AVCaptureTorchMode::On));
    EXPECT_TRUE(camera->setFlashMode(AVCaptureFlashMode::Auto));
    // Modes set while locked remain after unlocking.
    camera->unlockForConfiguration();
    EXPECT_FALSE(camera->isLockedForConfiguration());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    EXPECT_EQ(camera->flashMode(), AVCaptureFlashMode::Auto);

    // With both features false, On is refused for torch and flash even under the lock, but Off is
    // accepted because it needs no support.
    auto dark = std::make_shared<AVCaptureDevice>("Front Camera", AVCaptureDevice::Features{false, false});
    ASSERT_TRUE(dark->lockForConfiguration(nullptr));
    EXPECT_FALSE(dark->setTorchMode(AVCaptureTorchMode::On));
    EXPECT_FALSE(dark->setFlashMode(AVCaptureFlashMode::On));
    EXPECT_TRUE(dark->setTorchMode(AVCaptureTorchMode::Off));
    EXPECT_EQ(dark->torchMode(), AVCaptureTorchMode::Off);
}

TEST_F(AVCaptureSessionTest, RefusedLockAndRefusedInputsReportWhy) {
    auto camera = installCamera();
    // While the lock is refused, the error out-parameter receives LockRefused and the device stays
    // unlocked.
    camera->setLockRefused(true);
    CaptureError error{};
    EXPECT_FALSE(camera->lockForConfiguration(&error));
    EXPECT_EQ(error.code, CaptureError::LockRefused);
    EXPECT_FALSE(camera->isLockedForConfiguration());

    // Each injected input error makes the factory return null and passes its code back through the
    // out-parameter.
    for (auto code : {CaptureError::DeviceBusy, CaptureError::NotAuthorized}) {
        camera->setInputError(CaptureError{code, "refused"});
        CaptureError inputError{};
        EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(camera, &inputError));
        EXPECT_EQ(inputError.code, code);
    }
    // Clearing the injected error with nullopt lets the factory succeed again, and the input holds
    // the very same device.
    camera->setInputError(std::nullopt);
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(camera, nullptr);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->device(), camera);
    EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(nullptr, &error));
}

// Within a begin/commit pair, an input or output already added cannot be added again and a null
// input is not accepted. The repeated addInput and the null addOutput are ignored, as the
// one-element lists after commit show.
TEST_F(AVCaptureSessionTest, ASessionTakesEachInputAndOutputOnce) {
    auto camera = installCamera();
    AVCaptureSession session;
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(camera, nullptr);
    auto output = std::make_shared<AVCaptureVideoDataOutput>();
    session.beginConfiguration();
    EXPECT_TRUE(session.isConfiguring());
    EXPECT_TRUE(session.canAddInput(input));
    session.addInput(input);
    session.addOutput(output);
    EXPECT_FALSE(session.canAddInput(input));
    EXPECT_FALSE(session.canAddOutput(output));
    EXPECT_FALSE(session.canAddInput(nullptr));
    session.addInput(input);
    session.addOutput(nullptr);
    session.commitConfiguration();
    EXPECT_FALSE(session.isConfiguring());
    EXPECT_THAT(session.inputs(), ElementsAre(input));
    EXPECT_THAT(session.outputs(), ElementsAre(output));
}

TEST_F(AVCaptureSessionTest, StoppingASessionPutsItsCamerasTorchOff) {
    auto camera = installCamera();
    auto session = runningSession(camera);
    EXPECT_TRUE(session->isRunning());
    // The torch goes on after the session starts, so stopRunning has something to switch off.
    torchOn(*camera);
    // A running session leaves the flash mode as it is; only the torch is a light.
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);

    // A session let go while it runs stops too.
    auto again = runningSession(camera);
    torchOn(*camera);
    // Dropping the only owner destroys a running session, which stops it and puts the torch off.
    again.reset();
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);

    // A stopped session does not touch a torch another switched on later.
    auto stopped = runningSession(camera);
    stopped->stopRunning();
    // The torch is switched on after this session has stopped. The second stopRunning and the
    // destruction that follow leave it on, so only a running session that stops touches the torch.
    torchOn(*camera);
    stopped->stopRunning();
    stopped.reset();
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
}

}  // namespace
}  // namespace kestrane::test

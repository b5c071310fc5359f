/*
 * Checks the page methods cameraFlashOn, cameraFlashOff and cameraFlashToggle against
 * CameraFlashService. Each call answers ok with empty parameters at once. The effects show on the
 * default video device's torch and flash modes, on the service's current capture session, and in
 * the log. Switching on builds a running session with one input for the device and one output, and
 * any earlier running session is stopped. A missing torch or flash, a refused configuration lock,
 * or an input error each leave the torch off and no session.
 */
#include <gmock/gmock.h>

#include "platform/capture/AVCaptureDevice.h"
#include "platform/capture/AVCaptureSession.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/CameraFlashService.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::capture;
using ::testing::ElementsAre;


// These are log texts only, since every call still answers ok.
constexpr const char* kNoTorch = "Device does not support flash torching.";
constexpr const char* kAlreadyOn = "Camera flash is already on";

// A page of a tab switching the torch; every call answers {} at once.
class CameraFlashCallsTest : public APITest {
protected:
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        page = pushPage(screens[0], "globals.html");
    }

    // Each call makes a new camera and sets it as the default, replacing any earlier one. Default
    // Features give a device with both torch and flash, as the passing switch-on tests need.
    std::shared_ptr<AVCaptureDevice> installCamera(AVCaptureDevice::Features features = {}) {
        auto camera = std::make_shared<AVCaptureDevice>("Back Camera", features);
        AVCaptureDevice::setDefaultVideoDevice(camera);
        return camera;
    }
    // Sends the method and expects its one answer, {}, at once.
    void call(const std::string& method) {
        // Checking the answer on every call shows that none of these methods ever reports failure
        // to the page.
        EXPECT_THAT(sendFromPage(page, method, Dictionary{})->answers(), ElementsAre(ok())) << method;
    }
    // Returns the session the service holds now, or null before any successful switch-on or after
    // a failed one.
    static std::shared_ptr<AVCaptureSession> session() { return CameraFlashService::instance()->currentSession(); }

    std::shared_ptr<WebViewController> page;
};

// The first On leaves the device unlocked and the session fully configured. The second finds the
// torch lit: it logs kAlreadyOn once and keeps the same running session.
TEST_F(CameraFlashCallsTest, OnTwiceSwitchesOnceAndOnlyLogsTheSecondTime) {
    auto camera = installCamera();
    call("cameraFlashOn");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    EXPECT_EQ(camera->flashMode(), AVCaptureFlashMode::On);
    EXPECT_FALSE(camera->isLockedForConfiguration());
    auto first = session();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isRunning());
    ASSERT_EQ(first->inputs().size(), 1u);
    EXPECT_EQ(first->inputs()[0]->device(), camera);
    EXPECT_EQ(first->outputs().size(), 1u);
    EXPECT_FALSE(first->isConfiguring());
    EXPECT_EQ(log->count(kAlreadyOn), 0u);

    call("cameraFlashOn");
    EXPECT_EQ(log->count(kAlreadyOn), 1u);
    EXPECT_EQ(session(), first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
}

TEST_F(CameraFlashCallsTest, ToggleSwitchesOnThenOff) {
    auto camera = installCamera();
    call("cameraFlashToggle");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    auto running = session();
    ASSERT_TRUE(running && running->isRunning());

    call("cameraFlashToggle");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    // The toggle that switches off stops the session but keeps it current. So the third toggle,
    // switching on, builds a different session.
    EXPECT_FALSE(running->isRunning());
    // The stopped session stays the current one.
    EXPECT_EQ(session(), running);

    call("cameraFlashToggle");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    ASSERT_TRUE(session());
    EXPECT_NE(session(), running);
    EXPECT_TRUE(session()->isRunning());
}

TEST_F(CameraFlashCallsTest, OffBeforeOnDoesNothingAndOffAfterOnStopsTheSession) {
    auto camera = installCamera();
    // Off with no session creates nothing and leaves the torch off, and a repeated Off after a
    // stop stays harmless.
    call("cameraFlashOff");
    EXPECT_FALSE(session());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);

    call("cameraFlashOn");
    auto running = session();
    call("cameraFlashOff");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_FALSE(running->isRunning());
    call("cameraFlashOff");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
}

TEST_F(CameraFlashCallsTest, ADeviceWithoutTorchOrFlashOnlyLogs) {
    struct Case {
        const char* name;
        bool camera;
        AVCaptureDevice::Features features;
    };
    // In each case the three calls leave exactly two kNoTorch lines, no session, and any camera's
    // torch off.
    for (const Case& c : {Case{"no camera", false, {}}, Case{"no torch", true, {false, true}},
                          Case{"no flash", true, {true, false}}}) {
        log->clear();
        // Clearing the default first gives the no-camera case no device at all, and gives each
        // other case only its own camera.
        AVCaptureDevice::setDefaultVideoDevice(nullptr);
        auto camera = c.camera ? installCamera(c.features) : nullptr;
        for (const char* method : {"cameraFlashOn", "cameraFlashToggle"}) call(method);
        call("cameraFlashOff");
        EXPECT_EQ(log->count(kNoTorch), 2u) << c.name;
        EXPECT_FALSE(session()) << c.name;
        if (camera) {
            EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off) << c.name;
        }
    }
}

TEST_F(CameraFlashCallsTest, ALockFailureLeavesTheTorchOffAndDropsTheSession) {
    auto camera = installCamera();
    // A refused lock leaves torch and flash off, drops the session and logs the lock failure.
    // Lifting the refusal lets the next toggle switch on.
    camera->setLockRefused(true);
    call("cameraFlashOn");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_EQ(camera->flashMode(), AVCaptureFlashMode::Off);
    EXPECT_FALSE(session());
    EXPECT_TRUE(log->contains("could not be locked"));

    // The camera is free again: the next switch-on works.
    camera->setLockRefused(false);
    call("cameraFlashToggle");
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    EXPECT_TRUE(session() && session()->isRunning());
}

TEST_F(CameraFlashCallsTest, AnInputFailureLeavesTheTorchOffWithoutASession) {
    // Both error codes are handled alike: the error's description is logged, the torch stays off
    // and no session is kept.
    for (auto code : {CaptureError::DeviceBusy, CaptureError::NotAuthorized}) {
        auto camera = installCamera();
        camera->setInputError(CaptureError{code, "The camera is in use or not permitted"});
        call("cameraFlashOn");
        EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
        EXPECT_FALSE(session());
        EXPECT_TRUE(log->contains("The camera is in use or not permitted"));
    }
}

TEST_F(CameraFlashCallsTest, ANewSessionReplacesOneStillRunning) {
    // The torch went off while its session ran (another camera became the default).
    auto first = installCamera();
    call("cameraFlashOn");
    auto old = session();
    ASSERT_TRUE(old && old->isRunning());
    // The new camera replaces the default. The next On stops the old session and builds one whose
    // input is the new device.
    auto second = installCamera();
    call("cameraFlashOn");
    EXPECT_FALSE(old->isRunning());
    EXPECT_EQ(first->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_EQ(second->torchMode(), AVCaptureTorchMode::On);
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->inputs()[0]->device(), second);

    // A failing switch-on stops the running one too: no session holds a camera in vain.
    auto third = installCamera();
    third->setInputError(CaptureError{CaptureError::DeviceBusy, "busy"});
    auto replaced = session();
    // The third camera's input fails, yet the running session is still stopped and the service
    // ends with none. The second camera's torch is off.
    call("cameraFlashOn");
    EXPECT_FALSE(replaced->isRunning());
    EXPECT_FALSE(session());
    EXPECT_EQ(second->torchMode(), AVCaptureTorchMode::Off);
}

// device() follows setDefaultVideoDevice at each call rather than keeping an earlier camera, and
// is null when no default is set.
TEST_F(CameraFlashCallsTest, TheServiceLooksTheCameraUpOnEveryCall) {
    EXPECT_FALSE(CameraFlashService::instance()->device());
    auto camera = installCamera();
    EXPECT_EQ(CameraFlashService::instance()->device(), camera);
    AVCaptureDevice::setDefaultVideoDevice(nullptr);
    EXPECT_FALSE(CameraFlashService::instance()->device());
}

}  // namespace
}  // namespace kestrane::test

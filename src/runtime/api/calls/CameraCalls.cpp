#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/CameraFlashService.h"

namespace kestrane {

namespace {

// The torch methods answer at once, whatever the camera did: a page cannot
// tell a lamp that stayed off from one that came on.
void cameraFlashOn(const std::shared_ptr<APICallContext>& context) {
    CameraFlashService::instance()->turnFlashOn();
    succeed(context);
}

void cameraFlashOff(const std::shared_ptr<APICallContext>& context) {
    CameraFlashService::instance()->turnFlashOff();
    succeed(context);
}

void cameraFlashToggle(const std::shared_ptr<APICallContext>& context) {
    CameraFlashService::instance()->toggleFlash();
    succeed(context);
}

}  // namespace

void registerCameraCalls(APICallTable& table) {
    table.add("cameraFlashOn", cameraFlashOn);
    table.add("cameraFlashOff", cameraFlashOff);
    table.add("cameraFlashToggle", cameraFlashToggle);
}

}  // namespace kestrane

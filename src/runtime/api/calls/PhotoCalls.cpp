#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/ui/CameraViewController.h"
#include "runtime/ui/PhotoService.h"

// The camera methods of the file family: they share its table list and
// answer through the same reply closures.

namespace kestrane {

using namespace platform::foundation;

namespace {

// p.<key> as text; "" when absent or not text.
std::string textParameter(const std::shared_ptr<APICallContext>& context, std::string_view key) {
    const Value* value = parameter(context, key);
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

CameraViewController::Callback successOf(const std::shared_ptr<APICallContext>& context) {
    return [context](const Dictionary& result) { succeed(context, result); };
}
CameraViewController::Callback failureOf(const std::shared_ptr<APICallContext>& context) {
    return [context](const Dictionary& result) {
        if (const auto& failure = context->defaultFailureCallbackBlock()) failure(result);
    };
}

// Each run keeps itself alive while its picker is shown; the method drops its hold at once.
void takePicture(const std::shared_ptr<APICallContext>& context) {
    CameraViewController::create()->takePictureWithFilename(textParameter(context, "filenameWithPath"),
                                                            successOf(context), failureOf(context));
}

void takeVideo(const std::shared_ptr<APICallContext>& context) {
    CameraViewController::create()->takeVideoWithFilename(textParameter(context, "filenameWithPath"),
                                                          successOf(context), failureOf(context));
}

void choosePicture(const std::shared_ptr<APICallContext>& context) {
    PhotoService::instance()->chooseAndSavePhotoToFilename(
        textParameter(context, "filenameWithPath"), textParameter(context, "cameraButtonTitle"),
        textParameter(context, "libraryButtonTitle"), textParameter(context, "cancelButtonTitle"),
        textParameter(context, "dialogTitle"), successOf(context), failureOf(context));
}

}  // namespace

void registerPhotoCalls(APICallTable& table) {
    table.add("takePicture", takePicture);
    table.add("takeVideo", takeVideo);
    table.add("choosePicture", choosePicture);
}

}  // namespace kestrane

/*
 * Handles the file API calls: each handler reads its arguments from the call's message under
 * "parameters" and passes them to a shared service (image, file, zip or download), together with
 * the context's default success and failure callbacks, so the service answers the call. The image
 * resize and the cancel-all call answer some outcomes themselves; the other handlers leave the
 * answer to the service. registerFileCalls binds each call name to its handler in the table.
 */
#include <algorithm>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/DownloadService.h"
#include "runtime/core/FileService.h"
#include "runtime/core/ImageService.h"
#include "runtime/core/ZipService.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

using Context = std::shared_ptr<APICallContext>;

// Text at `keyPath` in the call's message, with the empty string as the default when the key is
// absent.
std::string text(const Context& context, const char* keyPath) {
    return stringAtKeyPath(context->message(), keyPath, "");
}

// Resizes the page's image to a width (or, without one, a height) and writes it over itself.
void resizeImage(const Context& context) {
    const Dictionary& message = context->message();
    std::string path = text(context, "parameters.filenameWithPath");
    std::string format = text(context, "parameters.format");
    int64_t width = integerAtKeyPath(message, "parameters.size.width", 0);
    int64_t height = integerAtKeyPath(message, "parameters.size.height", 0);
    double compression = doubleAtKeyPath(message, "parameters.compression", 0);

    auto images = ImageService::instance();
    // Caps a side at kMaxPixels + 1 before narrowing to int, so a side far past kMaxPixels still
    // exceeds it after the cast instead of wrapping around.
    auto clamp = [](int64_t side) { return static_cast<int>(std::min<int64_t>(side, ImageService::kMaxPixels + 1)); };
    // A width of 0 (the default when absent) or less makes the height the side to fit. Example:
    // width 0 and height 300 take the height branch with 300; width 200 takes the width branch
    // whatever the height is.
    ImageService::Image image = width >= 1 ? images->resizeImageFromPathToWidth(path, clamp(width))
                                           : images->resizeImageFromPathToHeight(path, clamp(height));
    if (!image) {
        fail(context, "The image could not be resized: the file is missing or no image, the size is zero, or "
                      "the image would be larger than 16384 pixels a side or 100 million pixels");
        return;
    }
    const auto& success = context->defaultSuccessCallbackBlock();
    const auto& failure = context->defaultFailureCallbackBlock();
    // The format is checked only after the resize, so an unknown format is refused with nothing
    // written; compression is used only for JPEG.
    if (format == "jpg") {
        images->writeImageAsJPEG(image, compression, path, success, failure);
    } else if (format == "png") {
        images->writeImageAsPNG(image, path, success, failure);
    } else {
        fail(context, "invalid parameter: format");
    }
}

void scaleImage(const Context& context) {
    fail(context, "scaleImage is not supported: resize the image to a width or a height with resizeImage");
}

// An absent "contents" is refused here; an empty string still goes through and is written.
void writeFile(const Context& context) {
    auto contents = stringAtKeyPath(context->message(), "parameters.contents");
    if (!contents) {
        fail(context, "writeFile needs the text to write in \"contents\"");
        return;
    }
    FileService::instance()->writeString(*contents, text(context, "parameters.filenameWithPath"),
                                         context->defaultSuccessCallbackBlock(),
                                         context->defaultFailureCallbackBlock());
}

void removeFileOrDirectory(const Context& context) {
    FileService::instance()->removeItemFromDocumentsAtPath(
        text(context, "parameters.path"), context->defaultSuccessCallbackBlock(), context->defaultFailureCallbackBlock());
}

void unzip(const Context& context) {
    ZipService::instance()->unzipFileAtPath(text(context, "parameters.filenameWithPath"), text(context, "parameters.path"),
                                            context->defaultSuccessCallbackBlock(),
                                            context->defaultFailureCallbackBlock());
}

// Also gives the service the optional "headers" dictionary and the context's recurring callback.
void downloadFile(const Context& context) {
    DownloadService::downloadWithString(
        text(context, "parameters.url"), text(context, "parameters.filenameWithPath"),
        dictionaryAtKeyPath(context->message(), "parameters.headers"), context->defaultSuccessCallbackBlock(),
        context->defaultFailureCallbackBlock(), context->defaultRecurringCallbackBlock());
}

// Answers success straight after asking the service to cancel, with nothing reported about the
// downloads that were stopped.
void cancelAllDownloads(const Context& context) {
    DownloadService::cancelAllDownloads();
    succeed(context);
}

}  // namespace

void registerFileCalls(APICallTable& table) {
    table.add("resizeImage", resizeImage);
    table.add("scaleImage", scaleImage);
    table.add("writeFile", writeFile);
    table.add("removeFileOrDirectory", removeFileOrDirectory);
    table.add("unzip", unzip);
    table.add("downloadFile", downloadFile);
    table.add("cancelAllDownloads", cancelAllDownloads);
}

}  // namespace kestrane

/*
 * Serves a page's request for a photo by storing its success and failure answers. Without a
 * camera, a library run starts at once and takes the answers. With a camera, an action sheet is
 * shown and its dismissal decides between the camera and the library, using the path stored with
 * the request. The answers are taken out with std::exchange, so each stored pair reaches at most
 * one run or one cancel reply.
 */
#include "runtime/ui/PhotoService.h"

#include <utility>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/FileService.h"
#include "runtime/ui/CameraViewController.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {
// Returns a reference to one of its arguments; here it is used only within the sheet's creation
// call.
const std::string& orDefault(const std::string& title, const std::string& fallback) {
    return title.empty() ? fallback : title;
}
}  // namespace

std::shared_ptr<PhotoService> PhotoService::instance() { return Instances::get<PhotoService>(); }

void PhotoService::chooseAndSavePhotoToFilename(const std::string& path, const std::string& cameraButtonTitle,
                                                const std::string& libraryButtonTitle,
                                                const std::string& cancelButtonTitle,
                                                const std::string& actionSheetTitle, Callback success,
                                                Callback failure) {
    // A new request overwrites the answers of any earlier one that is still waiting.
    currentSuccessCallback_ = std::move(success);
    currentFailureCallback_ = std::move(failure);
    // Here the library opens directly with the given path; the stored path is left as it was.
    if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)) {
        // No sheet to wait for: the run takes the answers, and an earlier sheet still open answers nothing.
        CameraViewController::create()->choosePictureWithFilename(path, std::exchange(currentSuccessCallback_, nullptr),
                                                                  std::exchange(currentFailureCallback_, nullptr));
        return;
    }
    // The path is stored for the dismissal, which runs after this method has returned.
    currentFilenameWithPath_ = path;
    // Both choices are always offered, so a page that names no titles still gets them.
    auto sheet = UIActionSheet::create(actionSheetTitle, weak_from_this(),
                                       orDefault(cancelButtonTitle, kDefaultCancelButtonTitle), "",
                                       {orDefault(cameraButtonTitle, kDefaultCameraButtonTitle),
                                        orDefault(libraryButtonTitle, kDefaultLibraryButtonTitle)});
    // Held weakly: actionSheet() reports the sheet only while something else keeps it alive.
    sheet_ = sheet;
    auto window = UIApplication::sharedApplication()->keyWindow();
    // A missing key window is only warned about; the sheet is still asked to show.
    if (!window) Log::warning("PhotoService: no key window for the photo sheet");
    sheet->showInView(window);
}

void PhotoService::actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, int index) {
    // The camera button is the first other button and the library the one after it. For example,
    // with firstOtherButtonIndex 1, index 1 takes a photo and index 2 opens the library.
    int first = sheet.firstOtherButtonIndex();
    bool cancel = index == sheet.cancelButtonIndex();
    // Any other index returns here and leaves the stored answers in place for a later choice.
    if (!cancel && index != first && index != first + 1) return;
    // The stored answers serve one choice: a second sheet still open (an earlier
    // request's) must not answer the same page again.
    Callback success = std::exchange(currentSuccessCallback_, nullptr);
    Callback failure = std::exchange(currentFailureCallback_, nullptr);
    // Both answers are already gone, because an earlier choice or a no-camera run took them, so
    // this dismissal has no one to answer.
    if (!success && !failure) return;
    if (cancel) {
        // Cancel answers only through failure, with the user-canceled description; the success
        // answer is dropped.
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, CameraViewController::kUserCanceled}});
    } else if (index == first) {
        // Both runs use the path of the latest request, since a newer request overwrites the
        // stored path.
        CameraViewController::create()->takePictureWithFilename(currentFilenameWithPath_, std::move(success),
                                                                std::move(failure));
    } else {
        CameraViewController::create()->choosePictureWithFilename(currentFilenameWithPath_, std::move(success),
                                                                  std::move(failure));
    }
}

}  // namespace kestrane

/*
 * Asks the user for a photo and saves it to a given path. Without a camera, it goes straight to
 * the library picker. With one, it shows an action sheet whose delegate is this service. The path
 * and callbacks are stored as members, so the sheet's dismiss handler can pass them on to a
 * CameraViewController. Each new call replaces the stored values.
 */
#include "runtime/core/PhotoService.h"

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
// Returns a reference to one of its arguments, so the result lives no longer than they do.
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
    // Stored before the branch, because both the picker path and the sheet's handler read them
    // from these members.
    currentSuccessCallback_ = std::move(success);
    currentFailureCallback_ = std::move(failure);
    if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)) {
        // With no camera, no sheet is shown and the path is not stored. Only the library picker is
        // offered.
        CameraViewController::create()->choosePictureWithFilename(path, currentSuccessCallback_,
                                                                  currentFailureCallback_);
        return;
    }
    currentFilenameWithPath_ = path;
    // Both choices are always offered, so a page that names no titles still gets them.
    auto sheet = UIActionSheet::create(actionSheetTitle, weak_from_this(),
                                       orDefault(cancelButtonTitle, kDefaultCancelButtonTitle), "",
                                       {orDefault(cameraButtonTitle, kDefaultCameraButtonTitle),
                                        orDefault(libraryButtonTitle, kDefaultLibraryButtonTitle)});
    // Kept so the sheet lives while it is shown.
    sheet_ = sheet;
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) Log::warning("PhotoService: no key window for the photo sheet");
    // Shown even when there is no key window, after the warning.
    sheet->showInView(window);
}

void PhotoService::actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, int index) {
    if (index == sheet.cancelButtonIndex()) {
        if (currentFailureCallback_)
            currentFailureCallback_(Dictionary{{FileService::kErrorDescriptionKey, CameraViewController::kUserCanceled}});
        return;
    }
    int first = sheet.firstOtherButtonIndex();
    // The first other button is the camera, and the next one is the library. Any other index does
    // nothing.
    if (index == first) {
        CameraViewController::create()->takePictureWithFilename(currentFilenameWithPath_, currentSuccessCallback_,
                                                                currentFailureCallback_);
    } else if (index == first + 1) {
        CameraViewController::create()->choosePictureWithFilename(currentFilenameWithPath_, currentSuccessCallback_,
                                                                  currentFailureCallback_);
    }
}

}  // namespace kestrane

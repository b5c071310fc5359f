#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane {

// One run of the image picker for a page: it shows the picker (full screen
// from the root on a phone, in a popover on a tablet), takes the result,
// writes a photo as JPEG under the documents folder, answers once and closes
// the picker. Its own view is never shown.
//
// A run keeps itself alive from the moment it shows its picker until the
// picker and its popover are gone, whatever its creator does with it (the
// hold is process-wide state, so a reset lets go of a run still shown). It
// answers once: a later event of the same run (the user closing a tablet's
// popover after a cancel in the picker) sends nothing.
class CameraViewController : public platform::uikit::UIViewController,
                             public platform::uikit::UIImagePickerControllerDelegate,
                             public platform::uikit::UIPopoverControllerDelegate {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Callback = std::function<void(const Dictionary&)>;

    static constexpr const char* kCameraNotAvailable = "Camera is not available";
    static constexpr const char* kVideoNotAvailable = "video is not available";
    static constexpr const char* kUserCanceled = "User canceled the action";
    // The root could not show the picker (no application, or it already presents something).
    static constexpr const char* kPickerNotShown = "The picker could not be shown";
    // JPEG quality of a stored photo.
    static constexpr double kPhotoQuality = 0.1;

    static std::shared_ptr<CameraViewController> create();

    const std::string& targetFilenameWithPath() const { return targetFilenameWithPath_; }
    const std::shared_ptr<platform::uikit::UIPopoverController>& popOverController() const { return popOverController_; }
    const Callback& onSuccess() const { return onSuccess_; }
    const Callback& onFailure() const { return onFailure_; }
    // The picker of this run while it is shown.
    const std::shared_ptr<platform::uikit::UIImagePickerController>& picker() const { return picker_; }
    // From showing the picker until picker and popover are gone.
    bool isRunning() const;

    // Store the documents-relative photo path and the answers, then run.
    void takePictureWithFilename(const std::string& path, Callback success, Callback failure);
    void choosePictureWithFilename(const std::string& path, Callback success, Callback failure);
    // The path is kept but not used: a movie is answered where the platform left it.
    void takeVideoWithFilename(const std::string& path, Callback success, Callback failure);

    void takePicture();
    void choosePicture();
    void takeVideo();

    std::shared_ptr<platform::uikit::UIViewController> currentRootViewController() const;
    void presentPopOverControllerWithContentViewController(
        const std::shared_ptr<platform::uikit::UIViewController>& content);
    // Every idiom other than the phone's counts as a tablet; a device that does
    // not answer the idiom query is a phone.
    static bool isTablet();

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::uikit::UIImagePickerController& picker,
                                                            const platform::uikit::UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::uikit::UIImagePickerController& picker) override;
    void popoverControllerDidDismissPopover(platform::uikit::UIPopoverController& popover) override;

    std::string className() const override { return "CameraViewController"; }

private:
    std::shared_ptr<CameraViewController> self();
    std::shared_ptr<platform::uikit::UIImagePickerController> makePicker();
    // Shows the picker (phone or tablet) and holds the run.
    void present(const std::shared_ptr<platform::uikit::UIImagePickerController>& picker);
    void succeed(const Dictionary& result);
    void fail(const Dictionary& result);
    void fail(const std::string& description);
    // Closes what is shown after a result; the run lets go once it is gone.
    void closePicker();
    void holdRun();
    void finishRun();

    std::string targetFilenameWithPath_;
    std::shared_ptr<platform::uikit::UIPopoverController> popOverController_;
    Callback onSuccess_;
    Callback onFailure_;
    std::shared_ptr<platform::uikit::UIImagePickerController> picker_;
    bool answered_ = false;
};

}  // namespace kestrane

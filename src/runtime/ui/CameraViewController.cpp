/*
 * Runs one image-picker session for a page. A request stores the target path and both callbacks,
 * builds a picker and presents it, while holdRun puts a strong reference in a process-wide list so
 * the run outlives its creator's reference. The picker's and popover's delegate calls answer
 * through succeed or fail, where answered_ lets only the first answer through. closePicker or
 * finishRun then drop the picker and remove the run from the list. Delegate calls are matched
 * against picker_ or popOverController_, and each takes a local strong reference first because
 * finishRun may release the last hold.
 */
#include "runtime/ui/CameraViewController.h"

#include <algorithm>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIView.h"
#include "runtime/core/FileService.h"
#include "runtime/core/ImageService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {
// The runs whose picker is shown. Process-wide state, so that a reset lets go
// of a run still waiting for its user.
struct ShownCameraRuns {
    std::vector<std::shared_ptr<CameraViewController>> runs;
};
// Creates the holder on first use; isRunning uses Instances::existing instead and treats a missing
// holder as not running.
std::vector<std::shared_ptr<CameraViewController>>& shownRuns() { return Instances::get<ShownCameraRuns>()->runs; }
}  // namespace

std::shared_ptr<CameraViewController> CameraViewController::create() { return std::make_shared<CameraViewController>(); }

std::shared_ptr<CameraViewController> CameraViewController::self() {
    return std::static_pointer_cast<CameraViewController>(shared_from_this());
}

bool CameraViewController::isTablet() {
    auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
    return idiom && *idiom != UIUserInterfaceIdiom::Phone;
}

std::shared_ptr<UIViewController> CameraViewController::currentRootViewController() const {
    return ApplicationManager::instance()->currentRootViewController();
}

// --- requests ---------------------------------------------------------------------------------

void CameraViewController::takePictureWithFilename(const std::string& path, Callback success, Callback failure) {
    // These fields are overwritten by each request, but answered_ is not reset, so a run that has
    // already answered sends nothing for a later request.
    targetFilenameWithPath_ = path;
    onSuccess_ = std::move(success);
    onFailure_ = std::move(failure);
    takePicture();
}

void CameraViewController::choosePictureWithFilename(const std::string& path, Callback success, Callback failure) {
    targetFilenameWithPath_ = path;
    onSuccess_ = std::move(success);
    onFailure_ = std::move(failure);
    choosePicture();
}

void CameraViewController::takeVideoWithFilename(const std::string& path, Callback success, Callback failure) {
    targetFilenameWithPath_ = path;
    onSuccess_ = std::move(success);
    onFailure_ = std::move(failure);
    takeVideo();
}

std::shared_ptr<UIImagePickerController> CameraViewController::makePicker() {
    auto picker = std::make_shared<UIImagePickerController>();
    // Editing starts off; only takeVideo turns it on.
    picker->setAllowsEditing(false);
    picker->setImagePickerDelegate(self());
    return picker;
}

void CameraViewController::takePicture() {
    // No camera: the failure is answered at once, and no picker or hold is made.
    if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera))
        return fail(kCameraNotAvailable);
    auto picker = makePicker();
    picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    present(picker);
}

void CameraViewController::choosePicture() {
    // The picker's own source is the photo library.
    present(makePicker());
}

void CameraViewController::takeVideo() {
    // Falls back to the photo library without a camera, then fails with kVideoNotAvailable unless
    // that source offers the movie type, before any picker is made.
    auto source = UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)
                      ? UIImagePickerControllerSourceType::Camera
                      : UIImagePickerControllerSourceType::PhotoLibrary;
    auto types = UIImagePickerController::availableMediaTypesForSourceType(source);
    if (std::find(types.begin(), types.end(), kUTTypeMovie) == types.end()) return fail(kVideoNotAvailable);
    auto picker = makePicker();
    picker->setSourceType(source);
    picker->setMediaTypes({kUTTypeMovie});
    picker->setAllowsEditing(true);
    present(picker);
}

// --- showing and closing ------------------------------------------------------------------------

void CameraViewController::present(const std::shared_ptr<UIImagePickerController>& picker) {
    auto root = currentRootViewController();
    // Without a root nothing is shown and the run is never held, so it lives only as long as its
    // creator keeps it.
    if (!root) return fail(kPickerNotShown);
    picker_ = picker;
    // Held before presenting so that the completion and the delegate calls find the run alive;
    // holdRun adds it only if it is not already listed.
    holdRun();
    // On a tablet the popover takes the picker, and the presentation check below does not apply.
    if (isTablet()) return presentPopOverControllerWithContentViewController(picker);
    std::weak_ptr<CameraViewController> weak = self();
    std::weak_ptr<UIImagePickerController> shown = picker;
    // Weak captures: a run finished or released in the meantime is not revived by the completion.
    root->presentViewController(picker, true, [weak, shown] {
        auto run = weak.lock();
        auto picker = shown.lock();
        // A refused presentation never links the picker to a presenter.
        if (!run || !picker || picker->presentingViewController() || run->picker_ != picker) return;
        Log::error("The image picker could not be shown: the root presents something else");
        // Reached only when the picker got no presenter and is still this run's picker: the page
        // hears kPickerNotShown and the hold is dropped.
        run->fail(kPickerNotShown);
        run->finishRun();
    });
}

void CameraViewController::presentPopOverControllerWithContentViewController(
    const std::shared_ptr<UIViewController>& content) {
    auto root = currentRootViewController();
    auto rootView = root ? root->view() : nullptr;
    popOverController_ = UIPopoverController::create(content);
    popOverController_->setDelegate(self());
    // A 1x1 rect at the root view's frame origin, or at zero without a root view, anchors the
    // popover; any arrow direction is allowed.
    CGRect anchor = rootView ? CGRect(rootView->frame().origin, CGSize{1, 1}) : CGRect(CGPointZero, CGSize{1, 1});
    popOverController_->presentPopoverFromRect(anchor, rootView, UIPopoverArrowDirectionAny, true);
}

void CameraViewController::closePicker() {
    if (popOverController_) {
        // Moved out first, so a dismiss callback for this popover, if one arrives, finds no match
        // and returns without a second answer.
        auto popover = std::move(popOverController_);
        popover->dismissPopoverAnimated(true);
        // On a tablet the hold ends at once, without waiting for the dismissal animation.
        return finishRun();
    }
    auto root = currentRootViewController();
    if (!root) return finishRun();
    std::weak_ptr<CameraViewController> weak = self();
    // On a phone the hold lasts until the dismissal completes.
    root->dismissViewControllerAnimated(true, [weak] {
        if (auto run = weak.lock()) run->finishRun();
    });
}

bool CameraViewController::isRunning() const {
    auto existing = Instances::existing<ShownCameraRuns>();
    return existing && std::any_of(existing->runs.begin(), existing->runs.end(),
                                   [this](const auto& run) { return run.get() == this; });
}

void CameraViewController::holdRun() {
    if (!isRunning()) shownRuns().push_back(self());
}

void CameraViewController::finishRun() {
    picker_.reset();
    // `keep` makes the object outlive the erase below when the list held the last reference to it.
    auto keep = self();  // the hold may be the last one: released when this returns
    auto& runs = shownRuns();
    // Removes every entry for this run; holdRun keeps at most one.
    runs.erase(std::remove(runs.begin(), runs.end(), keep), runs.end());
}

// --- answers ------------------------------------------------------------------------------------

void CameraViewController::succeed(const Dictionary& result) {
    // The first of succeed or fail wins: after a cancel answered kUserCanceled, a later popover
    // dismissal's fail is dropped.
    if (answered_) return;
    answered_ = true;
    if (onSuccess_) onSuccess_(result);
}

void CameraViewController::fail(const Dictionary& result) {
    if (answered_) return;
    answered_ = true;
    if (onFailure_) onFailure_(result);
}

void CameraViewController::fail(const std::string& description) {
    // Wraps a message under FileService's description key.
    fail(Dictionary{{FileService::kErrorDescriptionKey, description}});
}

// --- the picker's and the popover's delegate ----------------------------------------------------------

void CameraViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                              const UIImagePickerMediaInfo& info) {
    // Ignores a picker that is not this run's current one, e.g. after finishRun has reset picker_.
    if (picker_.get() != &picker) return;
    auto keep = self();
    // Picked after the run was answered (a tablet's picker left open after a cancel):
    // the page will not hear of it, so nothing is written; the picker just closes.
    if (answered_) return closePicker();
    // A movie is answered with the platform's URL and path; targetFilenameWithPath_ plays no part.
    if (info.mediaType == kUTTypeMovie) {
        if (info.mediaURL) {
            succeed(Dictionary{{"movieURL", info.mediaURL->absoluteString()}, {"moviePath", info.mediaURL->path()}});
        } else {
            fail(kVideoNotAvailable);
        }
    } else {
        // The photo is answered from its write: a failed write is the page's failure.
        std::string path = targetFilenameWithPath_;
        // The answer comes only from these callbacks, whenever the service calls them; closePicker
        // below does not depend on them.
        ImageService::instance()->writeImageAsJPEG(
            info.originalImage, kPhotoQuality, path,
            [this, path](const Dictionary& written) {
                succeed(Dictionary{{"imagePath", path},
                                   {"imageURL", stringAtKeyPath(written, FileService::kFileURLKey, "")}});
            },
            [this](const Dictionary& failure) { fail(failure); });
    }
    closePicker();
}

void CameraViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    if (picker_.get() != &picker) return;
    auto keep = self();
    // On a tablet the popover stays for the user to close; that closing ends the run.
    if (!popOverController_) {
        if (auto root = currentRootViewController()) {
            std::weak_ptr<CameraViewController> weak = self();
            root->dismissViewControllerAnimated(true, [weak] {
                if (auto run = weak.lock()) run->finishRun();
            });
        } else {
            finishRun();
        }
    }
    // The cancel is answered at once on both idioms, before any dismissal completes.
    fail(kUserCanceled);
}

void CameraViewController::popoverControllerDidDismissPopover(UIPopoverController& popover) {
    if (popOverController_.get() != &popover) return;
    auto keep = self();
    // Reset before answering so the popover no longer counts as shown; the fail is dropped if the
    // run already answered, e.g. after a cancel in the picker.
    popOverController_.reset();
    fail(kUserCanceled);
    finishRun();
}

}  // namespace kestrane

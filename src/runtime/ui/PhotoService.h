#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/UIActionSheet.h"

namespace kestrane {

// Lets the user choose where a page's photo comes from: a sheet in the key
// window offers the camera (button 0) and the photo library (button 1), then
// a camera run (`CameraViewController`) does the rest. Without a camera the
// library opens at once, without a sheet. One request at a time: a second
// request replaces the stored path and answers, and the first is not answered.
// The stored answers serve one choice: any other sheet still open then answers nothing.
class PhotoService : public platform::uikit::UIActionSheetDelegate,
                     public std::enable_shared_from_this<PhotoService> {
public:
    using Callback = std::function<void(const platform::foundation::Dictionary&)>;

    // The sheet's buttons when the page names none (or gives an empty title).
    static constexpr const char* kDefaultCameraButtonTitle = "Take Photo";
    static constexpr const char* kDefaultLibraryButtonTitle = "Choose from Library";
    static constexpr const char* kDefaultCancelButtonTitle = "Cancel";

    static std::shared_ptr<PhotoService> instance();

    const Callback& currentSuccessCallback() const { return currentSuccessCallback_; }
    const Callback& currentFailureCallback() const { return currentFailureCallback_; }
    const std::string& currentFilenameWithPath() const { return currentFilenameWithPath_; }
    // The sheet of the latest request while it is shown.
    std::shared_ptr<platform::uikit::UIActionSheet> actionSheet() const { return sheet_.lock(); }

    void chooseAndSavePhotoToFilename(const std::string& path, const std::string& cameraButtonTitle,
                                      const std::string& libraryButtonTitle, const std::string& cancelButtonTitle,
                                      const std::string& actionSheetTitle, Callback success, Callback failure);

    void actionSheetDidDismissWithButtonIndex(platform::uikit::UIActionSheet& sheet, int index) override;

private:
    Callback currentSuccessCallback_;
    Callback currentFailureCallback_;
    std::string currentFilenameWithPath_;
    std::weak_ptr<platform::uikit::UIActionSheet> sheet_;
};

}  // namespace kestrane

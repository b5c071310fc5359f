#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UINavigationController.h"

namespace kestrane {

// Told the picture a picker took, as a list of JavaScript argument texts.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void pictureTakenWithParameters(const std::vector<std::string>& parameters) = 0;
};

// The older flow's process-wide picture source. It shows nothing and reports
// no picture; its delegate is not held.
class ImagePicker : public platform::uikit::UINavigationControllerDelegate,
                    public platform::uikit::UIImagePickerControllerDelegate {
public:
    static std::shared_ptr<ImagePicker> instance();

    std::shared_ptr<ImagePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { delegate_ = std::move(delegate); }

    // YES the camera, NO the photo library; shows nothing.
    void showPickerUsingCamera(bool camera);

    // The picker's delegate calls: nothing is shown, so nothing is reported.
    void navigationControllerWillShowViewController(platform::uikit::UINavigationController&,
                                                    const std::shared_ptr<platform::uikit::UIViewController>&,
                                                    bool) override {}
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController&,
                                                   const std::shared_ptr<platform::uikit::UIViewController>&,
                                                   bool) override {}
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::uikit::UIImagePickerController&,
                                                            const platform::uikit::UIImagePickerMediaInfo&) override {}
    void imagePickerControllerDidCancel(platform::uikit::UIImagePickerController&) override {}

private:
    std::weak_ptr<ImagePickerDelegate> delegate_;
};

}  // namespace kestrane

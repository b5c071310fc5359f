#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"

namespace platform::uikit {

class UIImagePickerController;

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";

// What the user picked.
struct UIImagePickerMediaInfo {
    std::string mediaType = kUTTypeImage;
    std::shared_ptr<UIImage> originalImage;
    std::shared_ptr<UIImage> editedImage;
    std::optional<foundation::URL> mediaURL;  // movies
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                    const UIImagePickerMediaInfo&) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

// The system's picture and movie picker. Its delegate (weak) hears of the
// result or of the cancel and closes the picker itself. Which sources exist is
// a fact of the device: the photo library and the saved album with pictures
// and movies; no camera unless a test provides one.
class UIImagePickerController : public UINavigationController {
public:
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType source);
    static std::vector<std::string> availableMediaTypesForSourceType(UIImagePickerControllerSourceType source);
    // The device's sources (test hook): available or not, with the media types they offer.
    static void setSourceTypeAvailable(UIImagePickerControllerSourceType source, bool available,
                                       std::vector<std::string> mediaTypes = {kUTTypeImage, kUTTypeMovie});

    UIImagePickerControllerSourceType sourceType() const { return source_; }
    // An unavailable source is refused (logged) and the picker keeps its source.
    void setSourceType(UIImagePickerControllerSourceType source);
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<UIImagePickerControllerDelegate> imagePickerDelegate() const { return pickerDelegate_.lock(); }
    void setImagePickerDelegate(const std::weak_ptr<UIImagePickerControllerDelegate>& d) { pickerDelegate_ = d; }

    // What the user does: pick something, or cancel.
    void finishPicking(const UIImagePickerMediaInfo& info);
    void cancelPicking();

    std::string className() const override { return "UIImagePickerController"; }

private:
    UIImagePickerControllerSourceType source_ = UIImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    std::weak_ptr<UIImagePickerControllerDelegate> pickerDelegate_;
    bool allowsEditing_ = false;
};

}  // namespace platform::uikit

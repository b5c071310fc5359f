#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"

namespace platform::foundation {
class Bundle;
}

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
// and movies; no camera unless a test (or `kestrane run`) provides one.
//
// The user is a test hook: on a picker that is on screen it shoots a picture
// or records a movie (camera source), picks a picture or a movie (the other
// sources), or cancels. Each answers whether the picker allowed it. A run
// without a user (`kestrane run`) may ask for the automatic one, which acts
// on the next turn after a picker appears: it shoots or picks the device's
// picture, and cancels a picker that wants movies only.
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

    // --- the device's pictures and movies (test hooks) ---
    // What the camera shoots and the library offers first; decoded pixels.
    // None set: a generated test picture (`generatedTestPicture`).
    static void setDevicePicture(std::shared_ptr<UIImage> picture);
    static std::shared_ptr<UIImage> devicePicture();
    // A 640 x 480 RGB picture made in memory (bands of colour over a gradient).
    static std::shared_ptr<UIImage> generatedTestPicture();
    // The file the camera's recording is copied from (each recording is a new
    // file in the home's temporary folder); none by default, so nothing records.
    static void setCameraMovieFile(std::optional<std::string> path);

    // --- the user, on a picker that is on screen ---
    // Camera source with pictures: the device's picture (edited too when editing is on).
    bool shootPicture();
    // Camera source with movies and a camera movie: a new recording.
    bool recordMovie();
    // Any other source with pictures: `picture`, or the device's picture.
    bool pickPicture(std::shared_ptr<UIImage> picture = nullptr);
    // Any other source with movies: the movie at `url`.
    bool pickMovie(const foundation::URL& url);
    bool isOnScreen() const;

    // The automatic user (see above); off by default.
    static void setAutomaticUser(bool acts);

    // A run's device (`kestrane run`): a camera for pictures whose picture is
    // the file the bundle's Info.plist names under `kCameraPictureKey` (a path
    // inside the bundle), or the generated test picture when it names none or
    // one that cannot be read (logged); the automatic user acts on every picker.
    static constexpr const char* kCameraPictureKey = "KestraneCameraPicture";
    static void setUpRunDevice(const foundation::Bundle& bundle);

    void viewDidAppear(bool animated) override;

    std::string className() const override { return "UIImagePickerController"; }

private:
    UIImagePickerControllerSourceType source_ = UIImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    std::weak_ptr<UIImagePickerControllerDelegate> pickerDelegate_;
    bool allowsEditing_ = false;
    bool automaticUserActed_ = false;
    bool allowsType(const char* type) const;
    void deliverPicture(const std::shared_ptr<UIImage>& picture);
};

}  // namespace platform::uikit

/*
 * Simulates the image picker for tests and runs. A table of sources and a device record (picture,
 * camera movie file, automatic-user flag) come from foundation::Instances, and the static hooks
 * and every picker read them. Each user action first checks that the picker is on screen, that its
 * source suits the action and that its own media types allow that kind. It then builds a
 * UIImagePickerMediaInfo and hands it to finishPicking, which tells the weakly held delegate.
 * setUpRunDevice adds a camera and turns on the automatic user, and viewDidAppear then schedules
 * that user once per picker on the main run loop.
 */
#include "platform/uikit/UIImagePickerController.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

namespace {
// The table starts with the photo library and the saved album, each offering images and movies;
// the camera is absent until setSourceTypeAvailable adds it.
struct PickerSources {
    std::map<UIImagePickerControllerSourceType, std::vector<std::string>> available{
        {UIImagePickerControllerSourceType::PhotoLibrary, {kUTTypeImage, kUTTypeMovie}},
        {UIImagePickerControllerSourceType::SavedPhotosAlbum, {kUTTypeImage, kUTTypeMovie}},
    };
};

// Every lookup goes through Instances::get, so the statics and the pickers all work on whatever
// instance it returns.
PickerSources& sources() { return *foundation::Instances::get<PickerSources>(); }

// picture is filled lazily by devicePicture. An empty cameraMovieFile makes recordMovie refuse.
// automaticUser gates the action that viewDidAppear schedules.
struct DeviceMedia {
    std::shared_ptr<UIImage> picture;
    std::optional<std::string> cameraMovieFile;
    bool automaticUser = false;
};

DeviceMedia& media() { return *foundation::Instances::get<DeviceMedia>(); }

constexpr int kTestPictureWidth = 640;
constexpr int kTestPictureHeight = 480;
}  // namespace

// A source counts as available while it has an entry, even when that entry's media list is empty.
bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType source) {
    return sources().available.count(source) > 0;
}

std::vector<std::string> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType source) {
    auto it = sources().available.find(source);
    return it == sources().available.end() ? std::vector<std::string>{} : it->second;
}

void UIImagePickerController::setSourceTypeAvailable(UIImagePickerControllerSourceType source, bool available,
                                                     std::vector<std::string> mediaTypes) {
    // Marking a source available replaces its media list. Marking it unavailable erases the entry,
    // so later queries return an empty list.
    if (available) sources().available[source] = std::move(mediaTypes);
    else sources().available.erase(source);
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType source) {
    // On refusal source_ is left unchanged. Removing a source later does not touch pickers already
    // set to it.
    if (!isSourceTypeAvailable(source)) {
        foundation::Log::error("The image picker's source " + std::to_string(static_cast<int>(source)) +
                               " is not available");
        return;
    }
    source_ = source;
}

void UIImagePickerController::finishPicking(const UIImagePickerMediaInfo& info) {
    // Holds a strong reference so the picker survives if the delegate releases it during the
    // callback; an expired delegate is skipped without a call.
    auto keep = shared_from_this();
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void UIImagePickerController::cancelPicking() {
    auto keep = shared_from_this();
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace platform::uikit

namespace platform::uikit {

void UIImagePickerController::setDevicePicture(std::shared_ptr<UIImage> picture) { media().picture = std::move(picture); }

std::shared_ptr<UIImage> UIImagePickerController::devicePicture() {
    auto& device = media();
    // The picture is generated on first use and stored, so later calls return the same image.
    // After setDevicePicture(nullptr), the next call generates a fresh one.
    if (!device.picture) device.picture = generatedTestPicture();
    return device.picture;
}

std::shared_ptr<UIImage> UIImagePickerController::generatedTestPicture() {
    // Eight vertical bands of colour, darkening from top to bottom: easy to
    // tell apart from a blank or a scaled-down picture.
    static constexpr unsigned char kBands[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::string pixels;
    pixels.reserve(static_cast<size_t>(kTestPictureWidth) * kTestPictureHeight * 3);
    for (int y = 0; y < kTestPictureHeight; ++y) {
        // With integer division, shade runs from 255 on row 0 down to 255 - 479*128/480 = 255 -
        // 127 = 128 on the last row.
        int shade = 255 - y * 128 / kTestPictureHeight;
        for (int x = 0; x < kTestPictureWidth; ++x) {
            // x*8/640 gives each 80-column strip one band, e.g. x = 159 gives 1272/640 = 1 and x =
            // 160 gives 1280/640 = 2.
            const auto& band = kBands[x * 8 / kTestPictureWidth];
            // Each channel is scaled by shade/255, e.g. 255 at shade 128 gives 128. Pixels are
            // packed RGB, three bytes each, row after row.
            for (unsigned char channel : band) pixels.push_back(static_cast<char>(channel * shade / 255));
        }
    }
    // The 3 is the channel count and must match the three bytes pushed per pixel.
    return UIImage::imageWithPixels(std::move(pixels), 3, kTestPictureWidth, kTestPictureHeight);
}

void UIImagePickerController::setCameraMovieFile(std::optional<std::string> path) {
    media().cameraMovieFile = std::move(path);
}

void UIImagePickerController::setAutomaticUser(bool acts) { media().automaticUser = acts; }

void UIImagePickerController::setUpRunDevice(const foundation::Bundle& bundle) {
    // The camera is registered with images only, replacing any earlier camera entry, and the
    // automatic user is switched on before the bundle is read, so both hold even when no picture
    // is named.
    setSourceTypeAvailable(UIImagePickerControllerSourceType::Camera, true, {kUTTypeImage});
    setAutomaticUser(true);
    const foundation::Value* named = bundle.objectForInfoDictionaryKey(kCameraPictureKey);
    if (!named) return;
    std::shared_ptr<UIImage> picture;
    // A non-string value, an unresolved name or an undecodable file leaves picture null; the error
    // is then logged and the device picture stays as it was.
    if (named->is_string()) {
        // Inside the bundle only.
        if (auto path = bundle.pathForResource(std::string_view(named->get_string()), "")) {
            picture = UIImage::decodedImageWithContentsOfFile(path->string());
        }
    }
    if (!picture) {
        foundation::Log::error(foundation::str("The camera's picture (", kCameraPictureKey,
                                               ") cannot be read: the camera shoots a generated test picture"));
        return;
    }
    setDevicePicture(std::move(picture));
}

bool UIImagePickerController::isOnScreen() const {
    // On screen means the view is loaded and is in a window.
    auto shown = viewIfLoaded();
    return shown && shown->window();
}

bool UIImagePickerController::allowsType(const char* type) const {
    // Compares by content against each stored string; an empty mediaTypes_ allows nothing.
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), type) != mediaTypes_.end();
}

void UIImagePickerController::deliverPicture(const std::shared_ptr<UIImage>& picture) {
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeImage;
    info.originalImage = picture;
    // With editing on, the unchanged picture doubles as the edited image; otherwise editedImage
    // stays null.
    if (allowsEditing_) info.editedImage = picture;
    finishPicking(info);
}

bool UIImagePickerController::shootPicture() {
    // Returns false without calling the delegate when the picker is off screen, its source is not
    // the camera, or its media types lack images.
    if (!isOnScreen() || source_ != UIImagePickerControllerSourceType::Camera || !allowsType(kUTTypeImage)) return false;
    deliverPicture(devicePicture());
    return true;
}

bool UIImagePickerController::recordMovie() {
    const auto& movie = media().cameraMovieFile;
    // Besides the same checks, a camera movie file must be set.
    if (!isOnScreen() || source_ != UIImagePickerControllerSourceType::Camera || !allowsType(kUTTypeMovie) || !movie)
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Any error here is ignored; a missing folder surfaces as mkstemps failing below.
    fs::create_directories(foundation::Home::tmp(), ec);
    std::string name = (foundation::Home::tmp() / "capture-XXXXXX.mov").string();
    // mkstemps fills in the six X's while keeping the 4-character ".mov" suffix, and creates the
    // file. name.data() is writable since C++17.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        foundation::Log::error("The camera could not make a file for its recording");
        return false;
    }
    // Only the unique name is kept. The empty file already exists, hence overwrite_existing on the
    // copy.
    close(fd);
    fs::copy_file(*movie, name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        // The placeholder is removed when the copy fails.
        fs::remove(name, ec);
        foundation::Log::error("The camera could not record: " + ec.message());
        return false;
    }
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeMovie;
    info.mediaURL = foundation::URL::fileURLWithPath(name);
    finishPicking(info);
    return true;
}

bool UIImagePickerController::pickPicture(std::shared_ptr<UIImage> picture) {
    // Mirrors shootPicture, but for every source except the camera.
    if (!isOnScreen() || source_ == UIImagePickerControllerSourceType::Camera || !allowsType(kUTTypeImage)) return false;
    // A null argument falls back to the device picture, which is generated on first use.
    deliverPicture(picture ? picture : devicePicture());
    return true;
}

bool UIImagePickerController::pickMovie(const foundation::URL& url) {
    // The URL is passed to the delegate as given; nothing is copied.
    if (!isOnScreen() || source_ == UIImagePickerControllerSourceType::Camera || !allowsType(kUTTypeMovie)) return false;
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeMovie;
    info.mediaURL = url;
    finishPicking(info);
    return true;
}

void UIImagePickerController::viewDidAppear(bool animated) {
    UINavigationController::viewDidAppear(animated);
    // Acts at most once per picker: automaticUserActed_ stays set, so appearing again does
    // nothing.
    if (!media().automaticUser || automaticUserActed_) return;
    automaticUserActed_ = true;
    // The posted task holds only a weak pointer, so a picker released before the next turn is
    // skipped.
    std::weak_ptr<UIImagePickerController> weak =
        std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    foundation::RunLoop::main().post([weak] {
        auto picker = weak.lock();
        // Rechecked when the task runs, since the picker may have left the window in between.
        if (!picker || !picker->isOnScreen()) return;
        // A picker whose media types lack images, such as one for movies only, makes either call
        // return false, so the user cancels instead.
        bool acted = picker->source_ == UIImagePickerControllerSourceType::Camera ? picker->shootPicture()
                                                                                  : picker->pickPicture();
        if (!acted) picker->cancelPicking();
    });
}

}  // namespace platform::uikit

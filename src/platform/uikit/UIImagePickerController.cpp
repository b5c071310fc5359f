#include "platform/uikit/UIImagePickerController.h"

#include <map>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::uikit {

namespace {
struct PickerSources {
    std::map<UIImagePickerControllerSourceType, std::vector<std::string>> available{
        {UIImagePickerControllerSourceType::PhotoLibrary, {kUTTypeImage, kUTTypeMovie}},
        {UIImagePickerControllerSourceType::SavedPhotosAlbum, {kUTTypeImage, kUTTypeMovie}},
    };
};

PickerSources& sources() { return *foundation::Instances::get<PickerSources>(); }
}  // namespace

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
    if (available) sources().available[source] = std::move(mediaTypes);
    else sources().available.erase(source);
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType source) {
    if (!isSourceTypeAvailable(source)) {
        foundation::Log::error("The image picker's source " + std::to_string(static_cast<int>(source)) +
                               " is not available");
        return;
    }
    source_ = source;
}

void UIImagePickerController::finishPicking(const UIImagePickerMediaInfo& info) {
    auto keep = shared_from_this();
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void UIImagePickerController::cancelPicking() {
    auto keep = shared_from_this();
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace platform::uikit

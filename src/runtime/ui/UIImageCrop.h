#pragma once

#include <memory>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {
class UIImage;
}

namespace kestrane {

// Parts of images.
class UIImageCrop {
public:
    // A new image (scale 1, PNG) made from the part of the image's bitmap within
    // `bounds`, a rectangle in pixels: it is made integral and cut to the
    // bitmap. Nothing when nothing of the bitmap is left, or when the image
    // cannot be decoded (logged).
    static std::shared_ptr<platform::uikit::UIImage> croppedToBounds(
        const std::shared_ptr<platform::uikit::UIImage>& image, platform::uikit::CGRect bounds);
};

}  // namespace kestrane

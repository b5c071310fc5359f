#include "runtime/ui/UIImageScale.h"

#include <cmath>

#include "platform/uikit/UIImage.h"

namespace kestrane {

using platform::uikit::CGSize;
using platform::uikit::UIImage;

std::shared_ptr<UIImage> UIImageScale::scaleWithFactor(const std::shared_ptr<UIImage>& image, double scale) {
    if (!image || !std::isfinite(scale) || scale <= 0) return nullptr;
    if (!image->data().empty()) return UIImage::imageWithData(image->data(), scale);
    // A blank image: the same pixels, counted at the new scale.
    CGSize pixels = image->pixelSize();
    return UIImage::imageWithSize(CGSize{pixels.width / scale, pixels.height / scale}, scale);
}

}  // namespace kestrane

/*
 * Crops an image's encoded bitmap through the image library. The rectangle is snapped outward to
 * whole pixels and clamped to the bitmap. The bytes are then decoded, cut and re-encoded as PNG,
 * and each library failure is logged and yields null.
 */
#include "runtime/ui/UIImageCrop.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/uikit/ImageLibrary.h"
#include "platform/uikit/UIImage.h"

namespace kestrane {

using namespace platform::uikit;
using platform::foundation::Log;
using platform::foundation::str;

std::shared_ptr<UIImage> UIImageCrop::croppedToBounds(const std::shared_ptr<UIImage>& image, CGRect bounds) {
    if (!image) return nullptr;
    CGSize pixels = image->pixelSize();
    // Integral, then cut to the bitmap.
    double left = std::max(0.0, std::floor(bounds.origin.x));
    // Example: bounds x = -3.5 and width 10 on a 4-pixel-wide bitmap give left = max(0, -4) = 0
    // and right = min(4, ceil(6.5) = 7) = 4, so width = 4.
    double top = std::max(0.0, std::floor(bounds.origin.y));
    double right = std::min(pixels.width, std::ceil(bounds.origin.x + bounds.size.width));
    double bottom = std::min(pixels.height, std::ceil(bounds.origin.y + bounds.size.height));
    // An empty rectangle, or one wholly outside the bitmap, leaves no pixel to cut.
    if (right <= left || bottom <= top) return nullptr;
    int width = static_cast<int>(right - left);
    int height = static_cast<int>(bottom - top);

    // A blank image (one handed in by a test hook) has no bitmap to cut.
    if (image->data().empty()) return UIImage::imageWithSize(CGSize{double(width), double(height)}, 1);

    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips) {
        Log::error("Cannot crop an image: the image library did not start");
        return nullptr;
    }
    const std::string& bytes = image->data();
    VipsImageRef source(vips->vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
    if (!source) {
        Log::error(str("Cannot decode the image to crop: ", vips->takeError()));
        return nullptr;
    }
    VipsImage* cut = nullptr;
    if (vips->vips_crop(source.get(), &cut, static_cast<int>(left), static_cast<int>(top), width, height,
                        nullptr) != 0) {
        Log::error(str("Cannot crop the image: ", vips->takeError()));
        return nullptr;
    }
    // Owns the cut image from here on, next to source, for the rest of the function.
    VipsImageRef part(cut);
    void* buffer = nullptr;
    size_t length = 0;
    if (vips->vips_image_write_to_buffer(part.get(), ".png", &buffer, &length, nullptr) != 0) {
        Log::error(str("Cannot encode the cropped image: ", vips->takeError()));
        return nullptr;
    }
    std::string png(static_cast<const char*>(buffer), length);
    // The encoded buffer is allocated by the library, so it is copied into the string first and
    // then freed with g_free.
    g_free(buffer);
    return UIImage::imageWithData(std::move(png), 1);
}

}  // namespace kestrane

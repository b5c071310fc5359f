/*
 * Makes test pictures through the image library loaded by ImageLibrary, and reads single pixels
 * back. `cmykJPEG` fills an image with one colour, tags it as sRGB and converts it to CMYK. It can
 * drop the embedded profile, then encodes the result as JPEG. `pixelAt` decodes any picture the
 * library reads and reports one point's bands. Both return an empty result when the library is
 * absent or a step fails, so callers check for that.
 */
#include "support/ColourPictures.h"

#include <memory>

#include "platform/uikit/ImageLibrary.h"

namespace kestrane::test::pictures {

using platform::uikit::ImageLibrary;
using Image = platform::uikit::VipsImageRef;

std::string cmykJPEG(int width, int height, unsigned char red, unsigned char green, unsigned char blue,
                     bool withProfile) {
    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips) return {};
    VipsImage* out = nullptr;
    // Starts from a black image with three bands; its size is the only thing kept.
    if (vips->vips_black(&out, width, height, "bands", 3, nullptr) != 0) return {};
    Image black(out);
    double scale[3] = {0, 0, 0};
    double offset[3] = {double(red), double(green), double(blue)};
    // A scale of 0 and an offset of the colour set every pixel to that colour. Asking for uchar
    // output stores 8-bit samples.
    if (vips->vips_linear(black.get(), &out, scale, offset, 3, "uchar", TRUE, nullptr) != 0) return {};
    Image filled(out);
    // Tagging the image as sRGB sets which space the next conversion starts from.
    if (vips->vips_copy(filled.get(), &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) return {};
    Image rgb(out);
    if (vips->vips_colourspace(rgb.get(), &out, VIPS_INTERPRETATION_CMYK, nullptr) != 0) return {};
    Image cmyk(out);
    if (!withProfile) {
        // The profile is removed from a copy, so the converted image's own metadata stays as it
        // was.
        if (vips->vips_copy(cmyk.get(), &out, nullptr) != 0) return {};
        cmyk.reset(out);
        vips->vips_image_remove(cmyk.get(), VIPS_META_ICC_NAME);
    }
    void* buffer = nullptr;
    size_t length = 0;
    // The JPEG is written at quality 95. The library allocates the buffer, which is copied into
    // the string and then released with g_free.
    if (vips->vips_image_write_to_buffer(cmyk.get(), ".jpg", &buffer, &length, "Q", 95, nullptr) != 0) return {};
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

Pixel pixelAt(const std::string& picture, int x, int y) {
    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips) return {};
    // The empty option string lets the library detect the format from the bytes.
    Image loaded(vips->vips_image_new_from_buffer(picture.data(), picture.size(), "", nullptr));
    if (!loaded) return {};
    double* values = nullptr;
    int count = 0;
    // `values` holds one double per band, and `count` gives how many bands there are.
    if (vips->vips_getpoint(loaded.get(), &values, &count, x, y, nullptr) != 0) return {};
    Pixel pixel;
    pixel.bands = count;
    pixel.alpha = 255;
    // A picture with fewer than three bands keeps red, green and blue at -1 while reporting its
    // band count.
    if (count >= 3) {
        pixel.red = int(values[0]);
        pixel.green = int(values[1]);
        pixel.blue = int(values[2]);
        // Only a fourth band replaces the default alpha of 255. RGBA values such as 10, 20, 30,
        // 128 give an alpha of 128.
        if (count >= 4) pixel.alpha = int(values[3]);
    }
    g_free(values);
    return pixel;
}

}  // namespace kestrane::test::pictures

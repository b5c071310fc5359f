#pragma once

#include <vips/vips.h>

#include <memory>
#include <string>

#include "platform/foundation/SharedLibrary.h"

namespace platform::uikit {

// The functions of the image library (libvips) that the toolkit, the runtime's
// image services and the tests call. The library and the hundred libraries it
// brings (codecs, colour management) are loaded when a picture is first
// decoded or encoded, not when a process starts.
#define KESTRANE_IMAGE_LIBRARY_FUNCTIONS(X)                                                                  \
    X(vips_init) X(vips_version) X(vips_cache_set_max) X(vips_error_buffer) X(vips_error_clear)              \
    X(vips_image_new_from_buffer) X(vips_image_new_from_memory) X(vips_image_new_from_memory_copy)          \
    X(vips_image_new_from_source) X(vips_source_new_from_file) X(vips_image_write_to_buffer)                \
    X(vips_image_write_to_memory) X(vips_image_get_format) X(vips_image_get_bands) X(vips_image_get_width)  \
    X(vips_image_get_height) X(vips_image_get_typeof) X(vips_image_guess_interpretation)                    \
    X(vips_image_hasalpha) X(vips_image_remove) X(vips_cast_uchar) X(vips_copy) X(vips_flatten)             \
    X(vips_icc_transform) X(vips_colourspace) X(vips_autorot) X(vips_thumbnail_image) X(vips_crop)          \
    X(vips_black) X(vips_linear) X(vips_getpoint) X(vips_image_get_string)

struct ImageLibrary {
    KESTRANE_IMAGE_LIBRARY_FUNCTIONS(KESTRANE_LIBRARY_MEMBER)

    // The library, loaded and started; null when it is missing or did not
    // start (logged once). Thread-safe.
    static const ImageLibrary* get();
    // The library's error text since the last take, without the line breaks at its end.
    std::string takeError() const;
};

// Releases a library image when it goes out of scope.
struct VipsImageRelease {
    void operator()(VipsImage* image) const {
        if (image) g_object_unref(image);
    }
};
using VipsImageRef = std::unique_ptr<VipsImage, VipsImageRelease>;

}  // namespace platform::uikit

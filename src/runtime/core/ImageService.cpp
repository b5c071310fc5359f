#include "runtime/core/ImageService.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/ImageLibrary.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

using namespace platform::foundation;
using platform::uikit::CGSize;
using platform::uikit::UIImage;

namespace {

using platform::uikit::ImageLibrary;
using platform::uikit::VipsImageRef;

// Only where the image library has been loaded, as UIImage::startImageLibrary makes sure.
const ImageLibrary& vips() { return *ImageLibrary::get(); }

std::string libraryError() { return vips().takeError(); }

bool withinCaps(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= ImageService::kMaxSide && height <= ImageService::kMaxSide &&
           width * height <= ImageService::kMaxPixels;
}

// The decoded image as a library image over its pixels (the image must outlive it).
VipsImageRef wrap(const UIImage& image) {
    CGSize size = image.pixelSize();
    return VipsImageRef(vips().vips_image_new_from_memory(image.pixels().data(), image.pixels().size(),
                                                   static_cast<int>(size.width), static_cast<int>(size.height),
                                                   image.bands(), VIPS_FORMAT_UCHAR));
}

// Pixels of a library image as a toolkit image, 8 bits per band.
ImageService::Image toImage(VipsImage* source) {
    VipsImageRef cast;
    if (vips().vips_image_get_format(source) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        // 16-bit samples are shifted down to 8 bits; a plain cast would clip them to white.
        gboolean shift = vips().vips_image_get_format(source) == VIPS_FORMAT_USHORT;
        if (vips().vips_cast_uchar(source, &out, "shift", shift, nullptr) != 0) return nullptr;
        cast.reset(out);
        source = out;
    }
    size_t size = 0;
    void* memory = vips().vips_image_write_to_memory(source, &size);
    std::string noted = libraryError();
    if (!memory || UIImage::notesMeanMissingPixels(source, noted)) {
        g_free(memory);
        Log::error(str("Cannot decode the image: ", noted.empty() ? std::string("no pixels") : noted));
        return nullptr;
    }
    if (!noted.empty()) Log::warning(str("Image decoded past the decoder's warnings: ", noted));
    std::string pixels(static_cast<const char*>(memory), size);
    g_free(memory);
    return UIImage::imageWithPixels(std::move(pixels), vips().vips_image_get_bands(source),
                                    vips().vips_image_get_width(source), vips().vips_image_get_height(source));
}

// Encodes with the library's saver for `suffix` (".jpg[Q=..]", ".png"); nothing on failure.
std::optional<std::string> encode(const ImageService::Image& image, const std::string& suffix, bool opaque) {
    if (!image || !image->isDecoded() || !UIImage::startImageLibrary()) return std::nullopt;
    vips().vips_error_clear();
    VipsImageRef source = wrap(*image);
    if (!source) return std::nullopt;
    VipsImage* subject = source.get();
    VipsImageRef flat;
    // JPEG has no alpha: the transparent parts become black, as a bitmap context drawn opaque would.
    int bands = vips().vips_image_get_bands(subject);
    if (opaque && (bands == 2 || bands == 4)) {
        VipsImage* out = nullptr;
        if (vips().vips_flatten(subject, &out, nullptr) != 0) return std::nullopt;
        flat.reset(out);
        subject = out;
    }
    void* buffer = nullptr;
    size_t length = 0;
    if (vips().vips_image_write_to_buffer(subject, suffix.c_str(), &buffer, &length, nullptr) != 0) {
        Log::error(str("Cannot encode the image: ", libraryError()));
        return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

bool isGrey(VipsInterpretation interpretation) {
    return interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
}

bool isRGB(VipsInterpretation interpretation) {
    return interpretation == VIPS_INTERPRETATION_sRGB || interpretation == VIPS_INTERPRETATION_RGB ||
           interpretation == VIPS_INTERPRETATION_RGB16;
}

// The picture in sRGB, its alpha kept: an embedded ICC profile is applied, and
// other colour spaces (CMYK without a profile goes through the library's own
// CMYK profile) are converted. Grey stays grey. Pixels are only ever drawn as
// grey or RGB: CMYK read as RGBA would turn a red photo black or cyan.
VipsImageRef inSRGB(VipsImageRef image) {
    VipsInterpretation interpretation = vips().vips_image_guess_interpretation(image.get());
    if (isGrey(interpretation)) return image;
    VipsImage* out = nullptr;
    if (vips().vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0) {
        if (vips().vips_icc_transform(image.get(), &out, "srgb", "embedded", TRUE, "depth", 8, nullptr) == 0)
            return VipsImageRef(out);
        // A profile the colour engine cannot use: the colour space alone decides.
        Log::error(str("The image's colour profile cannot be applied: ", libraryError()));
    }
    if (isRGB(interpretation)) return image;
    if (vips().vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
    return VipsImageRef(out);
}

bool fail(const ImageService::Callback& failure, const std::string& reason) {
    if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
    return false;
}

}  // namespace

std::shared_ptr<ImageService> ImageService::instance() { return Instances::get<ImageService>(); }

int ImageService::jpegQuality(double compressionQuality) {
    if (!std::isfinite(compressionQuality)) return 1;
    double scaled = std::round(compressionQuality * 100.0);
    return static_cast<int>(std::clamp(scaled, 1.0, 100.0));
}

int ImageService::proportionalSide(int target, int side, int otherSide) {
    if (side <= 0) return 0;
    float ratio = static_cast<float>(target) / static_cast<float>(side);
    double other = static_cast<double>(otherSide) * static_cast<double>(ratio);
    if (!(other >= 0) || other > kMaxPixels) return 0;
    return static_cast<int>(other);
}

namespace {

// The file's image with only its header read (so the caps hold before any
// pixel is decoded); none, logged, when it cannot be read or is over the caps.
VipsImageRef openImage(const std::string& path) {
    auto file = SafePath::confined(ApplicationPaths::instance()->documentsPath(), path);
    if (!file) {
        Log::error(str("Refusing to read the image \"", path, "\": it is not a file inside the documents folder"));
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file, ec) || !UIImage::startImageLibrary()) {
        Log::error(str("Cannot read the image \"", path, "\": there is no such file"));
        return nullptr;
    }
    vips().vips_error_clear();
    // A source, not a file name: the library would read "[...]" in a name as options.
    VipsSource* source = vips().vips_source_new_from_file(file->c_str());
    if (!source) {
        Log::error(str("Cannot read the image \"", path, "\": ", libraryError()));
        return nullptr;
    }
    // Failing on errors only; what the decoder noted is judged once the pixels are written (toImage).
    VipsImageRef loaded(vips().vips_image_new_from_source(source, "", "fail_on", VIPS_FAIL_ON_ERROR, nullptr));
    g_object_unref(source);
    if (!loaded) {
        Log::error(str("Cannot read the image \"", path, "\": ", libraryError()));
        return nullptr;
    }
    if (!withinCaps(vips().vips_image_get_width(loaded.get()), vips().vips_image_get_height(loaded.get()))) {
        Log::error(str("The image \"", path, "\" is larger than ", ImageService::kMaxSide, " pixels a side or ",
                       ImageService::kMaxPixels, " pixels in all"));
        return nullptr;
    }
    return loaded;
}

}  // namespace

ImageService::Image ImageService::loadImage(const std::string& path) const {
    VipsImageRef loaded = openImage(path);
    if (!loaded) return nullptr;
    VipsImage* upright = nullptr;
    if (vips().vips_autorot(loaded.get(), &upright, nullptr) != 0) {
        Log::error(str("Cannot turn the image \"", path, "\" upright: ", libraryError()));
        return nullptr;
    }
    VipsImageRef coloured = inSRGB(VipsImageRef(upright));
    if (!coloured) {
        Log::error(str("Cannot convert the image \"", path, "\" to sRGB: ", libraryError()));
        return nullptr;
    }
    return toImage(coloured.get());
}

ImageService::Image ImageService::imageFromPathFittingSize(const std::string& path, CGSize box) const {
    if (!(box.width >= 1 && box.height >= 1) || !withinCaps(int64_t(box.width), int64_t(box.height))) return nullptr;
    VipsImageRef loaded = openImage(path);
    if (!loaded) return nullptr;
    VipsImage* out = nullptr;
    // Turned upright by its orientation, and only ever made smaller.
    if (vips().vips_thumbnail_image(loaded.get(), &out, static_cast<int>(box.width), "height",
                                    static_cast<int>(box.height), "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        Log::error(str("Cannot read the image \"", path, "\": ", libraryError()));
        return nullptr;
    }
    VipsImageRef fitted(out);
    return toImage(fitted.get());
}

ImageService::Image ImageService::resizeImage(const Image& image, CGSize size) const {
    if (!image || !image->isDecoded()) return nullptr;
    if (!(size.width >= 1 && size.height >= 1) || !withinCaps(int64_t(size.width), int64_t(size.height))) return nullptr;
    int width = static_cast<int>(size.width);
    int height = static_cast<int>(size.height);
    if (!UIImage::startImageLibrary()) return nullptr;
    vips().vips_error_clear();
    VipsImageRef source = wrap(*image);
    if (!source) return nullptr;
    VipsImage* out = nullptr;
    // Forced: exactly width x height, the aspect ratio as the caller chose it.
    if (vips().vips_thumbnail_image(source.get(), &out, width, "height", height, "size", VIPS_SIZE_FORCE,
                                    nullptr) != 0) {
        Log::error(str("Cannot resize the image: ", libraryError()));
        return nullptr;
    }
    VipsImageRef resized(out);
    return toImage(resized.get());
}

ImageService::Image ImageService::resizeImageFromPathToWidth(const std::string& path, int width) const {
    auto image = loadImage(path);
    if (!image) return nullptr;
    CGSize source = image->pixelSize();
    int height = proportionalSide(width, int(source.width), int(source.height));
    return resizeImage(image, CGSize{double(width), double(height)});
}

ImageService::Image ImageService::resizeImageFromPathToHeight(const std::string& path, int height) const {
    auto image = loadImage(path);
    if (!image) return nullptr;
    CGSize source = image->pixelSize();
    int width = proportionalSide(height, int(source.height), int(source.width));
    return resizeImage(image, CGSize{double(width), double(height)});
}

ImageService::Image ImageService::resizeImageFromPathToSize(const std::string& path, CGSize size) const {
    auto image = loadImage(path);
    if (!image) return nullptr;
    return resizeImage(image, size);
}

ImageService::Image ImageService::scaleImage(const Image&, float) const { return nullptr; }

ImageService::Image ImageService::scaleImageFromPath(const std::string&, float) const { return nullptr; }

bool ImageService::writeImageAsJPEG(const Image& image, double compressionQuality, const std::string& path,
                                    const Callback& success, const Callback& failure) const {
    auto bytes = encode(image, str(".jpg[Q=", jpegQuality(compressionQuality), "]"), true);
    if (!bytes) return fail(failure, "The image could not be encoded as JPEG");
    return FileService::instance()->writeData(*bytes, path, success, failure);
}

bool ImageService::writeImageAsPNG(const Image& image, const std::string& path, const Callback& success,
                                   const Callback& failure) const {
    auto bytes = encode(image, ".png", false);
    if (!bytes) return fail(failure, "The image could not be encoded as PNG");
    return FileService::instance()->writeData(*bytes, path, success, failure);
}

}  // namespace kestrane

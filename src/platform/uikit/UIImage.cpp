#include "platform/uikit/UIImage.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/uikit/ImageLibrary.h"

namespace platform::uikit {

namespace {

uint32_t bigEndian(const std::string& b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The pixel size from the file header, for the formats the platform reads.
std::optional<CGSize> headerSize(const std::string& b) {
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return CGSize{double(bigEndian(b, 16, 4)), double(bigEndian(b, 20, 4))};
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
        auto le = [&](size_t at) {
            return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
        };
        return CGSize{double(le(6)), double(le(8))};
    }
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
        // Walk the segments to the first start-of-frame marker.
        size_t i = 2;
        while (i + 9 < b.size()) {
            if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
            unsigned marker = static_cast<unsigned char>(b[i + 1]);
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            size_t length = bigEndian(b, i + 2, 2);
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) return CGSize{double(bigEndian(b, i + 7, 2)), double(bigEndian(b, i + 5, 2))};
            if (length < 2) return std::nullopt;
            i += 2 + length;
        }
    }
    return std::nullopt;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

struct Decoded {
    std::string pixels;
    int bands = 0;
    int width = 0;
    int height = 0;
};

// The library's loader of the image ("jpegload_buffer", ...), or "".
std::string loaderOf(VipsImage* image) {
    const char* name = nullptr;
    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips || vips->vips_image_get_typeof(image, "vips-loader") == 0 ||
        vips->vips_image_get_string(image, "vips-loader", &name) != 0)
        return {};
    return name ? name : "";
}

// The whole picture, 8 bits per band. What the decoder decodes is taken, also
// past what it only warns about (stray bytes before a marker); a picture it
// cannot decode whole (cut short, a broken stream) decodes to nothing rather
// than to a partly grey one.
std::optional<Decoded> decode(const std::string& bytes, std::string* error) {
    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips) {
        *error = "the image library did not start";
        return std::nullopt;
    }
    vips->vips_error_clear();
    VipsImageRef image(vips->vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "fail_on",
                                                        VIPS_FAIL_ON_ERROR, nullptr));
    if (!image) {
        *error = vips->takeError();
        return std::nullopt;
    }
    VipsImage* source = image.get();
    VipsImageRef cast;
    if (vips->vips_image_get_format(source) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        // 16-bit samples are shifted down to 8 bits; a plain cast would clip them to white.
        gboolean shift = vips->vips_image_get_format(source) == VIPS_FORMAT_USHORT;
        if (vips->vips_cast_uchar(source, &out, "shift", shift, nullptr) != 0) {
            *error = vips->takeError();
            return std::nullopt;
        }
        cast.reset(out);
        source = out;
    }
    size_t size = 0;
    void* memory = vips->vips_image_write_to_memory(source, &size);
    // A damaged part may be only noted while the rest is written: the notes, not the result alone,
    // tell whether every pixel decoded.
    std::string noted = vips->takeError();
    if (!memory || UIImage::notesMeanMissingPixels(image.get(), noted)) {
        g_free(memory);
        *error = noted.empty() ? "the picture did not decode" : noted;
        return std::nullopt;
    }
    if (!noted.empty()) foundation::Log::warning(foundation::str("Picture decoded past the decoder's warnings: ", noted));
    Decoded decoded;
    decoded.pixels.assign(static_cast<const char*>(memory), size);
    g_free(memory);
    decoded.bands = vips->vips_image_get_bands(source);
    decoded.width = vips->vips_image_get_width(source);
    decoded.height = vips->vips_image_get_height(source);
    return decoded;
}

}  // namespace

bool UIImage::startImageLibrary() { return ImageLibrary::get() != nullptr; }

bool UIImage::notesMeanMissingPixels(_VipsImage* image, const std::string& notes) {
    if (notes.empty()) return false;
    if (loaderOf(image).rfind("jpegload", 0) != 0) return true;
    // Bytes between two segments lie outside the coded pixels: the decoder skips them to the
    // marker and every pixel decodes. Anything else it notes (a premature end, a bad code, a
    // lost restart) leaves pixels filled in, and a failed part of the picture may only be noted
    // while the rest is written.
    std::istringstream lines(notes);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find("extraneous bytes before marker") == std::string::npos) return true;
    }
    return false;
}

std::shared_ptr<UIImage> UIImage::imageWithPixels(std::string pixels, int bands, int width, int height,
                                                  double scale) {
    if (bands < 1 || bands > 4 || width <= 0 || height <= 0 || scale <= 0) return nullptr;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bands))
        return nullptr;
    auto image = std::make_shared<UIImage>();
    image->pixels_ = std::move(pixels);
    image->bands_ = bands;
    image->pixelSize_ = CGSize{double(width), double(height)};
    image->scale_ = scale;
    return image;
}

std::shared_ptr<UIImage> UIImage::decodedImageWithData(std::string bytes, double scale) {
    if (scale <= 0 || bytes.empty()) return nullptr;
    std::string error;
    auto decoded = decode(bytes, &error);
    if (!decoded) {
        foundation::Log::error(foundation::str("Cannot decode the picture: ", error));
        return nullptr;
    }
    auto image = std::make_shared<UIImage>();
    image->data_ = std::move(bytes);
    image->pixels_ = std::move(decoded->pixels);
    image->bands_ = decoded->bands;
    image->pixelSize_ = CGSize{double(decoded->width), double(decoded->height)};
    image->scale_ = scale;
    return image;
}

std::shared_ptr<UIImage> UIImage::decodedImageWithContentsOfFile(const std::string& path, double scale) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    auto image = decodedImageWithData(std::move(*bytes), scale);
    if (image) image->path_ = path;
    else foundation::Log::error(foundation::str("The picture in ", path, " cannot be shown"));
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithData(std::string bytes, double scale) {
    auto size = headerSize(bytes);
    if (!size || scale <= 0) return nullptr;
    auto image = std::make_shared<UIImage>();
    image->data_ = std::move(bytes);
    image->pixelSize_ = *size;
    image->scale_ = scale;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto image = imageWithData(bytes.str());
    if (image) image->path_ = path;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithSize(CGSize size, double scale) {
    auto image = std::make_shared<UIImage>();
    image->scale_ = scale > 0 ? scale : 1;
    image->pixelSize_ = {size.width * image->scale_, size.height * image->scale_};
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithRenderingMode(RenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->renderingMode_ = mode;
    return copy;
}

}  // namespace platform::uikit

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIImage.h"
#include "runtime/core/FileService.h"

namespace kestrane {

// Resizes the pages' images (libvips) and writes them back as JPEG or PNG
// through the file service, which replaces a file only with the whole encoded
// result (a temporary file renamed over it). Images are decoded toolkit images
// (8 bits per band, grey or sRGB: an embedded colour profile is applied and
// CMYK converted), turned upright by their EXIF orientation as they are read. A side
// over `kMaxSide` pixels or a whole over `kMaxPixels`, read or made, is
// refused: a page cannot make the process decode or draw an image that size.
// Paths are documents-relative; a source reached through a link out of the
// documents folder is not read.
class ImageService {
public:
    using Callback = FileService::Callback;
    using Image = std::shared_ptr<platform::uikit::UIImage>;

    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = 100000000;

    static std::shared_ptr<ImageService> instance();

    // The image drawn at exactly `size` (points at scale 1, so pixels); none
    // for an empty image, a zero side or one over the caps.
    Image resizeImage(const Image& image, platform::uikit::CGSize size) const;
    // The file's image scaled to a side, the other side in proportion: the
    // ratio is single-precision, the other side truncated (1000 x 1000 to
    // width 700 is 700 x 699). None when the file cannot be read as an image
    // or the result would have a zero side or pass the caps.
    Image resizeImageFromPathToWidth(const std::string& path, int width) const;
    Image resizeImageFromPathToHeight(const std::string& path, int height) const;
    Image resizeImageFromPathToSize(const std::string& path, platform::uikit::CGSize size) const;

    // The file's image turned upright and, when larger, shrunk to fit within
    // `box` pixels, its proportions kept; none when the file cannot be read as
    // an image or is over the caps. Only the smaller image stays in memory.
    Image imageFromPathFittingSize(const std::string& path, platform::uikit::CGSize box) const;

    // JPEG at a quality of 0..1 (mapped to the encoder's 1..100), or PNG,
    // written by the file service, which answers the closures. An image that
    // does not encode answers the failure closure.
    bool writeImageAsJPEG(const Image& image, double compressionQuality, const std::string& path,
                          const Callback& success, const Callback& failure) const;
    bool writeImageAsPNG(const Image& image, const std::string& path, const Callback& success,
                         const Callback& failure) const;

    // The encoder's quality for a fraction: 0 and below give 1, 1 and above 100.
    static int jpegQuality(double compressionQuality);
    // The other side of a one-side resize, as the size rule computes it.
    static int proportionalSide(int target, int side, int otherSide);

    // Scaling by a factor is not offered: nothing, always.
    Image scaleImage(const Image& image, float factor) const;
    Image scaleImageFromPath(const std::string& path, float factor) const;

private:
    // The file's image, upright; none when it cannot be read or is over the caps.
    Image loadImage(const std::string& path) const;
};

}  // namespace kestrane

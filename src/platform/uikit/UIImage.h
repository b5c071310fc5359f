#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Geometry.h"

// The image library's image type, for the few parts that hand one over.
struct _VipsImage;

namespace platform::uikit {

// An image: its bytes, pixel size and scale. The plain constructors read only
// the size in the header (PNG, JPEG, GIF); the decoding ones read the whole
// picture into pixels and refuse one that does not decode. Nothing is drawn.
class UIImage {
public:
    enum class RenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

    // The image in a file; none when the file is missing, unreadable or not
    // a PNG, JPEG or GIF image.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // The same for bytes in memory.
    static std::shared_ptr<UIImage> imageWithData(std::string bytes, double scale = 1);
    // The picture in a file decoded into pixels (8 bits per band); none when
    // the file is missing or unreadable, or the decoder cannot decode every
    // pixel (stray bytes between a JPEG's segments, which it skips, are taken).
    static std::shared_ptr<UIImage> decodedImageWithContentsOfFile(const std::string& path, double scale = 1);
    static std::shared_ptr<UIImage> decodedImageWithData(std::string bytes, double scale = 1);
    // Pixels already decoded (row by row, `bands` bytes each, 1 to 4 bands);
    // none when their count does not fit the size.
    static std::shared_ptr<UIImage> imageWithPixels(std::string pixels, int bands, int width, int height,
                                                    double scale = 1);
    // Loads and starts the image library (libvips) if it has not been yet;
    // false when it cannot be loaded or did not start.
    static bool startImageLibrary();
    // Whether what the image library noted while it wrote the pixels of
    // `image` (loaded to fail on errors) means pixels are missing: anything
    // noted, except the JPEG decoder's stray bytes between segments, which
    // it skips with every pixel decoded.
    static bool notesMeanMissingPixels(_VipsImage* image, const std::string& notes);
    // A blank image of a size in points (pictures handed in by test hooks).
    static std::shared_ptr<UIImage> imageWithSize(CGSize size, double scale = 1);

    // Size in points (pixels divided by the scale).
    CGSize size() const { return {pixelSize_.width / scale_, pixelSize_.height / scale_}; }
    CGSize pixelSize() const { return pixelSize_; }
    double scale() const { return scale_; }
    RenderingMode renderingMode() const { return renderingMode_; }
    // A copy drawn with another rendering mode (AlwaysOriginal: never tinted).
    std::shared_ptr<UIImage> imageWithRenderingMode(RenderingMode mode) const;

    const std::string& data() const { return data_; }
    // Decoded pictures only: the pixels row by row, `bands()` bytes each
    // (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA); empty and 0 otherwise.
    bool isDecoded() const { return bands_ > 0; }
    const std::string& pixels() const { return pixels_; }
    int bands() const { return bands_; }
    // The file the image was read from, if any.
    const std::string& path() const { return path_; }

private:
    std::string data_;
    std::string path_;
    std::string pixels_;
    int bands_ = 0;
    CGSize pixelSize_;
    double scale_ = 1;
    RenderingMode renderingMode_ = RenderingMode::Automatic;
};

}  // namespace platform::uikit

#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {

// An image: its bytes, pixel size and scale. Nothing is decoded beyond the
// size in the header (PNG, JPEG, GIF); nothing is drawn.
class UIImage {
public:
    enum class RenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

    // The image in a file; none when the file is missing, unreadable or not
    // a PNG, JPEG or GIF image.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // The same for bytes in memory.
    static std::shared_ptr<UIImage> imageWithData(std::string bytes, double scale = 1);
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
    // The file the image was read from, if any.
    const std::string& path() const { return path_; }

private:
    std::string data_;
    std::string path_;
    CGSize pixelSize_;
    double scale_ = 1;
    RenderingMode renderingMode_ = RenderingMode::Automatic;
};

}  // namespace platform::uikit

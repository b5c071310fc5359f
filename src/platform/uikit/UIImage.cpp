#include "platform/uikit/UIImage.h"

#include <fstream>
#include <optional>
#include <sstream>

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

}  // namespace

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

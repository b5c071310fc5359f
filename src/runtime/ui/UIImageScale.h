#pragma once

#include <memory>

namespace platform::uikit {
class UIImage;
}

namespace kestrane {

// Images with another scale.
class UIImageScale {
public:
    // A new image with the same bitmap, `scale` and the upright orientation;
    // nothing for a scale that is not a positive number.
    static std::shared_ptr<platform::uikit::UIImage> scaleWithFactor(
        const std::shared_ptr<platform::uikit::UIImage>& image, double scale);
};

}  // namespace kestrane

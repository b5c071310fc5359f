#pragma once

#include <memory>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A view that shows an image; it takes no touches unless told to.
class UIImageView : public UIView {
public:
    // How the image fills the view; by default it is stretched to the bounds.
    enum class ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

    explicit UIImageView(CGRect frame = CGRectZero) : UIView(frame) { setUserInteractionEnabled(false); }
    // An image view as large as the image.
    static std::shared_ptr<UIImageView> create(std::shared_ptr<UIImage> image) {
        auto view = std::make_shared<UIImageView>(image ? CGRect(CGPointZero, image->size()) : CGRectZero);
        view->image_ = std::move(image);
        return view;
    }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    std::string className() const override { return "UIImageView"; }
    void drawRect(UIGraphicsImageContext& context, CGRect rect) const override;

private:
    std::shared_ptr<UIImage> image_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace platform::uikit

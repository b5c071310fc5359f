#pragma once

#include <memory>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A view that shows an image; it takes no touches unless told to.
class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero) : UIView(frame) { setUserInteractionEnabled(false); }
    // An image view as large as the image.
    static std::shared_ptr<UIImageView> create(std::shared_ptr<UIImage> image) {
        auto view = std::make_shared<UIImageView>(image ? CGRect(CGPointZero, image->size()) : CGRectZero);
        view->image_ = std::move(image);
        return view;
    }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }

    std::string className() const override { return "UIImageView"; }

private:
    std::shared_ptr<UIImage> image_;
};

}  // namespace platform::uikit

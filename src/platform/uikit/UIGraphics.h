#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIKitTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::uikit {

class UIImage;
class UIView;

enum class UITextAlignment { Left, Center, Right };

// A bitmap to draw into: a size in points at a scale, transparent until drawn
// on (never opaque). Coordinates are points, origin at the top left; the
// scale is applied underneath. Views draw themselves through `renderView`.
class UIGraphicsImageContext {
public:
    // None for an empty size, a scale that is not positive, or a bitmap of
    // more pixels than one picture should take.
    static std::unique_ptr<UIGraphicsImageContext> create(CGSize size, double scale);
    ~UIGraphicsImageContext();
    UIGraphicsImageContext(const UIGraphicsImageContext&) = delete;
    UIGraphicsImageContext& operator=(const UIGraphicsImageContext&) = delete;

    CGSize size() const { return size_; }
    double scale() const { return scale_; }

    void saveState();
    void restoreState();
    void translate(double x, double y);
    void clipToRect(CGRect rect);

    void fillRect(CGRect rect, const UIColor& color);
    void strokeRect(CGRect rect, const UIColor& color, double width);
    // One line of text inside `rect`, centred vertically; clipped to the rectangle.
    void drawText(const std::string& text, CGRect rect, const UIColor& color, double pointSize,
                  UITextAlignment alignment = UITextAlignment::Center, bool bold = false);
    // How wide `text` would be drawn by `drawText` at that size, in points.
    double textWidth(const std::string& text, double pointSize, bool bold = false);
    // The picture stretched over `rect`; an image without pixels is decoded
    // from its bytes first, and one that does not decode draws nothing.
    void drawImage(const UIImage& image, CGRect rect);
    // Draws `view` and its subviews with the view's frame origin at the
    // current origin: hidden views, those of no opacity and those whose
    // geometry is not finite (or far off any screen) are skipped, alpha
    // applies to a view and everything inside it, scroll views and windows
    // clip their subviews to their bounds.
    void renderView(const UIView& view);

    // The picture drawn so far, at the context's scale (PNG bytes and pixels).
    std::shared_ptr<UIImage> image() const;
    // Red, green, blue, alpha (0-255, not premultiplied) of a pixel; all zero outside.
    struct Pixel {
        int red = 0, green = 0, blue = 0, alpha = 0;
    };
    Pixel pixelAt(int x, int y) const;

    cairo_t* cairo() const { return cairo_; }

private:
    UIGraphicsImageContext() = default;

    CGSize size_;
    double scale_ = 1;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
};

// The image's bytes as a PNG file; empty when it cannot be encoded (logged).
std::string UIImagePNGRepresentation(const UIImage& image);
// The same as a JPEG file at `quality` (0 to 1); transparency is laid on black.
std::string UIImageJPEGRepresentation(const UIImage& image, double quality);

}  // namespace platform::uikit

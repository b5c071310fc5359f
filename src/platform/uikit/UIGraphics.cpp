/*
 * Draws views, rectangles, text and pictures into an in-memory cairo ARGB32 bitmap, and encodes
 * images as PNG or JPEG through the image library. The cairo functions are looked up once, when
 * the first bitmap context is created; every later call goes through that table.
 * UIGraphicsImageContext owns one surface and one cairo context, scaled so callers work in points,
 * and renderView walks a view tree over it. Pictures move between the premultiplied cairo layout
 * and UIImage's straight 8-bit bands in surfaceOf, pixelAt and image(). image() goes back through
 * PNG encoding so that its result carries both bytes and pixels.
 */
#include "platform/uikit/UIGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/uikit/ImageLibrary.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

using foundation::Log;
using foundation::str;

namespace {

// The drawing library's functions (cairo): it and the font and picture
// libraries it brings are loaded when the first bitmap context is made.
#define KESTRANE_DRAWING_LIBRARY_FUNCTIONS(X) X(cairo_clip) X(cairo_create) X(cairo_destroy) X(cairo_fill) X(cairo_font_extents) X(cairo_get_source) X(cairo_image_surface_create) X(cairo_image_surface_get_data) X(cairo_image_surface_get_height) X(cairo_image_surface_get_stride) X(cairo_image_surface_get_width) X(cairo_move_to) X(cairo_paint) X(cairo_paint_with_alpha) X(cairo_pattern_set_filter) X(cairo_pop_group_to_source) X(cairo_push_group) X(cairo_rectangle) X(cairo_restore) X(cairo_save) X(cairo_scale) X(cairo_select_font_face) X(cairo_set_font_size) X(cairo_set_line_width) X(cairo_set_source_rgba) X(cairo_set_source_surface) X(cairo_show_text) X(cairo_stroke) X(cairo_surface_destroy) X(cairo_surface_flush) X(cairo_surface_mark_dirty) X(cairo_surface_status) X(cairo_text_extents) X(cairo_translate)

// One function pointer per cairo name in the list above, filled in by loadDrawingLibrary.
struct DrawingLibrary {
    KESTRANE_DRAWING_LIBRARY_FUNCTIONS(KESTRANE_LIBRARY_MEMBER)
};

// The library; null when it cannot be loaded (logged once).
const DrawingLibrary* loadDrawingLibrary() {
    // The lambda runs once, under the language's thread-safe static initialisation, so the library
    // is opened, resolved and logged about at most once; later calls return the same pointer or
    // null.
    static const DrawingLibrary* loaded = []() -> const DrawingLibrary* {
        static foundation::SharedLibrary library("libcairo.so.2");
        static DrawingLibrary table;
// Each listed name is resolved into the table member of the same name; after every name has been
// tried, isUsable decides whether the table is handed out.
#define KESTRANE_RESOLVE(function) library.resolve(table.function, #function);
        KESTRANE_DRAWING_LIBRARY_FUNCTIONS(KESTRANE_RESOLVE)
#undef KESTRANE_RESOLVE
        if (library.isUsable()) return &table;
        // A failed load is remembered as null, so this error is never logged twice.
        Log::error(str("The drawing library cannot be loaded: ", library.error()));
        return nullptr;
    }();
    return loaded;
}

// Only where a bitmap context exists, which the library was loaded for.
const DrawingLibrary& cairoLibrary() { return *loadDrawingLibrary(); }

// Cairo stops drawing for good once handed a matrix it cannot invert, so
// geometry it cannot place (not finite, or far beyond any screen) is left out.
constexpr double kLargestCoordinate = 1e7;

// Rejects NaN and infinities as well as magnitudes above 1e7; for example 2e7 or -1e8 fail and
// 9999999 passes.
bool drawable(double value) { return std::isfinite(value) && std::fabs(value) <= kLargestCoordinate; }

// A rectangle is drawable only when all four of its numbers are.
bool drawable(CGRect rect) {
    return drawable(rect.origin.x) && drawable(rect.origin.y) && drawable(rect.size.width) &&
           drawable(rect.size.height);
}

// A bitmap larger than this would take gigabytes for one picture.
constexpr double kMostPixels = double(1 << 26);

// Cairo draws only valid UTF-8 (and stops drawing on anything else); control
// characters would show as boxes.
std::string printable(const std::string& text) {
    // GLib's g_utf8_make_valid replaces invalid byte sequences and returns a new NUL-terminated
    // string that this code must free.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string result(valid);
    g_free(valid);
    for (char& c : result)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
    return result;
}

// Sets the source colour that the next fill, stroke or show_text uses.
void setColor(cairo_t* cr, const UIColor& color) {
    cairoLibrary().cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

// The image's pixels in the image library; decoded from its bytes when it holds none.
VipsImageRef vipsImageOf(const ImageLibrary& vips, const UIImage& image) {
    VipsImageRef source;
    if (image.isDecoded()) {
        const std::string& pixels = image.pixels();
        // The pixels are copied into the image library, so the UIImage need not outlive the
        // returned reference.
        source.reset(vips.vips_image_new_from_memory_copy(pixels.data(), pixels.size(), int(image.pixelSize().width),
                                                          int(image.pixelSize().height), image.bands(),
                                                          VIPS_FORMAT_UCHAR));
        if (source) {
            VipsImage* tagged = nullptr;
            // One or two bands are tagged as grey and three or four as sRGB, so the saver writes a
            // grey or a colour file to match.
            auto interpretation = image.bands() <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
            // On failure the untagged image is released when source is destroyed.
            if (vips.vips_copy(source.get(), &tagged, "interpretation", interpretation, nullptr) != 0) return nullptr;
            source.reset(tagged);
        }
    } else if (!image.data().empty()) {
        source.reset(vips.vips_image_new_from_buffer(image.data().data(), image.data().size(), "", nullptr));
    }
    if (!source) Log::error(str("Cannot encode an image without a picture: ", vips.takeError()));
    return source;
}

// The suffix chooses the format and its options, for example ".png" or ".jpg[Q=85]"; returns empty
// bytes after logging when saving fails.
std::string saveToBuffer(const ImageLibrary& vips, VipsImage* image, const char* suffix) {
    void* buffer = nullptr;
    size_t length = 0;
    if (vips.vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr) != 0) {
        Log::error(str("Cannot encode an image: ", vips.takeError()));
        return {};
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// A cairo surface (premultiplied) holding the image's picture; none when it has none.
cairo_surface_t* surfaceOf(const UIImage& image) {
    // Keeps a temporary decoded copy alive through the copy loop when the image held only file
    // bytes.
    std::shared_ptr<UIImage> decoded;
    const UIImage* source = &image;
    if (!image.isDecoded()) {
        if (image.data().empty()) return nullptr;
        decoded = UIImage::decodedImageWithData(image.data(), image.scale());
        if (!decoded) return nullptr;
        source = decoded.get();
    }
    int width = int(source->pixelSize().width), height = int(source->pixelSize().height), bands = source->bands();
    // The new surface's stride may exceed width times four, so rows below are addressed by stride.
    cairo_surface_t* surface = cairoLibrary().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairoLibrary().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairoLibrary().cairo_surface_destroy(surface);
        return nullptr;
    }
    // Flushing before touching the data directly, and marking it dirty afterwards, is required by
    // cairo whenever its memory is changed behind its back.
    cairoLibrary().cairo_surface_flush(surface);
    unsigned char* data = cairoLibrary().cairo_image_surface_get_data(surface);
    int stride = cairoLibrary().cairo_image_surface_get_stride(surface);
    const auto* in = reinterpret_cast<const unsigned char*>(source->pixels().data());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            // Source pixels are tightly packed, bands bytes per pixel, with no row padding.
            const unsigned char* p = in + (size_t(y) * width + x) * bands;
            unsigned r, g, b, a = 255;
            if (bands <= 2) {
                r = g = b = p[0];
                if (bands == 2) a = p[1];
            } else {
                r = p[0], g = p[1], b = p[2];
                if (bands == 4) a = p[3];
            }
            // Cairo's ARGB32 is premultiplied, for example r 200 with a 128 becomes 200*128/255 =
            // 100; fully opaque pixels keep their values.
            r = r * a / 255, g = g * a / 255, b = b * a / 255;
            // Packed as one native-endian 32-bit word with alpha in the top byte, which is cairo's
            // ARGB32 layout.
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairoLibrary().cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

std::unique_ptr<UIGraphicsImageContext> UIGraphicsImageContext::create(CGSize size, double scale) {
    // Written as negated comparisons so that NaN is rejected too.
    if (!(scale > 0) || !(size.width > 0) || !(size.height > 0)) return nullptr;
    // Partial pixels round up, for example 10.3 points at scale 3 gives ceil(30.9) = 31 pixels.
    double pixelWidth = std::ceil(size.width * scale), pixelHeight = std::ceil(size.height * scale);
    if (!std::isfinite(pixelWidth * pixelHeight) || pixelWidth * pixelHeight > kMostPixels ||
        pixelWidth > 32767 || pixelHeight > 32767) {
        Log::error(str("Cannot make an image context of ", size.width, "x", size.height, " points at scale ", scale));
        return nullptr;
    }
    // The drawing library is only loaded once a size has passed the checks, and no context exists
    // without it.
    if (!loadDrawingLibrary()) return nullptr;
    int width = int(pixelWidth), height = int(pixelHeight);
    std::unique_ptr<UIGraphicsImageContext> context(new UIGraphicsImageContext());
    context->surface_ = cairoLibrary().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairoLibrary().cairo_surface_status(context->surface_) != CAIRO_STATUS_SUCCESS) {
        Log::error(str("Cannot make an image context of ", width, "x", height, " pixels"));
        // Returning the context destroys it, and its destructor releases the failed surface.
        return nullptr;
    }
    context->cairo_ = cairoLibrary().cairo_create(context->surface_);
    // From here on every coordinate passed to this context is in points; 1 point covers scale
    // pixels.
    cairoLibrary().cairo_scale(context->cairo_, scale, scale);
    context->size_ = size;
    context->scale_ = scale;
    return context;
}

UIGraphicsImageContext::~UIGraphicsImageContext() {
    // Both handles are checked because a context can be destroyed after surface creation failed,
    // with cairo_ still null.
    if (cairo_) cairoLibrary().cairo_destroy(cairo_);
    if (surface_) cairoLibrary().cairo_surface_destroy(surface_);
}

void UIGraphicsImageContext::saveState() { cairoLibrary().cairo_save(cairo_); }
void UIGraphicsImageContext::restoreState() { cairoLibrary().cairo_restore(cairo_); }
void UIGraphicsImageContext::translate(double x, double y) {
    // An offset that is not drawable is ignored rather than poisoning the matrix.
    if (drawable(x) && drawable(y)) cairoLibrary().cairo_translate(cairo_, x, y);
}

// The clip intersects with any existing clip and stays until restoreState or a cairo restore;
// callers usually save first.
void UIGraphicsImageContext::clipToRect(CGRect rect) {
    cairoLibrary().cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairoLibrary().cairo_clip(cairo_);
}

void UIGraphicsImageContext::fillRect(CGRect rect, const UIColor& color) {
    if (!drawable(rect)) return;
    setColor(cairo_, color);
    cairoLibrary().cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairoLibrary().cairo_fill(cairo_);
}

void UIGraphicsImageContext::strokeRect(CGRect rect, const UIColor& color, double width) {
    // Widths that are zero, negative, NaN or beyond the coordinate limit draw nothing.
    if (!drawable(rect) || !(width > 0) || !drawable(width)) return;
    setColor(cairo_, color);
    cairoLibrary().cairo_set_line_width(cairo_, width);
    // The path is inset by half the line width so the stroke lies inside rect, for example a 10 by
    // 10 rect with width 2 strokes the path 1,1,8,8, covering 0 to 10.
    cairoLibrary().cairo_rectangle(cairo_, rect.origin.x + width / 2, rect.origin.y + width / 2, rect.size.width - width,
                    rect.size.height - width);
    cairoLibrary().cairo_stroke(cairo_);
}

void UIGraphicsImageContext::drawText(const std::string& text, CGRect rect, const UIColor& color, double pointSize,
                                      UITextAlignment alignment, bool bold) {
    if (text.empty() || !drawable(rect) || rect.size.width <= 0 || rect.size.height <= 0) return;
    std::string shown = printable(text);
    // A size that is NaN, infinite or not positive falls back to 17 points, and huge sizes are
    // capped at 1000.
    pointSize = std::isfinite(pointSize) && pointSize > 0 ? std::min(pointSize, 1000.0) : 17;
    // The saved state holds the clip, font and colour set below, and the restore at the end drops
    // them all.
    cairoLibrary().cairo_save(cairo_);
    clipToRect(rect);
    cairoLibrary().cairo_select_font_face(cairo_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairoLibrary().cairo_set_font_size(cairo_, pointSize);
    cairo_text_extents_t extents;
    cairoLibrary().cairo_text_extents(cairo_, shown.c_str(), &extents);
    cairo_font_extents_t font;
    cairoLibrary().cairo_font_extents(cairo_, &font);
    // Subtracting the bearing makes the ink, not the pen position, start at the rectangle's left
    // edge.
    double x = rect.origin.x - extents.x_bearing;
    if (alignment == UITextAlignment::Center) x += (rect.size.width - extents.width) / 2;
    if (alignment == UITextAlignment::Right) x += rect.size.width - extents.width;
    // Centres the font's full height in rect and puts the baseline one ascent below its top, for
    // example y 0, height 40, ascent 15, descent 5 gives 0 + (40 - 20) / 2 + 15 = 25.
    double y = rect.origin.y + (rect.size.height - (font.ascent + font.descent)) / 2 + font.ascent;
    setColor(cairo_, color);
    cairoLibrary().cairo_move_to(cairo_, x, y);
    cairoLibrary().cairo_show_text(cairo_, shown.c_str());
    cairoLibrary().cairo_restore(cairo_);
}

// Measures ink width with the same font choice as drawText, inside a save and restore so the
// context's font is left unchanged.
double UIGraphicsImageContext::textWidth(const std::string& text, double pointSize, bool bold) {
    if (text.empty()) return 0;
    cairoLibrary().cairo_save(cairo_);
    cairoLibrary().cairo_select_font_face(cairo_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A size that is not positive, NaN included, falls back to 17 like drawText, but here with no
    // upper cap.
    cairoLibrary().cairo_set_font_size(cairo_, pointSize > 0 ? pointSize : 17);
    cairo_text_extents_t extents;
    cairoLibrary().cairo_text_extents(cairo_, text.c_str(), &extents);
    cairoLibrary().cairo_restore(cairo_);
    return extents.width;
}

void UIGraphicsImageContext::drawImage(const UIImage& image, CGRect rect) {
    // Empty or negative rectangles draw nothing; a surface is built for each call and destroyed at
    // its end.
    if (!drawable(rect) || rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_surface_t* picture = surfaceOf(image);
    if (!picture) return;
    double width = cairoLibrary().cairo_image_surface_get_width(picture), height = cairoLibrary().cairo_image_surface_get_height(picture);
    cairoLibrary().cairo_save(cairo_);
    clipToRect(rect);
    cairoLibrary().cairo_translate(cairo_, rect.origin.x, rect.origin.y);
    // Stretches the picture's pixel size onto rect, for example a 200 by 100 pixel picture into a
    // 50 by 50 rect scales by 0.25 and 0.5.
    cairoLibrary().cairo_scale(cairo_, rect.size.width / width, rect.size.height / height);
    cairoLibrary().cairo_set_source_surface(cairo_, picture, 0, 0);
    // The filter is set on the pattern that set_source_surface just made, so it must come after
    // that call.
    cairoLibrary().cairo_pattern_set_filter(cairoLibrary().cairo_get_source(cairo_), CAIRO_FILTER_GOOD);
    cairoLibrary().cairo_paint(cairo_);
    cairoLibrary().cairo_restore(cairo_);
    cairoLibrary().cairo_surface_destroy(picture);
}

void UIGraphicsImageContext::renderView(const UIView& view) {
    // NaN alpha also fails the test and skips the view.
    if (view.isHidden() || !(view.alpha() > 0) || !drawable(view.bounds())) return;
    cairoLibrary().cairo_save(cairo_);
    bool group = view.alpha() < 1;
    // With alpha below 1 the view and its subviews are drawn into a group first and faded once as
    // a whole, so overlapping children are not faded twice.
    if (group) cairoLibrary().cairo_push_group(cairo_);
    CGRect bounds = view.bounds();
    // Moves the bounds origin onto the current origin, so a view whose bounds start at 0,100 shows
    // its content 100 points higher.
    cairoLibrary().cairo_translate(cairo_, -bounds.origin.x, -bounds.origin.y);
    // Windows and scroll views keep their content inside; other views may draw out.
    if (dynamic_cast<const UIScrollView*>(&view) || dynamic_cast<const UIWindow*>(&view)) clipToRect(bounds);
    // drawRect's own state changes are undone before the subviews draw.
    cairoLibrary().cairo_save(cairo_);
    view.drawRect(*this, bounds);
    cairoLibrary().cairo_restore(cairo_);
    for (const auto& subview : view.subviews()) {
        if (!drawable(subview->frame())) continue;
        cairoLibrary().cairo_save(cairo_);
        // Each subview is placed at its frame origin inside this view's bounds space, and
        // renderView then applies that subview's own bounds offset.
        cairoLibrary().cairo_translate(cairo_, subview->frame().origin.x, subview->frame().origin.y);
        renderView(*subview);
        cairoLibrary().cairo_restore(cairo_);
    }
    if (group) {
        cairoLibrary().cairo_pop_group_to_source(cairo_);
        // Paints the group back through the clip and transform current at this point, then the
        // restore below undoes them.
        cairoLibrary().cairo_paint_with_alpha(cairo_, view.alpha());
    }
    cairoLibrary().cairo_restore(cairo_);
}

// x and y are pixel coordinates of the surface, not points.
UIGraphicsImageContext::Pixel UIGraphicsImageContext::pixelAt(int x, int y) const {
    cairoLibrary().cairo_surface_flush(surface_);
    int width = cairoLibrary().cairo_image_surface_get_width(surface_), height = cairoLibrary().cairo_image_surface_get_height(surface_);
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const unsigned char* data = cairoLibrary().cairo_image_surface_get_data(surface_);
    uint32_t value = *reinterpret_cast<const uint32_t*>(data + y * cairoLibrary().cairo_image_surface_get_stride(surface_) + x * 4);
    int a = int(value >> 24);
    // Undoes premultiplication with rounding, for example c 100 with a 128 gives (25500 + 64) /
    // 128 = 199; fully transparent pixels read as all zero.
    auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0 : int((c * 255 + a / 2) / a); };
    return {unpremultiply((value >> 16) & 0xff), unpremultiply((value >> 8) & 0xff), unpremultiply(value & 0xff), a};
}

std::shared_ptr<UIImage> UIGraphicsImageContext::image() const {
    cairoLibrary().cairo_surface_flush(surface_);
    int width = cairoLibrary().cairo_image_surface_get_width(surface_), height = cairoLibrary().cairo_image_surface_get_height(surface_);
    // Four bytes per pixel in RGBA order, zero-filled, so fully transparent pixels stay all zero
    // after the continue below.
    std::string pixels(size_t(width) * height * 4, '\0');
    const unsigned char* data = cairoLibrary().cairo_image_surface_get_data(surface_);
    int stride = cairoLibrary().cairo_image_surface_get_stride(surface_);
    auto* out = reinterpret_cast<unsigned char*>(pixels.data());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < width; ++x, out += 4) {
            uint32_t value = row[x];
            uint32_t a = value >> 24;
            out[3] = static_cast<unsigned char>(a);
            if (a == 0) continue;
            out[0] = static_cast<unsigned char>((((value >> 16) & 0xff) * 255 + a / 2) / a);
            out[1] = static_cast<unsigned char>((((value >> 8) & 0xff) * 255 + a / 2) / a);
            out[2] = static_cast<unsigned char>(((value & 0xff) * 255 + a / 2) / a);
        }
    }
    // Alpha ends up in the fourth byte, as imageWithPixels expects of four bands.
    auto bitmap = UIImage::imageWithPixels(std::move(pixels), 4, width, height, scale_);
    if (!bitmap) return nullptr;
    // Kept with its PNG bytes too, so that it reads like an image from a file.
    std::string png = UIImagePNGRepresentation(*bitmap);
    if (png.empty()) return nullptr;
    // Decoding the PNG gives an image that holds both file bytes and pixels.
    return UIImage::decodedImageWithData(std::move(png), scale_);
}

namespace {

// Shared by both encoders so each logs the same message when the library is unavailable.
const ImageLibrary* imageLibraryToEncode() {
    const ImageLibrary* vips = ImageLibrary::get();
    if (!vips) Log::error("Cannot encode an image: the image library did not start");
    return vips;
}

}  // namespace

std::string UIImagePNGRepresentation(const UIImage& image) {
    const ImageLibrary* vips = imageLibraryToEncode();
    if (!vips) return {};
    VipsImageRef source = vipsImageOf(*vips, image);
    if (!source) return {};
    return saveToBuffer(*vips, source.get(), ".png");
}

std::string UIImageJPEGRepresentation(const UIImage& image, double quality) {
    const ImageLibrary* vips = imageLibraryToEncode();
    if (!vips) return {};
    VipsImageRef source = vipsImageOf(*vips, image);
    if (!source) return {};
    VipsImageRef opaque;
    // JPEG has no alpha, so transparent images are flattened first; images without alpha go
    // straight to the saver.
    if (vips->vips_image_hasalpha(source.get())) {
        VipsImage* flat = nullptr;
        if (vips->vips_flatten(source.get(), &flat, nullptr) != 0) {
            Log::error(str("Cannot encode an image: ", vips->takeError()));
            return {};
        }
        // Owns the flattened image so it is released on every path after the cast.
        VipsImageRef flattened(flat);
        VipsImage* cast = nullptr;
        // The flattened result is cast back to 8 bits per band before saving.
        if (vips->vips_cast_uchar(flat, &cast, nullptr) != 0) {
            Log::error(str("Cannot encode an image: ", vips->takeError()));
            return {};
        }
        opaque.reset(cast);
    } else {
        opaque = std::move(source);
    }
    // Quality maps to 1 to 100, for example 0.85 gives 85, 0 gives 1 and 1.5 gives 100.
    int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    return saveToBuffer(*vips, opaque.get(), str(".jpg[Q=", q, "]").c_str());
}

}  // namespace platform::uikit

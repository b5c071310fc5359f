/*
 * Tests UIImageCrop and UIImageScale on a small PNG decoded with NVNewBase64Decode, and on blank
 * images made from a size. Pixels are compared by cropping single pixels and comparing their
 * encoded data, so equal colours give equal bytes. Cropping widens the rectangle to whole pixels
 * and cuts it to the bitmap, giving null when nothing is left or the bitmap cannot be decoded.
 * Scaling changes only the scale and the point size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/UIImage.h"
#include "runtime/ui/NSDataNVBase64.h"
#include "runtime/ui/UIImageCrop.h"
#include "runtime/ui/UIImageScale.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::uikit;

// A 3 x 2 PNG: red, green, red / blue, blue, red.
constexpr const char* kPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAFklEQVR4nGP4z8DA8J8BRIJohv9ADAA81wX7p5uCzgAAAABJRU5ErkJggg==";

class UIImageExtensionsTest : public RuntimeTest {
protected:
    // The scale sets only points per pixel; the bitmap is always the same 3 x 2 pixels.
    std::shared_ptr<UIImage> picture(double scale = 1) {
        return UIImage::imageWithData(NVNewBase64Decode(kPNG), scale);
    }
    // The PNG of one pixel of the picture.
    std::string pixel(double x, double y) {
        return UIImageCrop::croppedToBounds(picture(), CGRect(x, y, 1, 1))->data();
    }
};

TEST_F(UIImageExtensionsTest, CropsThePartOfTheBitmap) {
    // At scale 2 the rectangle still counts in pixels, and the crop comes back at scale 1.
    auto image = picture(2);
    ASSERT_TRUE(image);
    auto part = UIImageCrop::croppedToBounds(image, CGRect(1, 0, 2, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixelSize(), (CGSize{2, 2}));
    EXPECT_EQ(part->scale(), 1.0);

    // The pixels come from where the rectangle says.
    EXPECT_EQ(pixel(0, 0), pixel(2, 0));  // red
    EXPECT_EQ(pixel(0, 1), pixel(1, 1));  // blue
    EXPECT_NE(pixel(0, 0), pixel(1, 0));  // red, green
    EXPECT_NE(pixel(0, 0), pixel(0, 1));  // red, blue
}

TEST_F(UIImageExtensionsTest, TheRectangleIsMadeIntegralAndCutToTheBitmap) {
    struct Case {
        CGRect bounds;
        std::optional<CGSize> size;
    };
    // (2,1,5,5) is cut down to the corner pixel, and (-1,-1,2,2) keeps only the part from 0,0.
    // (0.5,0.5,1,1) widens to cover pixels 0 to 2 each way, giving 2 x 2. A rectangle wholly
    // outside, or an empty one, gives null.
    const Case cases[] = {
        {CGRect(0, 0, 3, 2), CGSize{3, 2}},
        {CGRect(2, 1, 5, 5), CGSize{1, 1}},
        {CGRect(-1, -1, 2, 2), CGSize{1, 1}},
        {CGRect(0.5, 0.5, 1, 1), CGSize{2, 2}},
        {CGRect(10, 10, 1, 1), std::nullopt},
        {CGRect(0, 0, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        auto part = UIImageCrop::croppedToBounds(picture(), c.bounds);
        EXPECT_EQ(part ? std::optional<CGSize>(part->pixelSize()) : std::nullopt, c.size)
            << c.bounds.origin.x << "," << c.bounds.origin.y << " " << c.bounds.size.width << "x"
            << c.bounds.size.height;
    }
    // The cut-down crop is the same single pixel as an exact crop of it.
    EXPECT_EQ(pixel(2, 1), UIImageCrop::croppedToBounds(picture(), CGRect(2, 1, 5, 5))->data());
}

TEST_F(UIImageExtensionsTest, BlankImagesAndUndecodableOnes) {
    auto blank = UIImage::imageWithSize(CGSize{10, 10}, 2);  // 20 x 20 pixels
    // The rectangle counts in pixels: 15 to 25 in a 20-pixel bitmap leaves 5 x 5.
    auto part = UIImageCrop::croppedToBounds(blank, CGRect(15, 15, 10, 10));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixelSize(), (CGSize{5, 5}));

    // A header that passes for a PNG over a body that does not.
    std::string broken = NVNewBase64Decode(kPNG).substr(0, 33) + std::string(20, 'x');
    auto undecodable = UIImage::imageWithData(broken);
    ASSERT_TRUE(undecodable);
    EXPECT_FALSE(UIImageCrop::croppedToBounds(undecodable, CGRect(0, 0, 1, 1)));
    EXPECT_TRUE(log->contains("Cannot"));
    // A null image also gives null.
    EXPECT_FALSE(UIImageCrop::croppedToBounds(nullptr, CGRect(0, 0, 1, 1)));
}

TEST_F(UIImageExtensionsTest, ScaleKeepsTheBitmap) {
    auto image = picture();
    // Doubling the scale halves the point size, so 3 x 2 pixels become 1.5 x 1 points over the
    // same data.
    auto doubled = UIImageScale::scaleWithFactor(image, 2);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->data(), image->data());
    EXPECT_EQ(doubled->pixelSize(), image->pixelSize());
    EXPECT_EQ(doubled->scale(), 2.0);
    EXPECT_EQ(doubled->size(), (CGSize{1.5, 1}));

    auto blank = UIImageScale::scaleWithFactor(UIImage::imageWithSize(CGSize{10, 4}, 1), 2);
    EXPECT_EQ(blank->pixelSize(), (CGSize{10, 4}));
    EXPECT_EQ(blank->size(), (CGSize{5, 2}));

    // Zero, negative and NaN factors each give null.
    for (double bad : {0.0, -1.0, std::nan("")}) EXPECT_FALSE(UIImageScale::scaleWithFactor(image, bad));
}

}  // namespace
}  // namespace kestrane::test

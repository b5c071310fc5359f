/*
 * Tests drawing into UIGraphicsImageContext, an off-screen pixel buffer whose pixel size is its
 * point size times its scale. Views are built by hand, drawn with renderView, and checked by
 * sampling pixels through at, which turns points into pixels, and near, which allows a small
 * difference per channel. The cases cover the limits on making a context, compositing a view tree,
 * bars, images, labels and buttons, bad geometry that must not stop the rest of a picture from
 * drawing, and encoding to PNG and JPEG.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIView.h"
#include "support/PictureFiles.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using Pixel = UIGraphicsImageContext::Pixel;

namespace {

class DrawingTest : public RuntimeTest {
protected:
    std::shared_ptr<UIView> colouredView(CGRect frame, UIColor colour) {
        auto view = std::make_shared<UIView>(frame);
        view->setBackgroundColor(colour);
        return view;
    }
    // The context's pixel under a point of the drawing (in points).
    static Pixel at(const UIGraphicsImageContext& context, double x, double y) {
        // Truncating after scaling picks the pixel that covers the point. At scale 2, point (12.5,
        // 3) reads pixel (25, 6).
        return context.pixelAt(int(x * context.scale()), int(y * context.scale()));
    }
    // Defaults to opaque with 2 levels of slack per channel. Checks loosen slack where blending or
    // text edges leave in-between values.
    static bool near(Pixel p, int r, int g, int b, int a = 255, int slack = 2) {
        return std::abs(p.red - r) <= slack && std::abs(p.green - g) <= slack && std::abs(p.blue - b) <= slack &&
               std::abs(p.alpha - a) <= slack;
    }
    // An RGB picture of one colour.
    static std::shared_ptr<UIImage> solidImage(int width, int height, unsigned char r, unsigned char g,
                                               unsigned char b) {
        std::string pixels;
        // Packs each pixel as r, g, b in row-major order: width * height * 3 bytes in all.
        for (int i = 0; i < width * height; ++i) pixels += std::string{char(r), char(g), char(b)};
        return UIImage::imageWithPixels(pixels, 3, width, height);
    }
};

// A zero width or a zero scale is refused. A 30 x 20 context at scale 3 is 90 x 60 pixels, starts
// fully transparent, and gives an image that keeps the scale and reports its size in points.
TEST_F(DrawingTest, AContextIsTransparentUntilDrawnAndSizedInPixels) {
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{0, 10}, 2));
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{10, 10}, 0));
    auto context = UIGraphicsImageContext::create(CGSize{30, 20}, 3);
    ASSERT_TRUE(context);
    // pixelAt takes pixel coordinates directly, not points.
    EXPECT_TRUE(near(context->pixelAt(5, 5), 0, 0, 0, 0));
    auto image = context->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize().width, 90);
    EXPECT_EQ(image->pixelSize().height, 60);
    EXPECT_EQ(image->scale(), 3);
    EXPECT_EQ(image->size().width, 30);
}

TEST_F(DrawingTest, AViewTreeDrawsPositionsAlphaHiddenViewsAndClipping) {
    auto root = colouredView(CGRect(0, 0, 100, 100), UIColor::whiteColor());
    auto red = colouredView(CGRect(10, 10, 20, 20), UIColor::colorWithRGBA(1, 0, 0, 1));
    // A child is placed in its parent's coordinates.
    red->addSubview(colouredView(CGRect(5, 5, 5, 5), UIColor::colorWithRGBA(0, 0, 1, 1)));
    auto hidden = colouredView(CGRect(40, 10, 20, 20), UIColor::colorWithRGBA(0, 1, 0, 1));
    hidden->setHidden(true);
    auto faded = colouredView(CGRect(70, 10, 20, 20), UIColor::blackColor());
    faded->setAlpha(0.5);
    // Alpha applies to the whole subtree, the child's own colour included.
    faded->addSubview(colouredView(CGRect(0, 0, 10, 10), UIColor::colorWithRGBA(0, 0, 1, 1)));
    auto scroll = std::make_shared<UIScrollView>(CGRect(10, 50, 20, 20));
    scroll->addSubview(colouredView(CGRect(0, 0, 60, 60), UIColor::colorWithRGBA(0, 1, 0, 1)));
    // A plain view does not clip: its child shows beyond it.
    auto loose = colouredView(CGRect(50, 50, 10, 10), UIColor::blackColor());
    loose->addSubview(colouredView(CGRect(20, 0, 10, 10), UIColor::colorWithRGBA(1, 0, 0, 1)));
    // The root is white, so white in the checks below means nothing was drawn there.
    for (const auto& view : {red, hidden, faded, std::shared_ptr<UIView>(scroll), loose}) root->addSubview(view);

    auto context = UIGraphicsImageContext::create(CGSize{100, 100}, 2);
    context->renderView(*root);
    EXPECT_TRUE(near(at(*context, 1, 1), 255, 255, 255));
    EXPECT_TRUE(near(at(*context, 12, 12), 255, 0, 0));
    // (16,16) is (6,6) inside red, which falls in its blue child at (5,5,5,5).
    EXPECT_TRUE(near(at(*context, 16, 16), 0, 0, 255));
    EXPECT_TRUE(near(at(*context, 50, 20), 255, 255, 255));  // hidden
    // Black at half alpha over white gives about 128 grey. The blue child is faded too, so it
    // shows as 128, 128, 255 at (72,12).
    EXPECT_TRUE(near(at(*context, 85, 25), 128, 128, 128, 255, 3));
    EXPECT_TRUE(near(at(*context, 72, 12), 128, 128, 255, 255, 3));
    // (20,60) is inside the 20 x 20 scroll view at (10,50). (40,60) lies past its right edge at
    // 30, where the 60-point child reaches but is clipped.
    EXPECT_TRUE(near(at(*context, 20, 60), 0, 255, 0));
    EXPECT_TRUE(near(at(*context, 40, 60), 255, 255, 255));  // clipped by the scroll view
    // (75,55) lies in loose's child, from x 50 + 20 = 70 to 80, outside loose's own 10 points.
    EXPECT_TRUE(near(at(*context, 75, 55), 255, 0, 0));

    // A scrolled view shows its content moved by the bounds origin.
    scroll->subviews().front()->setBackgroundColor(std::nullopt);
    scroll->subviews().front()->addSubview(colouredView(CGRect(30, 30, 10, 10), UIColor::blackColor()));
    scroll->setContentOffset(CGPoint{25, 25});
    auto moved = UIGraphicsImageContext::create(CGSize{100, 100}, 1);
    moved->renderView(*root);
    // With offset (25,25), the square at (30,30) in the content shows at window (15,55) to
    // (25,65). (16,56) is inside it; (12,52) is not, and shows the root because the content's
    // colour was cleared.
    EXPECT_TRUE(near(at(*moved, 16, 56), 0, 0, 0));
    EXPECT_TRUE(near(at(*moved, 12, 52), 255, 255, 255));
}

// Title, back button and badge are found by searching regions rather than single points, since
// text placement is not pinned exactly.
TEST_F(DrawingTest, BarsDrawTheirTintTitlesAndItems) {
    auto root = colouredView(CGRect(0, 0, 320, 200), UIColor::whiteColor());
    auto bar = std::make_shared<UINavigationBar>(CGRect(0, 0, 320, 44));
    bar->setBarTintColor(UIColor::colorWithRGBA(0.2, 0.4, 0.6, 1));
    bar->setTitleTextAttributes(UITextAttributes{UIColor::colorWithRGBA(1, 1, 0, 1), std::nullopt, std::nullopt});
    bar->setTintColor(UIColor::colorWithRGBA(0, 1, 0, 1));
    bar->pushNavigationItem(UINavigationItem::create("Home"));
    bar->pushNavigationItem(UINavigationItem::create("WWWWWWWW"));
    auto tabs = std::make_shared<UITabBar>(CGRect(0, 150, 320, 50));
    auto first = UITabBarItem::create("Home", solidImage(4, 4, 0, 200, 0));
    auto second = UITabBarItem::create("More", nullptr);
    second->setBadgeValue("3");
    tabs->setItems({first, second});
    tabs->setSelectedItem(first);
    tabs->setBarTintColor(UIColor::colorWithRGBA(0, 0, 0, 1));
    root->addSubview(bar);
    root->addSubview(tabs);

    auto context = UIGraphicsImageContext::create(CGSize{320, 200}, 2);
    context->renderView(*root);
    // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153, the bar tint at a point clear of any text.
    EXPECT_TRUE(near(at(*context, 20, 5), 51, 102, 153));
    // The title is drawn in its colour in the middle of the bar.
    bool yellow = false;
    // Steps through the middle of the bar in half-point steps and stops at the first yellowish
    // pixel. A slack of 40 allows for anti-aliased glyph edges.
    for (double x = 120; x < 200 && !yellow; x += 0.5)
        for (double y = 14; y < 30 && !yellow; y += 0.5) yellow = near(at(*context, x, y), 255, 255, 0, 255, 40);
    EXPECT_TRUE(yellow);
    // The back button's title, on the left in the bar's tint.
    int tinted = 0;
    for (double x = 8; x < 80; x += 0.5)
        for (double y = 10; y < 34; y += 0.5) tinted += near(at(*context, x, y), 0, 255, 0, 255, 40) ? 1 : 0;
    // More than ten green pixels are required, so a few stray edge pixels are not enough.
    EXPECT_GT(tinted, 10);
    // The tab bar's black tint shows at y 190, below its items.
    EXPECT_TRUE(near(at(*context, 20, 190), 0, 0, 0));
    EXPECT_TRUE(near(at(*context, 80, 160), 0, 200, 0));  // the first item's icon, centred in its half
    // The second item's badge, red, beside where its icon would be.
    bool badge = false;
    // Searches the right half near the top of the tab bar with a tight slack of 3, so only the
    // badge's fill matches.
    for (double x = 240; x < 270 && !badge; x += 0.5)
        for (double y = 152; y < 170 && !badge; y += 0.5) badge = near(at(*context, x, y), 255, 59, 48, 255, 3);
    EXPECT_TRUE(badge);
}

// Each view has its own band of the 100 x 100 black root: the file picture at top left, the fitted
// picture at top right, the label at y 50 and the button at y 75.
TEST_F(DrawingTest, ImagesLabelsAndButtonsDrawWhatTheyShow) {
    auto root = colouredView(CGRect(0, 0, 100, 100), UIColor::blackColor());
    // Bytes of a file are decoded by the image library when drawn.
    auto picture = UIImage::imageWithData(pictures::greyPNG(8, 8));
    ASSERT_TRUE(picture);
    ASSERT_FALSE(picture->isDecoded());
    auto fromFile = UIImageView::create(picture);
    fromFile->setFrame(CGRect(0, 0, 40, 40));
    auto fitted = UIImageView::create(solidImage(10, 5, 0, 0, 255));
    fitted->setFrame(CGRect(50, 0, 40, 40));
    fitted->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    auto label = UILabel::create(CGRect(0, 50, 100, 20));
    label->setText("MMMMMMMM");
    label->setTextColor(UIColor::whiteColor());
    auto button = UIButton::create(CGRect(0, 75, 100, 20), UIButtonType::System);
    button->setTitle("MMMMMMMM", UIControlStateNormal);
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{fromFile, fitted, label, button})
        root->addSubview(view);

    auto context = UIGraphicsImageContext::create(CGSize{100, 100}, 1);
    context->renderView(*root);
    // The gradient grows from the top left to the bottom right.
    Pixel dark = at(*context, 1, 1), light = at(*context, 38, 38);
    // Only red is checked for growth. Equal red and green show the picture drew as grey.
    EXPECT_LT(dark.red, 4);
    EXPECT_GT(light.red, 8);
    EXPECT_EQ(light.red, light.green);
    // Aspect fit: a 2:1 picture fills the middle band only.
    EXPECT_TRUE(near(at(*context, 70, 20), 0, 0, 255));
    EXPECT_TRUE(near(at(*context, 70, 5), 0, 0, 0));
    // Counts matching pixels in a 100 x 20 band starting at top, one point per step at scale 1.
    auto count = [&](double top, auto match) {
        int found = 0;
        for (double x = 0; x < 100; ++x)
            for (double y = top; y < top + 20; ++y) found += match(at(*context, x, y)) ? 1 : 0;
        return found;
    };
    // The white label text and the button's bluish title must each cover more than 20 pixels of
    // their band.
    EXPECT_GT(count(50, [](Pixel p) { return p.red > 200 && p.green > 200 && p.blue > 200; }), 20);
    EXPECT_GT(count(75, [](Pixel p) { return p.blue > 200 && p.red < 60; }), 20);
}

// One bad value must not spoil the picture: cairo stops drawing for good once
// it is handed a non-finite matrix or text that is not UTF-8.
TEST_F(DrawingTest, BadGeometryAndTextLeaveTheRestOfThePictureDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto makeLabel = [](std::string text, double pointSize) {
        auto label = std::make_shared<UILabel>(CGRect(0, 0, 100, 20));
        label->setText(std::move(text));
        label->setFont(UIFont{"", pointSize});
        return std::shared_ptr<UIView>(label);
    };
    // An infinite width on an image view that has a real picture makes drawing scale the picture
    // to a non-finite size.
    auto stretched = std::make_shared<UIImageView>(CGRect(0, 0, inf, 20));
    stretched->setImage(solidImage(2, 2, 0, 255, 0));
    const std::vector<std::pair<const char*, std::shared_ptr<UIView>>> cases = {
        {"NaN origin", colouredView(CGRect(nan, 0, 10, 10), UIColor::blackColor())},
        {"infinite origin", colouredView(CGRect(0, -inf, 10, 10), UIColor::blackColor())},
        {"NaN size", colouredView(CGRect(0, 0, nan, 10), UIColor::blackColor())},
        {"enormous size", colouredView(CGRect(0, 0, 1e300, 1e300), UIColor::blackColor())},
        {"invalid UTF-8", makeLabel("bad \xff\xfe bytes \xc3", 12)},
        {"control characters", makeLabel("line\none\ttab\x01", 12)},
        {"infinite font", makeLabel("huge", inf)},
        {"enormous font", makeLabel("huge", 1e300)},
        {"infinitely wide image", stretched},
    };
    // Each case draws one bad view first and a red square after it. The square and the untouched
    // white corner must still show, proving drawing went on past the bad view.
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        auto root = colouredView(CGRect(0, 0, 100, 100), UIColor::whiteColor());
        root->addSubview(bad);
        root->addSubview(colouredView(CGRect(50, 50, 20, 20), UIColor::colorWithRGBA(1, 0, 0, 1)));
        auto context = UIGraphicsImageContext::create(CGSize{100, 100}, 2);
        ASSERT_TRUE(context);
        context->renderView(*root);
        // (60,60) is inside the red square at (50,50,20,20). (95,95) lies outside every view but
        // the root.
        EXPECT_TRUE(near(at(*context, 60, 60), 255, 0, 0));
        EXPECT_TRUE(near(at(*context, 95, 95), 255, 255, 255));
    }
}

// A NaN or infinite size or scale is refused, as is any area too large.
TEST_F(DrawingTest, AContextTooLargeOrNotFiniteIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{nan, 10}, 1));
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{10, 10}, nan));
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{inf, 10}, 1));
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{10, 10}, inf));
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{1e12, 1e12}, 1));
    // Within cairo's side limit, yet gigabytes of pixels.
    EXPECT_FALSE(UIGraphicsImageContext::create(CGSize{30000, 30000}, 1));
    // 1024 x 1366 at scale 3 is 3072 x 4098 pixels, and that is still accepted.
    EXPECT_TRUE(UIGraphicsImageContext::create(CGSize{1024, 1366}, 3));
}

// A 20 x 10 context at scale 2, with its left 10 points red, is encoded and decoded back.
TEST_F(DrawingTest, ImagesEncodeAsPNGAndJPEG) {
    auto context = UIGraphicsImageContext::create(CGSize{20, 10}, 2);
    context->fillRect(CGRect(0, 0, 10, 10), UIColor::colorWithRGBA(1, 0, 0, 1));
    auto image = context->image();
    ASSERT_TRUE(image);

    std::string png = UIImagePNGRepresentation(*image);
    ASSERT_GT(png.size(), 8u);
    // The PNG is checked only by its leading signature bytes.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto back = UIImage::decodedImageWithData(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelSize().width, 40);
    EXPECT_EQ(back->bands(), 4);
    // Left half red, right half still transparent.
    EXPECT_EQ(back->pixels().substr(0, 4), std::string("\xff\x00\x00\xff", 4));
    // PNG keeps alpha, so there are four bands per pixel. Pixel 30 of the first 40-pixel row lies
    // in the right half and has alpha 0.
    EXPECT_EQ(back->pixels()[(30) * 4 + 3], 0);

    std::string jpeg = UIImageJPEGRepresentation(*image, 0.6);
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(jpeg.substr(0, 3), std::string("\xff\xd8\xff", 3));
    auto fromJPEG = UIImage::decodedImageWithData(jpeg);
    ASSERT_TRUE(fromJPEG);
    EXPECT_EQ(fromJPEG->pixelSize().width, 40);
    // JPEG has no alpha channel, so it decodes to three bands.
    EXPECT_EQ(fromJPEG->bands(), 3);
    // Quality matters: a lower one makes a smaller file of a busy picture.
    auto busy = UIImage::decodedImageWithData(pictures::greyPNG(64, 64));
    EXPECT_LT(UIImageJPEGRepresentation(*busy, 0.1).size(), UIImageJPEGRepresentation(*busy, 1.0).size());
    // Bytes that are no picture encode to nothing.
    auto blank = UIImage::imageWithSize(CGSize{4, 4});
    EXPECT_TRUE(UIImagePNGRepresentation(*blank).empty());
}

}  // namespace
}  // namespace kestrane::test

/*
 * Checks the screenshot service against a window drawn in known colours. It covers whole-screen
 * pictures at the screen's scale, window stacking and hiding, PNG versus JPEG data URLs, crops
 * clipped to the screen, image views cut from under a view, and the panel drawn where a web view
 * is. Each test sets the main screen's scale, calls a static ScreenshotService method and reads
 * pixels back through rgbAt; encoded output is decoded first with UIImage::decodedImageWithData.
 * Pixel positions are points times the scale, so point (10, 30) at scale 3 is pixel (30, 90).
 */
#include <gtest/gtest.h>

#include "platform/foundation/Base64.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "runtime/ui/ScreenshotService.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;

namespace {

// Leading bytes that tell the two encodings apart in the data URL test; the explicit lengths make
// each string hold exactly these bytes.
const std::string kPNGMagic("\x89PNG\r\n\x1a\n", 8);
const std::string kJPEGMagic("\xff\xd8\xff", 3);

// The window the tests draw: white, with a navigation bar of a known tint
// at the top and a black square at (300, 600) in points.
class ScreenshotServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The window fills the main screen's bounds, which the first test expects to be 375 by 667
        // points; the bar covers y 20 to 64 and the square 300 to 320 by 600 to 620, the regions
        // later pixel reads land in.
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        auto bar = std::make_shared<UINavigationBar>(CGRect(0, 20, 375, 44));
        // Components 0.8, 0.2 and 0.4 of 255 give 204, 51 and 102, the byte triple the tests look
        // for inside the bar.
        bar->setBarTintColor(UIColor::colorWithRGBA(0.8, 0.2, 0.4, 1));
        bar->pushNavigationItem(UINavigationItem::create("News"));
        window->addSubview(bar);
        auto square = std::make_shared<UIView>(CGRect(300, 600, 20, 20));
        square->setBackgroundColor(UIColor::blackColor());
        window->addSubview(square);
        window->makeKeyAndVisible();
    }

    // The pixel of a decoded picture under a point given in pixels.
    static std::string rgbAt(const UIImage& image, int x, int y) {
        // Row-major offset with no row padding: for a width of 750 and 4 bands, pixel (20, 60)
        // starts at (60 * 750 + 20) * 4 = 180080. Only the first three bands are returned, so a
        // fourth band would be ignored.
        size_t at = (size_t(y) * size_t(image.pixelSize().width) + size_t(x)) * size_t(image.bands());
        return image.pixels().substr(at, 3);
    }
    // The picture inside a data URL, decoded back.
    static std::string bytesOfDataURL(const std::string& url, const std::string& prefix) {
        // A non-fatal check: on a wrong prefix the remainder is still decoded, and the test fails
        // again on its bytes.
        EXPECT_EQ(url.substr(0, prefix.size()), prefix);
        return platform::foundation::Base64::decode(url.substr(prefix.size()));
    }

    // Held by the fixture so the window and its subviews live for the whole test.
    std::shared_ptr<UIWindow> window;
};

TEST_F(ScreenshotServiceTest, APictureOfTheScreenAtItsScaleWithTheBarsTint) {
    // Each pass captures again at a new scale; the sizes are 375 by 667 points times the scale,
    // e.g. 1125 by 2001 at 3.
    for (double scale : {2.0, 3.0}) {
        UIScreen::mainScreen()->setScale(scale);
        auto image = ScreenshotService::takeScreenshot();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelSize().width, 375 * scale);
        EXPECT_EQ(image->pixelSize().height, 667 * scale);
        EXPECT_EQ(image->scale(), scale);
        // Point (10, 30) lies inside the bar, point (10, 10) above it shows the white window, and
        // point (310, 610) is inside the black square.
        EXPECT_EQ(rgbAt(*image, int(10 * scale), int(30 * scale)), std::string("\xcc\x33\x66", 3));
        EXPECT_EQ(rgbAt(*image, int(10 * scale), int(10 * scale)), std::string("\xff\xff\xff", 3));
        EXPECT_EQ(rgbAt(*image, int(310 * scale), int(610 * scale)), std::string("\0\0\0", 3));
    }
    // A screen that reports no scale is drawn at 1.
    UIScreen::mainScreen()->setScale(std::nullopt);
    EXPECT_EQ(ScreenshotService::takeScreenshot()->pixelSize().width, 375);
}

TEST_F(ScreenshotServiceTest, WindowsAreDrawnInOrderAtTheirPlaceAndHiddenOnesLeftOut) {
    // Created after the fixture window and overlapping it at 100 to 150 points, so it must show
    // above the white window, though it is never made key or visible.
    auto over = UIWindow::create(CGRect(100, 100, 50, 50));
    over->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1, 1));
    auto hidden = UIWindow::create(CGRect(0, 300, 375, 100));
    hidden->setBackgroundColor(UIColor::colorWithRGBA(0, 1, 0, 1));
    // Hidden, its green band over y 300 to 400 must not appear.
    hidden->setHidden(true);
    auto image = ScreenshotService::takeScreenshot();
    ASSERT_TRUE(image);
    // Coordinates are doubled points, read at a scale of 2 that this test does not set: (120, 120)
    // is inside the blue window, (160, 120) just right of it, and (10, 350) inside the hidden
    // window's band.
    EXPECT_EQ(rgbAt(*image, 2 * 120, 2 * 120), std::string("\0\0\xff", 3));
    EXPECT_EQ(rgbAt(*image, 2 * 160, 2 * 120), std::string("\xff\xff\xff", 3));
    EXPECT_EQ(rgbAt(*image, 2 * 10, 2 * 350), std::string("\xff\xff\xff", 3));
}

TEST_F(ScreenshotServiceTest, DataURLsArePNGOnlyForExactlyPngAndJPEGOtherwise) {
    UIScreen::mainScreen()->setScale(2.0);
    struct Case {
        std::string format;
        std::string prefix;
        std::string magic;
    };
    // Only the exact lowercase string "png" selects PNG; the uppercase name, other names and the
    // empty string all give JPEG.
    for (const Case& c : {Case{"png", "data:image/png;base64,", kPNGMagic},
                          Case{"PNG", "data:image/jpeg;base64,", kJPEGMagic},
                          Case{"jpg", "data:image/jpeg;base64,", kJPEGMagic},
                          Case{"jpeg", "data:image/jpeg;base64,", kJPEGMagic},
                          Case{"", "data:image/jpeg;base64,", kJPEGMagic}}) {
        SCOPED_TRACE(c.format);
        std::string bytes = bytesOfDataURL(ScreenshotService::takeScreenshotAsBase64EncodedString(c.format), c.prefix);
        // Strictly greater, so the output holds more than a bare signature.
        ASSERT_GT(bytes.size(), c.magic.size());
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
        auto decoded = UIImage::decodedImageWithData(bytes);
        ASSERT_TRUE(decoded);
        // 750 by 1334 is the 375 by 667 screen at the scale of 2 set above.
        EXPECT_EQ(decoded->pixelSize().width, 750);
        EXPECT_EQ(decoded->pixelSize().height, 1334);
        // The bar's tint survives, within JPEG's loss.
        std::string tint = rgbAt(*decoded, 20, 60);
        EXPECT_NEAR(static_cast<unsigned char>(tint[0]), 0xcc, 12);
        EXPECT_NEAR(static_cast<unsigned char>(tint[1]), 0x33, 12);
        EXPECT_NEAR(static_cast<unsigned char>(tint[2]), 0x66, 12);
    }
}

TEST_F(ScreenshotServiceTest, CropsFollowTheScreensScaleAndStayInsideThePicture) {
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        UIScreen::mainScreen()->setScale(scale);
        // The black square, with a point of white around it.
        auto crop = ScreenshotService::takeScreenshotWithBounds(CGRect(299, 599, 22, 22));
        ASSERT_TRUE(crop);
        // Decoded again from the crop's encoded data, so the checks run on what a caller receives.
        auto decoded = UIImage::decodedImageWithData(crop->data());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelSize().width, 22 * scale);
        EXPECT_EQ(decoded->pixelSize().height, 22 * scale);
        EXPECT_EQ(rgbAt(*decoded, 0, 0), std::string("\xff\xff\xff", 3));
        EXPECT_EQ(rgbAt(*decoded, int(11 * scale), int(11 * scale)), std::string("\0\0\0", 3));

        // Partly outside: what lies on the screen.
        auto corner = ScreenshotService::takeScreenshotWithBounds(CGRect(365, 657, 50, 50));
        ASSERT_TRUE(corner);
        EXPECT_EQ(corner->pixelSize().width, 10 * scale);
        EXPECT_EQ(corner->pixelSize().height, 10 * scale);
        // Clipped at the origin: x from -10 to 10 keeps 0 to 10 and y from -10 to 20 keeps 0 to
        // 20, which is 10 by 20 points.
        auto negative = ScreenshotService::takeScreenshotWithBounds(CGRect(-10, -10, 20, 30));
        ASSERT_TRUE(negative);
        EXPECT_EQ(negative->pixelSize().width, 10 * scale);
        EXPECT_EQ(negative->pixelSize().height, 20 * scale);

        // Wholly outside: nothing.
        EXPECT_FALSE(ScreenshotService::takeScreenshotWithBounds(CGRect(400, 0, 10, 10)));
        EXPECT_FALSE(ScreenshotService::takeScreenshotWithBounds(CGRect(-50, -50, 10, 10)));
        EXPECT_FALSE(ScreenshotService::takeScreenshotWithBounds(CGRect(0, 0, 0, 0)));
    }
}

TEST_F(ScreenshotServiceTest, AnImageViewOfTheScreenUnderAView) {
    UIScreen::mainScreen()->setScale(2.0);
    // A view nested away from its parent's origin, lying over the black square
    // at (300, 600) in the window.
    auto holder = std::make_shared<UIView>(CGRect(200, 500, 150, 150));
    window->addSubview(holder);
    // The frame is relative to holder: 200 + 100 and 500 + 100 put it at (300, 600) in the window,
    // exactly over the black square.
    auto inner = std::make_shared<UIView>(CGRect(100, 100, 20, 20));
    holder->addSubview(inner);
    auto view = ScreenshotService::screenshotImageViewFromView(inner);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->image());
    // 20 points at scale 2 are 40 pixels.
    EXPECT_EQ(view->image()->pixelSize().width, 40);
    EXPECT_EQ(view->image()->pixelSize().height, 40);
    auto decoded = UIImage::decodedImageWithData(view->image()->data());
    ASSERT_TRUE(decoded);
    // Both corners and the middle are black, so the capture sits on the square with no shift from
    // holder's origin.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 39}, std::pair{20, 20}})
        EXPECT_EQ(rgbAt(*decoded, x, y), std::string("\0\0\0", 3)) << x << "," << y;
    // The image view lies where the view is on the screen, at its size.
    EXPECT_EQ(view->frame(), CGRect(300, 600, 20, 20));

    // A view below the screen's edge shows nothing.
    auto below = std::make_shared<UIView>(CGRect(0, 2000, 20, 20));
    window->addSubview(below);
    auto offScreen = ScreenshotService::screenshotImageViewFromView(below);
    ASSERT_TRUE(offScreen);
    // An image view is still returned, only without an image.
    EXPECT_FALSE(offScreen->image());

    // A null view also yields an image view, with no image and a zero frame.
    auto none = ScreenshotService::screenshotImageViewFromView(nullptr);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->image());
    EXPECT_EQ(none->frame(), CGRectZero);
}

TEST_F(ScreenshotServiceTest, AWebViewShowsAPanelWithItsPagesTitleAndURL) {
    UIScreen::mainScreen()->setScale(1.0);
    // A blue window lets the panel's white be told apart from the background.
    window->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1, 1));
    auto web = platform::web::UIWebView::create(CGRect(0, 100, 375, 400));
    window->addSubview(web);
    web->loadHTMLString("<html><head><title>First page</title></head><body>hello</body></html>",
                        platform::foundation::URL::URLWithString("http://localhost/one.html"));
    // Waits for the load so the title is known before the picture is taken.
    runUntilIdle();
    ASSERT_EQ(web->documentTitle(), "First page");
    auto first = ScreenshotService::takeScreenshot();
    ASSERT_TRUE(first);
    // The panel is drawn over the window's colour.
    EXPECT_EQ(rgbAt(*first, 20, 120), std::string("\xff\xff\xff", 3));
    EXPECT_EQ(rgbAt(*first, 20, 90), std::string("\0\0\xff", 3));
    // Counts the pixels whose red channel is below 160 across the 375-pixel width, in rows top to
    // bottom - 1; white panel pixels never count, text does.
    auto darkIn = [](const UIImage& image, int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 375; ++x) dark += static_cast<unsigned char>(rgbAt(image, x, y)[0]) < 160 ? 1 : 0;
        return dark;
    };
    // Title above the middle of the panel (at 300), its URL below.
    EXPECT_GT(darkIn(*first, 274, 298), 20);
    EXPECT_GT(darkIn(*first, 302, 322), 20);

    web->loadHTMLString("<html><head><title>Another title, much longer</title></head></html>",
                        platform::foundation::URL::URLWithString("http://localhost/two/pages/further.html"));
    runUntilIdle();
    auto second = ScreenshotService::takeScreenshot();
    // A longer title and URL must change the ink in both bands, so the panel is drawn from the
    // current page.
    EXPECT_NE(darkIn(*first, 274, 298), darkIn(*second, 274, 298));
    EXPECT_NE(darkIn(*first, 302, 322), darkIn(*second, 302, 322));
}

TEST_F(ScreenshotServiceTest, AWebViewPanelShortensALongURLFromItsStart) {
    UIScreen::mainScreen()->setScale(1.0);
    auto web = platform::web::UIWebView::create(CGRect(0, 0, 200, 400));
    window->addSubview(web);
    // The URL line of the panel (its middle is at 200), as the text of its dark pixels.
    auto urlLine = [&](const std::string& url) {
        web->loadHTMLString("<html><head><title>T</title></head></html>",
                            platform::foundation::URL::URLWithString(url));
        runUntilIdle();
        auto picture = ScreenshotService::takeScreenshot();
        std::string line;
        // Each call reloads the view and takes a fresh picture; the line is 20 rows of 200
        // characters, '#' where red is below 200.
        for (int y = 202; y < 222; ++y)
            for (int x = 0; x < 200; ++x) line += static_cast<unsigned char>(rgbAt(*picture, x, y)[0]) < 200 ? '#' : '.';
        return line;
    };
    // Whether column x has ink in any of the 20 rows, found at index y * 200 + x.
    auto inkAt = [](const std::string& line, int x) {
        for (int y = 0; y < 20; ++y)
            if (line[size_t(y) * 200 + size_t(x)] == '#') return true;
        return false;
    };
    // Long ones that differ only where they start draw the same line; the end stays.
    std::string first = urlLine("http://localhost/a/long/path/of/several/folders/news/index.html");
    std::string second = urlLine("http://another.host.example/b/long/path/of/several/folders/news/index.html");
    std::string third = urlLine("http://localhost/a/long/path/of/several/folders/news/other.html");
    // first and second differ only in the host and the first folder, first and third only in the
    // file name, so equal lines mean the start was dropped and unequal ones mean the end was kept.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    // Shortened, it fits between the panel's margins instead of being cut at both.
    for (const std::string* line : {&first, &third}) {
        // Columns 12 and 187 stay clear, leaving a margin at each side of the 200-pixel line,
        // while ink lies in between.
        EXPECT_FALSE(inkAt(*line, 12));
        EXPECT_FALSE(inkAt(*line, 187));
        EXPECT_NE(line->find('#'), std::string::npos);
    }
    // A short one is drawn whole, unchanged.
    std::string shortLine = urlLine("http://h/a.html");
    EXPECT_NE(shortLine.find('#'), std::string::npos);
    // Drawn whole, the short URL leaves column 40 clear.
    EXPECT_FALSE(inkAt(shortLine, 40));
    // One path part too long for the line is cut character by character, still from its start.
    std::string single = urlLine("http://localhost/" + std::string(80, 'x') + "-end.html");
    // 80 and 90 x's draw the same line, so the extra characters are cut from the start of the part
    // and "-end.html" stays.
    EXPECT_EQ(single, urlLine("http://localhost/" + std::string(90, 'x') + "-end.html"));
    EXPECT_FALSE(inkAt(single, 12));
}

}  // namespace
}  // namespace kestrane::test

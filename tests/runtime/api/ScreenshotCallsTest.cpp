/*
 * Checks the takeScreenshot call end to end. The fixture gives one tab a page and tints its
 * navigation bar a known colour. screenshot sends the call and returns the data URL, and the test
 * decodes it and inspects the pixels at the bar. Only the exact text png selects PNG; anything
 * else, missing or not text, yields JPEG.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Base64.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::CGPoint;
using platform::uikit::UIColor;
using platform::uikit::UIImage;
using platform::uikit::UIScreen;

// "takeScreenshot" as a page asks for it: a data URL in the answer's
// "screenshot", decoded back into the picture of the screen.
class ScreenshotCallsTest : public APITest {
protected:
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        page = pushPage(screens[0], "globals.html");
        bar = screens[0]->navigationBar();
        // This tint is the colour the pixel check looks for where the bar is.
        bar->setBarTintColor(UIColor::colorWithRGBA(0x12 / 255.0, 0x9a / 255.0, 0x56 / 255.0, 1));
    }

    // The one answer's data URL.
    std::string screenshot(Dictionary parameters) {
        auto answers = sendFromPage(page, "takeScreenshot", std::move(parameters))->answers();
        EXPECT_EQ(answers.size(), 1u);
        // Exactly one ok answer is expected. With no answer an empty string comes back, which then
        // fails the prefix check.
        if (answers.empty()) return {};
        EXPECT_EQ(stringAtKeyPath(answers[0], "callback"), "ok") << writeJSON(answers[0]);
        return stringAtKeyPath(answers[0], "parameters.screenshot").value_or("");
    }

    std::shared_ptr<WebViewController> page;
    std::shared_ptr<platform::uikit::UINavigationBar> bar;
};

TEST_F(ScreenshotCallsTest, APageGetsThePictureOfTheScreenAsADataURL) {
    struct Case {
        const char* what;
        Dictionary parameters;
        std::string prefix;
        std::string magic;
        int slack;  // JPEG loses a little of each colour
    };
    // The leading bytes that each format's data must start with.
    const std::string png("\x89PNG\r\n\x1a\n", 8), jpeg("\xff\xd8\xff", 3);
    for (const Case& c : {
             Case{"png", Dictionary{{"output", "png"}}, "data:image/png;base64,", png, 0},
             Case{"capitals", Dictionary{{"output", "PNG"}}, "data:image/jpeg;base64,", jpeg, 12},
             Case{"jpg", Dictionary{{"output", "jpg"}}, "data:image/jpeg;base64,", jpeg, 12},
             Case{"missing", Dictionary{}, "data:image/jpeg;base64,", jpeg, 12},
             Case{"not text", Dictionary{{"output", 7}}, "data:image/jpeg;base64,", jpeg, 12},
         }) {
        SCOPED_TRACE(c.what);
        std::string url = screenshot(c.parameters);
        ASSERT_EQ(url.substr(0, c.prefix.size()), c.prefix);
        std::string bytes = Base64::decode(url.substr(c.prefix.size()));
        ASSERT_EQ(bytes.substr(0, c.magic.size()), c.magic);
        auto image = UIImage::decodedImageWithData(bytes);
        ASSERT_TRUE(image);
        double scale = UIScreen::mainScreen()->scale().value_or(1);
        // The picture covers the whole screen in pixels: its size in points times the scale, which
        // is taken as 1 when the screen reports none.
        EXPECT_EQ(image->pixelSize().width, UIScreen::mainScreen()->bounds().size.width * scale);
        EXPECT_EQ(image->pixelSize().height, UIScreen::mainScreen()->bounds().size.height * scale);
        // The screen's bar in its tint, where the bar is on the screen (clear of its title).
        CGPoint place = bar->convertPointToView(CGPoint{20, 4}, window);
        // Row-major offset of that pixel: (row × width + column) × bands. For instance, a point
        // (20, 24) at scale 2 in an image 750 wide with 4 bands gives (48 × 750 + 40) × 4 =
        // 144160.
        size_t at = (size_t(place.y * scale) * size_t(image->pixelSize().width) + size_t(place.x * scale)) *
                    size_t(image->bands());
        // The first three bands are compared with the red, green and blue given to the tint.
        EXPECT_NEAR(static_cast<unsigned char>(image->pixels()[at]), 0x12, c.slack);
        EXPECT_NEAR(static_cast<unsigned char>(image->pixels()[at + 1]), 0x9a, c.slack);
        EXPECT_NEAR(static_cast<unsigned char>(image->pixels()[at + 2]), 0x56, c.slack);
    }
}

}  // namespace
}  // namespace kestrane::test

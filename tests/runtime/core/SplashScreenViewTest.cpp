/*
 * Checks how the splash view picks and loads its picture. resolveImagePath chooses a file from the
 * device's idiom, screen size, scale and orientation, looking under the application's
 * shared/assets folder and at the bundle's root. create builds a view of the screen's bounds that
 * shows that file decoded. Each case clears both places, sets the device, and writes copies of one
 * 3 by 2 PNG under the listed names before comparing the chosen path and the view's image. Corrupt
 * files are still chosen by name but give no image.
 */
#include "runtime/core/SplashScreenView.h"

#include <gtest/gtest.h>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/ui/NSDataNVBase64.h"
#include "runtime/ui/PageTest.h"

namespace kestrane::test {
namespace {

using namespace platform::uikit;
namespace fs = std::filesystem;

// A 3 x 2 PNG: red, green, red / blue, blue, red.
constexpr const char* kSplashPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAFklEQVR4nGP4z8DA8J8BRIJohv9ADAA81wX7p5uCzgAAAABJRU5ErkJggg==";

// Helpers that put the device and the picture files in a known state before each resolution.
class SplashScreenViewTest : public PageTest {
protected:
    struct Device {
        std::optional<UIUserInterfaceIdiom> idiom;
        double width, height, scale;
        bool landscape;
    };
    void setDevice(const Device& d) {
        // An empty idiom is passed on as it is; the cases expect such a device to count as a
        // phone.
        UIDevice::currentDevice()->setUserInterfaceIdiom(d.idiom);
        UIScreen::mainScreen()->setBounds(CGRect(0, 0, d.width, d.height));
        UIScreen::mainScreen()->setScale(d.scale);
        // Orientation is set through the status bar, and landscape cases use LandscapeLeft only.
        UIApplication::sharedApplication()->setStatusBarOrientation(d.landscape ? UIInterfaceOrientation::LandscapeLeft
                                                                                : UIInterfaceOrientation::Portrait);
    }
    fs::path assets() const { return appFolder() / "shared/assets"; }
    void clearPictures() {
        // Removes the whole assets folder and every PNG at the bundle root, so files from one case
        // never satisfy the next.
        fs::remove_all(assets());
        for (const auto& entry : fs::directory_iterator(bundle->path()))
            if (entry.path().extension() == ".png") fs::remove(entry.path());
    }
    // Every written file holds the same bytes, so cases tell choices apart by path only.
    static std::string picture() { return NVNewBase64Decode(kSplashPNG); }
};

TEST_F(SplashScreenViewTest, ThePictureFollowsTheDeviceAndTheFilesPresent) {
    const auto phone = UIUserInterfaceIdiom::Phone;
    const auto pad = UIUserInterfaceIdiom::Pad;
    // From the table: a 568 phone in landscape falls back to its portrait picture, but a 736 phone
    // in landscape takes only a landscape one. Width and height match in either order. For the 667
    // and 736 sizes a generic iphone or Default picture is never taken. Only scale 2 selects @2x
    // names. The bundle's Default pictures are used when the application has none for the device.
    struct Case {
        const char* name;
        Device device;
        std::vector<std::string> appFiles;     // under shared/assets
        std::vector<std::string> bundleFiles;  // at the bundle's root
        // "app:<name>", "bundle:<name>" or "" for none.
        std::string chosen;
    } cases[] = {
        {"568 phone in landscape has no landscape picture", {phone, 320, 568, 2, true},
         {"splashscreen-iphone-568h@2x.png", "splashscreen-iphone@2x.png"}, {}, "app:splashscreen-iphone-568h@2x.png"},
        {"568 screen measured the other way round", {phone, 568, 320, 2, false},
         {"splashscreen-iphone-568h@2x.png"}, {}, "app:splashscreen-iphone-568h@2x.png"},
        {"736 phone in landscape", {phone, 414, 736, 3, true},
         {"splashscreen-iphone-Landscape-736h@3x.png", "splashscreen-iphone-736h@3x.png"}, {},
         "app:splashscreen-iphone-Landscape-736h@3x.png"},
        {"736 phone in portrait", {phone, 414, 736, 3, false},
         {"splashscreen-iphone-Landscape-736h@3x.png", "splashscreen-iphone-736h@3x.png"}, {},
         "app:splashscreen-iphone-736h@3x.png"},
        {"736 phone without its picture takes the bundle's, never another application picture",
         {phone, 414, 736, 3, true}, {"splashscreen-iphone.png", "splashscreen-iphone-736h@3x.png"},
         {"Default-Landscape-736h@3x.png", "Default.png"}, "bundle:Default-Landscape-736h@3x.png"},
        {"736 phone in portrait from the bundle", {phone, 736, 414, 3, false}, {}, {"Default-736h@3x.png"},
         "bundle:Default-736h@3x.png"},
        {"667 phone", {phone, 375, 667, 2, true}, {"splashscreen-iphone-667h@2x.png"}, {},
         "app:splashscreen-iphone-667h@2x.png"},
        {"667 phone from the bundle", {phone, 375, 667, 2, false}, {}, {"Default-667h@2x.png"},
         "bundle:Default-667h@2x.png"},
        {"retina phone of another size", {phone, 320, 480, 2, false},
         {"splashscreen-iphone@2x.png", "splashscreen-iphone.png"}, {}, "app:splashscreen-iphone@2x.png"},
        {"scale 3 is no retina", {phone, 400, 700, 3, false}, {"splashscreen-iphone@2x.png", "splashscreen-iphone.png"},
         {}, "app:splashscreen-iphone.png"},
        {"scale 3 from the bundle", {phone, 400, 700, 3, false}, {"splashscreen-iphone@2x.png"},
         {"Default@2x.png", "Default.png"}, "bundle:Default.png"},
        {"device without an idiom is a phone", {std::nullopt, 320, 480, 1, false},
         {"splashscreen-iphone.png", "splashscreen-ipad.png"}, {}, "app:splashscreen-iphone.png"},
        {"tablet at scale 1 in portrait", {pad, 768, 1024, 1, false}, {"splashscreen-ipad.png"}, {},
         "app:splashscreen-ipad.png"},
        {"tablet at scale 1 in portrait from the bundle", {pad, 768, 1024, 1, false}, {"splashscreen-iphone.png"},
         {"Default-Portrait~ipad.png", "Default.png"}, "bundle:Default-Portrait~ipad.png"},
        {"retina tablet in landscape", {pad, 1024, 768, 2, true},
         {"splashscreen-ipad-Landscape@2x.png", "splashscreen-ipad@2x.png"}, {}, "app:splashscreen-ipad-Landscape@2x.png"},
        {"retina tablet in portrait from the bundle", {pad, 768, 1024, 2, false}, {},
         {"Default-Portrait@2x~ipad.png", "Default-Landscape@2x~ipad.png"}, "bundle:Default-Portrait@2x~ipad.png"},
        {"tablet in landscape at scale 1 from the bundle", {pad, 1024, 768, 1, true}, {},
         {"Default-Landscape~ipad.png"}, "bundle:Default-Landscape~ipad.png"},
        {"neither file", {phone, 375, 667, 2, false}, {"splashscreen-iphone@2x.png"}, {"Default@2x.png"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the device is set, so each case sees only its own files.
        clearPictures();
        setDevice(c.device);
        for (const auto& name : c.appFiles) writeFile(assets() / name, picture());
        for (const auto& name : c.bundleFiles) bundle->file(name, picture());

        std::optional<std::string> expected;
        // rfind at position 0 tests for a prefix; substr(4) and substr(7) drop "app:" and
        // "bundle:". An empty choice leaves expected empty.
        if (c.chosen.rfind("app:", 0) == 0) expected = (assets() / c.chosen.substr(4)).string();
        if (c.chosen.rfind("bundle:", 0) == 0) expected = (bundle->path() / c.chosen.substr(7)).string();
        EXPECT_EQ(SplashScreenView::resolveImagePath(), expected);

        auto view = SplashScreenView::create();
        // The view covers the screen bounds, e.g. 0, 0, 414, 736, whether or not a picture was
        // found.
        EXPECT_EQ(view->frame(), CGRect(0, 0, c.device.width, c.device.height));
        if (!expected) {
            EXPECT_FALSE(view->image());
            continue;
        }
        ASSERT_TRUE(view->image());
        // The image keeps the path of the file it came from.
        EXPECT_EQ(view->image()->path(), *expected);
    }
}

TEST_F(SplashScreenViewTest, TheViewIsFilledWithTheDecodedPicture) {
    setDevice({UIUserInterfaceIdiom::Phone, 375, 667, 2, false});
    writeFile(assets() / "splashscreen-iphone-667h@2x.png", picture());
    auto view = SplashScreenView::create();
    ASSERT_TRUE(view->image());
    // Decoded when the view is created, not later.
    EXPECT_TRUE(view->image()->isDecoded());
    EXPECT_EQ(view->image()->pixelSize(), (CGSize{3, 2}));
    ASSERT_EQ(view->image()->bands(), 3);
    // Red, green, red / blue, blue, red.
    const std::string& p = view->image()->pixels();
    // 3 by 2 pixels of 3 bytes each make 18 bytes.
    ASSERT_EQ(p.size(), 18u);
    auto at = [&](int x, int y) {
        // Row-major offset: (0, 1) starts at (1 * 3 + 0) * 3 = 9.
        size_t i = (y * 3 + x) * 3;
        return std::array<int, 3>{static_cast<unsigned char>(p[i]), static_cast<unsigned char>(p[i + 1]),
                                  static_cast<unsigned char>(p[i + 2])};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(1, 0), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(0, 1), (std::array<int, 3>{0, 0, 255}));
    // Stretched over the screen-sized frame, and taking no touches.
    EXPECT_EQ(view->contentMode(), UIImageView::ContentMode::ScaleToFill);
    EXPECT_FALSE(view->isUserInteractionEnabled());
}

TEST_F(SplashScreenViewTest, ACorruptPictureGivesNoImage) {
    setDevice({UIUserInterfaceIdiom::Phone, 375, 667, 2, false});
    // Broken variants of the valid picture: the first 33 bytes, the signature and header chunk,
    // over filler; a cut at 50 bytes; bytes 45 to 50 replaced at the same length; plain text; and
    // nothing.
    std::string png = picture();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header over a broken body", png.substr(0, 33) + std::string(20, 'x')},
        {"cut short inside its pixel data", png.substr(0, 50)},
        {"pixel data overwritten", png.substr(0, 45) + std::string(6, '\xff') + png.substr(51)},
        {"no picture at all", "hello"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwritten each time under the 667 @2x name, the one this device resolves to.
        writeFile(assets() / "splashscreen-iphone-667h@2x.png", c.bytes);
        // The file is there, so it is the choice; it only does not decode.
        EXPECT_EQ(SplashScreenView::resolveImagePath(), (assets() / "splashscreen-iphone-667h@2x.png").string());
        // Both the orientation-aware loader and create give no image.
        EXPECT_FALSE(SplashScreenView::getImageInCorrectOrientation());
        EXPECT_FALSE(SplashScreenView::create()->image());
    }
}

}  // namespace
}  // namespace kestrane::test

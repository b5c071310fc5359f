/*
 * Drives a UIImagePickerController the way a user would. The fixture presents each picker over a
 * root view controller in a key window, and a Recorder delegate keeps every finished pick's media
 * info and counts cancels. Class-wide picker settings, such as source availability, the device
 * picture, the camera movie file, the automatic user and run-device setup, are made before a
 * picker is shown. The tests check which user actions succeed for each source and media-type
 * combination and what info each one delivers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "support/BundleFixture.h"
#include "support/PictureFiles.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::uikit;
using Source = UIImagePickerControllerSourceType;
namespace fs = std::filesystem;

// Keeps each delivered info whole, so tests can inspect the media type, images and URL of every
// pick in order.
struct Recorder : UIImagePickerControllerDelegate {
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                            const UIImagePickerMediaInfo& info) override {
        results.push_back(info);
    }
    void imagePickerControllerDidCancel(UIImagePickerController&) override { ++cancels; }
    std::vector<UIImagePickerMediaInfo> results;
    int cancels = 0;
};

// A picker shown full screen over a window, with a recording delegate.
class ImagePickerUserTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        presenter = std::make_shared<UIViewController>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
    // Editing defaults to off. Presenting without animation and running until idle means the
    // picker is fully on screen when show returns.
    std::shared_ptr<UIImagePickerController> show(Source source, std::vector<std::string> types, bool editing = false) {
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setSourceType(source);
        picker->setMediaTypes(std::move(types));
        picker->setAllowsEditing(editing);
        picker->setImagePickerDelegate(recorder);
        presenter->presentViewController(picker, false);
        runUntilIdle();
        return picker;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ImagePickerUserTest, TheGeneratedTestPictureIsADecodedPicture) {
    auto picture = UIImagePickerController::generatedTestPicture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isDecoded());
    // The generated picture has three bytes per pixel, so index 639 * 3 = 1917 is the first byte
    // of pixel 639, the last one in the top row.
    EXPECT_EQ(picture->pixelSize(), (CGSize{640, 480}));
    EXPECT_EQ(picture->bands(), 3);
    // Not blank: the first band is white at the top, the last one black.
    EXPECT_EQ(static_cast<unsigned char>(picture->pixels()[0]), 255);
    EXPECT_EQ(static_cast<unsigned char>(picture->pixels()[639 * 3]), 0);
    // Without a picture of its own the device offers the generated one.
    EXPECT_EQ(UIImagePickerController::devicePicture()->pixels(), picture->pixels());
}

// The camera is made available for images only, and the device picture is replaced by a small
// uniform picture whose identity can be checked.
TEST_F(ImagePickerUserTest, ShootingNeedsACameraPickerForPicturesOnScreen) {
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, true, {kUTTypeImage});
    // That is 4 * 4 pixels * 3 bands = 48 bytes, each 0x10.
    auto own = UIImage::imageWithPixels(std::string(4 * 4 * 3, '\x10'), 3, 4, 4);
    UIImagePickerController::setDevicePicture(own);

    auto hidden = std::make_shared<UIImagePickerController>();
    hidden->setSourceType(Source::Camera);
    hidden->setImagePickerDelegate(recorder);
    // The picker is configured for the camera but never presented, so its shutter does nothing.
    EXPECT_FALSE(hidden->shootPicture()) << "a picker that is not shown";
    auto library = show(Source::PhotoLibrary, {kUTTypeImage});
    EXPECT_FALSE(library->shootPicture()) << "the library has no shutter";
    EXPECT_TRUE(recorder->results.empty());
    // The library picker is dismissed and the loop run before the camera picker is presented from
    // the same controller.
    presenter->dismissViewControllerAnimated(false);
    runUntilIdle();

    // With editing on, the edited image delivered is the same object as the original device
    // picture.
    auto camera = show(Source::Camera, {kUTTypeImage}, true);
    EXPECT_TRUE(camera->shootPicture());
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].mediaType, kUTTypeImage);
    EXPECT_EQ(recorder->results[0].originalImage, own);
    EXPECT_EQ(recorder->results[0].editedImage, own);
}

TEST_F(ImagePickerUserTest, PickingFromTheLibrary) {
    auto picker = show(Source::PhotoLibrary, {kUTTypeImage});
    EXPECT_TRUE(picker->pickPicture());
    // This picker was set to images only, so a movie is refused even though it is a library pick.
    EXPECT_FALSE(picker->pickMovie(platform::foundation::URL::fileURLWithPath("/tmp/clip.mov"))) << "pictures only";
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_TRUE(recorder->results[0].originalImage->isDecoded());
    EXPECT_FALSE(recorder->results[0].editedImage) << "editing is off";
    // Cancelling reaches the delegate once, and the earlier successful pick is still kept.
    picker->cancelPicking();
    EXPECT_EQ(recorder->cancels, 1);
}

// The camera is made available without a media-type list, which still lets it be asked for movies
// here.
TEST_F(ImagePickerUserTest, RecordingCopiesTheCamerasMovieIntoTheTemporaryFolder) {
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, true);
    auto picker = show(Source::Camera, {kUTTypeMovie});
    // Recording fails until a camera movie file has been set.
    EXPECT_FALSE(picker->recordMovie()) << "no movie to record";

    fs::path source = home->path() / "clip.mov";
    std::ofstream(source) << "movie bytes";
    UIImagePickerController::setCameraMovieFile(source.string());
    EXPECT_FALSE(picker->shootPicture()) << "movies only";
    // Each recording delivers its own copy inside Home::tmp, so two recordings give two different
    // paths that both hold the source bytes.
    ASSERT_TRUE(picker->recordMovie());
    ASSERT_TRUE(picker->recordMovie());
    ASSERT_EQ(recorder->results.size(), 2u);
    fs::path first = recorder->results[0].mediaURL->path();
    fs::path second = recorder->results[1].mediaURL->path();
    EXPECT_EQ(recorder->results[0].mediaType, kUTTypeMovie);
    EXPECT_EQ(first.parent_path(), platform::foundation::Home::tmp());
    EXPECT_NE(first, second);
    std::ifstream in(first);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "movie bytes");
}

// Each case presents with animation and checks that nothing happens until the presentation has
// finished.
TEST_F(ImagePickerUserTest, TheAutomaticUserActsOnceThePickerHasAppeared) {
    UIImagePickerController::setAutomaticUser(true);
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, true, {kUTTypeImage});
    struct Case {
        Source source;
        std::vector<std::string> types;
        bool picks;
    };
    const Case cases[] = {
        {Source::Camera, {kUTTypeImage}, true},
        {Source::PhotoLibrary, {kUTTypeImage}, true},
        {Source::Camera, {kUTTypeMovie}, false},
        {Source::PhotoLibrary, {kUTTypeMovie}, false},
    };
    for (const auto& c : cases) {
        // A fresh Recorder for each case keeps the counts per case; the picker is given the new
        // one before it is shown.
        recorder = std::make_shared<Recorder>();
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setSourceType(c.source);
        picker->setMediaTypes(c.types);
        picker->setImagePickerDelegate(recorder);
        presenter->presentViewController(picker, true);
        EXPECT_TRUE(recorder->results.empty() && recorder->cancels == 0) << "nothing during the presentation";
        advance(platform::foundation::Seconds(1));
        // Image requests end in a pick from either source, while movie requests end in a cancel,
        // since no camera movie file is set in this test.
        EXPECT_EQ(recorder->results.size(), c.picks ? 1u : 0u) << static_cast<int>(c.source);
        EXPECT_EQ(recorder->cancels, c.picks ? 0 : 1) << static_cast<int>(c.source);
        presenter->dismissViewControllerAnimated(false);
        runUntilIdle();
    }
}

// The main bundle's info entry under kCameraPictureKey chooses the camera picture for a run
// device. Each rejected value leaves the generated 640 by 480 picture in place and logs a message
// containing KestraneCameraPicture.
TEST_F(ImagePickerUserTest, ARunsDeviceShootsThePictureItsBundleNames) {
    struct Case {
        const char* what;
        std::optional<platform::foundation::Value> named;
        std::optional<CGSize> picture;  // none: the generated picture
        bool logged;
    };
    const Case cases[] = {
        {"nothing named", std::nullopt, std::nullopt, false},
        {"a picture in the bundle", platform::foundation::Value("camera/shot.png"), CGSize{12, 7}, false},
        {"a path out of the bundle", platform::foundation::Value("../outside.png"), std::nullopt, true},
        {"no picture", platform::foundation::Value("camera/notes.txt"), std::nullopt, true},
        {"a missing file", platform::foundation::Value("camera/none.png"), std::nullopt, true},
        {"no text", platform::foundation::Value(5), std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The device picture is cleared first so each case shows only what setUpRunDevice chose.
        UIImagePickerController::setDevicePicture(nullptr);
        BundleFixture bundle;
        auto info = BundleFixture::defaultInfo();
        // The key is added only when the case names a value, so the first case checks the plain
        // default.
        if (c.named) info[UIImagePickerController::kCameraPictureKey] = *c.named;
        bundle.info(info)
            .file("camera/shot.png", test::pictures::greyPNG(12, 7))
            .file("camera/notes.txt", "not a picture");
        bundle.install();
        // The log is cleared after the bundle is installed, so the contains check sees only the
        // setup under test.
        log->clear();

        UIImagePickerController::setUpRunDevice(*platform::foundation::Bundle::main());
        // Whatever the entry holds, the camera ends up available for images only.
        EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(Source::Camera)) << c.what;
        EXPECT_EQ(UIImagePickerController::availableMediaTypesForSourceType(Source::Camera),
                  std::vector<std::string>{kUTTypeImage})
            << c.what;
        auto picture = UIImagePickerController::devicePicture();
        ASSERT_TRUE(picture && picture->isDecoded()) << c.what;
        EXPECT_EQ(picture->pixelSize(), c.picture.value_or(CGSize{640, 480})) << c.what;
        EXPECT_EQ(log->contains("KestraneCameraPicture"), c.logged) << c.what;
    }
}

}  // namespace
}  // namespace kestrane::test

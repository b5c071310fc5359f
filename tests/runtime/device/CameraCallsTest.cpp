/*
 * Checks the page methods takePicture, choosePicture and takeVideo when called from one tab's
 * page. Each call arrives over a fake web socket and starts a CameraViewController run. That run
 * presents an image picker (modally on a phone, in a popover on a tablet), or first an action
 * sheet. Its single answer arrives on that socket once the user shoots, picks or cancels. Source
 * availability, media types, the device idiom and the camera's movie are set through static hooks
 * on the platform classes before a call. Tests hold the run through a weak_ptr to see it outlive
 * its creator until the picker has been dismissed.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPopoverController.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/core/ImageService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/CameraViewController.h"
#include "runtime/ui/PhotoService.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Source = UIImagePickerControllerSourceType;
namespace fs = std::filesystem;

// Builds the success answer a page receives: callback "ok" with the given parameters. With no
// argument the parameters are an empty Dictionary, as in ok().
Dictionary ok(Dictionary parameters = {}) { return Dictionary{{"callback", "ok"}, {"parameters", std::move(parameters)}}; }

// These are the error descriptions the runtime answers with, matched through refused().
constexpr const char* kNoCamera = "Camera is not available";
constexpr const char* kNoVideo = "video is not available";
constexpr const char* kCanceled = "User canceled the action";

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, because the
// failed stream yields an empty iterator range.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A page of a tab calling the camera methods; the answers come when the user
// has finished, on the socket the call came from.
class CameraCallsTest : public APITest {
protected:
    // Every test starts with one tab showing globals.html and with the documents folder already
    // created.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        page = pushPage(screens[0], "globals.html");
        fs::create_directories(Home::documents());
    }

    // Sends the method from the fixture's page and returns the socket; its answers() collects
    // every reply to that one call.
    std::shared_ptr<FakeWebSocket> call(const std::string& method, Dictionary parameters = {}) {
        return sendFromPage(page, method, std::move(parameters));
    }
    // By default the camera offers both images and movies. Passing {kUTTypeImage} alone is what
    // makes takeVideo refuse.
    static void withCamera(std::vector<std::string> types = {kUTTypeImage, kUTTypeMovie}) {
        UIImagePickerController::setSourceTypeAvailable(Source::Camera, true, std::move(types));
    }
    // The Pad idiom makes the runtime put pickers in a popover instead of presenting them on the
    // root.
    static void asTablet() { UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad); }

    // The picker the root presents (phone).
    std::shared_ptr<UIImagePickerController> presentedPicker() const {
        // Returns null when nothing is presented or the presented controller is not a picker.
        return std::dynamic_pointer_cast<UIImagePickerController>(root->presentedViewController());
    }
    // The picker in the popover on screen (tablet).
    static std::shared_ptr<UIImagePickerController> popoverPicker() {
        // The last visible popover is taken as the newest. The result is null when none is shown
        // or its content is not a picker.
        auto shown = UIPopoverController::visiblePopovers();
        return shown.empty() ? nullptr
                             : std::dynamic_pointer_cast<UIImagePickerController>(shown.back()->contentViewController());
    }
    static std::weak_ptr<CameraViewController> runOf(const std::shared_ptr<UIImagePickerController>& picker) {
        // The picker's delegate is the run. A weak_ptr lets a test see when the run has released
        // itself without keeping it alive.
        return std::dynamic_pointer_cast<CameraViewController>(picker->imagePickerDelegate());
    }
    // One second of clock lets dismissals finish, which the expired() and presentedViewController
    // checks rely on.
    void settle() { advance(Seconds(1)); }

    Dictionary photoAnswer(const std::string& path) const {
        return ok(Dictionary{{"imagePath", path}, {"imageURL", "file://" + (Home::documents() / path).string()}});
    }

    std::shared_ptr<WebViewController> page;
};

// Without withCamera no camera source is available. The call is refused at once, and no picker,
// popover or file appears even after settling.
TEST_F(CameraCallsTest, WithoutACameraTakePictureFailsAndShowsNothing) {
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "me.jpg"}});
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kNoCamera)));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_THAT(UIPopoverController::visiblePopovers(), IsEmpty());
    EXPECT_FALSE(fs::exists(Home::documents() / "me.jpg"));
}

TEST_F(CameraCallsTest, APhotoIsStoredAsJPEGUnderDocumentsAtThePagesPath) {
    withCamera();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "photos/me.png"}});
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), Source::Camera);
    EXPECT_FALSE(picker->allowsEditing());
    auto run = runOf(picker);
    EXPECT_THAT(socket->answers(), IsEmpty()) << "nothing before the user has finished";
    settle();

    // The shot is answered at once, while the picker is still presented.
    ASSERT_TRUE(picker->shootPicture());
    EXPECT_THAT(socket->answers(), ElementsAre(photoAnswer("photos/me.png")));
    // JPEG whatever the extension, at the photo quality.
    fs::path stored = Home::documents() / "photos/me.png";
    std::string bytes = contents(stored);
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 FF is the JPEG start-of-image marker followed by another marker. It shows the .png
    // name did not change the format.
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    // This writes a reference JPEG of the same device picture at
    // CameraViewController::kPhotoQuality. Byte equality with the stored file shows the run used
    // that quality.
    ASSERT_TRUE(ImageService::instance()->writeImageAsJPEG(UIImagePickerController::devicePicture(),
                                                           CameraViewController::kPhotoQuality, "reference.jpg",
                                                           [](const Dictionary&) {}, [](const Dictionary&) {}));
    EXPECT_EQ(bytes, contents(Home::documents() / "reference.jpg"));
    auto decoded = UIImage::decodedImageWithContentsOfFile(stored.string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize(), (CGSize{640, 480}));

    // The picker closes; the run lets go of itself once it has gone.
    EXPECT_FALSE(run.expired());
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(run.expired());
    // A late event of the closed picker answers nothing more.
    picker->cancelPicking();
    EXPECT_EQ(socket->answers().size(), 1u);
}

// Each of three paths must fail: one through a symlink leading outside documents, one climbing out
// with "..", and an empty one. Each gets callback "bad" with a non-empty errorDescription, the
// picker still closes, and nothing is written outside documents.
TEST_F(CameraCallsTest, AFailedWriteIsThePagesFailure) {
    withCamera();
    fs::path outside = home->path() / "outside";
    fs::create_directories(outside);
    // The link sits inside documents but points to home/outside, which the test requires to stay
    // empty.
    fs::create_symlink(outside, Home::documents() / "link");
    for (const std::string path : {"link/me.jpg", "../me.jpg", ""}) {
        auto socket = call("takePicture", Dictionary{{"filenameWithPath", path}});
        auto picker = presentedPicker();
        ASSERT_TRUE(picker) << path;
        ASSERT_TRUE(picker->shootPicture()) << path;
        auto answers = socket->answers();
        ASSERT_EQ(answers.size(), 1u) << path;
        EXPECT_EQ(stringAtKeyPath(answers[0], "callback", ""), "bad") << path;
        EXPECT_FALSE(stringAtKeyPath(answers[0], "parameters.errorDescription", "").empty()) << path;
        settle();
        EXPECT_FALSE(root->presentedViewController()) << path;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(home->path() / "me.jpg"));
}

// Two cancels in a row still produce exactly one refusal. The run ends only after the dismissal
// has settled.
TEST_F(CameraCallsTest, CancelOnAPhoneClosesThePickerAndAnswersOnce) {
    withCamera();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "me.jpg"}});
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    auto run = runOf(picker);
    settle();
    picker->cancelPicking();
    picker->cancelPicking();
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled)));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(run.expired());
}

// On a tablet nothing is presented modally. One popover is shown in the root's view, anchored at a
// 1 by 1 rect at the view frame's origin with any arrow direction. The run keeps it as
// popOverController.
TEST_F(CameraCallsTest, OnATabletThePickerIsAPopoverAtTheRootsOrigin) {
    asTablet();
    withCamera();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "tablet.jpg"}});
    EXPECT_FALSE(root->presentedViewController());
    auto shown = UIPopoverController::visiblePopovers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->presentedInView(), root->view());
    EXPECT_EQ(shown[0]->presentedFromRect(), CGRect(root->view()->frame().origin, CGSize{1, 1}));
    EXPECT_EQ(shown[0]->permittedArrowDirections(), UIPopoverArrowDirectionAny);
    auto picker = popoverPicker();
    ASSERT_TRUE(picker);
    auto run = runOf(picker);
    EXPECT_EQ(run.lock()->popOverController(), shown[0]);

    // In the popover, a shot answers, closes the popover and frees the run at once, with no settle
    // needed.
    ASSERT_TRUE(picker->shootPicture());
    EXPECT_THAT(socket->answers(), ElementsAre(photoAnswer("tablet.jpg")));
    EXPECT_THAT(UIPopoverController::visiblePopovers(), IsEmpty());
    EXPECT_TRUE(run.expired());
}

// Unlike on a phone, a cancel in a popover answers but leaves the popover up. Only the user's own
// dismissal ends the run, and that dismissal adds no second answer.
TEST_F(CameraCallsTest, ATabletCancelIsAnsweredOnceAndThePopoverWaitsForTheUser) {
    asTablet();
    withCamera();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "tablet.jpg"}});
    auto picker = popoverPicker();
    ASSERT_TRUE(picker);
    auto run = runOf(picker);
    picker->cancelPicking();
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled)));
    // The popover stays for the user to close, and the run with it.
    settle();
    auto shown = UIPopoverController::visiblePopovers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(run.expired());
    shown[0]->userDismiss();
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled)));
    EXPECT_TRUE(run.expired());
}

// The cancel has already answered, so a later shot writes no file and adds no answer. It still
// closes the popover and ends the run.
TEST_F(CameraCallsTest, APickAfterATabletCancelWritesNothingAndClosesThePopover) {
    asTablet();
    withCamera();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "late.jpg"}});
    auto picker = popoverPicker();
    ASSERT_TRUE(picker);
    auto run = runOf(picker);
    picker->cancelPicking();
    // The popover is still there and the user shoots after all.
    ASSERT_TRUE(picker->shootPicture());
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled)));
    EXPECT_FALSE(fs::exists(Home::documents() / "late.jpg"));
    EXPECT_THAT(UIPopoverController::visiblePopovers(), IsEmpty());
    EXPECT_TRUE(run.expired());
}

// A popover the user closes counts as a cancel: it is answered once, nothing is written, and the
// run ends.
TEST_F(CameraCallsTest, ATabletPopoverClosedByTheUserIsACancel) {
    asTablet();
    auto socket = call("choosePicture", Dictionary{{"filenameWithPath", "p.jpg"}});  // no camera: the library
    auto shown = UIPopoverController::visiblePopovers();
    ASSERT_EQ(shown.size(), 1u);
    auto run = runOf(popoverPicker());
    shown[0]->userDismiss();
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled)));
    EXPECT_TRUE(run.expired());
    EXPECT_FALSE(fs::exists(Home::documents() / "p.jpg"));
}

// With no camera, choosePicture skips the action sheet despite the button titles and goes straight
// to the library picker.
TEST_F(CameraCallsTest, WithoutACameraChoosePictureOpensTheLibraryAtOnce) {
    auto socket = call("choosePicture", Dictionary{{"filenameWithPath", "library/pick.jpg"},
                                                   {"cameraButtonTitle", "Shoot"},
                                                   {"libraryButtonTitle", "Album"},
                                                   {"dialogTitle", "Where from?"}});
    EXPECT_FALSE(PhotoService::instance()->actionSheet()) << "no sheet";
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    // The image is 8 by 6 pixels with 3 channels, so 8*6*3 = 144 bytes of one repeated value.
    // Decoding the stored file back to 8 by 6 shows the picked image is the one written.
    auto own = UIImage::imageWithPixels(std::string(8 * 6 * 3, '\x7f'), 3, 8, 6);
    ASSERT_TRUE(picker->pickPicture(own));
    EXPECT_THAT(socket->answers(), ElementsAre(photoAnswer("library/pick.jpg")));
    auto decoded = UIImage::decodedImageWithContentsOfFile((Home::documents() / "library/pick.jpg").string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize(), (CGSize{8, 6}));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(CameraCallsTest, WithACameraChoosePictureAsksOnASheet) {
    withCamera();
    // Each case gives the page's titles, the expected buttons in camera, library, cancel order,
    // the index tapped, and the source expected to open.
    struct Case {
        const char* what;
        Dictionary titles;
        std::vector<std::string> buttons;
        int tap;
        std::optional<Source> opens;  // none: cancelled
    };
    // The third case shows that empty camera and library titles fall back to the defaults, just
    // like absent ones.
    const Case cases[] = {
        {"the page's titles, camera", Dictionary{{"cameraButtonTitle", "Shoot"}, {"libraryButtonTitle", "Album"},
                                                 {"cancelButtonTitle", "Never mind"}, {"dialogTitle", "Where from?"}},
         {"Shoot", "Album", "Never mind"}, 0, Source::Camera},
        {"default titles, library", Dictionary{}, {"Take Photo", "Choose from Library", "Cancel"}, 1,
         Source::PhotoLibrary},
        {"empty titles, cancel", Dictionary{{"cameraButtonTitle", ""}, {"libraryButtonTitle", ""}},
         {"Take Photo", "Choose from Library", "Cancel"}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        Dictionary parameters = c.titles;
        parameters["filenameWithPath"] = "chosen.jpg";
        auto socket = call("choosePicture", parameters);
        auto sheet = PhotoService::instance()->actionSheet();
        ASSERT_TRUE(sheet) << c.what;
        EXPECT_EQ(sheet->shownInView(), window) << c.what;
        // The sheet's title is the page's dialogTitle, or empty when the page gives none.
        EXPECT_EQ(sheet->title(), stringAtKeyPath(c.titles, "dialogTitle", "")) << c.what;
        std::vector<std::string> buttons;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) buttons.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(buttons, c.buttons) << c.what;
        // In every case the cancel button is the third, index 2.
        EXPECT_EQ(sheet->cancelButtonIndex(), 2) << c.what;
        runUntilIdle();
        sheet->tapButtonAtIndex(c.tap);
        runUntilIdle();
        // A cancel from the sheet is refused once and presents no picker, so the loop moves on to
        // the next case.
        if (!c.opens) {
            EXPECT_THAT(socket->answers(), ElementsAre(refused(kCanceled))) << c.what;
            EXPECT_FALSE(root->presentedViewController()) << c.what;
            continue;
        }
        auto picker = presentedPicker();
        ASSERT_TRUE(picker) << c.what;
        EXPECT_EQ(picker->sourceType(), *c.opens) << c.what;
        // Camera cases finish by shooting and library cases by picking; either must succeed and
        // answer with chosen.jpg.
        EXPECT_TRUE(*c.opens == Source::Camera ? picker->shootPicture() : picker->pickPicture()) << c.what;
        EXPECT_THAT(socket->answers(), ElementsAre(photoAnswer("chosen.jpg"))) << c.what;
        // Settling closes this picker before the next case's call.
        settle();
    }
}

// The second choosePicture takes over. The first sheet's library tap now serves the second call,
// so only second.jpg is answered and first.jpg is never written.
TEST_F(CameraCallsTest, ASecondChoosePictureReplacesTheFirst) {
    withCamera();
    auto first = call("choosePicture", Dictionary{{"filenameWithPath", "first.jpg"}});
    auto firstSheet = PhotoService::instance()->actionSheet();
    auto second = call("choosePicture", Dictionary{{"filenameWithPath", "second.jpg"}});
    runUntilIdle();
    firstSheet->tapButtonAtIndex(1);
    runUntilIdle();
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickPicture());
    EXPECT_THAT(first->answers(), IsEmpty());
    EXPECT_THAT(second->answers(), ElementsAre(photoAnswer("second.jpg")));
    EXPECT_FALSE(fs::exists(Home::documents() / "first.jpg"));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

// The second call has already been answered through the first sheet. So cancelling on the second
// sheet adds no refusal, answers the first call nothing, and presents nothing.
TEST_F(CameraCallsTest, TheOtherSheetStillOpenAnswersNothingMore) {
    withCamera();
    auto first = call("choosePicture", Dictionary{{"filenameWithPath", "first.jpg"}});
    auto firstSheet = PhotoService::instance()->actionSheet();
    auto second = call("choosePicture", Dictionary{{"filenameWithPath", "second.jpg"}});
    auto secondSheet = PhotoService::instance()->actionSheet();
    ASSERT_NE(firstSheet, secondSheet);
    runUntilIdle();
    firstSheet->tapButtonAtIndex(1);
    runUntilIdle();
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickPicture());
    settle();
    // The user now takes the other sheet's cancel, then its camera button.
    secondSheet->tapButtonAtIndex(secondSheet->cancelButtonIndex());
    runUntilIdle();
    EXPECT_THAT(first->answers(), IsEmpty());
    EXPECT_THAT(second->answers(), ElementsAre(photoAnswer("second.jpg")));
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(CameraCallsTest, TakeVideoNeedsMoviesOnTheChosenSource) {
    // A camera for pictures only is the source chosen, and it has no movies.
    withCamera({kUTTypeImage});
    EXPECT_THAT(call("takeVideo", Dictionary{{"filenameWithPath", "clip.mov"}})->answers(),
                ElementsAre(refused(kNoVideo)));
    // Without a camera the library is chosen; without movies there either, the same.
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, false);
    UIImagePickerController::setSourceTypeAvailable(Source::PhotoLibrary, true, {kUTTypeImage});
    // The call here carries no filenameWithPath, and the refusal still comes at once with no
    // picker left after settling.
    EXPECT_THAT(call("takeVideo")->answers(), ElementsAre(refused(kNoVideo)));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

// A recorded movie is not copied to the page's filenameWithPath. The answer names a file in
// Home::tmp holding the camera movie's bytes, with moviePath and movieURL for that same file.
TEST_F(CameraCallsTest, ARecordedVideoIsAnsweredWhereThePlatformLeftIt) {
    withCamera();
    fs::path movie = home->path() / "camera.mov";
    std::ofstream(movie) << "frames";
    UIImagePickerController::setCameraMovieFile(movie.string());
    auto socket = call("takeVideo", Dictionary{{"filenameWithPath", "clips/clip.mov"}});
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), Source::Camera);
    // takeVideo limits the picker to movies and allows editing, unlike takePicture's picker.
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{kUTTypeMovie});
    EXPECT_TRUE(picker->allowsEditing());
    ASSERT_TRUE(picker->recordMovie());
    auto answers = socket->answers();
    ASSERT_EQ(answers.size(), 1u);
    std::string path = stringAtKeyPath(answers[0], "parameters.moviePath", "");
    EXPECT_EQ(fs::path(path).parent_path(), Home::tmp());
    EXPECT_EQ(answers[0], ok(Dictionary{{"movieURL", "file://" + path}, {"moviePath", path}}));
    EXPECT_EQ(contents(path), "frames");
    EXPECT_FALSE(fs::exists(Home::documents() / "clips/clip.mov"));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

// Without a camera takeVideo opens the library. A picked movie is answered with its own path and
// file URL.
TEST_F(CameraCallsTest, APickedLibraryMovieIsAnsweredWithItsOwnPath) {
    auto socket = call("takeVideo");
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    ASSERT_TRUE(picker->pickMovie(URL::fileURLWithPath("/media/holiday.mov")));
    EXPECT_THAT(socket->answers(),
                ElementsAre(ok(Dictionary{{"movieURL", "file:///media/holiday.mov"}, {"moviePath", "/media/holiday.mov"}})));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

// The creator's shared_ptr dies at the closing brace. The run still stays alive while its picker
// is shown, and after the cancel, until settle lets the dismissal end.
TEST_F(CameraCallsTest, TheRunOutlivesItsCreatorUntilThePickerHasGone) {
    withCamera();
    std::weak_ptr<CameraViewController> run;
    {
        auto camera = CameraViewController::create();
        run = camera;
        camera->takePictureWithFilename("kept.jpg", [](const Dictionary&) {}, [](const Dictionary&) {});
    }
    ASSERT_FALSE(run.expired());
    EXPECT_TRUE(run.lock()->isRunning());
    presentedPicker()->cancelPicking();
    EXPECT_FALSE(run.expired()) << "until the dismissal has ended";
    settle();
    EXPECT_TRUE(run.expired());
}

// Another controller already presented on the root keeps the picker from showing. The page gets
// kPickerNotShown and the blocker stays presented.
TEST_F(CameraCallsTest, ARefusedPresentationIsAnsweredAndEndsTheRun) {
    withCamera();
    auto blocker = std::make_shared<UIViewController>();
    root->presentViewController(blocker, false);
    runUntilIdle();
    auto socket = call("takePicture", Dictionary{{"filenameWithPath", "me.jpg"}});
    settle();
    EXPECT_THAT(socket->answers(), ElementsAre(refused(CameraViewController::kPickerNotShown)));
    EXPECT_EQ(root->presentedViewController(), blocker);
}

// Without a page: the hold of a run still waiting for its user is process state.
class CameraRunResetTest : public RuntimeTest {};

// The run starts with no page. Once the creator and the test's own counter are dropped, only the
// run holds the answer callbacks. heldByTheRun therefore shows that Instances::reset releases
// those callbacks together with the run.
TEST_F(CameraRunResetTest, AResetLetsGoOfARunStillShown) {
    UIImagePickerController::setSourceTypeAvailable(Source::Camera, true);
    auto root = ApplicationViewController::create();
    ApplicationManager::instance()->setCurrentRootViewController(root);
    std::weak_ptr<CameraViewController> run;
    // Both callbacks capture this counter, so its weak_ptr reports whether anything still holds
    // them.
    auto answers = std::make_shared<int>(0);
    std::weak_ptr<int> heldByTheRun = answers;
    {
        auto camera = CameraViewController::create();
        run = camera;
        camera->takePictureWithFilename("me.jpg", [answers](const Dictionary&) { ++*answers; },
                                        [answers](const Dictionary&) { ++*answers; });
    }
    answers.reset();
    runUntilIdle();
    ASSERT_FALSE(run.expired());
    EXPECT_TRUE(run.lock()->isRunning());
    platform::foundation::Instances::reset();
    EXPECT_TRUE(run.expired());
    EXPECT_TRUE(heldByTheRun.expired()) << "the answers go with the run";
}

}  // namespace
}  // namespace kestrane::test

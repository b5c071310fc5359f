/*
 * Drives the Sample app through its launch and checks what its About page does, using the console
 * log, the recorded file and the device state. The page records about one second of audio into the
 * documents folder and plays it back. It also lights the torch for a second and previews a note
 * once its tab is tapped. Both tests start from launchPastTheInitialView, which leaves the tabs
 * loaded. Every wait is driven through advance and runUntilIdle, so the clip's length is measured
 * on that clock.
 */
#include "support/SampleLaunch.h"

#include <filesystem>

#include "platform/capture/AVCaptureDevice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITabBar.h"
#include "platform/web/UIWebView.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/core/PreviewFileService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/WebViewController.h"
#include "support/SoundFiles.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
namespace fs = std::filesystem;

// The sample's About page records a clip through the audio family and plays it back.
class AudioSampleTest : public SampleLaunchTest {
protected:
    // The sample launched and taken past its initial view, as its user would:
    // the tabs load, the About tab among them.
    std::shared_ptr<ApplicationViewController> launchPastTheInitialView() {
        launch("Sample");
        waitForPages();
        auto root = ApplicationManager::instance()->currentRootViewController();
        // The initial view goes with a 0.3 s fade. The later 0.5 s advance outlasts that
        // transition before the second waitForPages. The completion block ignores its arguments.
        root->dismissInitialView(Dictionary{{"duration", 0.3}, {"curve", "easeInOut"}, {"transition", "fade"}},
                                 [](bool, const std::string&) {});
        advance(Seconds(0.5));
        waitForPages();
        return root;
    }
};

TEST_F(AudioSampleTest, TheAboutPageRecordsAClipIntoTheDocumentsFolderAndPlaysItBack) {
    auto root = launchPastTheInitialView();
    // This is an ASSERT because without this line the page never ran, and every later check would
    // fail for that one reason.
    ASSERT_TRUE(log->contains("console.log: about: opened at /"));
    EXPECT_FALSE(log->contains("about: could not record"));

    // The clip's length follows this one-second advance: 44100 frames at 44100 Hz below is exactly
    // that second.
    advance(Seconds(1));
    runUntilIdle();
    fs::path clip = Home::documents() / "recordings/about.wav";
    // The log names the clip by its file URL, so the expected text is built from the same
    // documents path. On failure the whole log is printed to show what the page said instead.
    EXPECT_TRUE(log->contains("console.log: about: recorded about 1 s of audio to " +
                              URL::fileURLWithPath(clip.string()).absoluteString()))
        << ::testing::PrintToString(log->messages());
    auto read = sounds::readSoundFile(clip);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->info.channels, 2);
    EXPECT_EQ(read->info.samplerate, 44100);
    EXPECT_EQ(read->info.frames, 44100) << "one second on the run loop's clock";
    EXPECT_TRUE(log->contains("Audio play started"));
    EXPECT_TRUE(log->contains("console.log: about: playing the clip back"));
    // A further second lets playback run before the played-back line is looked for.
    advance(Seconds(1));
    EXPECT_TRUE(log->contains("Audio really played: YES"));
}

// The About page also lights the torch for a second, and previews its note once its tab is chosen.
TEST_F(AudioSampleTest, TheAboutPageFlashesTheTorchAndPreviewsItsNoteWhenItsTabIsChosen) {
    using namespace platform::capture;
    // The run device is set up before launch so the page's torch call finds a camera. The same
    // default device is kept here to read its torch mode afterwards.
    AVCaptureDevice::setUpRunDevice();
    auto camera = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    auto root = launchPastTheInitialView();
    ASSERT_TRUE(log->contains("console.log: about: torch on asked")) << ::testing::PrintToString(log->messages());
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::On);
    // After one second the page has switched the torch off again. Nothing is previewed yet because
    // its tab has not been chosen.
    advance(Seconds(1));
    runUntilIdle();
    EXPECT_TRUE(log->contains("console.log: about: torch toggled"));
    EXPECT_EQ(camera->torchMode(), AVCaptureTorchMode::Off);
    EXPECT_FALSE(log->contains("about: previewing"));

    // The user closes the Clock tab's modal and comes to the About tab.
    ASSERT_TRUE(log->contains("console.log: about: wrote "));
    // A modal is dismissed only if one is up, so the tab bar tap is not covered.
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
    runUntilIdle();
    // The tap goes to tab item 2; the previewing log line below shows the About page reacting to
    // it.
    root->tabBarController()->tabBar()->tapItemAtIndex(2);
    advance(Seconds(1));
    runUntilIdle();
    EXPECT_TRUE(log->contains("console.log: about: previewing notes/about.txt"))
        << ::testing::PrintToString(log->messages());
    auto preview = PreviewFileService::instance()->shownPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->document().name, "about.txt");
    ASSERT_FALSE(preview->document().firstLines.empty());
    // The preview's first line must begin with "Opened at ". The empty check above keeps the index
    // in range, and the line itself is printed on failure.
    EXPECT_TRUE(preview->document().firstLines[0].starts_with("Opened at ")) << preview->document().firstLines[0];
}

}  // namespace
}  // namespace kestrane::test

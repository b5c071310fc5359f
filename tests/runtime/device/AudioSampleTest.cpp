#include "support/RuntimeTest.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/AppDelegate.h"
#include "runtime/core/ApplicationManager.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/WebViewController.h"
#include "support/SoundFiles.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
namespace fs = std::filesystem;

// The sample's About page records a clip through the audio family and plays it back.
class AudioSampleTest : public RuntimeTest {
protected:
    void launchSample() {
        fs::path bundle = bundles.path() / "Sample.app";
        fs::copy(fs::path(KESTRANE_SOURCE_DIR) / "examples/Sample", bundle, fs::copy_options::recursive);
        fs::copy(fs::path(KESTRANE_SOURCE_DIR) / "resources", bundle,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Bundle::setMain(std::make_shared<Bundle>(bundle));
        NVURLProtocol::registerToReceiveRequests();
        auto app = platform::uikit::UIApplication::sharedApplication();
        app->setDelegate(AppDelegate::create());
        ASSERT_TRUE(app->launch());
    }
    void waitForPages() {
        auto root = ApplicationManager::instance()->currentRootViewController();
        ASSERT_TRUE(loop().runUntil([&] {
            for (const auto& [id, page] : root->allWebViewControllers())
                if (page->webView() && page->webView()->isLoading()) return false;
            return true;
        }));
        runUntilIdle();
    }

    TempDir bundles;
};

TEST_F(AudioSampleTest, TheAboutPageRecordsAClipIntoTheDocumentsFolderAndPlaysItBack) {
    launchSample();
    waitForPages();
    auto root = ApplicationManager::instance()->currentRootViewController();
    // Past the initial view the tabs load, the About tab among them.
    root->dismissInitialView(Dictionary{{"duration", 0.3}, {"curve", "easeInOut"}, {"transition", "fade"}},
                             [](bool, const std::string&) {});
    advance(Seconds(0.5));
    waitForPages();
    ASSERT_TRUE(log->contains("console.log: about: opened at /"));
    EXPECT_FALSE(log->contains("about: could not record"));

    advance(Seconds(1));
    runUntilIdle();
    fs::path clip = Home::documents() / "recordings/about.wav";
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
    advance(Seconds(1));
    EXPECT_TRUE(log->contains("Audio really played: YES"));
}

}  // namespace
}  // namespace kestrane::test

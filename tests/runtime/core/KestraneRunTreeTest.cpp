#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/uikit/UIImage.h"
#include "support/KestraneChild.h"
#include "support/SampleLaunch.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;

// `kestrane run` on the sample bundle as a child process whose output the
// test reads as it comes.
class KestraneRunTreeTest : public ::testing::Test, protected KestraneChild {
protected:
    // The child goes before its home folder.
    void TearDown() override { killChild(); }
    // `change` may alter the copied bundle before the run.
    void start(double seconds, const std::function<void(const fs::path&)>& change = {}) {
        fs::path bundle = assembleSample("Sample", bundles.path());
        if (change) change(bundle);
        ASSERT_TRUE(spawn(KESTRANE_BINARY, {"run", bundle.string(), "--home", home.path().string(), "--for",
                                            std::to_string(seconds)}));
    }
    // The tree printed for `reason`, once it is complete.
    std::string tree(const std::string& reason, std::string::size_type from = 0) {
        auto begin = readUntil("UI tree (" + reason + "):\n", from);
        if (begin == std::string::npos) return {};
        auto end = readUntil("\n    right", begin);
        if (end == std::string::npos) return {};
        end = readUntil("\n", end + 1);
        return received.substr(begin, end - begin + 1);
    }

    // The tree asked for with SIGUSR1 once the clock tab's modal has gone: the
    // page asks to close it, and the dismissal ends a moment later.
    std::string treeOnceTheModalClosed(std::string::size_type from) {
        // The page's line can come before `from` (it is logged once, whenever its timer fires).
        if (readUntil("modal: closing") == std::string::npos) return {};
        for (int attempt = 0; attempt < 20000; ++attempt) {
            if (kill(pid, SIGUSR1) != 0) return {};
            std::string shown = tree("SIGUSR1", from);
            if (shown.empty() || shown.find("modal 0") == std::string::npos) return shown;
            from = received.find(shown, from) + shown.size();
        }
        return {};
    }

    TempDir bundles;
    TempDir home;
};

TEST_F(KestraneRunTreeTest, PrintsTheSampleTreeOnceStartedAndAgainOnSIGUSR1) {
    start(30);
    std::string first = tree("started");
    ASSERT_FALSE(first.empty()) << received;
    std::string application = (home.path() / "Documents/Application").string();
    for (const std::string& expected : std::vector<std::string>{
             // The sample starts on its initial view: its page is the one preload, no tabs or drawers yet.
             std::string("\n  tabs (none)\n"),
             "\n  preloads\n",
             "\"welcome\" file://" + application + "/welcome/index.html\n",
             "\n    left (none)\n    right (none)\n",
         }) {
        EXPECT_NE(first.find(expected), std::string::npos) << "missing: " << expected << "\n" << first;
    }
    // The sample's stylesheet was taken.
    EXPECT_NE(received.find("No errors loading styles"), std::string::npos) << received;

    // Past the initial view: the tabs and the drawer. What the pages do through the API comes
    // at their own pace, so it is looked for in the tree asked for once they have said so.
    std::string past = tree("initial view dismissed", received.find(first) + first.size());
    ASSERT_FALSE(past.empty()) << received;
    for (const std::string& expected : std::vector<std::string>{
             std::string("\n    tab 0 ScreenController#"),
             "\n      layer 0 ContainerViewController#",
             " file://" + application + "/home/index.html#news\n",
             "\n    tab 1 ScreenController#",
             " file://" + application + "/clock/index.html?ticks=3\n",
             "\n    tab 2 ScreenController#",
             " file://" + application + "/about/index.html#team\n",
             "\"news\" file://" + application + "/news/index.html\n",
             "\n    left\n",
             " file://" + application + "/drawer/index.html\n",
             "\n    right (none)\n",
         }) {
        EXPECT_NE(past.find(expected), std::string::npos) << "missing: " << expected << "\n" << past;
    }

    // Each page reports when it is done.
    for (const std::string& line : std::vector<std::string>{
             "welcome: dismissed, the tabs are shown", "home: animationEnded",
             "detail: closed its own layer", "layers: added 2 markers", "news: the bar is styled",
             "clock: opened a modal", "clock: status bar shown light", "clock: tabs may turn to portrait and landscape",
             "drawer: theme dark.css loaded", "drawer: Clock tab badge set"}) {
        EXPECT_NE(readUntil(line), std::string::npos) << "missing: " << line << "\n" << received;
    }
    // The About tab leaves a note in the documents folder through the file family.
    fs::path note = home.path() / "Documents/notes/about.txt";
    EXPECT_NE(readUntil("about: wrote file://" + note.string()), std::string::npos) << received;
    EXPECT_TRUE(fs::is_regular_file(note)) << received;
    // Its confirm() shown as a native alert and answered by the run's user.
    EXPECT_NE(received.find("Page confirm of file://: \"Keep a note of this visit?\" -> OK"), std::string::npos) << received;
    EXPECT_NE(received.find("about: keep a note of this visit? true"), std::string::npos) << received;
    EXPECT_NE(received.find("native-styles/dark.css"), std::string::npos) << received;

    std::string again = treeOnceTheModalClosed(received.find(past) + past.size());
    ASSERT_FALSE(again.empty()) << received;
    for (const std::string& expected : std::vector<std::string>{
             // The home page pushed the layers page through the API; that page opened a map layer
             // and a detail layer that closed itself again.
             std::string("\n      layer 1 ContainerViewController#"),
             " file://" + application + "/layers/index.html\n",
             "\n      layer 2 ContainerViewController#",
             "\n        page MapViewController#",
             " file://" + application + "/map/index.html\n",
             // The news page opened itself over them and styled the bar through the API, its back
             // button coloured by the stylesheet's "back-button" rule.
             "\n      layer 3 ContainerViewController#",
             "\n      bar \"News\" class \" news\" tint #8F2A2A left [] right [\"Share\"] back \"Map\" #FFD27F\n",
             // The clock tab showed the status bar light and let every tab turn (2 + 8 + 16).
             "):\nstatus bar style 1\napplication\n",
             "\n    tab 0 ScreenController#",
             "\n      allowed orientations 26\n",
         }) {
        EXPECT_NE(again.find(expected), std::string::npos) << "missing: " << expected << "\n" << again;
    }
    EXPECT_EQ(again.find("layers/detail.html"), std::string::npos) << again;
    // The clock tab's modal was shown, then took itself away.
    EXPECT_NE(received.find("Page loaded: file://" + application + "/modal/index.html \"Modal\""), std::string::npos);
    EXPECT_EQ(again.find("/modal/index.html"), std::string::npos) << again;
    // Every tab took the clock's orientations.
    size_t restricted = 0;
    for (auto at = again.find("allowed orientations"); at != std::string::npos;
         at = again.find("allowed orientations", at + 1))
        ++restricted;
    EXPECT_EQ(restricted, 3u) << again;
    // The same screens as before: the pages changed the UI, not the application.
    auto tabZero = [](const std::string& text) {
        auto at = text.find("tab 0 ScreenController#");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_FALSE(tabZero(past).empty());
    EXPECT_EQ(tabZero(again), tabZero(past));

    // The signal only woke the run loop: the runtime still runs and stops as asked.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_NE(readUntil("Kestrane stopped"), std::string::npos) << received;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << received;
}

TEST_F(KestraneRunTreeTest, WritesAPictureOfTheScreenOnSIGUSR2) {
    // Room under a sanitizer for the first picture, which opens the drawing and
    // image libraries, and for this test's look at its pixels before the
    // second; the child is ended at the test's end whatever its bound.
    start(90);
    for (const std::string& line : std::vector<std::string>{"news: the bar is styled", "clock: opened a modal",
                                                            "drawer: theme dark.css loaded"}) {
        ASSERT_NE(readUntil(line), std::string::npos) << "missing: " << line << "\n" << received;
    }
    ASSERT_FALSE(treeOnceTheModalClosed(0).empty()) << received;
    ASSERT_EQ(kill(pid, SIGUSR2), 0);
    const std::string written = "Screenshot written to ";
    auto at = readUntil(written);
    ASSERT_NE(at, std::string::npos) << received;
    auto end = readUntil("\n", at);
    fs::path file = received.substr(at + written.size(), end - at - written.size());
    EXPECT_EQ(file, home.path() / "screenshot-1.png");
    auto image = platform::uikit::UIImage::decodedImageWithContentsOfFile(file.string());
    ASSERT_TRUE(image) << received;
    EXPECT_EQ(image->pixelSize().width, 750);
    EXPECT_EQ(image->pixelSize().height, 1334);
    // The application shows: the News layer of the Home tab under its bar in the
    // dark theme's tint, the tab bar at the bottom, and the News page as a panel
    // with its title above the middle and its URL below, both darker than the panel.
    auto pixel = [&](int x, int y) {
        size_t at = (size_t(y) * 750 + size_t(x)) * size_t(image->bands());
        return image->pixels().substr(at, 3);
    };
    EXPECT_EQ(pixel(200, 50), std::string("\x8f\x2a\x2a", 3));
    EXPECT_EQ(pixel(740, 120), std::string("\x8f\x2a\x2a", 3));
    EXPECT_NE(pixel(200, 140), std::string("\x8f\x2a\x2a", 3));
    auto brightness = [](const std::string& rgb) {
        return int(static_cast<unsigned char>(rgb[0])) + static_cast<unsigned char>(rgb[1]) +
               static_cast<unsigned char>(rgb[2]);
    };
    std::string panel = pixel(375, 300);
    EXPECT_EQ(pixel(20, 1200), panel);
    EXPECT_GT(brightness(panel), 600);
    EXPECT_LT(brightness(pixel(20, 1320)), 200);  // the tab bar
    EXPECT_LT(brightness(pixel(730, 1250)), 200);
    auto darkIn = [&](int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 750; ++x) dark += brightness(pixel(x, y)) < brightness(panel) - 200 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkIn(615, 665), 100);  // the title
    EXPECT_GT(darkIn(670, 710), 100);  // the URL
    EXPECT_EQ(darkIn(150, 600), 0);

    // A second picture does not replace the first.
    ASSERT_EQ(kill(pid, SIGUSR2), 0);
    EXPECT_NE(readUntil(written + (home.path() / "screenshot-2.png").string()), std::string::npos) << received;
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(KestraneRunTreeTest, AnInitialViewWithoutAContinueLinkIsDismissedByTheRoot) {
    start(30, [](const fs::path& bundle) {
        std::ofstream(bundle / "Application/build/welcome/index.html", std::ios::trunc)
            << "<!DOCTYPE html><html><head><title>Plain welcome</title></head><body>Hello</body></html>\n";
    });
    ASSERT_FALSE(tree("started").empty()) << received;
    EXPECT_NE(readUntil("Dismissing the initial view, as its user would"), std::string::npos) << received;
    std::string past = tree("initial view dismissed");
    ASSERT_FALSE(past.empty()) << received;
    EXPECT_NE(past.find("\n    tab 0 ScreenController#"), std::string::npos) << past;
    EXPECT_EQ(received.find("The initial view stays"), std::string::npos) << received;
}

}  // namespace
}  // namespace kestrane::test

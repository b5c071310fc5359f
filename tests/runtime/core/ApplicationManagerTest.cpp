/*
 * Tests the ApplicationManager singleton through its public calls. They cover edge mode read from
 * the "legacymode" user default, swapping the current application, status-bar tap handlers, the
 * device wipe of the documents folder, forced orientation, and the modal-transition watcher. Wipe
 * tests install a BundleFixture and fill Home::documents() before each wipe, then compare what is
 * left. Orientation tests either watch device notifications or replace the device's orientation
 * operation in the object runtime. Watcher tests post animation commit and stop notifications and
 * count the modalTransitionEnded events that reach the run loop.
 */
#include "support/RuntimeTest.h"

#include <filesystem>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objrt/Implementation.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/EventService.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "support/BundleFixture.h"

namespace kestrane::test {

using namespace platform::foundation;

// One row of the edge-mode table: the value to store under "legacymode", or nullopt to leave the
// key unset, and the edgeModeEnabled result expected from it.
struct LegacyModeCase {
    std::optional<Value> stored;
    bool edgeMode;
    // Lets gtest print a readable parameter in failure output: the stored value as JSON, or
    // "absent".
    friend void PrintTo(const LegacyModeCase& c, std::ostream* out) {
        *out << (c.stored ? writeJSON(*c.stored) : "absent");
    }
};

class EdgeModeTest : public RuntimeTest, public ::testing::WithParamInterface<LegacyModeCase> {};

TEST_P(EdgeModeTest, EdgeModeIsOffOnlyWhenLegacyModeReadsTrue) {
    // The key is written only when the row has a value, so the nullopt row checks the case where
    // the default was never set.
    if (GetParam().stored) UserDefaults::standard().setObject("legacymode", *GetParam().stored);
    EXPECT_EQ(ApplicationManager::instance()->edgeModeEnabled(), GetParam().edgeMode);
}

// In this table, true, 1, "true" and "YES" turn edge mode off. False, 0, "no", "0", the empty
// string and an absent key leave it on.
INSTANTIATE_TEST_SUITE_P(Table, EdgeModeTest,
                         ::testing::Values(LegacyModeCase{std::nullopt, true}, LegacyModeCase{Value(true), false},
                                           LegacyModeCase{Value(false), true}, LegacyModeCase{Value(1), false},
                                           LegacyModeCase{Value(0), true}, LegacyModeCase{Value("true"), false},
                                           LegacyModeCase{Value("YES"), false}, LegacyModeCase{Value("no"), true},
                                           LegacyModeCase{Value("0"), true}, LegacyModeCase{Value(""), true}));

TEST_F(RuntimeTest, CurrentApplicationIsASnapshotSwappedWhole) {
    auto manager = ApplicationManager::instance();
    EXPECT_FALSE(manager->currentApplication());
    auto first = std::make_shared<Application>();
    first->setApplicationId(1);
    manager->setCurrentApplication(first);
    // A shared pointer to the first application, taken before the swap below.
    auto held = manager->currentApplication();
    auto second = std::make_shared<Application>();
    second->setApplicationId(2);
    manager->setCurrentApplication(second);
    // A reader that took the old snapshot keeps it intact.
    EXPECT_EQ(held->applicationId(), 1);
    EXPECT_EQ(manager->currentApplication()->applicationId(), 2);
}

// Handlers must run in the order they were added, and each receives an empty dictionary.
TEST_F(RuntimeTest, StatusBarTapHandlersRunInOrderWithAnEmptyDictionary) {
    auto manager = ApplicationManager::instance();
    std::vector<int> calls;
    manager->addStatusBarTapHandler([&](const Dictionary& d) {
        EXPECT_TRUE(d.empty());
        calls.push_back(1);
    });
    manager->addStatusBarTapHandler([&](const Dictionary&) { calls.push_back(2); });
    manager->handleStatusBarTouchEvent();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

// --- wipe -------------------------------------------------------------------------------

struct WipeCase {
    // Turned into the test name by the generator at the end of the instantiation.
    const char* name;
    // Picks wipeDeviceButNotData over wipeDevice.
    bool keepData;
    // Written to the bundle info as NVLocalBoot.
    bool standAlone;
    // Entries expected to survive the wipe, apart from the folders the wipe makes again.
    std::vector<std::string> kept;
};

class WipeTest : public RuntimeTest, public ::testing::WithParamInterface<WipeCase> {};

TEST_P(WipeTest, RemovesEveryEntryButTheKeptOnesWithoutFollowingLinks) {
    namespace fs = std::filesystem;
    const auto& c = GetParam();
    BundleFixture bundle;
    Dictionary info = BundleFixture::defaultInfo();
    info["NVLocalBoot"] = c.standAlone;
    bundle.info(info).file("Application/build/index.html", "packaged");
    bundle.install();

    fs::path documents = Home::documents();
    // "Data" and "data2" sit beside "data" and are removed even when data is kept. This shows the
    // kept name must match exactly, with no case folding or prefix match.
    writeFile(documents / "data" / "keep.txt", "data");
    writeFile(documents / "Data" / "x.txt", "capitalised");
    writeFile(documents / "data2", "longer name");
    writeFile(documents / "apps" / "a" / "index.html", "app");
    TempDir outside;
    outside.write("target.txt", "outside");
    // Both links must be removed as links. The files they point to, outside the documents folder
    // and inside the bundle, must survive.
    fs::create_symlink(outside.path(), documents / "outside-link");
    fs::create_symlink(bundle.path() / "Application/build", documents / "Application");

    auto manager = ApplicationManager::instance();
    EXPECT_TRUE(c.keepData ? manager->wipeDeviceButNotData() : manager->wipeDevice());

    // The older flow's folders are made again, empty.
    std::vector<std::string> expected = c.kept;
    // Adds the remade folders unless a row already keeps them. For example, the "keep data" row
    // {"data"} becomes {"data", "images", "tempdata"}.
    for (const char* made : {"data", "images", "tempdata"})
        if (std::find(expected.begin(), expected.end(), made) == expected.end()) expected.push_back(made);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(documents)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    // The data folder is present either way, but its old file remains only when data was kept.
    // Otherwise it is made again empty.
    EXPECT_EQ(fs::exists(documents / "data" / "keep.txt"), c.keepData);
    // What links pointed to is untouched.
    EXPECT_EQ(readFile(outside.path() / "target.txt"), "outside");
    EXPECT_EQ(readFile(bundle.path() / "Application/build/index.html"), "packaged");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WipeTest,
    ::testing::Values(WipeCase{"everything", false, false, {}}, WipeCase{"keep data", true, false, {"data"}},
                      WipeCase{"stand-alone keeps its application", false, true, {"Application"}},
                      WipeCase{"stand-alone, keep data", true, true, {"Application", "data"}}),
    [](const ::testing::TestParamInfo<WipeCase>& info) {
        std::string name;
        // Parameter names may hold only letters, digits and underscores. Every other character
        // becomes '_', so "stand-alone, keep data" becomes "stand_alone__keep_data".
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

namespace {

// Makes a folder that cannot be emptied: read-only for a user, immutable for root (where the
// file system allows it). False when neither works here.
bool lockFolder(const std::filesystem::path& folder, bool lock) {
    namespace fs = std::filesystem;
    // For an ordinary user, dropping owner write permission stops entries inside the folder from
    // being unlinked. Restoring owner_all undoes it.
    if (geteuid() != 0) {
        fs::permissions(folder, lock ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    // Root ignores permission bits, so the folder is instead marked immutable through the
    // file-system flags ioctl, which needs an open descriptor.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // Reads the current flags first so that only the immutable bit changes. Either ioctl fails on
    // file systems without flag support, and the function then returns false.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // The descriptor is closed whether or not the flags could be changed.
    close(fd);
    return done;
}

}  // namespace

TEST_F(RuntimeTest, WipeGoesOnPastAnEntryItCannotRemove) {
    namespace fs = std::filesystem;
    BundleFixture bundle;
    bundle.install();
    fs::path documents = Home::documents();
    // Files on both sides of "locked" in name order show the wipe keeps going after the failure,
    // in whatever order it visits entries.
    writeFile(documents / "a.txt", "a");
    writeFile(documents / "locked" / "inner.txt", "inner");
    writeFile(documents / "z.txt", "z");
    // Skipped rather than failed where no locking method works.
    if (!lockFolder(documents / "locked", true)) GTEST_SKIP() << "no folder can be locked here";

    // A failed entry does not make the wipe report failure.
    EXPECT_TRUE(ApplicationManager::instance()->wipeDevice());
    // The folder is unlocked right after the wipe, before any check reads the results.
    lockFolder(documents / "locked", false);
    EXPECT_FALSE(fs::exists(documents / "a.txt"));
    EXPECT_FALSE(fs::exists(documents / "z.txt"));
    EXPECT_TRUE(fs::exists(documents / "locked" / "inner.txt"));
    // The failure is reported in the log rather than returned.
    EXPECT_TRUE(log->contains("Cannot remove "));
}

// --- orientation ------------------------------------------------------------------------

TEST_F(RuntimeTest, ForcedOrientationTurnsTheDeviceUnlessTheRootShowsItAlready) {
    using platform::uikit::UIDevice;
    using platform::uikit::UIDeviceOrientation;
    using platform::uikit::UIInterfaceOrientation;
    auto manager = ApplicationManager::instance();
    auto root = ApplicationViewController::create();
    manager->setCurrentRootViewController(root);
    auto device = UIDevice::currentDevice();
    std::vector<UIDeviceOrientation> turns;
    // Orientation change notifications are posted only after this call, so the observer below
    // would otherwise see nothing.
    device->beginGeneratingDeviceOrientationNotifications();
    NotificationCenter::defaultCenter().addObserver(
        platform::uikit::UIDeviceOrientationDidChangeNotification,
        [&](const Notification&) { turns.push_back(device->orientation()); });

    // The new root starts in portrait, so asking for portrait must not turn the device.
    ASSERT_EQ(root->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    manager->setOrientation(static_cast<int>(UIInterfaceOrientation::Portrait));
    EXPECT_TRUE(turns.empty());
    // The interface orientation LandscapeRight becomes the device orientation LandscapeLeft.
    // Exactly one change is seen.
    manager->setOrientation(static_cast<int>(UIInterfaceOrientation::LandscapeRight));
    EXPECT_EQ(turns, std::vector<UIDeviceOrientation>{UIDeviceOrientation::LandscapeLeft});
    EXPECT_EQ(device->orientation(), UIDeviceOrientation::LandscapeLeft);
}

TEST_F(RuntimeTest, ForcedOrientationGoesThroughTheDevicesOperationFoundByName) {
    using platform::uikit::UIDevice;
    using platform::uikit::UIDeviceOrientation;
    using platform::uikit::UIInterfaceOrientation;
    ApplicationManager::instance()->setCurrentRootViewController(ApplicationViewController::create());
    auto deviceClass = platform::objrt::Runtime::instance()->classNamed(UIDevice::kClassName);
    ASSERT_TRUE(deviceClass);
    std::vector<int64_t> asked;
    // Swaps the device's orientation operation, looked up by name, for a recorder that takes an
    // int64_t argument. It keeps the returned original for restoring.
    auto original = deviceClass->replaceMethod(
        UIDevice::kSetOrientationOperation,
        platform::objrt::implementation<UIDevice, void, int64_t>([&](UIDevice&, int64_t o) { asked.push_back(o); }),
        "v@:q");
    ApplicationManager::instance()->setOrientation(static_cast<int>(UIInterfaceOrientation::LandscapeRight));
    // The original is put back before any expectation runs.
    deviceClass->replaceMethod(UIDevice::kSetOrientationOperation, original, "v@:q");
    // The manager passes the interface orientation value through unchanged.
    EXPECT_EQ(asked, std::vector<int64_t>{static_cast<int64_t>(UIInterfaceOrientation::LandscapeRight)});
    // The recorder did not turn anything, so the device stays in portrait. This shows the change
    // happens only through the named operation.
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientation::Portrait);
}

// --- modal-transition watcher ------------------------------------------------------------

class ModalWatcherTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Counts every modalTransitionEnded event the watcher posts during the test.
        NotificationCenter::defaultCenter().addObserver(NVEvent::modalTransitionEnded,
                                                        [this](const Notification&) { ++ended; });
    }
    static void post(const char* notification, const char* name) {
        boost::json::object info;
        // With a null name, the info has no "name" key at all.
        if (name) info["name"] = name;
        NotificationCenter::defaultCenter().post(notification, info);
    }
    static void commit(const char* name = platform::uikit::UIModalTransitionAnimationName) {
        post(platform::uikit::UIViewAnimationDidCommitNotification, name);
    }
    static void stop(const char* name = platform::uikit::UIModalTransitionAnimationName) {
        post(platform::uikit::UIViewAnimationDidStopNotification, name);
    }
    int ended = 0;
};

TEST_F(ModalWatcherTest, CountsModalTransitionsAndTellsPagesOfEachEndOnTheMainRunLoop) {
    auto manager = ApplicationManager::instance();
    // Setting the watcher up clears any flag set beforehand.
    manager->setHasModalAnimationInProgress(true);
    manager->setupModalNotificationsWatcher();
    EXPECT_FALSE(manager->hasModalAnimationInProgress());

    // Two overlapping transitions leave the counter at two. One stop brings it to one, so the flag
    // stays set.
    commit();
    commit();
    EXPECT_TRUE(manager->hasModalAnimationInProgress());
    stop();
    EXPECT_TRUE(manager->hasModalAnimationInProgress()) << "one transition still runs";
    // The end event is queued on the main run loop, not posted inside the stop handler.
    EXPECT_EQ(ended, 0) << "the page event waits for the run loop";
    runUntilIdle();
    EXPECT_EQ(ended, 1);
    stop();
    EXPECT_FALSE(manager->hasModalAnimationInProgress());

    // Never below zero: a stray stop does not hide the next transition.
    stop();
    commit();
    EXPECT_TRUE(manager->hasModalAnimationInProgress());
    stop();
    EXPECT_FALSE(manager->hasModalAnimationInProgress());

    // Other animations are not counted.
    commit("Push Transition");
    commit(nullptr);
    EXPECT_FALSE(manager->hasModalAnimationInProgress());
    stop("Push Transition");
    runUntilIdle();
    // All queued end events are delivered by runUntilIdle before the total is read.
    EXPECT_EQ(ended, 4);
}

TEST_F(ModalWatcherTest, SetUpTwiceCountsOnceAndRemovalStopsWatching) {
    auto manager = ApplicationManager::instance();
    // The second setup must not register a second set of observers. One commit and stop then give
    // one end event and a clear flag.
    manager->setupModalNotificationsWatcher();
    manager->setupModalNotificationsWatcher();
    commit();
    stop();
    runUntilIdle();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(manager->hasModalAnimationInProgress());

    // After removal, neither commits nor stops reach the watcher.
    manager->removeModalNotificationsWatcher();
    commit();
    EXPECT_FALSE(manager->hasModalAnimationInProgress());
    stop();
    runUntilIdle();
    EXPECT_EQ(ended, 1);
}

TEST_F(ModalWatcherTest, AWatcherSeesTheToolkitsOwnModalPresentation) {
    auto manager = ApplicationManager::instance();
    manager->setupModalNotificationsWatcher();
    auto presenter = std::make_shared<platform::uikit::UIViewController>();
    auto window = platform::uikit::UIWindow::create(platform::uikit::CGRect{0, 0, 320, 480});
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    // An animated presentation posts the toolkit's own commit notification under the modal name,
    // so the flag is set at once.
    presenter->presentViewController(std::make_shared<platform::uikit::UIViewController>(), true);
    EXPECT_TRUE(manager->hasModalAnimationInProgress());
    // Moving the clock on by a second lets the animation finish, which clears the flag and
    // delivers a single end event.
    advance(Seconds(1));
    EXPECT_FALSE(manager->hasModalAnimationInProgress());
    EXPECT_EQ(ended, 1);
}

}  // namespace kestrane::test

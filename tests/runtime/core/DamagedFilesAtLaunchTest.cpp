/*
 * Tests how the process entry KestraneMain handles damaged files at launch. Unreadable user
 * defaults are moved aside, and the launch goes on with empty defaults. A damaged Info.plist ends
 * the launch with exit code 1 before a delegate is set or the web-socket service runs. A damaged
 * KestraneConfig.plist is logged and treated as absent. runEntry installs the bundle fixture and,
 * when asked, queues a terminate so that a launch which starts returns 0 instead of running on.
 */
#include "support/RuntimeTest.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/app/AppDelegate.h"
#include "support/BinaryPlistBytes.h"
#include "support/BundleFixture.h"

namespace kestrane::test {

using namespace platform::foundation;
using namespace platform::uikit;
namespace fs = std::filesystem;

class DamagedFilesAtLaunchTest : public RuntimeTest {
protected:
    // Runs the process entry; a launch that starts is terminated once it is done.
    int runEntry(bool terminateAfterLaunch) {
        bundle.install();
        // The outer task queues the terminate on the main run loop, so it runs after the launch
        // work queued there before it.
        if (terminateAfterLaunch)
            loop().post([] { RunLoop::main().post([] { UIApplication::sharedApplication()->terminate(); }); });
        // argv must be writable and null-terminated as for main, so the name lives in a local char
        // array.
        char name[] = "kestrane";
        char* argv[] = {name, nullptr};
        return KestraneMain(1, argv);
    }

    BundleFixture bundle;
};

TEST_F(DamagedFilesAtLaunchTest, DamagedUserDefaultsAreKeptAsideAndTheLaunchGoesOnWithEmptyDefaults) {
    const fs::path file = Home::preferences() / "com.example.test.plist";
    const std::string damaged = bplist::nulKeyFile();
    // Damaged bytes go to the preferences file the launch reads its defaults from.
    writeFile(file, damaged);

    EXPECT_EQ(runEntry(true), 0);
    EXPECT_TRUE(log->contains("Cannot read user defaults, starting empty"));
    EXPECT_TRUE(log->contains("Unreadable user defaults kept as " + file.string() + ".damaged-"));
    // The part after .damaged- varies, so the moved file is found by its prefix, and exactly one
    // must exist.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (hasPrefix(entry.path().filename().string(), "com.example.test.plist.damaged-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    // The file kept aside holds the damaged bytes unchanged.
    EXPECT_EQ(readFile(aside[0]), damaged);

    // The defaults started empty: the new file holds only what this launch stored.
    Instances::reset();
    auto stored = PropertyList::readDictionaryFile(file);
    ASSERT_TRUE(stored);
    std::vector<std::string> keys;
    for (const auto& entry : *stored) keys.emplace_back(entry.key());
    std::sort(keys.begin(), keys.end());
    // Only the two keys this launch stores itself appear; a key from the damaged file would show
    // up here.
    EXPECT_EQ(keys, (std::vector<std::string>{"UserAgent", "legacymode"}));
}

TEST_F(DamagedFilesAtLaunchTest, ADamagedInfoPlistFailsTheLaunchAndSaysWhich) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // One binary file with a NUL key and one XML file cut off mid-key; both must fail the launch
    // the same way.
    const std::vector<Case> cases = {
        {"a NUL key", bplist::nulKeyFile()},
        {"cut off", "<?xml version=\"1.0\"?><plist><dict><key>CFBundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Instances and log are cleared so nothing from the previous case can satisfy this one.
        Instances::reset();
        log->clear();
        bundle.file("Info.plist", c.bytes);

        // No terminate is queued: a failing launch has to return by itself, with 1.
        EXPECT_EQ(runEntry(false), 1);
        EXPECT_TRUE(log->contains("Cannot launch, a bundle file is damaged: " + (bundle.path() / "Info.plist").string()));
        // The failure comes before the web-socket service starts and before a delegate is set.
        EXPECT_FALSE(WebSocketService::instance()->serviceRunning());
        EXPECT_FALSE(UIApplication::sharedApplication()->delegate());
    }
}

TEST_F(DamagedFilesAtLaunchTest, ADamagedKestraneConfigIsLoggedAndReadAsNone) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Three kinds of damage: an XML key with an embedded NUL (the s suffix keeps the NUL inside
    // the string), binary bytes cut at 40, and a well-formed plist whose root is an array.
    const std::vector<Case> cases = {
        {"with a NUL", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0</key><true/></dict></plist>"s},
        {"truncated binary", bplist::nulKeyFile().substr(0, 40)},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instances::reset();
        log->clear();
        // Info.plist is reset to the default each time, so only the config file is damaged.
        bundle.info(BundleFixture::defaultInfo());
        bundle.file("KestraneConfig.plist", c.bytes);

        // The launch goes on as without the file: the application runs until it is ended.
        EXPECT_EQ(runEntry(true), 0);
        EXPECT_TRUE(log->contains("Cannot read bundle resource KestraneConfig.plist"));
        EXPECT_FALSE(log->contains("Cannot launch"));
        // The launch reaches the start preview page, just as it would without the file.
        EXPECT_TRUE(log->contains("Launching the start preview page"));
    }
}

}  // namespace kestrane::test

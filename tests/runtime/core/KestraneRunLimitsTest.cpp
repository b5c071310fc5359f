#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "platform/foundation/PropertyList.h"
#include "support/DescriptorLimit.h"
#include "support/KestraneChild.h"
#include "support/RunawayScripts.h"
#include "support/SampleLaunch.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using platform::foundation::PropertyList;

// `kestrane run` on the sample bundle whose initial page never returns from its script.
class KestraneRunLimitsTest : public ::testing::Test, protected KestraneChild {
protected:
    void TearDown() override { killChild(); }

    void startSpinning(double scriptSeconds,
                       const std::string& script = "console.log('spinning'); while (true) {}") {
        // A bundle of its own each time: the assembly copies into a new folder.
        fs::path folder = bundles.path() / std::to_string(++started);
        fs::create_directories(folder);
        fs::path bundle = assembleSample("Sample", folder);
        std::ofstream(bundle / "Application/build/welcome/index.html", std::ios::trunc)
            << "<!DOCTYPE html><title>Spinning</title><body><script>" << script << "</script>\n";
        std::string error;
        auto info = PropertyList::readDictionaryFile(bundle / "Info.plist", &error);
        ASSERT_TRUE(info) << error;
        (*info)["KestraneScriptTimeLimit"] = scriptSeconds;
        ASSERT_TRUE(PropertyList::writeFile(*info, bundle / "Info.plist", &error)) << error;
        ASSERT_TRUE(spawn(KESTRANE_BINARY, {"run", bundle.string(), "--home", home.path().string()}));
    }

    TempDir bundles;
    TempDir home;
    int started = 0;
};

TEST_F(KestraneRunLimitsTest, SIGINTStopsTheProcessWhileAPageScriptRuns) {
    // Far longer than the test may take: only the stop can end the script.
    startSpinning(3600);
    ASSERT_NE(readUntil("console.log: spinning"), std::string::npos) << received;
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_NE(readUntil("Kestrane stopped"), std::string::npos) << received;
    EXPECT_EQ(exitStatus(), 0) << received;
    EXPECT_NE(received.find("Received SIGINT, stopping"), std::string::npos) << received;
    EXPECT_NE(received.find("Stopping: the script running in file://"), std::string::npos) << received;
    EXPECT_NE(received.find("/welcome/index.html was ended"), std::string::npos) << received;
}

// However a page keeps the main thread (a loop, a chain of microtasks, an
// observer or a dispatch that feeds itself, slices one after another), SIGINT
// and SIGTERM end the process within a second.
TEST_F(KestraneRunLimitsTest, ASignalEndsTheProcessWithinASecondWhateverThePageRuns) {
    std::vector<RunawayScript> runaways(std::begin(kRunawayScripts), std::end(kRunawayScripts));
    runaways.insert(runaways.end(), std::begin(kSlicedScripts), std::end(kSlicedScripts));
    int signal = SIGINT;
    for (const auto& runaway : runaways) {
        SCOPED_TRACE(runaway.name);
        received.clear();
        startSpinning(3600, std::string("var slice = 0.5; console.log('spinning'); ") + runaway.script);
        ASSERT_NE(readUntil("console.log: spinning"), std::string::npos) << received;
        ASSERT_EQ(kill(pid, signal), 0);
        bool ended = endsWithin(1.0);
        EXPECT_TRUE(ended) << received;
        if (!ended) {
            killChild();
            continue;
        }
        EXPECT_EQ(exitStatus(), 0);
        readUntil("Kestrane stopped");
        EXPECT_NE(received.find(signal == SIGINT ? "Received SIGINT, stopping" : "Received SIGTERM, stopping"),
                  std::string::npos)
            << received;
        EXPECT_NE(received.find("Kestrane stopped"), std::string::npos) << received;
        killChild();
        signal = signal == SIGINT ? SIGTERM : SIGINT;
    }
}

TEST_F(KestraneRunLimitsTest, ThePageScriptIsEndedAtItsLimitAndTheApplicationGoesOn) {
    startSpinning(0.5);
    EXPECT_NE(readUntil("/welcome/index.html ran for more than 0.5 s and was ended"), std::string::npos) << received;
    // The UI goes on past the page: the tree is printed once it is quiet.
    EXPECT_NE(readUntil("UI tree (started):"), std::string::npos) << received;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_NE(readUntil("Kestrane stopped"), std::string::npos) << received;
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(KestraneRunLimitsTest, TheProcessTakesEveryDescriptorTheSystemAllows) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max <= 256) GTEST_SKIP() << "no hard limit to rise to";
    {
        // The child starts with a low soft limit, as many systems give one.
        DescriptorLimit low(256);
        startSpinning(3600);
    }
    EXPECT_NE(readUntil("up to " + std::to_string(limit.rlim_max) + " open descriptors"), std::string::npos)
        << received;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace kestrane::test

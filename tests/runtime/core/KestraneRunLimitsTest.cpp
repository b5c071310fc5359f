#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "platform/foundation/PropertyList.h"
#include "support/DescriptorLimit.h"
#include "support/KestraneChild.h"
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

    void startSpinning(double scriptSeconds) {
        fs::path bundle = assembleSample("Sample", bundles.path());
        std::ofstream(bundle / "Application/build/welcome/index.html", std::ios::trunc)
            << "<!DOCTYPE html><title>Spinning</title><script>console.log('spinning'); while (true) {}</script>\n";
        std::string error;
        auto info = PropertyList::readDictionaryFile(bundle / "Info.plist", &error);
        ASSERT_TRUE(info) << error;
        (*info)["KestraneScriptTimeLimit"] = scriptSeconds;
        ASSERT_TRUE(PropertyList::writeFile(*info, bundle / "Info.plist", &error)) << error;
        ASSERT_TRUE(spawn(KESTRANE_BINARY, {"run", bundle.string(), "--home", home.path().string()}));
    }

    TempDir bundles;
    TempDir home;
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

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/KestraneChild.h"
#include "support/SampleLaunch.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;

// `kestrane run` on the preview sample as a child process whose output the test
// reads as it comes: its development server, the start page used as its user
// would, and the application the server hands out.
class PreviewRunTest : public ::testing::Test, protected KestraneChild {
protected:
    // The child goes before its home folder.
    void TearDown() override { killChild(); }

    void start(double seconds) {
        fs::path bundle = assembleSample("SamplePreview", bundles.path());
        ASSERT_TRUE(spawn(KESTRANE_BINARY, {"run", bundle.string(), "--home", home.path().string(), "--for",
                                            std::to_string(seconds)}));
    }

    TempDir bundles;
    TempDir home;
};

TEST_F(PreviewRunTest, TypesTheSampleServersLinkIntoTheStartPageAndTheApplicationStarts) {
    start(60);
    auto serving = readUntil("Development server: serving ");
    ASSERT_NE(serving, std::string::npos) << received;
    ASSERT_NE(readUntil("/\n", serving), std::string::npos) << received;
    std::smatch found;
    std::string line = received.substr(serving);
    ASSERT_TRUE(std::regex_search(line, found, std::regex(R"(on (http://127\.0\.0\.1:[0-9]+)/)"))) << received;
    const std::string link = found[1];

    for (const std::string& expected : {
             std::string("/StartPreview/startpreview.html \"Start preview\""),
             "Typing " + link + " into the start page's link field, as its user would",
             std::string("Pressing Connect, as its user would"),
             // The page asked the server for the dictionary; the runtime then asked it for the pages.
             std::string("development server: GET /application.json -> 200"),
             std::string("development server: GET /home/index.html -> 200"),
             std::string("Page loaded: http://localhost/home/index.html \"Preview home\" in tab 0"),
             std::string("Preview: the application's first page loaded: http://localhost/home/index.html "
                         "\"Preview home\""),
             // The application's page has the bridge.
             std::string("API: logging: hello from the previewed application"),
         }) {
        EXPECT_NE(readUntil(expected, serving), std::string::npos) << "missing: " << expected << "\n" << received;
    }

    auto begin = readUntil("UI tree (started):\n", serving);
    ASSERT_NE(begin, std::string::npos) << received;
    auto end = readUntil("\n    right", begin);
    ASSERT_NE(end, std::string::npos) << received;
    std::string tree = received.substr(begin, end - begin);
    for (const char* expected : {"\n    tab 0 ScreenController#", " http://localhost/home/index.html\n",
                                 "\n    tab 1 ScreenController#", " http://localhost/about/index.html\n"}) {
        EXPECT_NE(tree.find(expected), std::string::npos) << "missing: " << expected << "\n" << tree;
    }
    // Nothing went wrong on the way.
    EXPECT_EQ(received.find("Preview: "), received.find("Preview: the application's first page loaded")) << received;
}

}  // namespace
}  // namespace kestrane::test

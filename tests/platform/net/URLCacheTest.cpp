#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Home.h"
#include "platform/net/URLCache.h"
#include "support/RuntimeTest.h"

using namespace platform::foundation;
using namespace platform::net;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace kestrane::test {

class URLCacheTest : public RuntimeTest {
protected:
    // A file in the caches folder beside the cache's own, one in the folder
    // above it and one in a folder outside the home.
    void SetUp() override {
        RuntimeTest::SetUp();
        writeFile(Home::caches() / "nsurlcache" / "entry", "cached");
        writeFile(Home::caches() / "cookies", "beside");
        writeFile(Home::caches().parent_path() / "x" / "kept", "above");
        writeFile(outside / "kept", "outside");
    }

    bool everythingElseKept() {
        return fs::exists(Home::caches() / "cookies") && fs::exists(Home::caches().parent_path() / "x" / "kept") &&
               fs::exists(outside / "kept");
    }

    TempDir outside{"kestrane-cache-outside"};
};

TEST_F(URLCacheTest, ClearAllRemovesItsOwnFolderOnly) {
    URLCache cache(1024, 1024, "nsurlcache");
    cache.removeAllCachedResponses();
    EXPECT_FALSE(fs::exists(Home::caches() / "nsurlcache"));
    EXPECT_TRUE(everythingElseKept());
}

TEST_F(URLCacheTest, AFolderNotBelowTheCachesFolderIsNeverRemoved) {
    const std::vector<std::string> refused = {
        "", ".", "a/..", "..", "../x", "a/../../x", outside.path().string(), "nsurl\0cache"s,
    };
    for (const auto& diskPath : refused) {
        log->clear();
        URLCache cache(1024, 1024, diskPath);
        cache.removeAllCachedResponses();
        EXPECT_EQ(cache.clearCount(), 1) << diskPath;  // the memory is still emptied
        EXPECT_TRUE(log->contains("nothing removed")) << diskPath;
        // The whole caches folder, the cache's folder in it and all beside stay.
        EXPECT_TRUE(fs::exists(Home::caches() / "nsurlcache" / "entry")) << diskPath;
        EXPECT_TRUE(everythingElseKept()) << diskPath;
    }
}

}  // namespace kestrane::test

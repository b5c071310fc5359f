/*
 * Exercises the legacy asset service against a local test server. It covers remote assets cached
 * under the SHA-1 of their URL, failed or redirected downloads that are never stored, and endless
 * bodies streamed to disk until the total time-out. It also covers in-memory remote collections
 * held to their size cap, named and temporary documents, local-storage files, and writes and
 * removals that stay below the service's own folders. Most tests use the shared instance from
 * AssetService::instance(); one installs a fresh instance to show that the URL map survives on
 * disk. The fixture's helpers collect both callbacks of a fetch into one shared Outcome so a test
 * can count how many answers came.
 */
#include "runtime/legacy/AssetService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/PropertyList.h"
#include "runtime/legacy/LegacyFileNames.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NSStringSHA1.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

// Adds to LegacyTest two helpers that start an asset fetch and collect its answers.
class AssetServiceTest : public LegacyTest {
protected:
    // Holds what the two callbacks of one fetch reported. failure is doubly optional: the outer
    // level says whether the failure callback ran, and the inner one carries the URL it was given,
    // which is nullopt when the fetch was asked with no URL.
    struct Outcome {
        std::optional<std::string> success;
        std::optional<std::optional<std::string>> failure;
        // Counts calls of either callback, so a test can check that exactly one of them ran, and
        // ran once.
        int answers = 0;
    };

    // Starts a fetch and returns at once. Both lambdas share the Outcome, so it stays alive
    // however late the service answers. A synchronous answer, as for an already cached URL or a
    // nil URL, is already recorded when this returns.
    std::shared_ptr<Outcome> fetch(const std::optional<std::string>& url) {
        auto outcome = std::make_shared<Outcome>();
        AssetService::instance()->fetchAssetWithURL(
            url,
            [outcome](const std::string& path) {
                outcome->success = path;
                outcome->answers++;
            },
            [outcome](const std::optional<std::string>& failed) {
                outcome->failure = failed;
                outcome->answers++;
            });
        return outcome;
    }
    // Fetches and blocks until the service has answered. The EXPECTs only record a failure, so the
    // outcome is still returned and the caller's own checks still run.
    std::shared_ptr<Outcome> fetchAndWait(const std::string& url) {
        auto outcome = fetch(url);
        EXPECT_TRUE(waitFor([&] { return outcome->answers > 0; }));
        // Draining the loop after the first answer lets a stray second callback land before the
        // count is checked to be one.
        runUntilIdle();
        EXPECT_EQ(outcome->answers, 1);
        return outcome;
    }
};

TEST_F(AssetServiceTest, CreationMakesEveryFolder) {
    auto service = AssetService::instance();
    for (const std::string& folder : {service->imageFolderPath(), service->dataFolderPath(),
                                      service->tempDataFolderPath(), service->tempDataFolderForLocalStoragePath()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    // Folder paths end with a slash, so a file name can be appended directly, as the tests below
    // do with imageFolderPath() + sha1.
    EXPECT_EQ(service->imageFolderPath(), Home::documents().string() + "/images/");
    EXPECT_EQ(service->tempDataFolderForLocalStoragePath(), Home::caches().string() + "/tempLocalStorage/");
    // Clearing a folder that exists is no error.
    service->clearCachesFolder();
    EXPECT_TRUE(log->contains("no error while deleting from path: " + service->tempDataFolderForLocalStoragePath()));
    EXPECT_EQ(log->count("ERROR"), 0u);
}

// One download fills the cache: the file is named by the SHA-1 of the URL inside the images
// folder, and the URL-to-path map on disk records it. Later asks are answered from that map
// without a request until the file itself is removed.
TEST_F(AssetServiceTest, AnAssetIsFetchedOnceAndAgainWhenItsFileIsGone) {
    server.route("/logo.png", Response::text("PNG bytes", "image/png"));
    std::string url = server.url("/logo.png");

    auto first = fetchAndWait(url);
    std::string path = AssetService::instance()->imageFolderPath() + NSStringSHA1::sha1(url);
    EXPECT_EQ(first->success, path);
    EXPECT_EQ(readFile(path), "PNG bytes");
    auto map = PropertyList::readDictionaryFile(AssetService::instance()->imageURLsFilePath());
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->if_contains(url));
    EXPECT_EQ(map->at(url).as_string(), path);

    // Answered synchronously from the cache, hence no wait. The request count staying at 1 shows
    // there was no second download.
    auto second = fetch(url);
    EXPECT_EQ(second->success, path);
    EXPECT_EQ(server.requestCount(), 1u);

    // A fresh service finds the map.
    auto fresh = std::make_shared<AssetService>();
    // The new instance is prepared with createFolders and then installed with Instances::set, so
    // AssetService::instance() below returns it.
    fresh->createFolders();
    Instances::set<AssetService>(fresh);
    EXPECT_EQ(fetch(url)->success, path);
    EXPECT_EQ(server.requestCount(), 1u);

    // With the file gone, the map entry alone is not enough: the asset is downloaded again to the
    // same path, which makes the second request.
    fs::remove(path);
    EXPECT_EQ(fetchAndWait(url)->success, path);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(fs::exists(path));
}

// Both fetches start before either finishes, yet only one request reaches the server and both
// callers get the same path.
TEST_F(AssetServiceTest, TwoAsksWhileTheFetchRunsMakeOneRequest) {
    server.route("/a.png", Response::text("A"));
    auto first = fetch(server.url("/a.png"));
    auto second = fetch(server.url("/a.png"));
    ASSERT_TRUE(waitFor([&] { return first->answers && second->answers; }));
    EXPECT_EQ(first->success, second->success);
    EXPECT_EQ(server.requestCount(), 1u);
}

// A 404 and a redirect to a file URL both fail. The failure callback gets the URL, no file is
// written at the hashed name and the URL is not added to assetURLs.
TEST_F(AssetServiceTest, FailedAssetsAreNotStored) {
    server.route("/missing.png", Response::withStatus(404, "not here"));
    server.route("/elsewhere.png", Response::redirect("file:///etc/hosts"));
    for (const char* path : {"/missing.png", "/elsewhere.png"}) {
        std::string url = server.url(path);
        auto outcome = fetchAndWait(url);
        EXPECT_EQ(outcome->failure, std::optional<std::string>(url)) << path;
        EXPECT_FALSE(fs::exists(AssetService::instance()->imageFolderPath() + NSStringSHA1::sha1(url))) << path;
        EXPECT_FALSE(AssetService::instance()->assetURLs().contains(url)) << path;
    }
    // A second ask asks the server again.
    fetchAndWait(server.url("/missing.png"));
    // Three requests in all: one each for the two failing URLs in the loop and one for the
    // repeated ask. A failure is therefore never cached.
    EXPECT_EQ(server.requestCount(), 3u);

    // A nil URL fails synchronously, with no wait, and the failure carries nullopt instead of a
    // URL.
    auto nil = fetch(std::nullopt);
    ASSERT_EQ(nil->answers, 1);
    ASSERT_TRUE(nil->failure);
    EXPECT_EQ(*nil->failure, std::nullopt);
    EXPECT_TRUE(log->contains("ASSET URL WAS NIL!"));
}

// A body that keeps trickling never trips the quiet-time limit; only the total one ends it.
TEST_F(AssetServiceTest, EndlessFilesAreStreamedToDiskAndEndAtTheTotalTimeOut) {
    // The route sends 4096-byte chunks every 5 ms without end, so neither completion nor a quiet
    // spell ever ends the transfer.
    server.route("/endless", Response::endless(std::string(4096, 'e'), std::chrono::milliseconds(5)));
    std::string url = server.url("/endless");
    auto service = AssetService::instance();
    // The same endless URL is fetched two ways. As an asset, the target is the SHA-1 name in the
    // images folder. As a local-storage file, the target is the LegacyFileNames name in the
    // local-storage temp folder. start begins the transfer and reports each failure through the
    // function it is given.
    struct Case {
        const char* kind;
        std::string folder;
        std::string name;
        std::function<void(std::function<void()> failed)> start;
    } cases[] = {
        {"asset", service->imageFolderPath(), NSStringSHA1::sha1(url),
         [&](std::function<void()> failed) {
             service->fetchAssetWithURL(url, nullptr, [failed](const std::optional<std::string>&) { failed(); });
         }},
        {"local storage", service->tempDataFolderForLocalStoragePath(), LegacyFileNames::localStorageFileName(url),
         [&](std::function<void()> failed) {
             service->saveFileToLocalStorageWithURL(url, nullptr, [failed](const std::string&) { failed(); }, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The log is cleared so that the time-out line checked below belongs to this case.
        log->clear();
        int failures = 0;
        c.start([&] { ++failures; });
        // The body lands in a file beside the target as it comes, not in memory.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& file : filesStartingWith(c.folder, c.name)) {
                std::error_code ec;
                if (fs::file_size(file, ec) > 0 && !ec) return true;
            }
            return false;
        }));
        // The target name itself must not exist yet while the body is still arriving.
        EXPECT_FALSE(fs::exists(c.folder + c.name));
        // Advances by the to-file total limit, which the log line checked below names as 600 s.
        advanceWhileBytesArrive(Seconds(BaseService::kToFileLimits.totalSeconds), [&] { return failures > 0; });
        ASSERT_TRUE(waitFor([&] { return failures > 0; }));
        runUntilIdle();
        // Exactly one failure: a time-out must not report the same transfer twice.
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(log->contains("The request took longer than 600 s"));
        EXPECT_FALSE(fs::exists(c.folder + c.name));
        // The transfer thread deletes the unfinished file once it has let go of it.
        EXPECT_TRUE(waitFor([&] { return filesStartingWith(c.folder, c.name).empty(); }));
    }
    // After both cases, neither the asset map nor local storage knows the URL.
    EXPECT_FALSE(service->assetURLs().contains(url));
    EXPECT_FALSE(service->remoteStorageFileExists(url));
}

// An in-memory remote collection fails either way. A trickling body fails at the in-memory total
// time-out, logged as 60 s. A flooding body fails at the size cap, logged as 16777216 bytes, with
// no clock advance.
TEST_F(AssetServiceTest, ARemoteCollectionIsHeldToItsCapAndTotalTimeOut) {
    server.route("/docs/trickle", Response::endless(std::string(4096, 't'), std::chrono::milliseconds(5)));
    server.route("/docs/flood", Response::endless(std::string(64 * 1024, 'f')));
    struct Case {
        const char* collection;
        bool trickles;
        std::string logged;
    } cases[] = {
        {"trickle", true, "The request took longer than 60 s"},
        {"flood", false, "The response is larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collection);
        log->clear();
        int failures = 0;
        bool succeeded = false;
        AssetService::instance()->getRemoteCollection(
            server.url("/docs"), std::string(c.collection), {}, false, "", "",
            [&](const std::string&) { succeeded = true; }, [&](const std::optional<std::string>&) { ++failures; });
        auto ended = [&] { return failures > 0 || succeeded; };
        // Only the trickle needs the clock moved; the flood reaches the cap from its bytes alone.
        if (c.trickles) advanceWhileBytesArrive(Seconds(BaseService::kInMemoryLimits.totalSeconds), ended);
        ASSERT_TRUE(waitFor(ended));
        runUntilIdle();
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(succeeded);
        EXPECT_TRUE(log->contains(c.logged));
    }
}

// saveDocument takes a bare file name inside dataFolderPath. Plain, dotted and blank-holding names
// are stored and read back. Empty, dot, dot-dot, any slash or backslash and an embedded NUL are
// refused on both save and load.
TEST_F(AssetServiceTest, DocumentNames) {
    auto service = AssetService::instance();
    struct Case {
        std::string name;
        bool stored;
    };
    for (const Case& c : std::vector<Case>{{"notes.txt", true},
                                           {".hidden", true},
                                           {"with blank", true},
                                           {"", false},
                                           {".", false},
                                           {"..", false},
                                           {"../escape", false},
                                           {"a/b", false},
                                           {"a\\b", false},
                                           {std::string("a\0b", 3), false}}) {
        // The fourth argument is the temporary flag, false here, as the next test shows by passing
        // true.
        auto path = service->saveDocument("text of " + c.name, c.name, true, false, 0);
        EXPECT_EQ(path.has_value(), c.stored) << c.name;
        EXPECT_EQ(service->getLocalDocumentWithName(c.name).has_value(), c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(*path, service->dataFolderPath() + c.name);
            EXPECT_EQ(service->getLocalDocumentWithName(c.name), "text of " + c.name);
        }
    }
    // The escape attempt wrote nothing one level up, in Documents itself.
    EXPECT_FALSE(fs::exists(Home::documents() / "escape"));
    // Matches the message at the end of a log line, after the "] " that closes its prefix, so the
    // whole path must match exactly.
    auto logged = [&](const std::string& message) {
        for (const auto& line : log->messages())
            if (line.ends_with("] " + message)) return true;
        return false;
    };
    // A refused name is still logged with the path it would have formed, here one that leaves the
    // data folder.
    EXPECT_TRUE(logged("COULD NOT WRITE DOCUMENT TO PATH " + service->dataFolderPath() + "../escape"));
    EXPECT_TRUE(logged("COULD NOT LOAD DOCUMENT FROM PATH " + service->dataFolderPath() + "../escape"));
}

// A temporary save of a name is read in place of the kept one until createFolders runs again. That
// run drops the temporary documents and leaves the kept ones.
TEST_F(AssetServiceTest, TemporaryDocumentsWinAndGoWithTheNextReset) {
    auto service = AssetService::instance();
    ASSERT_TRUE(service->saveDocument("kept", "doc", true, false, 0));
    ASSERT_TRUE(service->saveDocument("for now", "doc", true, true, 0));
    ASSERT_TRUE(service->saveDocument("only for now", "temp-only", true, true, 0));
    // Both copies exist, and the temporary one is the one read.
    EXPECT_EQ(service->getLocalDocumentWithName("doc"), "for now");

    service->createFolders();
    EXPECT_EQ(service->getLocalDocumentWithName("doc"), "kept");
    EXPECT_EQ(service->getLocalDocumentWithName("temp-only"), std::nullopt);

    // An overwrite replaces the whole text.
    ASSERT_TRUE(service->saveDocument("x", "doc", true, false, 0));
    EXPECT_EQ(service->getLocalDocumentWithName("doc"), "x");
}

// getRemoteCollection joins base and collection with one slash, whichever side has it. It joins
// the parameters with '&' in order, keeps duplicates and escapes a space and an '&' inside a
// parameter. No Authorization header is sent even when a user and password are given.
TEST_F(AssetServiceTest, RemoteCollections) {
    server.route("/docs/items", [](const Request& request) { return Response::text("items: " + request.query); });
    struct Case {
        std::string base;
        std::string collection;
        std::vector<std::string> parameters;
        std::string target;
    };
    for (const Case& c : std::vector<Case>{
             {server.url("/docs"), "items", {"a=1", "b=2"}, "/docs/items?a=1&b=2"},
             {server.url("/docs/"), "items", {"a=1", "a=1"}, "/docs/items?a=1&a=1"},
             {server.url("/docs"), "/items", {}, "/docs/items"},
             {server.url("/docs"), "items", {"q=a b&c", "x"}, "/docs/items?q=a%20b%26c&x"},
         }) {
        // Requests are cleared per case so that requests()[0] is this case's own.
        server.clearRequests();
        std::optional<std::string> text;
        AssetService::instance()->getRemoteCollection(c.base, c.collection, c.parameters, false, "user", "pw",
                                                      [&](const std::string& answer) { text = answer; }, nullptr);
        ASSERT_TRUE(waitFor([&] { return text.has_value(); })) << c.target;
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].target, c.target);
        EXPECT_FALSE(server.requests()[0].header("Authorization"));
    }

    // Four failures are expected: a nil base reports nullopt, a nil collection reports the base,
    // and getRemoteDocumentFrom reports kNotSupported. Those three need no request, so the
    // unrouted collection's failure arrives last although it is asked third.
    std::vector<std::optional<std::string>> failures;
    auto failed = [&](const std::optional<std::string>& url) { failures.push_back(url); };
    auto service = AssetService::instance();
    service->getRemoteCollection(std::nullopt, "items", {}, false, "", "", nullptr, failed);
    service->getRemoteCollection(server.url("/docs"), std::nullopt, {}, false, "", "", nullptr, failed);
    service->getRemoteCollection(server.url("/docs"), "gone", {}, false, "", "", nullptr, failed);
    service->getRemoteDocumentFrom(server.url("/docs"), "1", "items", false, "", "", nullptr, failed);
    ASSERT_TRUE(waitFor([&] { return failures.size() == 4; }));
    EXPECT_EQ(failures, (std::vector<std::optional<std::string>>{std::nullopt, server.url("/docs"),
                                                                 std::string(AssetService::kNotSupported),
                                                                 server.url("/docs/gone")}));
}

// saveFileToLocalStorageWithURL stores a good body under the local-storage temp folder, with the
// LegacyFileNames name, and reports a 404 through the failure callback. Both callbacks get the
// URL. createFolders later removes the stored file.
TEST_F(AssetServiceTest, LocalStorageFiles) {
    server.route("/data/a%20b.json", Response::text("{\"a\": 1}"));
    server.route("/data/missing.json", Response::withStatus(404, "no"));
    auto service = AssetService::instance();
    std::string good = server.url("/data/a%20b.json");
    std::string missing = server.url("/data/missing.json");
    std::vector<std::string> answers;
    // Both transfers start before the wait, and their answers may come in either order, hence the
    // find checks.
    for (const std::string& url : {good, missing}) {
        service->saveFileToLocalStorageWithURL(
            url, [&](const std::string& u) { answers.push_back("ok " + u); },
            [&](const std::string& u) { answers.push_back("failed " + u); }, false);
    }
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    EXPECT_TRUE(std::find(answers.begin(), answers.end(), "ok " + good) != answers.end());
    EXPECT_TRUE(std::find(answers.begin(), answers.end(), "failed " + missing) != answers.end());
    EXPECT_TRUE(service->remoteStorageFileExists(good));
    EXPECT_FALSE(service->remoteStorageFileExists(missing));
    EXPECT_EQ(readFile(service->tempDataFolderForLocalStoragePath() + LegacyFileNames::localStorageFileName(good)),
              "{\"a\": 1}");

    service->createFolders();
    EXPECT_FALSE(service->remoteStorageFileExists(good));
}

// removeAllAssets empties the map and deletes its file but keeps the images folder and saved
// documents; the next fetch goes to the server again.
TEST_F(AssetServiceTest, RemovingAllAssets) {
    server.route("/a.png", Response::text("A"));
    auto service = AssetService::instance();
    ASSERT_TRUE(fetchAndWait(server.url("/a.png"))->success);
    ASSERT_TRUE(service->saveDocument("kept", "doc", true, false, 0));
    service->removeAllAssets();
    EXPECT_TRUE(service->assetURLs().empty());
    EXPECT_FALSE(fs::exists(service->imageURLsFilePath()));
    EXPECT_TRUE(fs::is_directory(service->imageFolderPath()));
    EXPECT_EQ(service->getLocalDocumentWithName("doc"), "kept");
    ASSERT_TRUE(fetchAndWait(server.url("/a.png"))->success);
    EXPECT_EQ(server.requestCount(), 2u);
}

// Each folder of the service swapped for a link to a folder outside the
// home: resetting, clearing and removing take the link away and never what
// it points to, and no document is written through it.
TEST_F(AssetServiceTest, NothingIsWrittenOrRemovedThroughALinkedFolder) {
    auto service = AssetService::instance();
    struct Planted {
        fs::path folder;
        fs::path outside;
    };
    // Replaces folder with a directory link to a new folder under the test home that holds one
    // file, keep.txt. home->write returns that file's path, whose parent is the folder.
    auto plant = [&](const fs::path& folder, const std::string& name) {
        fs::path outside = home->write("outside-" + name + "/keep.txt", "kept").parent_path();
        fs::remove_all(folder);
        fs::create_directory_symlink(outside, folder);
        return Planted{folder, outside};
    };
    // True while the outside folder still holds exactly its one file, with its text unchanged.
    auto untouched = [](const Planted& p) {
        return readFile(p.outside / "keep.txt") == "kept" &&
               std::distance(fs::directory_iterator(p.outside), fs::directory_iterator()) == 1;
    };
    // Each step is paired with the folder it resets: createFolders with tempdata,
    // clearCachesFolder with tempLocalStorage and removeAllAssets with images.
    const std::pair<std::string, std::function<void()>> steps[] = {
        {"tempdata", [&] { service->createFolders(); }},
        {"tempLocalStorage", [&] { service->clearCachesFolder(); }},
        {"images", [&] { service->removeAllAssets(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // Only the local-storage folder lives under Caches; the others are under Documents.
        fs::path base = name == "tempLocalStorage" ? Home::caches() : Home::documents();
        auto planted = plant(base / name, name);
        step();
        EXPECT_TRUE(untouched(planted));
        // The link itself is gone after the step.
        EXPECT_FALSE(fs::is_symlink(planted.folder));
    }
    // Documents saved by name: never through a linked folder, temporary or kept.
    for (const auto& [name, temporary] : {std::pair{"data", false}, std::pair{"tempdata", true}}) {
        SCOPED_TRACE(name);
        // data holds kept documents and tempdata holds temporary ones; saveDocument must refuse to
        // write through either when it is a link.
        auto planted = plant(Home::documents() / name, name + std::string("-docs"));
        log->clear();
        EXPECT_FALSE(service->saveDocument("{}", "doc", false, temporary, 0));
        EXPECT_TRUE(untouched(planted));
        EXPECT_TRUE(log->contains("COULD NOT WRITE DOCUMENT TO PATH"));
        // Only the link is removed, so the next case plants on a free path.
        fs::remove(planted.folder);
    }
    // Nor an asset.
    server.route("/a.png", Response::text("A"));
    // With images a link, the fetch fails instead of writing the downloaded file into the outside
    // folder.
    auto planted = plant(Home::documents() / "images", "images-assets");
    EXPECT_TRUE(fetchAndWait(server.url("/a.png"))->failure);
    EXPECT_TRUE(untouched(planted));
}

// Paths under the Application folder in Documents, and under Documents itself, are joined as
// given. A relative path that climbs out with '..' yields nullopt.
TEST_F(AssetServiceTest, PathsStayBelowTheirFolders) {
    auto service = AssetService::instance();
    EXPECT_EQ(service->pathInApplicationDirectoryByAppendingPath("img/tab.png"),
              (Home::documents() / "Application/img/tab.png").string());
    EXPECT_EQ(service->pathInDocumentsDirectoryByAppendingPath("x.txt"), (Home::documents() / "x.txt").string());
    EXPECT_EQ(service->pathInApplicationDirectoryByAppendingPath("../../x"), std::nullopt);
    EXPECT_EQ(service->pathInDocumentsDirectoryByAppendingPath("../x"), std::nullopt);
}

}  // namespace
}  // namespace kestrane::test

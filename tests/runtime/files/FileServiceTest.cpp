/*
 * Tests FileService, the singleton that reads files from the bundle, the application folder, the
 * documents folder and absolute paths, and that writes, removes, links, creates and copies
 * entries. Writes and removals answer twice: with a bool, and through a success or a failure
 * callback carrying a dictionary. Outcome collects those callbacks. The tests pin down which paths
 * are refused: empty, the documents folder itself, paths that climb out, and paths through
 * symbolic links. They also check that a write replaces a file whole with nothing left beside it,
 * even when no descriptors are free, that text reads need valid UTF-8, and that removing a very
 * deep folder stays within a small descriptor budget.
 */
#include <cstring>
#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/ProcessResources.h"
#include "runtime/core/FileService.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/DescriptorLimit.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

// What one call answered through its closures.
struct Outcome {
    // Counting each callback lets a test check that exactly one of them ran.
    int successes = 0;
    int failures = 0;
    // Holds the dictionary from whichever callback ran last.
    Dictionary result;
    // The closure captures this, so the Outcome must outlive the call. Every test keeps it on the
    // stack around the call.
    FileService::Callback success() {
        return [this](const Dictionary& d) {
            ++successes;
            result = d;
        };
    }
    FileService::Callback failure() {
        return [this](const Dictionary& d) {
            ++failures;
            result = d;
        };
    }
    // An absent description reads as "", so a non-empty value shows that a reason was given.
    std::string error() const { return stringAtKeyPath(result, "errorDescription", ""); }
};

class FileServiceTest : public RuntimeTest {
protected:
    std::shared_ptr<FileService> files() { return FileService::instance(); }
    fs::path documents() { return Home::documents(); }
};

TEST_F(FileServiceTest, WritingCreatesTheFoldersAndAnswersTheFileURL) {
    Outcome outcome;
    // Non-ASCII text must round-trip, and the missing folders "notes" and "today" are created on
    // the way.
    EXPECT_TRUE(files()->writeString("héllo ✓", "notes/today/a.txt", outcome.success(), outcome.failure()));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(stringAtKeyPath(outcome.result, "fileURL"), "file://" + (documents() / "notes/today/a.txt").string());
    EXPECT_EQ(files()->stringFromDocumentsPath("notes/today/a.txt"), "héllo ✓");
    // A leading slash still means relative to the documents folder.
    EXPECT_EQ(files()->stringFromDocumentsPath("/notes/today/a.txt"), "héllo ✓");
}

TEST_F(FileServiceTest, WritingReplacesAFileWholeAndLeavesNoTemporaryFiles) {
    home->write("Documents/data.bin", "old contents");
    Outcome outcome;
    // The length is given explicitly so that the leading NUL byte is kept. 0xff checks that bytes
    // beyond ASCII survive.
    std::string bytes("\x00\xff\x01", 3);
    EXPECT_TRUE(files()->writeData(bytes, "data.bin", outcome.success(), outcome.failure()));
    EXPECT_EQ(files()->dataFromDocumentsPath("data.bin"), bytes);
    // Only data.bin is left in the documents folder, so no temporary sibling remains after the
    // replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 1);
}

TEST_F(FileServiceTest, WritingOutsideOrOntoTheDocumentsFolderFails) {
    // "", "/" and "." all name the documents folder itself. The last two climb out of it.
    for (const char* path : {"", "/", ".", "../escape.txt", "a/../../escape.txt"}) {
        Outcome outcome;
        EXPECT_FALSE(files()->writeString("x", path, outcome.success(), outcome.failure())) << path;
        EXPECT_EQ(outcome.failures, 1) << path;
        EXPECT_FALSE(outcome.error().empty()) << path;
    }
    // The file the escaping paths would have made, beside the documents folder, never appears.
    EXPECT_FALSE(fs::exists(home->path() / "escape.txt"));
}

TEST_F(FileServiceTest, WritingOntoAFolderOrUnderAFileFailsWithAReason) {
    fs::create_directories(documents() / "folder");
    home->write("Documents/plain.txt", "x");
    // "folder" is an existing directory, and "plain.txt/inner.txt" needs a file to act as a
    // folder.
    for (const char* path : {"folder", "plain.txt/inner.txt"}) {
        Outcome outcome;
        EXPECT_FALSE(files()->writeString("x", path, outcome.success(), outcome.failure())) << path;
        EXPECT_EQ(outcome.failures, 1) << path;
        EXPECT_FALSE(outcome.error().empty()) << path;
    }
    // The failed write under plain.txt leaves that file as it was.
    EXPECT_EQ(files()->stringFromDocumentsPath("plain.txt"), "x");
}

TEST_F(FileServiceTest, ReadsStayInsideTheirFolder) {
    BundleFixture bundle;
    bundle.file("inside.txt", "bundle text");
    bundle.install();
    ApplicationManager::instance()->setCurrentApplication(
        Application::applicationFromDictionary(Dictionary{{"path", "app"}}));
    home->write("Documents/app/page.txt", "app text");
    home->write("secret.txt", "secret");

    EXPECT_EQ(files()->stringFromBundlePath("inside.txt"), "bundle text");
    EXPECT_EQ(files()->stringFromApplicationPath("page.txt"), "app text");
    EXPECT_EQ(files()->stringFromDocumentsPath("app/page.txt"), "app text");
    // Both "../secret.txt" from the documents folder and "../../secret.txt" from Documents/app
    // reach the home folder's secret.txt, and both are refused.
    EXPECT_FALSE(files()->dataFromDocumentsPath("../secret.txt"));
    EXPECT_FALSE(files()->dataFromApplicationPath("../../secret.txt"));
    EXPECT_FALSE(files()->dataFromDocumentsPath("missing.txt"));
    EXPECT_FALSE(files()->dataFromDocumentsPath("app")) << "a folder has no bytes";
}

TEST_F(FileServiceTest, TextReadsRefuseBytesThatAreNotUTF8) {
    // A lone 0xe9 byte is not valid UTF-8. The raw read returns it as-is, and the text read
    // answers nothing.
    home->write("Documents/latin1.txt", "caf\xe9");
    EXPECT_EQ(files()->dataFromDocumentsPath("latin1.txt"), "caf\xe9");
    EXPECT_FALSE(files()->stringFromDocumentsPath("latin1.txt"));
}

TEST_F(FileServiceTest, ReadingAMissingAbsolutePathLogs) {
    std::string missing = (home->path() / "nowhere.txt").string();
    EXPECT_FALSE(files()->dataFromAbsolutePath(missing));
    // The log line carries the full absolute path that was asked for.
    EXPECT_TRUE(log->contains("File does not exist at " + missing));
}

TEST_F(FileServiceTest, RemovingTakesAFolderWithItsContents) {
    home->write("Documents/dir/a/b.txt", "x");
    Outcome outcome;
    EXPECT_TRUE(files()->removeItemFromDocumentsAtPath("dir", outcome.success(), outcome.failure()));
    EXPECT_EQ(outcome.successes, 1);
    // Success on removal carries an empty dictionary.
    EXPECT_TRUE(outcome.result.empty());
    EXPECT_FALSE(fs::exists(documents() / "dir"));
}

TEST_F(FileServiceTest, WithoutDescriptorsAWriteFailsAndTheFileStaysAsItWas) {
    Outcome first;
    ASSERT_TRUE(files()->writeString("first", "notes/a.txt", first.success(), first.failure()));
    Outcome outcome;
    {
        // The limit is lowered for this block only, with no descriptor left to open. The previous
        // limit comes back at the closing brace.
        DescriptorLimit limit(DescriptorLimit::exhausted());
        EXPECT_FALSE(files()->writeString("second", "notes/a.txt", outcome.success(), outcome.failure()));
    }
    EXPECT_EQ(outcome.failures, 1);
    // The failure text includes the system's message for EMFILE.
    EXPECT_NE(outcome.error().find(std::strerror(EMFILE)), std::string::npos) << outcome.error();
    // The failed write leaves the earlier contents whole.
    EXPECT_EQ(files()->stringFromDocumentsPath("notes/a.txt"), "first");
    // With descriptors back, it goes through; nothing was left behind.
    Outcome again;
    EXPECT_TRUE(files()->writeString("second", "notes/a.txt", again.success(), again.failure()));
    EXPECT_EQ(files()->stringFromDocumentsPath("notes/a.txt"), "second");
    // After the retry only a.txt remains, so the failed attempt left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents() / "notes"), fs::directory_iterator()), 1);
}

TEST_F(FileServiceTest, RemovingAFolderDeeperThanTheDescriptorsAllowSucceeds) {
    // As deep as a page can write one through the API.
    std::string path = "deep";
    // 1500 levels of "/d" add 3000 characters below "deep".
    for (int level = 0; level < 1500; ++level) path += "/d";
    Outcome written;
    ASSERT_TRUE(files()->writeString("x", path + "/leaf.txt", written.success(), written.failure())) << written.error();
    size_t descriptors = ProcessResources::openDescriptorCount();
    Outcome outcome;
    {
        // Only 32 descriptors above the current count are allowed, far fewer than the 1500 levels.
        // Holding one descriptor per level would therefore fail.
        DescriptorLimit limit(descriptors + 32);
        EXPECT_TRUE(files()->removeItemFromDocumentsAtPath("deep", outcome.success(), outcome.failure()))
            << outcome.error();
    }
    EXPECT_FALSE(fs::exists(documents() / "deep"));
    // The count is back where it was, so the removal keeps no descriptor open.
    EXPECT_EQ(ProcessResources::openDescriptorCount(), descriptors);
}

TEST_F(FileServiceTest, RemovingSomethingMissingOrOutsideFails) {
    home->write("outside.txt", "x");
    // "missing" does not exist. "", "." and "/" name the documents folder itself. "../outside.txt"
    // and "a/../.." climb out; the last of these ends at the documents folder's parent.
    for (const char* path : {"missing", "", ".", "/", "../outside.txt", "a/../.."}) {
        Outcome outcome;
        EXPECT_FALSE(files()->removeItemFromDocumentsAtPath(path, outcome.success(), outcome.failure())) << path;
        EXPECT_EQ(outcome.failures, 1) << path;
        EXPECT_FALSE(outcome.error().empty()) << path;
    }
    // The documents folder and the file beside it survive every attempt.
    EXPECT_TRUE(fs::exists(documents()));
    EXPECT_TRUE(fs::exists(home->path() / "outside.txt"));
}

TEST_F(FileServiceTest, RemovingALinkKeepsWhatItPointsTo) {
    auto target = home->write("kept/file.txt", "x");
    // The first argument is what the link points to and the second is where the link is made.
    ASSERT_TRUE(files()->symbolicLinkFrom(target.parent_path().string(), (documents() / "link").string()));
    EXPECT_TRUE(files()->removeItemFromDocumentsAtPath("link"));
    // symlink_status looks at the link itself, so a link left dangling would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(documents() / "link")));
    EXPECT_TRUE(fs::exists(target));
}

// Links planted in the documents folder, one pointing out of it and one
// staying inside: nothing is written or removed through either, and a link
// itself is replaced or removed, never followed.
TEST_F(FileServiceTest, NothingIsWrittenOrRemovedThroughALink) {
    // "out" and "holder/inner" lead out of the documents folder, "in" leads to Documents/real, and
    // "file-link" points at the outside file.
    fs::path outside = home->write("outside/secret.txt", "s").parent_path();
    home->write("Documents/real/a.txt", "a");
    fs::create_directory_symlink(outside, documents() / "out");
    fs::create_directory_symlink(documents() / "real", documents() / "in");
    fs::create_directories(documents() / "holder");
    fs::create_directory_symlink(outside, documents() / "holder/inner");
    fs::create_symlink(outside / "secret.txt", documents() / "file-link");
    struct Case {
        const char* what;
        const char* path;
        bool write;
        bool done;
    } cases[] = {
        {"a write into a link out", "out/x.txt", true, false},
        {"a write into a new folder behind a link", "out/new/x.txt", true, false},
        {"a write into a link that stays inside", "in/x.txt", true, false},
        {"a write behind a link deeper down", "holder/inner/x.txt", true, false},
        {"a write onto a file link replaces the link", "file-link", true, true},
        {"a removal behind a link", "out/secret.txt", false, false},
        {"a removal behind a link that stays inside", "in/a.txt", false, false},
        {"a removal of a folder holding a link", "holder", false, true},
        {"a removal of the link itself", "out", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome;
        bool answer = c.write ? files()->writeString("x", c.path, outcome.success(), outcome.failure())
                              : files()->removeItemFromDocumentsAtPath(c.path, outcome.success(), outcome.failure());
        // The failure text is printed so a wrong answer shows its reason.
        EXPECT_EQ(answer, c.done) << outcome.error();
        EXPECT_EQ(outcome.failures, c.done ? 0 : 1);
        // After every case, the outside folder still holds only secret.txt with "s", and real
        // still holds only a.txt with "a".
        EXPECT_EQ(readFile(outside / "secret.txt"), "s");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_EQ(readFile(documents() / "real/a.txt"), "a");
        EXPECT_EQ(std::distance(fs::directory_iterator(documents() / "real"), fs::directory_iterator()), 1);
    }
    // The write onto file-link left a regular file holding "x" in the link's place.
    EXPECT_EQ(files()->stringFromDocumentsPath("file-link"), "x");
    EXPECT_FALSE(fs::is_symlink(documents() / "file-link"));
    // Removing holder took its inner link without following it, and removing out took the link
    // alone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(documents() / "holder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(documents() / "out")));
}

TEST_F(FileServiceTest, ALinkIsNotMadeOverAnExistingEntry) {
    auto existing = home->write("Documents/taken", "mine");
    // A file already stands at the link's path, so no link is made and the file keeps its
    // contents.
    EXPECT_FALSE(files()->symbolicLinkFrom("/tmp", existing.string()));
    EXPECT_FALSE(fs::is_symlink(existing));
    EXPECT_EQ(files()->stringFromDocumentsPath("taken"), "mine");
}

TEST_F(FileServiceTest, CreatingFoldersAlwaysAnswersYes) {
    std::string nested = (documents() / "a/b/c").string();
    EXPECT_TRUE(files()->createDirectoryPath(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    // A second call on a folder that already exists also answers true.
    EXPECT_TRUE(files()->createDirectoryPath(nested));
}

TEST_F(FileServiceTest, MovingCopiesEveryTopLevelEntryAndGoesOnPastFailures) {
    home->write("from/a.txt", "a");
    home->write("from/sub/b.txt", "b");
    home->write("from/blocked/c.txt", "c");
    // A file stands where the folder "blocked" would be copied, so copying that entry fails.
    home->write("to/blocked", "a file where a folder would go");
    // The move answers true although one entry failed. The other entries are still copied, and the
    // failure is only logged.
    EXPECT_TRUE(files()->moveItemAtPath((home->path() / "from").string(), (home->path() / "to").string()));
    EXPECT_EQ(readFile(home->path() / "to/a.txt"), "a");
    EXPECT_EQ(readFile(home->path() / "to/sub/b.txt"), "b");
    EXPECT_TRUE(fs::exists(home->path() / "from/a.txt")) << "the sources stay";
    EXPECT_TRUE(log->contains("MOVE ITEM AT PATH FAILURE"));
}

}  // namespace
}  // namespace kestrane::test

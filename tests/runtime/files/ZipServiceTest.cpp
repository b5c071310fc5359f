/*
 * Builds zip archives with minizip and checks how ZipService extracts them into the documents
 * folder. Most tests go through the fixture's unzip(), which records the return value and the
 * success and failure callbacks. Two tests call ZipService::extract directly with their own
 * Limits. Archive and destination are given relative to Home::documents(). Failures are checked on
 * disk as well as in the error text: a refused or damaged archive must leave the destination as it
 * was and leave no temporary files.
 */
#include <minizip/zip.h>

#include <filesystem>
#include <optional>

#include "platform/foundation/Home.h"
#include "runtime/core/ZipService.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

struct ZipEntry {
    std::string name;
    std::string content;
    // Left null, the entry is written unencrypted.
    const char* password = nullptr;
};

// The archive's checksum (CRC-32), which minizip needs up front to encrypt an entry.
uLong checksum(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The register is complemented at the end, after starting from all ones.
    return ~crc;
}

// Builds an archive with minizip; level 0 stores the bytes as they are.
void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries, int level = Z_DEFAULT_COMPRESSION) {
    fs::create_directories(file.parent_path());
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        // Method 0 stores the bytes unchanged, which lets the corruption tests find an entry's
        // content in the archive file and damage it.
        int method = level == 0 ? 0 : Z_DEFLATED;
        // minizip takes this value for encryption and uses it only when the entry has a password.
        uLong crc = checksum(entry.content);
        // A negative window size asks zlib for a raw deflate stream, the form zip entries hold.
        ASSERT_EQ(zipOpenNewFileInZip3_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                          level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, entry.password,
                                          crc, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

size_t entriesIn(const fs::path& folder) {
    std::error_code ec;
    // With an error code, a missing folder gives the end iterator and counts 0 instead of
    // throwing. The count covers files and folders at every depth.
    return std::distance(fs::recursive_directory_iterator(folder, ec), fs::recursive_directory_iterator());
}

class ZipServiceTest : public RuntimeTest {
protected:
    // answer is unzipFileAtPath's return value. result holds the dictionary from whichever
    // callback ran last.
    struct Outcome {
        bool answer = false;
        int successes = 0;
        int failures = 0;
        Dictionary result;
        std::string error() const { return stringAtKeyPath(result, "errorDescription", ""); }
    };
    Outcome unzip(const std::string& archive, const std::string& destination) {
        Outcome o;
        // The lambdas write into the local o by reference, so reading the counts right after the
        // call means the callbacks are expected to run before unzipFileAtPath returns.
        o.answer = ZipService::instance()->unzipFileAtPath(
            archive, destination,
            [&](const Dictionary& d) {
                ++o.successes;
                o.result = d;
            },
            [&](const Dictionary& d) {
                ++o.failures;
                o.result = d;
            });
        return o;
    }
    fs::path documents() { return Home::documents(); }
};

TEST_F(ZipServiceTest, ExtractsEveryEntryWithItsFoldersAndAnswersTheDestination) {
    // "css/" with no content is a folder entry, and "js/lib/a.js" needs two folders that have no
    // entry of their own.
    makeZip(documents() / "app.zip",
            {{"index.html", "<html>"}, {"css/", ""}, {"css/site.css", "body{}"}, {"js/lib/a.js", "var a;"}});
    auto outcome = unzip("app.zip", "apps/1");
    EXPECT_TRUE(outcome.answer);
    // A single success call is expected for the whole archive, not one per entry.
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(stringAtKeyPath(outcome.result, "pathURL"), "file://" + (documents() / "apps/1").string());
    EXPECT_EQ(readFile(documents() / "apps/1/index.html"), "<html>");
    EXPECT_EQ(readFile(documents() / "apps/1/css/site.css"), "body{}");
    EXPECT_EQ(readFile(documents() / "apps/1/js/lib/a.js"), "var a;");
}

TEST_F(ZipServiceTest, ExtractingIntoAFolderReplacesFilesOfTheSameNameAndKeepsTheOthers) {
    home->write("Documents/out/same.txt", "old");
    home->write("Documents/out/other.txt", "kept");
    makeZip(documents() / "a.zip", {{"same.txt", "new"}});
    EXPECT_TRUE(unzip("a.zip", "out").answer);
    EXPECT_EQ(readFile(documents() / "out/same.txt"), "new");
    EXPECT_EQ(readFile(documents() / "out/other.txt"), "kept");
}

TEST_F(ZipServiceTest, AFileThatIsNoArchiveFailsAndTheDestinationExists) {
    home->write("Documents/fake.zip", "this is not a zip archive at all");
    auto outcome = unzip("fake.zip", "dest");
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_FALSE(outcome.error().empty());
    // The destination folder is expected to exist even though the archive could not be opened.
    EXPECT_TRUE(fs::is_directory(documents() / "dest"));

    auto missing = unzip("missing.zip", "dest");
    EXPECT_EQ(missing.failures, 1);
    EXPECT_FALSE(missing.error().empty());
}

TEST_F(ZipServiceTest, UnsafeEntryNamesRefuseTheWholeArchive) {
    // Covers parent steps, absolute and drive-letter names, backslash separators, names that are
    // only dots, and an empty segment.
    for (const char* bad : {"../evil.txt", "a/../../evil.txt", "a/../b.txt", "..", "/abs.txt", "a\\..\\evil.txt",
                            "C:evil.txt", "c:/evil.txt", ".", "./", "a/..", "a/../", "./.", "//"}) {
        // good.txt comes first, so a check of nothing written shows the whole archive is refused,
        // not just the bad entry.
        makeZip(documents() / "slip.zip", {{"good.txt", "fine"}, {bad, "evil"}});
        auto outcome = unzip("slip.zip", "dest/inner");
        EXPECT_FALSE(outcome.answer) << bad;
        EXPECT_EQ(outcome.failures, 1) << bad;
        EXPECT_NE(outcome.error().find("nothing was extracted"), std::string::npos) << outcome.error();
        EXPECT_EQ(entriesIn(documents() / "dest/inner"), 0u) << "nothing written for " << bad;
        EXPECT_FALSE(fs::exists(documents() / "dest/evil.txt")) << bad;
        EXPECT_FALSE(fs::exists(documents() / "evil.txt")) << bad;
        EXPECT_FALSE(fs::exists("/abs.txt"));
    }
}

TEST_F(ZipServiceTest, ACorruptEntryFailsAndLeavesTheExistingFileIntact) {
    std::string content(2000, 'n');
    // Level 0 stores the 2000 bytes verbatim, so find() locates them. Changing the byte at offset
    // 1000 keeps the sizes but breaks the checksum.
    makeZip(documents() / "corrupt.zip", {{"data.txt", content}}, 0);
    std::string bytes = readFile(documents() / "corrupt.zip");
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1000] = 'X';  // one flipped byte in the stored data
    writeFile(documents() / "corrupt.zip", bytes);
    home->write("Documents/out/data.txt", "previous version");

    auto outcome = unzip("corrupt.zip", "out");
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_FALSE(outcome.error().empty());
    EXPECT_EQ(readFile(documents() / "out/data.txt"), "previous version");
    // Only data.txt remains, so the file staged for the damaged entry was removed.
    EXPECT_EQ(entriesIn(documents() / "out"), 1u) << "no temporary file left behind";
}

TEST_F(ZipServiceTest, AnEncryptedEntryFailsTheExtraction) {
    // open.txt comes before the encrypted entry, and the count of 0 below shows it is not written
    // either.
    makeZip(documents() / "locked.zip", {{"open.txt", "open"}, {"secret.txt", "secret", "password"}});
    auto outcome = unzip("locked.zip", "out");
    EXPECT_FALSE(outcome.answer);
    EXPECT_NE(outcome.error().find("encrypted"), std::string::npos) << outcome.error();
    EXPECT_EQ(entriesIn(documents() / "out"), 0u);
}

TEST_F(ZipServiceTest, ArchiveAndDestinationMustStayInTheDocumentsFolder) {
    // documents() sits inside home->path(), so "../outside.zip" names this archive from the
    // documents folder.
    makeZip(home->path() / "outside.zip", {{"a.txt", "a"}});
    makeZip(documents() / "inside.zip", {{"a.txt", "a"}});
    EXPECT_EQ(unzip("../outside.zip", "out").failures, 1);
    EXPECT_EQ(unzip("inside.zip", "../escaped").failures, 1);
    EXPECT_FALSE(fs::exists(home->path() / "escaped"));
    EXPECT_TRUE(unzip("inside.zip", "").answer) << "the documents folder itself is a destination";
    EXPECT_EQ(readFile(documents() / "a.txt"), "a");
}

TEST_F(ZipServiceTest, ANameThatIsTheDestinationItselfLeavesNothingBesideIt) {
    // With the documents folder as destination, a temporary file for "." would sit outside it.
    makeZip(documents() / "dot.zip", {{"fine.txt", "fine"}, {".", "dot"}});
    auto outcome = unzip("dot.zip", "");
    EXPECT_FALSE(outcome.answer);
    EXPECT_NE(outcome.error().find("the destination itself"), std::string::npos) << outcome.error();
    EXPECT_FALSE(fs::exists(documents() / "fine.txt"));
    // A temporary file for "." would land in the home folder, and such files are checked for as
    // names starting with a dot.
    for (const auto& entry : fs::directory_iterator(home->path()))
        EXPECT_TRUE(entry.path().filename().string().front() != '.') << entry.path();
}

TEST_F(ZipServiceTest, TheLongestNamesAreExtracted) {
    // 255 bytes is the usual upper bound for a single path component.
    std::string longest(255, 'L');
    makeZip(documents() / "long.zip", {{longest, "a"}, {"d/" + longest, "b"}});
    auto outcome = unzip("long.zip", "out");
    EXPECT_TRUE(outcome.answer) << outcome.error();
    EXPECT_EQ(readFile(documents() / "out" / longest), "a");
    EXPECT_EQ(readFile(documents() / "out/d" / longest), "b");
    // Replacing an existing file of that name works as well.
    EXPECT_TRUE(unzip("long.zip", "out").answer);
    // Two files plus folder d: the second run replaced the files and left no temporary copies.
    EXPECT_EQ(entriesIn(documents() / "out"), 3u);
}

TEST_F(ZipServiceTest, NamesTooDeepOrTooLongRefuseTheArchiveWithAShortReason) {
    // chain(3) gives "a/a/a/leaf.txt", three folders deep and 2*3+8 bytes long.
    auto chain = [](int depth) {
        std::string name;
        for (int i = 0; i < depth; ++i) name += "a/";
        return name + "leaf.txt";
    };
    const ZipService::Limits limits;
    struct Case {
        std::string name;
        const char* reason;
    } cases[] = {
        // One entry of 8,192 steps in a 33 KB archive, and one of 64 KB.
        {chain(8192), "a name longer than 1024 bytes"},
        {std::string(65000, 'x'), "a name longer than 1024 bytes"},
        {chain(static_cast<int>(limits.nameDepth) + 1), "a name deeper than 128 folders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        makeZip(documents() / "deep.zip", {{"first.txt", "first"}, {c.name, "x"}});
        auto outcome = unzip("deep.zip", "out");
        EXPECT_FALSE(outcome.answer);
        EXPECT_NE(outcome.error().find(c.reason), std::string::npos) << outcome.error().substr(0, 300);
        // A name of 16,392 or 65,000 bytes must not be quoted whole, so the error stays under 300
        // bytes.
        EXPECT_LT(outcome.error().size(), 300u) << "the error carries the name whole";
        EXPECT_EQ(entriesIn(documents() / "out"), 0u);
    }
    // As deep as allowed, and many entries sharing their folders: extracted.
    std::vector<ZipEntry> entries;
    // substr(0, 200) keeps the first 100 "a/" steps, so all 200 names share the same 100 folders
    // and differ only in the trailing number.
    for (int i = 0; i < 200; ++i)
        entries.push_back({chain(static_cast<int>(limits.nameDepth) - 1).substr(0, 2 * 100) + std::to_string(i), "y"});
    // Exactly nameDepth folders is the deepest name that is still extracted.
    entries.push_back({chain(static_cast<int>(limits.nameDepth)), "z"});
    makeZip(documents() / "fine.zip", entries);
    auto outcome = unzip("fine.zip", "out");
    EXPECT_TRUE(outcome.answer) << outcome.error();
    EXPECT_EQ(readFile(documents() / "out" / chain(static_cast<int>(limits.nameDepth))), "z");
}

TEST_F(ZipServiceTest, AFailedArchiveLeavesTheDestinationAsItWas) {
    std::string content(2000, 'n');
    // new.txt is stored before the damaged data.txt, so passing requires that no entry is put in
    // place until the whole archive has been read.
    makeZip(documents() / "half.zip", {{"new.txt", "new"}, {"data.txt", content}, {"sub/more.txt", "more"}}, 0);
    std::string bytes = readFile(documents() / "half.zip");
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1000] = 'X';
    writeFile(documents() / "half.zip", bytes);
    home->write("Documents/out/data.txt", "previous version");

    auto outcome = unzip("half.zip", "out");
    EXPECT_FALSE(outcome.answer);
    EXPECT_FALSE(fs::exists(documents() / "out/new.txt")) << "the entry before the damaged one is not in place";
    EXPECT_EQ(readFile(documents() / "out/data.txt"), "previous version");
    EXPECT_EQ(entriesIn(documents() / "out"), 1u);
    // Only half.zip, out and out/data.txt remain in the documents folder.
    EXPECT_EQ(entriesIn(documents()), 3u) << "half.zip, out, out/data.txt: no temporary folder left";
}

TEST_F(ZipServiceTest, WhatStandsInTheDestinationMustTakeTheArchive) {
    fs::path outside = home->path() / "outside";
    fs::create_directories(outside);
    home->write("Documents/out/plain", "a file");
    fs::create_directories(documents() / "out/folder");
    fs::create_directory_symlink(outside, documents() / "out/link");
    fs::create_directories(documents() / "out/real");
    fs::create_directory_symlink(documents() / "out/real", documents() / "out/inner");
    struct Case {
        const char* entry;
        bool extracts;
    } cases[] = {{"plain/x.txt", false}, {"folder", false}, {"link/x.txt", false}, {"link/", false},
                 {"inner/x.txt", false}, {"plain", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        makeZip(documents() / "c.zip", {{"first.txt", "first"}, {c.entry, "x"}});
        auto outcome = unzip("c.zip", "out");
        EXPECT_EQ(outcome.answer, c.extracts) << outcome.error();
        EXPECT_EQ(fs::exists(documents() / "out/first.txt"), c.extracts);
        // Removing first.txt lets the next case's exists check see only its own extraction.
        fs::remove(documents() / "out/first.txt");
        EXPECT_TRUE(fs::is_empty(outside));
    }
    EXPECT_TRUE(fs::is_empty(documents() / "out/real")) << "not even a link that stays inside is followed";
}

TEST_F(ZipServiceTest, CapsRefuseAnArchiveBeforeAnythingIsWritten) {
    makeZip(documents() / "many.zip", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", std::string(5000, 'c')}});
    fs::create_directories(documents() / "out");
    std::string archive = (documents() / "many.zip").string();
    std::string out = (documents() / "out").string();
    struct Case {
        const char* what;
        ZipService::Limits limits;
        const char* says;
    };
    ZipService::Limits entries;
    // The archive has three entries, one more than allowed.
    entries.entries = 2;
    ZipService::Limits total;
    // The entries hold 1 + 1 + 5000 = 5002 bytes, one more than allowed.
    total.totalBytes = 5001;
    ZipService::Limits ratio;
    ratio.ratioFloor = 1000;
    // Integer division rounds down, so the 5002 bytes are at least ratio times the archive's size.
    ratio.ratio = 5002 / fs::file_size(archive);
    const Case cases[] = {{"entry count", entries, "entries"}, {"total size", total, "more than 5001 bytes"},
                          {"ratio", ratio, "times its size"}};
    for (const auto& c : cases) {
        // extract returns an error string on refusal and nothing on success.
        auto error = ZipService::extract(archive, out, c.limits);
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(error->find(c.says), std::string::npos) << *error;
        EXPECT_NE(error->find("nothing was extracted"), std::string::npos) << *error;
        EXPECT_TRUE(fs::is_empty(documents() / "out")) << c.what;
    }
    // Default Limits accept the same archive, so the refusals above come from the lowered caps
    // alone.
    EXPECT_FALSE(ZipService::extract(archive, out, ZipService::Limits{}));
    EXPECT_EQ(readFile(documents() / "out/c.txt"), std::string(5000, 'c'));
}

// One entry written as the test says: `data` deflated at `level`, or stored
// raw with a declared size and checksum of the test's choosing (a lie).
struct BombEntry {
    std::string name;
    std::string data;
    std::optional<uint64_t> declaredSize;
    int level = Z_DEFAULT_COMPRESSION;
};

void makeBomb(const fs::path& file, const std::vector<BombEntry>& entries) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        bool lie = entry.declaredSize.has_value();
        // When a size is declared, the raw flag makes minizip write data unchanged as an already
        // deflated stream. The last argument asks for zip64 records.
        ASSERT_EQ(zipOpenNewFileInZip2_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, entry.level, lie ? 1 : 0, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())), ZIP_OK);
        if (lie) {
            // The recorded uncompressed size is the declared one and the checksum is 0, whatever
            // data holds.
            ASSERT_EQ(zipCloseFileInZipRaw64(zip, *entry.declaredSize, 0), ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Archives that would fill the disk are refused by the real limits before a
// byte is written; a large honest archive still extracts.
TEST_F(ZipServiceTest, BombsAreRefusedAndHonestArchivesExtract) {
    std::string words;
    // Appends numbered words until the text passes 17 MiB.
    for (uint32_t i = 0; words.size() < 17u * 1024 * 1024; ++i) words += "page" + std::to_string(i * 2654435761u % 9973) + " ";
    const std::string emptyDeflateStream("\x03\x00", 2);
    struct Case {
        const char* what;
        std::vector<BombEntry> entries;
        const char* refusal;
    };
    const Case cases[] = {
        // Deflate's best, about 1,000 to 1: 48 MiB of zeros in some 48 KiB.
        {"zeros deflated", {{"zeros.bin", std::string(48u * 1024 * 1024, '\0'), std::nullopt}}, "times its size"},
        {"sizes declared past the total",
         {{"a.bin", emptyDeflateStream, 700ULL << 20}, {"b.bin", emptyDeflateStream, 700ULL << 20}},
         "more than 1073741824 bytes"},
        {"17 MiB of text", {{"words.txt", words, std::nullopt, Z_BEST_SPEED}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(documents() / "out");
        makeBomb(documents() / "bomb.zip", c.entries);
        auto outcome = unzip("bomb.zip", "out");
        if (c.refusal) {
            EXPECT_FALSE(outcome.answer);
            EXPECT_NE(outcome.error().find(c.refusal), std::string::npos) << outcome.error();
            EXPECT_EQ(entriesIn(documents() / "out"), 0u);
        } else {
            EXPECT_TRUE(outcome.answer) << outcome.error();
            EXPECT_EQ(fs::file_size(documents() / "out/words.txt"), words.size());
        }
        fs::remove(documents() / "bomb.zip");
        // After bomb.zip is removed only "out" may remain, whether the case was refused or
        // extracted.
        EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 1)
            << "out alone: no temporary folder left";
    }
}

}  // namespace
}  // namespace kestrane::test

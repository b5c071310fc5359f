/*
 * Tests ReadableFile::open on each kind of path the table lists, and what readAll gives for each.
 * The first test pairs each path with the kind it expects and its contents, with nullopt wherever
 * the path is not a regular file. The second grows a file after opening it and moves the handle.
 * It then expects the five bytes seen at open once, and nothing on a second read.
 */
#include <sys/stat.h>

#include <string>

#include "platform/foundation/ReadableFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

namespace kestrane::test {
namespace {

TEST(ReadableFileTest, TellsWhatIsThereAndReadsOnlyRegularFiles) {
    TempDir dir;
    auto text = dir.write("page.html", "<p>hello</p>");
    auto empty = dir.write("empty.txt", "");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it must not wait for a writer
    struct Case {
        std::string path;
        ReadableFile::Kind kind;
        std::optional<std::string> contents;
    } cases[] = {
        {text.string(), ReadableFile::Kind::Regular, "<p>hello</p>"},
        {empty.string(), ReadableFile::Kind::Regular, ""},
        {dir.path().string(), ReadableFile::Kind::Folder, std::nullopt},
        {(dir / "pipe").string(), ReadableFile::Kind::Other, std::nullopt},
        {(dir / "missing.html").string(), ReadableFile::Kind::Missing, std::nullopt},
        {(text.string() + "/below-a-file"), ReadableFile::Kind::Missing, std::nullopt},
    };
    for (const auto& c : cases) {
        auto file = ReadableFile::open(c.path);
        EXPECT_EQ(file.kind(), c.kind) << c.path;
        // exists() is expected true for every kind but Missing, so a folder or a pipe exists even
        // though readAll gives nothing for it.
        EXPECT_EQ(file.exists(), c.kind != ReadableFile::Kind::Missing) << c.path;
        EXPECT_EQ(file.readAll(), c.contents) << c.path;
    }
}

TEST(ReadableFileTest, ReadsTheFileAsItWasWhenOpenedAndOnlyOnce) {
    TempDir dir;
    auto path = dir.write("grows.txt", "12345");
    auto file = ReadableFile::open(path.string());
    EXPECT_EQ(file.size(), 5u);
    writeFile(path, "1234567890");  // grows after the opening
    ReadableFile moved = std::move(file);
    // The moved-from handle no longer reports a file.
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(moved.readAll(), "12345");
    EXPECT_EQ(moved.readAll(), std::nullopt) << "closed after its read";
}

}  // namespace
}  // namespace kestrane::test

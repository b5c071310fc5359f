/*
 * Tests SafePath's text joining and link checks, and SafeFolder's work through an opened folder,
 * in a real temporary tree. join and isInside run on tables of relative names, both with and
 * without Absolute::Refused. confined runs against links that point inside, outside and nowhere.
 * The SafeFolder tests swap an opened folder for a link and then create, rename and remove in it.
 * The last test removes a 1500-level chain under a descriptor limit, then again with descriptors
 * exhausted. Each table case streams its input, so a failure names it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>

#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/SafePath.h"
#include "support/DescriptorLimit.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using platform::foundation::SafePath;

using namespace std::string_literals;

// Every case runs against both "/docs" and "/docs/", so a trailing slash on the base must never
// change the answer. A ".." that climbs above the base gives nullopt, while one that stays inside
// is folded away.
TEST(SafePathTest, JoinsUnderTheBaseOrRefuses) {
    struct Case {
        std::string relative;
        // nullopt means join refuses. Otherwise this is the exact joined text, with "." and empty
        // segments dropped: "./a//b" gives "/docs/a/b".
        std::optional<std::string> joined;
    } cases[] = {
        {"a/b.html", "/docs/a/b.html"},
        {"/a/b.html", "/docs/a/b.html"},  // a leading "/" stays relative
        {"a/", "/docs/a"},
        {"", "/docs"},
        {"/", "/docs"},
        {"./a//b", "/docs/a/b"},
        {"a/../b", "/docs/b"},
        {"%2e%2e/x", "/docs/%2e%2e/x"},  // never decoded a second time
        {"a\\..\\b", "/docs/a\\..\\b"},  // "\" is a name character here
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"/../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/b/../../../x", std::nullopt},
        {"a\0b"s, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafePath::join("/docs", c.relative), c.joined) << c.relative;
        EXPECT_EQ(SafePath::join("/docs/", c.relative), c.joined) << "trailing slash on the base: " << c.relative;
    }
}

// With Absolute::Refused, a leading "/" makes join fail instead of being taken as relative, as it
// is by default.
TEST(SafePathTest, AbsoluteNamesAreRefusedWhenTheCallerSaysSo) {
    EXPECT_FALSE(SafePath::join("/docs", "/a", SafePath::Absolute::Refused));
    EXPECT_EQ(SafePath::join("/docs", "a", SafePath::Absolute::Refused), "/docs/a");
}

// The texts the platform's callers refuse (a bundle resource, the URL cache's
// folder, the www folder): they join with absolute names refused and must name
// something below the base.
TEST(SafePathTest, WhatTheFolderCallersRefuse) {
    struct Case {
        std::string relative;
        std::optional<std::string> joined;
        // inside is what isInside answers for the same name. It is true only when the name ends
        // strictly below the base, so "a/.." joins to "/bundle" but is not inside.
        bool inside;
    } cases[] = {
        {"www", "/bundle/www", true},
        {"a/../www", "/bundle/www", true},
        {"", "/bundle", false},
        {".", "/bundle", false},
        {"a/..", "/bundle", false},
        {"..", std::nullopt, false},
        {"a/../../x", std::nullopt, false},
        {"/etc", std::nullopt, false},
        {"/", std::nullopt, false},
        {"www\0x"s, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafePath::join("/bundle", c.relative, SafePath::Absolute::Refused), c.joined) << c.relative;
        EXPECT_EQ(SafePath::isInside(c.relative, SafePath::Absolute::Refused), c.inside) << c.relative;
    }
}

// By default isInside takes a leading "/" as relative, so "/a" is inside. A name that folds back
// to the base itself, such as "a/..", is not inside, and neither is one that climbs out.
TEST(SafePathTest, InsideMeansBelowTheBaseNotTheBaseItself) {
    for (const char* base : {"", ".", "/", "a/..", "./"}) EXPECT_FALSE(SafePath::isInside(base)) << base;
    for (const char* below : {"a", "/a", "a/b/.."}) EXPECT_TRUE(SafePath::isInside(below)) << below;
    EXPECT_FALSE(SafePath::isInside("../a"));
}

// Builds docs with a real nested folder and four links: one to a sibling folder outside docs, one
// back into docs/real, one to a file outside, and one dangling. It then checks confined for each
// name and target kind.
TEST(SafePathTest, ConfinedRefusesEveryLinkOnTheWay) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::path base = dir.path() / "docs";
    fs::create_directories(base / "real/deep");
    dir.write("outside/secret.txt", "s");
    fs::create_directory_symlink(dir.path() / "outside", base / "out");
    fs::create_directory_symlink(base / "real", base / "in");
    fs::create_symlink(dir.path() / "outside/secret.txt", base / "file-link");
    fs::create_symlink(dir.path() / "nowhere", base / "dangling");
    using Target = SafePath::Target;
    struct Case {
        std::string relative;
        Target target;
        // allowed is whether confined gives a path. With Entry, the last component may itself be a
        // link ("out", "in", "file-link"), but no component before it may. Folder refuses a link
        // anywhere, so "in" passes as an Entry and fails as a Folder. The empty name is refused as
        // an Entry but accepted as a Folder, where it names the base.
        bool allowed;
    } cases[] = {
        {"a.txt", Target::Entry, true},
        {"new/folders/a.txt", Target::Entry, true},
        {"real/deep/a.txt", Target::Entry, true},
        {"in/deep/a.txt", Target::Entry, false},  // a link, even one that stays inside
        {"out", Target::Entry, true},            // the link itself, not followed
        {"file-link", Target::Entry, true},
        {"out/a.txt", Target::Entry, false},
        {"out/new/a.txt", Target::Entry, false},
        {"file-link/a.txt", Target::Entry, false},
        {"dangling/a.txt", Target::Entry, false},
        {"../a.txt", Target::Entry, false},
        {"", Target::Entry, false},
        {".", Target::Entry, false},
        {"", Target::Folder, true},
        {"/", Target::Folder, true},
        {"new/folder", Target::Folder, true},
        {"in", Target::Folder, false},
        {"in", Target::Entry, true},
        {"out", Target::Folder, false},
        {"out/sub", Target::Folder, false},
        {"a/../..", Target::Folder, false},
    };
    for (const auto& c : cases) {
        auto confined = SafePath::confined(base.string(), c.relative, c.target);
        EXPECT_EQ(confined.has_value(), c.allowed) << c.relative;
        if (confined) {
            // When allowed, confined answers the same text as a plain join: it checks the path and
            // does not rewrite it.
            EXPECT_EQ(*confined, SafePath::join(base.string(), c.relative)) << c.relative;
        }
    }
    // A base that does not exist yet holds no links.
    EXPECT_TRUE(SafePath::confined((dir.path() / "later").string(), "a/b.txt"));
    // The base is taken as it stands, a link of its own included.
    fs::create_directory_symlink(base, dir.path() / "docs-link");
    // A base that is itself a link is followed, but the "out" link below it is still refused.
    EXPECT_TRUE(SafePath::confined((dir.path() / "docs-link").string(), "real/a.txt"));
    EXPECT_FALSE(SafePath::confined((dir.path() / "docs-link").string(), "out/a.txt"));
}

// A folder opened once keeps what is done in it there, whatever later
// becomes of its path; removals take links away and never follow them.
TEST(SafePathTest, SafeFolderWorksInTheFolderItOpened) {
    namespace fs = std::filesystem;
    using platform::foundation::SafeFolder;
    TempDir dir;
    fs::path base = dir.path() / "docs";
    fs::create_directories(base);
    dir.write("outside/secret.txt", "s");
    fs::create_directory_symlink(dir.path() / "outside", base / "out");

    std::string error;
    // Opening through a link fails and the error quotes that component. With Create::Yes nothing
    // may be created through it, so no "new" appears in the outside folder.
    EXPECT_FALSE(SafeFolder::open(base.string(), "out", SafeFolder::Create::Yes, &error));
    EXPECT_NE(error.find("\"out\" is a link"), std::string::npos) << error;
    EXPECT_FALSE(SafeFolder::open(base.string(), "out/new", SafeFolder::Create::Yes));
    EXPECT_FALSE(fs::exists(dir.path() / "outside/new"));
    // Create::No fails on a missing folder, and "../x" is refused even with Create::Yes.
    EXPECT_FALSE(SafeFolder::open(base.string(), "missing", SafeFolder::Create::No));
    EXPECT_FALSE(SafeFolder::open(base.string(), "../x", SafeFolder::Create::Yes));

    // Create::Yes makes both "a" and "a/b". path() answers the joined text, not a resolved one.
    auto folder = SafeFolder::open(base.string(), "a/b", SafeFolder::Create::Yes);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), (base / "a/b").string());
    // The folder is swapped for a link: new files still land in the folder opened.
    fs::rename(base / "a/b", base / "a/moved");
    // After the rename, "a/b" is a link to outside. Yet createUnique and rename still act on the
    // folder the handle opened, now "a/moved", and outside keeps only its one secret.txt.
    fs::create_directory_symlink(dir.path() / "outside", base / "a/b");
    // createUnique gives an open descriptor as first and the name it made from the prefix as
    // second. The test closes the descriptor itself.
    auto made = folder->createUnique(".t-", 0600);
    ASSERT_TRUE(made);
    ::close(made->first);
    EXPECT_TRUE(folder->rename(made->second, "kept.txt"));
    EXPECT_TRUE(fs::exists(base / "a/moved/kept.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "outside"), fs::directory_iterator()), 1);
    auto now = SafeFolder::open(base.string(), "a/moved", SafeFolder::Create::No);
    ASSERT_TRUE(now);
    // isSameFolder compares the folders, not their paths, so a fresh open under the new name
    // matches the handle opened under the old one.
    EXPECT_TRUE(now->isSameFolder(*folder));

    // Removing a folder that holds links, and a link itself: what they point to stays.
    fs::create_directory_symlink(dir.path() / "outside", base / "a/moved/inner");
    fs::create_symlink(dir.path() / "outside/secret.txt", base / "a/moved/file-link");
    auto docs = SafeFolder::open(base.string(), "", SafeFolder::Create::No);
    ASSERT_TRUE(docs);
    // Removing "a" takes its whole tree, links included, and removing "out" takes only the link.
    // The secret file is checked afterwards to prove no link was followed.
    EXPECT_TRUE(docs->remove("a"));
    EXPECT_TRUE(docs->remove("out"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "a")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "out")));
    EXPECT_EQ(readFile(dir.path() / "outside/secret.txt"), "s");
    // A missing name and ".." both fail and fill error.
    EXPECT_FALSE(docs->remove("missing", &error));
    EXPECT_FALSE(docs->remove("..", &error));
    EXPECT_TRUE(fs::exists(dir.path() / "outside/secret.txt"));
}

TEST(SafePathTest, RemovingAFolderOfAnyDepthHoldsAFewDescriptors) {
    namespace fs = std::filesystem;
    using platform::foundation::ProcessResources;
    using platform::foundation::SafeFolder;
    TempDir dir;
    // A chain far deeper than the descriptors the process may open, as a page can write one.
    constexpr int kDepth = 1500;
    // The chain is built with mkdirat and openat from one descriptor at a time, closing the parent
    // once the child is open. Building it therefore holds at most two descriptors.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << level;
        // A file every hundred levels makes the removal meet files as well as folders.
        if (level % 100 == 0) {
            int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ::close(file);
        }
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    auto folder = SafeFolder::open(dir.path().string(), "", SafeFolder::Create::No);
    ASSERT_TRUE(folder);
    // Counts the descriptors already open, so the limit below allows just 24 more. The count after
    // each removal must match exactly, so none may leak.
    size_t descriptors = ProcessResources::openDescriptorCount();
    std::string error;
    {
        DescriptorLimit limit(descriptors + 24);
        // With only 24 spare descriptors, remove must still clear all 1500 levels, so it cannot
        // keep one descriptor open per level.
        EXPECT_TRUE(folder->remove("d", &error)) << error;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "d")));
    EXPECT_EQ(ProcessResources::openDescriptorCount(), descriptors);

    // Out of descriptors altogether: it fails with the reason, and what it could not reach stays.
    fs::create_directories(dir.path() / "e/f/g");
    writeFile(dir.path() / "e/f/g/kept.txt", "kept");
    {
        // With descriptors exhausted, remove must fail with error set to the EMFILE text.
        // kept.txt, three levels down, must stay in place.
        DescriptorLimit limit(DescriptorLimit::exhausted());
        EXPECT_FALSE(folder->remove("e", &error));
    }
    EXPECT_EQ(error, std::strerror(EMFILE));
    EXPECT_EQ(readFile(dir.path() / "e/f/g/kept.txt"), "kept");
    EXPECT_EQ(ProcessResources::openDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace kestrane::test

#include <gtest/gtest.h>

#include "platform/foundation/SafePath.h"

namespace kestrane::test {
namespace {

using platform::foundation::SafePath;

using namespace std::string_literals;

TEST(SafePathTest, JoinsUnderTheBaseOrRefuses) {
    struct Case {
        std::string relative;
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

TEST(SafePathTest, InsideMeansBelowTheBaseNotTheBaseItself) {
    for (const char* base : {"", ".", "/", "a/..", "./"}) EXPECT_FALSE(SafePath::isInside(base)) << base;
    for (const char* below : {"a", "/a", "a/b/.."}) EXPECT_TRUE(SafePath::isInside(below)) << below;
    EXPECT_FALSE(SafePath::isInside("../a"));
}

}  // namespace
}  // namespace kestrane::test

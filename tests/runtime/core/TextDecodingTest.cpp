/*
 * Checks that decodeDetectingEncoding lets a leading byte order mark pick UTF-8 or UTF-16 and
 * drops the mark, and without a mark keeps valid UTF-8 as it is and reads other bytes as Latin-1.
 */
#include "runtime/core/TextDecoding.h"

#include <gtest/gtest.h>

namespace kestrane {
namespace {

TEST(TextDecodingTest, TheByteOrderMarkDecidesAndIsDropped) {
    struct Case {
        const char* what;
        std::string bytes, utf8;
    };
    // The UTF-16 inputs are built with explicit lengths because they contain zero bytes that would
    // end a plain literal early.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
        {"UTF-16 little end", std::string("\xFF\xFE" "a\0\xE9\0", 6), "a\xC3\xA9"},
        {"UTF-16 big end with a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x80", 6), "\xF0\x9F\x9A\x80"},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8" "b\0", 6), "\xEF\xBF\xBD" "b"},
        {"UTF-16 odd trailing byte", std::string("\xFF\xFE" "a\0b", 5), "a"},
        {"no mark, valid UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"no mark, Latin-1", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextDecoding::decodeDetectingEncoding(c.bytes), c.utf8) << c.what;
}

}  // namespace
}  // namespace kestrane

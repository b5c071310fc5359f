#include "platform/foundation/TextEncoding.h"

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

using Units = std::vector<uint16_t>;

TEST(TextEncodingTest, UTF16BecomesUTF8WithLoneSurrogatesReplaced) {
    struct Case {
        const char* what;
        Units units;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"ASCII with a NUL", {'a', 0, 'b'}, std::string("a\0b", 3)},
        {"two and three bytes", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {"a pair", {0xD83D, 0xDE80}, "\xF0\x9F\x9A\x80"},
        {"a high surrogate at the end", {'x', 0xD800}, "x\xEF\xBF\xBD"},
        {"a low surrogate alone", {0xDC00, 'y'}, "\xEF\xBF\xBDy"},
        {"two highs, then a low", {0xD800, 0xD83D, 0xDE80}, "\xEF\xBF\xBD\xF0\x9F\x9A\x80"},
        {"reversed pair", {0xDE80, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextEncoding::utf8FromUTF16(c.units), c.utf8) << c.what;
}

TEST(TextEncodingTest, UTF8BecomesUTF16WithEachUnreadableByteReplaced) {
    struct Case {
        const char* what;
        std::string utf8;
        Units units;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", {}, true},
        {"four bytes to a pair", "a\xF0\x9F\x9A\x80", {'a', 0xD83D, 0xDE80}, true},
        {"largest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, true},
        {"stray byte", "a\xFF" "b", {'a', 0xFFFD, 'b'}, false},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}, false},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, false},
        {"cut short", "end\xE2\x80", {'e', 'n', 'd', 0xFFFD, 0xFFFD}, false},
        {"continuation first", "\x80" "a", {0xFFFD, 'a'}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEncoding::utf16FromUTF8(c.utf8), c.units) << c.what;
        EXPECT_EQ(TextEncoding::isValidUTF8(c.utf8), c.valid) << c.what;
    }
}

}  // namespace
}  // namespace platform::foundation

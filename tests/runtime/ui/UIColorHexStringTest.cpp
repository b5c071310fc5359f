#include "runtime/ui/UIColorHexString.h"

#include <gtest/gtest.h>

namespace kestrane {
namespace {

using platform::uikit::UIColor;

TEST(UIColorHexStringTest, ColourTable) {
    struct Case {
        std::optional<std::string_view> text;
        UIColor colour;
    };
    const double x88 = 0x88 / 255.0;
    const Case cases[] = {
        // 3 digits: RGB, each digit doubled.
        {"#F80", {1.0, x88, 0.0, 1.0}},
        {"f80", {1.0, x88, 0.0, 1.0}},
        // 4 digits: ARGB.
        {"#8F00", {1.0, 0.0, 0.0, x88}},
        // 6 digits: RRGGBB, either case, with or without "#".
        {"ff8800", {1.0, x88, 0.0, 1.0}},
        {"#FF8800", {1.0, x88, 0.0, 1.0}},
        {"#0a0B0c", {10 / 255.0, 11 / 255.0, 12 / 255.0, 1.0}},
        // 8 digits: AARRGGBB.
        {"80FF0000", {1.0, 0.0, 0.0, 0x80 / 255.0}},
        {"#00000000", {0.0, 0.0, 0.0, 0.0}},
        // Other lengths: one number, its low 24 bits, alpha 1.
        {"12345", {0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1.0}},
        {"#1", {0.0, 0.0, 0x01 / 255.0, 1.0}},
        {"1234567", {0x23 / 255.0, 0x45 / 255.0, 0x67 / 255.0, 1.0}},
        {"FFFFFFFFFFFF", {1.0, 1.0, 1.0, 1.0}},          // beyond 32 bits: the largest 32-bit value
        {"12G45", {0.0, 0.0, 0x12 / 255.0, 1.0}},         // reading stops at "G"
        {"", {0.0, 0.0, 0.0, 1.0}},                        // no digit at all reads as 0
        {"#", {0.0, 0.0, 0.0, 1.0}},
        {"xyzxyz", {0.0, 0.0, 0.0, 1.0}},                  // six characters that are no digits
        {"##F80", {1.0, x88, 0.0, 0.0}},  // one "#" is dropped: four characters, "#" an alpha of 0
        // No text at all: black with alpha 0.
        {std::nullopt, {0.0, 0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        UIColor colour = UIColorHexString::colorWithHexString(c.text);
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("(nil)"));
        EXPECT_DOUBLE_EQ(colour.red, c.colour.red);
        EXPECT_DOUBLE_EQ(colour.green, c.colour.green);
        EXPECT_DOUBLE_EQ(colour.blue, c.colour.blue);
        EXPECT_DOUBLE_EQ(colour.alpha, c.colour.alpha);
    }
}

TEST(UIColorHexStringTest, ComponentsAreFractionsOf255) {
    EXPECT_DOUBLE_EQ(UIColorHexString::colorComponentFrom("FF8800", 2, 2), 0x88 / 255.0);
    EXPECT_DOUBLE_EQ(UIColorHexString::colorComponentFrom("F80", 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(UIColorHexString::colorComponentFrom("abc", 1, 1), 0xbb / 255.0);
    EXPECT_DOUBLE_EQ(UIColorHexString::colorComponentFrom("abc", 7, 2), 0.0);
}

}  // namespace
}  // namespace kestrane

/*
 * Tests the NSDataNVBase64 wrappers and the NVNewBase64Encode and NVNewBase64Decode functions. It
 * checks known byte-to-text pairs in both directions, the wrapper encoder's 64-character lines
 * joined by CRLF, and a decoder that skips whatever is not part of the alphabet. The wrapper's
 * encoder breaks lines, while NVNewBase64Encode called with false does not.
 */
#include "runtime/ui/NSDataNVBase64.h"

#include <gtest/gtest.h>

namespace kestrane {
namespace {

TEST(NSDataNVBase64Test, EncodingTable) {
    struct Case {
        std::string bytes, text;
    };
    // Each pair is checked both ways, so one table fixes encoding and decoding at once. The
    // three-byte row contains a zero byte, so it needs the length constructor to keep all three
    // bytes. The 48-byte row fills exactly one 64-character line, so no break appears in it.
    const Case cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"Many", "TWFueQ=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {std::string(48, 'a'), std::string("YWFh").append("YWFh").append("YWFh").append("YWFh")
                                   .append("YWFh").append("YWFh").append("YWFh").append("YWFh")
                                   .append("YWFh").append("YWFh").append("YWFh").append("YWFh")
                                   .append("YWFh").append("YWFh").append("YWFh").append("YWFh")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSDataNVBase64::base64EncodedString(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(NSDataNVBase64::dataFromBase64String(c.text), c.bytes) << c.text;
    }
}

// A 49th byte spills onto a second line: 64 characters, then CRLF, then "YQ==" for the one
// leftover byte, 70 in all. 96 bytes make two full lines with only the separator between them, 130
// characters. Unwrapped, the same input is 128 characters.
TEST(NSDataNVBase64Test, LinesOf64CharactersSeparatedByCRLF) {
    EXPECT_EQ(NSDataNVBase64::base64EncodedString(std::string(48, 'a')).size(), 64u);
    std::string two = NSDataNVBase64::base64EncodedString(std::string(49, 'a'));
    EXPECT_EQ(two.size(), 64u + 2 + 4);
    EXPECT_EQ(two.substr(64, 2), "\r\n");
    EXPECT_EQ(two.substr(66), "YQ==");
    std::string three = NSDataNVBase64::base64EncodedString(std::string(96, 'a'));
    EXPECT_EQ(three.size(), 64u + 2 + 64);  // no break after the last line
    EXPECT_EQ(NVNewBase64Encode(std::string(96, 'a'), false).size(), 128u);
    // Round trip through the line breaks.
    std::string bytes;
    // i * 7 cast to char cycles through byte values, high bytes included. The encoded 1000 bytes
    // run over many lines, so decoding must step across every CRLF.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    EXPECT_EQ(NSDataNVBase64::dataFromBase64String(NSDataNVBase64::base64EncodedString(bytes)), bytes);
}

// Decoding ignores line breaks, blanks, "=" and other characters outside the alphabet, and it
// accepts missing padding. A lone leftover character is dropped because its 6 bits cannot make a
// byte.
TEST(NSDataNVBase64Test, DecodingIsLenient) {
    struct Case {
        std::string text, bytes;
    };
    const Case cases[] = {
        {"TWFu\n", "Man"},          // a trailing line break adds nothing
        {"TW\r\nFu", "Man"},        // breaks anywhere
        {" T W F u ", "Man"},       // blanks
        {"TWE", "Ma"},              // padding may be missing
        {"TQ", "M"},
        {"TWFuT", "Man"},           // a final single character gives nothing
        {"T=W=F=u", "Man"},         // "=" is skipped wherever it stands
        {"!!TWFu**", "Man"},
        {"", ""},
        {"====", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NVNewBase64Decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace kestrane

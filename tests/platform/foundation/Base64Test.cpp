/*
 * Checks Base64 encoding, on one line by default or with a CRLF after the first 64 characters when
 * asked, and that decode reverses both forms for every byte value.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

// Each of the 256 byte values once, in ascending order, including NUL.
std::string everyByte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(Base64Test, EncodesOnOneLineUnlessLinesAreAsked) {
    // 49 bytes are 16 groups of three plus one byte, giving 17 groups of four characters, 68 in
    // all, four past a 64-character line.
    std::string bytes(49, 'a');
    std::string plain = Base64::encode(bytes);
    EXPECT_EQ(plain.size(), 68u);
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(Base64::encode(bytes, true), plain.substr(0, 64) + "\r\n" + plain.substr(64));
}

TEST(Base64Test, EveryByteValueSurvivesBothForms) {
    std::string bytes = everyByte();
    // 0 to 3 cover each padding case; 48 bytes encode to exactly 64 characters, so 47, 48 and 49
    // fall around the line break.
    for (size_t length : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 256u}) {
        std::string part = bytes.substr(0, length);
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part) << length;
        EXPECT_EQ(Base64::decode(Base64::encode(part, true)), part) << length;
    }
}

}  // namespace
}  // namespace platform::foundation

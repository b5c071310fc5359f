/*
 * Encodes and decodes Base64 with the standard alphabet and "=" padding, one group of three bytes
 * to four characters at a time. The decoder uses a 256-entry table built at compile time. The
 * table maps each alphabet character to its 6-bit value and every other byte to a skip marker, so
 * padding and line breaks simply vanish.
 */
#include "platform/foundation/Base64.h"

#include <array>
#include <cstdint>

namespace platform::foundation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBytesPerLine = 48;
constexpr int8_t kSkip = -1;

constexpr std::array<int8_t, 256> decodingTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = kSkip;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kDecoding = decodingTable();

}  // namespace

std::string Base64::encode(std::string_view bytes, bool separateLines) {
    std::string out;
    // Only used to size the reserve: 100 bytes give (100 + 47) / 48 = 3 lines, so room for two CR
    // LF pairs is reserved.
    size_t lines = separateLines ? (bytes.size() + kBytesPerLine - 1) / kBytesPerLine : 1;
    out.reserve((bytes.size() + 2) / 3 * 4 + (lines > 1 ? 2 * (lines - 1) : 0));
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // A break goes before each group that starts a new 48-byte line, never before the first,
        // so none trails the text; 48 is a multiple of 3, so no group straddles a break.
        if (separateLines && i > 0 && i % kBytesPerLine == 0) out += "\r\n";
        size_t left = bytes.size() - i;
        uint32_t group = byte(i) << 16;
        if (left > 1) group |= byte(i + 1) << 8;
        if (left > 2) group |= byte(i + 2);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        // With one byte left, e.g. 0x4D, group is 0x4D0000, whose top two 6-bit parts give "T" and
        // "Q", followed by "==".
        out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64::decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        int8_t value = kDecoding[c];
        if (value == kSkip) continue;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Leftover characters hold partial bits: two give 12 bits, whose top 8 are one byte (the low 4
    // dropped); three give 18 bits, two bytes with 2 dropped.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

}  // namespace platform::foundation

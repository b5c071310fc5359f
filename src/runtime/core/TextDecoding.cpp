/*
 * Turns bytes of undeclared encoding into UTF-8 text. decodeDetectingEncoding checks for a
 * byte-order mark and sends UTF-16 through fromUTF16, which pairs bytes into code units in the
 * marked byte order. Without a mark, valid UTF-8 is kept and anything else has each byte mapped to
 * the code point of the same value.
 */
#include "runtime/core/TextDecoding.h"

#include <cstdint>
#include <vector>

#include "platform/foundation/TextEncoding.h"

namespace kestrane {

using platform::foundation::TextEncoding;

namespace {

// Unpaired surrogates become U+FFFD; a trailing odd byte is dropped.
std::string fromUTF16(std::string_view bytes, bool bigEndian) {
    std::vector<uint16_t> units;
    units.reserve(bytes.size() / 2);
    // The i + 1 < size bound stops before an unpaired last byte. For example, bytes 41 00 read
    // little-endian give the unit 0x0041.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<uint16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return TextEncoding::utf8FromUTF16(units);
}

}  // namespace

std::string TextDecoding::decodeDetectingEncoding(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return fromUTF16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return fromUTF16(bytes.substr(2), true);
    // Unmarked text that is already valid UTF-8 is returned as is, before the byte-by-byte
    // fallback could re-encode it.
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    // Each byte becomes the code point of the same value, so byte 0xE9 becomes the two-byte UTF-8
    // form of U+00E9.
    for (char c : bytes) TextEncoding::appendUTF8(out, static_cast<unsigned char>(c));
    return out;
}

bool TextDecoding::isValidUTF8(std::string_view bytes) { return TextEncoding::isValidUTF8(bytes); }

}  // namespace kestrane

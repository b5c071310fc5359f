/*
 * Converts between UTF-8 and UTF-16 by way of code points. nextUTF8CodePoint decodes one strict
 * UTF-8 sequence and appendUTF8 encodes one; the two bulk conversions loop over them and put
 * U+FFFD wherever the input can't be read.
 */
#include "platform/foundation/TextEncoding.h"

namespace platform::foundation {

namespace {

// These are the UTF-16 surrogate ranges; a valid pair is a high unit followed directly by a low
// one.
bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The caller must keep i below text.size(), because the lead byte is read without a check.
std::optional<char32_t> TextEncoding::nextUTF8CodePoint(std::string_view text, size_t& i) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    char32_t code;
    char32_t minimum;
    // The lead byte's top bits give the sequence length, and its remaining bits start the code;
    // continuation bytes used as leads, and bytes from 0xF8 up, fall to the else branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + length > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80, so it is
    // refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return code;
}

bool TextEncoding::isValidUTF8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (!nextUTF8CodePoint(bytes, i)) return false;
    }
    return true;
}

void TextEncoding::appendUTF8(std::string& out, char32_t code) {
    // Size thresholds choose 1 to 4 bytes, and each continuation byte carries six bits.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string TextEncoding::utf8FromUTF16(const uint16_t* units, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUTF8(out, kReplacementCharacter);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::vector<uint16_t> TextEncoding::utf16FromUTF8(std::string_view text) {
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A failed sequence moves on by only one byte, so each of its bytes becomes its own
        // U+FFFD.
        char32_t code = nextUTF8CodePoint(text, i).value_or(kReplacementCharacter);
        if (code >= 0x10000) {
            // For example, 0x1F600 minus 0x10000 is 0xF600; its high ten bits, 0x3D, give D83D,
            // and its low ten bits, 0x200, give DE00.
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

}  // namespace platform::foundation

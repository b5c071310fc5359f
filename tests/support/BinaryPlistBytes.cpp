#include "support/BinaryPlistBytes.h"

namespace kestrane::test::bplist {

namespace {

// A marker with its count; counts from 15 on follow as a one-byte integer.
std::string marker(uint8_t kind, size_t count) {
    std::string out;
    if (count < 15) {
        out += static_cast<char>((kind << 4) | count);
    } else {
        out += static_cast<char>((kind << 4) | 0xF);
        out += '\x10';
        out += static_cast<char>(count);
    }
    return out;
}

void appendBigEndian(std::string& out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string asciiText(const std::string& text) { return marker(0x5, text.size()) + text; }

std::string utf16Text(const std::u16string& text) {
    std::string out = marker(0x6, text.size());
    for (char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string integer(uint8_t value) { return std::string("\x10", 1) + static_cast<char>(value); }

std::string array(const std::vector<uint8_t>& refs) {
    return marker(0xA, refs.size()) + std::string(refs.begin(), refs.end());
}

std::string dictionary(const std::vector<uint8_t>& keyRefs, const std::vector<uint8_t>& valueRefs) {
    return marker(0xD, keyRefs.size()) + std::string(keyRefs.begin(), keyRefs.end()) +
           std::string(valueRefs.begin(), valueRefs.end());
}

std::string file(const std::vector<std::string>& objects, uint8_t top) {
    std::string out = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        offsets += static_cast<char>(out.size());
        out += object;
    }
    uint64_t tableAt = out.size();
    out += offsets;
    out += std::string(6, '\0');
    out += '\x01';  // offset width
    out += '\x01';  // reference width
    appendBigEndian(out, objects.size());
    appendBigEndian(out, top);
    appendBigEndian(out, tableAt);
    return out;
}

std::string nulKeyFile() {
    return file({dictionary({1}, {2}), utf16Text(std::u16string(u"\u00e9\0", 2)), integer(1)});
}

}  // namespace kestrane::test::bplist

/*
 * Builds binary property-list bytes by hand, so tests can hand a parser files that are valid, odd
 * or damaged part by part. Each object helper returns one encoded object: a marker byte with the
 * kind in the high four bits and a count, followed by the payload. Containers name other objects
 * by their index in the list later given to `file`. `file` joins the objects after the "bplist00"
 * header, then writes an offset table recording where each object starts, then a 32-byte trailer
 * that points back at that table.
 */
#include "support/BinaryPlistBytes.h"

namespace kestrane::test::bplist {

namespace {

// A marker with its count; counts from 15 on follow as a one-byte integer.
std::string marker(uint8_t kind, size_t count) {
    std::string out;
    if (count < 15) {
        // A count of 0 to 14 fits in the marker's low four bits. For example, asciiText("abc")
        // starts with the byte 0x53.
        out += static_cast<char>((kind << 4) | count);
    } else {
        // The low four bits set to 0xF mean the count follows as a one-byte integer object. A
        // count of 20 gives 0x5F, 0x10, 0x14.
        out += static_cast<char>((kind << 4) | 0xF);
        out += '\x10';
        out += static_cast<char>(count);
    }
    return out;
}

void appendBigEndian(std::string& out, uint64_t value, int width) {
    // Most significant byte first. For example, the value 0x0102 with width 3 gives 00 01 02.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string asciiText(const std::string& text) { return marker(0x5, text.size()) + text; }

std::string utf16Text(const std::u16string& text) {
    std::string out = marker(0x6, text.size());
    for (char16_t unit : text) {
        // Each UTF-16 unit is written big-endian, high byte first. The count in the marker is in
        // units, not bytes.
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

// The marker 0x10 is an integer object whose value is one byte.
std::string integer(uint8_t value) { return std::string("\x10", 1) + static_cast<char>(value); }

std::string array(const std::vector<unsigned>& refs, int width) {
    std::string out = marker(0xA, refs.size());
    for (unsigned ref : refs) appendBigEndian(out, ref, width);
    return out;
}

std::string dictionary(const std::vector<unsigned>& keyRefs, const std::vector<unsigned>& valueRefs) {
    std::string out = marker(0xD, keyRefs.size());
    for (unsigned ref : keyRefs) appendBigEndian(out, ref, 1);
    for (unsigned ref : valueRefs) appendBigEndian(out, ref, 1);
    return out;
}

std::string file(const std::vector<std::string>& objects, unsigned top, int width) {
    std::string out = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        // Offsets are taken before each object is appended, so the first object is at 8, just past
        // the header.
        appendBigEndian(offsets, out.size(), width);
        out += object;
    }
    // The trailer's last field points here, at the offset table that comes right after the
    // objects.
    uint64_t tableAt = out.size();
    out += offsets;
    // The trailer is 32 bytes: six zero bytes, the two widths, then three 8-byte big-endian fields
    // giving the object count, the top object's index and the table's offset.
    out += std::string(6, '\0');
    out += static_cast<char>(width);  // offsets
    out += static_cast<char>(width);  // references
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableAt, 8);
    return out;
}

std::string nulKeyFile() {
    // Object 0, the top, is a dictionary with key 1 and value 2. The key is a two-unit UTF-16
    // string whose second unit is zero.
    return file({dictionary({1}, {2}), utf16Text(std::u16string(u"\u00e9\0", 2)), integer(1)});
}

}  // namespace kestrane::test::bplist

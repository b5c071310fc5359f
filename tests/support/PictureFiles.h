#pragma once

// Pictures for the image tests, made by hand so the tests need no image
// library of their own: PNGs with stored (uncompressed) deflate blocks, a PNG
// whose header claims any size, and an EXIF orientation put into a JPEG.

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestrane::test::pictures {

inline uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string bigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian32(static_cast<uint32_t>(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// The zlib stream of `raw` in stored blocks.
inline std::string stored(const std::string& raw) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + bigEndian32((b << 16) | a);
}

inline std::string header(uint32_t width, uint32_t height, char colourType) {
    return bigEndian32(width) + bigEndian32(height) + std::string{8, colourType, 0, 0, 0};
}

// A grey PNG of that size with a gradient, so that a resize has something to draw.
inline std::string greyPNG(uint32_t width, uint32_t height) {
    std::string raw;
    raw.reserve((width + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (uint32_t x = 0; x < width; ++x) raw += static_cast<char>((x + y) & 0xFF);
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header(width, height, 0)) + chunk("IDAT", stored(raw)) +
           chunk("IEND", "");
}

// A grey PNG of 16 bits a sample, every sample `value` (big-endian, as PNG stores it).
inline std::string grey16PNG(uint32_t width, uint32_t height, uint16_t value) {
    std::string row(1, '\0');
    for (uint32_t x = 0; x < width; ++x) row += std::string{static_cast<char>(value >> 8), static_cast<char>(value)};
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) raw += row;
    std::string head = bigEndian32(width) + bigEndian32(height) + std::string{16, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", head) + chunk("IDAT", stored(raw)) + chunk("IEND", "");
}

// A PNG whose header names the size while its data holds one row: the size
// is known from the header, long before any pixel would be decoded.
inline std::string claimedPNG(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header(width, height, 0)) +
           chunk("IDAT", stored(std::string(2, '\0'))) + chunk("IEND", "");
}

// The JPEG with an EXIF segment giving `orientation` (6: turn 90 degrees clockwise to show).
inline std::string withOrientation(const std::string& jpeg, uint16_t orientation) {
    std::string tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                                   // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);                 // Orientation, SHORT, count 1
    tiff += std::string{static_cast<char>(orientation >> 8), static_cast<char>(orientation), 0, 0};
    tiff += std::string(4, '\0');                                        // no next directory
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    size_t length = payload.size() + 2;
    std::string segment{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// The JPEG with a few stray bytes before its scan's marker: the decoder warns
// ("extraneous bytes before marker") and decodes every pixel all the same.
inline std::string withStrayBytesBeforeTheScan(const std::string& jpeg) {
    size_t scan = jpeg.find("\xFF\xDA", 2);
    if (scan == std::string::npos) return jpeg;
    return jpeg.substr(0, scan) + std::string("\0\x12\x34", 3) + jpeg.substr(scan);
}

// The JPEG with a restart marker planted halfway through its coded pixels: the
// decoder warns ("premature end of data segment") and fills the rest in grey.
inline std::string withABreakInTheScan(const std::string& jpeg) {
    size_t scan = jpeg.find("\xFF\xDA", 2);
    if (scan == std::string::npos || scan + 4 > jpeg.size()) return jpeg;
    size_t start = scan + 2 + ((static_cast<unsigned char>(jpeg[scan + 2]) << 8) | static_cast<unsigned char>(jpeg[scan + 3]));
    if (start + 4 > jpeg.size()) return jpeg;
    size_t middle = start + (jpeg.size() - 2 - start) / 2;
    std::string broken = jpeg;
    broken.replace(middle, 2, "\xFF\xD3");
    return broken;
}

}  // namespace kestrane::test::pictures

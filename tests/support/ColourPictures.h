#pragma once

// Pictures in colour spaces other than sRGB, made with the image library
// (CMYK cannot be written by hand the way PictureFiles.h writes grey PNGs).

#include <string>

namespace kestrane::test::pictures {

// A JPEG of one colour stored as CMYK: with the library's CMYK colour profile
// embedded, or with no profile at all. Empty when the library cannot make it.
std::string cmykJPEG(int width, int height, unsigned char red, unsigned char green, unsigned char blue,
                     bool withProfile);

// A pixel of a picture as stored: its bands (3 RGB, 4 RGBA) and their values
// (alpha 255 without an alpha band); bands 0 when the picture does not read.
struct Pixel {
    int bands = 0;
    int red = -1, green = -1, blue = -1, alpha = -1;
};
Pixel pixelAt(const std::string& picture, int x, int y);

}  // namespace kestrane::test::pictures

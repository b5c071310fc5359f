// Picture headers with numbers a decoder refuses, or that do not fit: the
// image fails (or, for an SVG's lengths, takes the defaults, as Chromium
// does), and every load ends, so its slot is free for the next.
#include <gmock/gmock.h>

#include <cstring>

#include "platform/foundation/Base64.h"
#include "platform/web/PageImages.h"
#include "support/TestHTTPServer.h"
#include "PageFixture.h"

namespace kestrane::test {
namespace {

using platform::web::PageImages;
using Response = TestHTTPServer::Response;

// Writes the low `bytes` bytes of value, least significant first, and drops the rest.
// little(0x01020304, 2) gives the bytes 0x04, 0x03.
std::string little(uint32_t value, size_t bytes) {
    std::string out;
    for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// The same bytes in reverse order, most significant first.
std::string big(uint32_t value, size_t bytes) {
    std::string out = little(value, bytes);
    return std::string(out.rbegin(), out.rend());
}
// A fixed 16-byte prefix, then the two sides as big-endian 4-byte numbers, then 16 zero bytes of
// padding.
std::string png(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + big(width, 4) + big(height, 4) + std::string(16, '\0');
}
// Height comes before width, each as 2 bytes big-endian, so a side can be at most 65535.
std::string jpeg(uint32_t width, uint32_t height) {
    return std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08", 13) + big(height, 2) + big(width, 2) +
           std::string(12, '\0');
}
// Sides are signed. The cast keeps their two's-complement bits, so bmp(16, -8) stores a negative
// height, which stands for a top-down picture and reads as 8.
std::string bmp(int32_t width, int32_t height) {
    return "BM" + std::string(12, '\0') + little(40, 4) + little(static_cast<uint32_t>(width), 4) +
           little(static_cast<uint32_t>(height), 4) + std::string(8, '\0');
}
// The oldest header: 16-bit sides.
std::string coreBmp(uint16_t width, uint16_t height) {
    // Differs from bmp in the header-size field (12 against 40) and in its 2-byte sides.
    return "BM" + std::string(12, '\0') + little(12, 4) + little(width, 2) + little(height, 2) + std::string(8, '\0');
}
// The sides follow the start code as 2-byte little-endian numbers.
std::string webpLossy(uint32_t width, uint32_t height) {
    return std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9D\x01\x2A", 26) + little(width, 2) + little(height, 2);
}
std::string webpExtended(uint32_t width, uint32_t height) {
    // Each side is stored less one, in 3 bytes, so 100 × 50 is written as 99 and 49. For 1 << 16
    // it writes 65535 twice, which reads back as 65536 × 65536 = 2^32 pixels.
    return std::string("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24) + little(width - 1, 3) + little(height - 1, 3);
}
std::string svg(const std::string& attributes) {
    return "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' " + attributes + "></svg>";
}

// sizeOf must never throw. It must give no size exactly where the case expects "error", and the
// exact sides otherwise. 0x7FFFFFFF passes and 0x80000000 does not.
TEST(PageImageHeadersTest, EveryNumberOfAHeaderIsCheckedBeforeItIsTaken) {
    using Size = std::optional<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* name;
        std::string bytes;
        Size size;  // none: "error"
    };
    // In the SVG cases, a missing or unreadable length takes 300 × 150, and lengths are capped at
    // 33554428. For example, 10mm is 10 × 96 / 25.4 ≈ 37.8 px, which rounds to 38. A viewBox of
    // 40:20 with width 80 gives height 80 × 20 / 40 = 40.
    const Case cases[] = {
        {"PNG", png(40, 30), std::make_pair(40u, 30u)},
        {"PNG, largest side", png(0x7FFFFFFF, 1), std::make_pair(0x7FFFFFFFu, 1u)},
        {"PNG, no width", png(0, 30), std::nullopt},
        {"PNG, no height", png(40, 0), std::nullopt},
        {"PNG, a side past 2^31 - 1", png(0x80000000u, 1), std::nullopt},
        {"PNG, no header chunk", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT", 16) + std::string(24, '\x01'), std::nullopt},
        {"JPEG", jpeg(600, 300), std::make_pair(600u, 300u)},
        {"JPEG, no width", jpeg(0, 300), std::nullopt},
        {"JPEG, no height", jpeg(600, 0), std::nullopt},
        {"BMP, top down", bmp(16, -8), std::make_pair(16u, 8u)},
        {"BMP, no width", bmp(0, 8), std::nullopt},
        {"BMP, negative width", bmp(-16, 8), std::nullopt},
        {"BMP, no height", bmp(16, 0), std::nullopt},
        {"BMP, the one height with no opposite", bmp(16, INT32_MIN), std::nullopt},
        {"BMP, oldest header", coreBmp(2, 3), std::make_pair(2u, 3u)},
        {"BMP, oldest header, no width", coreBmp(0, 3), std::nullopt},
        {"WebP, lossy", webpLossy(100, 50), std::make_pair(100u, 50u)},
        {"WebP, lossy, no width", webpLossy(0, 50), std::nullopt},
        {"WebP, lossy, no start code", std::string("RIFF\0\0\0\0WEBPVP8 ", 16) + std::string(14, '\x01'), std::nullopt},
        {"WebP, extended", webpExtended(100, 50), std::make_pair(100u, 50u)},
        {"WebP, extended, 2^32 pixels or more", webpExtended(1 << 16, 1 << 16), std::nullopt},
        // An SVG's lengths as Chromium reads them: a bad one is left out.
        {"SVG, width '.'", svg("width='.' height='10'"), std::make_pair(300u, 10u)},
        {"SVG, height '.'", svg("width='10' height='.'"), std::make_pair(10u, 150u)},
        {"SVG, viewBox with '.'", svg("viewBox='0 0 . 5'"), std::make_pair(300u, 150u)},
        {"SVG, viewBox with '.' and a width", svg("viewBox='0 0 . 5' width='80'"), std::make_pair(80u, 150u)},
        {"SVG, a width too large for any screen", svg("width='99999999999' height='10'"), std::make_pair(33554428u, 10u)},
        {"SVG, a width past every number", svg("width='1e999' height='10'"), std::make_pair(33554428u, 10u)},
        {"SVG, a width below every number, a point without digits", svg("width='1e-999' height='0.'"),
         std::make_pair(0u, 150u)},
        {"SVG, a width of 400 digits", svg("width='" + std::string(400, '9') + "' height='10'"), std::make_pair(33554428u, 10u)},
        {"SVG, exponent and rounding", svg("width='1e3' height='10.5'"), std::make_pair(1000u, 11u)},
        {"SVG, units", svg("width='10mm' height=' 12px '"), std::make_pair(38u, 12u)},
        {"SVG, percentage and a number cut short", svg("width='50%' height='1.2.3'"), std::make_pair(300u, 150u)},
        {"SVG, negative", svg("width='-5' height='10'"), std::make_pair(0u, 10u)},
        {"SVG, viewBox gives the ratio", svg("viewBox='0,0,40,20' width='80'"), std::make_pair(80u, 40u)},
        // (Chromium answers 33554432 here, rounding in single precision.)
        {"SVG, viewBox whose ratio is past every number", svg("viewBox='0 0 1 1e30' width='80'"),
         std::make_pair(80u, 33554428u)},
        {"SVG, viewBox without area", svg("viewBox='0 0 0 20' width='80'"), std::make_pair(80u, 150u)},
        {"SVG, no tag close", "<svg width='10' height='10'", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<PageImages::Size> size;
        // ASSERT stops at the first failing case, and the name is streamed so the message shows
        // which one.
        ASSERT_NO_THROW(size = PageImages::sizeOf(c.bytes)) << c.name;
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.name;
        if (size) {
            EXPECT_EQ(size->width, c.size->first) << c.name;
            EXPECT_EQ(size->height, c.size->second) << c.name;
        }
    }
}

class PageImageSlotsTest : public PageFixture {
protected:
    // Serves the pictures by path, so loads go over the network and not only through data URLs.
    TestHTTPServer server;
};

TEST_F(PageImageSlotsTest, ImagesWithBadNumbersEndAndFreeTheirSlots) {
    server.route("/bad.svg", Response::text(svg("width='.' height='.' viewBox='. . . .'"), "image/svg+xml"));
    server.route("/huge.svg", Response::text(svg("width='99999999999'"), "image/svg+xml"));
    server.route("/empty.png", Response::text(png(0, 0), "image/png"));
    server.route("/photo.png", Response::text(png(40, 30), "image/png"));
    server.route("/page.html", Response::text("<!DOCTYPE html><p>images</p>", "text/html"));
    // The page comes from the server, so the image paths starting with "/" resolve against it.
    load(*platform::foundation::URL::URLWithString(server.url("/page.html")));
    // The pending bound's worth at once, three times over, each picture served and inline.
    const std::string inlineBad = "data:image/svg+xml;base64," + platform::foundation::Base64::encode(svg("width='.'"));
    // Sources rotate by the number sent. Served ones get "?" plus that number, so each load has a
    // URL of its own. Keys keep the source's first 9 characters, which is why "/empty.png" shows
    // as "/empty.pn".
    eval("var seen = {}, ended = 0, sent = 0; var sources = ['/bad.svg', '/huge.svg', '/empty.png', '" + inlineBad + "'];"
         "function note(what) { seen[what] = (seen[what] || 0) + 1; ended++; }"
         "function batch(count) { for (var i = 0; i < count; i++, sent++) (function (source) {"
         "  var image = new Image();"
         "  image.onload = function () { note(source.slice(0, 9) + ' load ' + image.naturalWidth + 'x' + image.naturalHeight); };"
         "  image.onerror = function () { note(source.slice(0, 9) + ' error'); };"
         "  image.src = source + (source[0] === '/' ? '?' + sent : '');"
         "})(sources[sent % sources.length]); }");
    // Each round fills the whole bound and waits for every load to end, so a later round can start
    // only if earlier loads freed their slots.
    for (int round = 1; round <= 3; ++round) {
        eval("batch(" + std::to_string(PageImages::kMostPending) + ")");
        ASSERT_TRUE(waitFor("ended === " + std::to_string(round * PageImages::kMostPending))) << "round " << round;
    }
    // The sorted key list as replacer fixes the order. 48 of each means 3 × kMostPending = 4 × 48,
    // which holds only for a bound of 64.
    EXPECT_EQ(eval("JSON.stringify(seen, Object.keys(seen).sort())"),
              "{\"/bad.svg load 300x150\":48,\"/empty.pn error\":48,\"/huge.svg load 33554428x150\":48,"
              "\"data:imag load 300x150\":48}");
    // No load was turned away for the bound in any round.
    EXPECT_FALSE(log->contains("images are loading")) << "a load was refused for the bound";
    // A good image still loads after all the failed ones, so no slot was left taken.
    EXPECT_EQ(eval("var photo = new Image(); photo.onload = function () { window.photo = photo.naturalWidth; };"
                   "photo.src = '/photo.png'; 'sent'"),
              "sent");
    ASSERT_TRUE(waitFor("window.photo === 40"));
}

}  // namespace
}  // namespace kestrane::test

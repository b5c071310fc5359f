#include "platform/web/PageImages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/web/PageObject.h"

namespace platform::web {

using foundation::Base64;
using foundation::Log;
using foundation::RunLoop;
using foundation::URL;
using js::JSContext;
using js::JSValue;

namespace {

// The largest side an SVG answers: what Chromium answers for any larger one.
constexpr double kLargestSVGSide = 33'554'428;

uint32_t big16(std::string_view b, size_t at) {
    return (static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]);
}
uint32_t big32(std::string_view b, size_t at) { return (big16(b, at) << 16) | big16(b, at + 2); }
uint32_t little16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t little24(std::string_view b, size_t at) { return little16(b, at) | (static_cast<uint8_t>(b[at + 2]) << 16); }
uint32_t little32(std::string_view b, size_t at) { return little16(b, at) | (little16(b, at + 2) << 16); }

// Start-of-frame markers (not DHT, JPG or DAC) hold the height, then the
// width; a picture without either decodes to nothing.
std::optional<PageImages::Size> jpegSize(std::string_view b) {
    size_t at = 2;
    while (at + 9 < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
        uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            uint32_t height = big16(b, at + 5), width = big16(b, at + 7);
            if (!width || !height) return std::nullopt;
            return PageImages::Size{width, height};
        }
        at += 2 + big16(b, at + 2);
    }
    return std::nullopt;
}

std::optional<PageImages::Size> pngSize(std::string_view b) {
    if (b.substr(12, 4) != "IHDR") return std::nullopt;
    // Each side from 1 to 2^31 - 1, as the format allows.
    uint32_t width = big32(b, 16), height = big32(b, 20);
    if (!width || !height || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    return PageImages::Size{width, height};
}

std::optional<PageImages::Size> webpSize(std::string_view b) {
    std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        // After the frame tag, the start code, then 14-bit sides.
        if (b.substr(23, 3) != "\x9D\x01\x2A") return std::nullopt;
        uint32_t width = little16(b, 26) & 0x3FFF, height = little16(b, 28) & 0x3FFF;
        if (!width || !height) return std::nullopt;
        return PageImages::Size{width, height};
    }
    if (chunk == "VP8L") {
        if (static_cast<uint8_t>(b[20]) != 0x2F) return std::nullopt;
        uint32_t bits = little32(b, 21);
        return PageImages::Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8X") {
        // The canvas holds fewer than 2^32 pixels.
        uint64_t width = little24(b, 24) + 1, height = little24(b, 27) + 1;
        if (width * height >= (uint64_t(1) << 32)) return std::nullopt;
        return PageImages::Size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    }
    return std::nullopt;
}

std::optional<PageImages::Size> bmpSize(std::string_view b) {
    // The oldest header has 16-bit sides; the others signed 32-bit ones, a
    // negative height for rows stored top down.
    if (little32(b, 14) == 12) {
        uint32_t width = little16(b, 18), height = little16(b, 20);
        if (!width || !height) return std::nullopt;
        return PageImages::Size{width, height};
    }
    auto width = static_cast<int32_t>(little32(b, 18));
    auto height = static_cast<int32_t>(little32(b, 22));
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return std::nullopt;
    return PageImages::Size{static_cast<uint32_t>(width), static_cast<uint32_t>(height < 0 ? -height : height)};
}

// The attributes of an SVG's root tag, found in the first 4 KiB; nothing when
// there is no <svg> tag there.
std::optional<std::map<std::string, std::string, std::less<>>> svgRootAttributes(std::string_view b) {
    std::string_view head = b.substr(0, 4096);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    size_t at = 0;
    for (;; ++at) {
        at = head.find('<', at);
        if (at == std::string_view::npos || head.size() - at < 5) return std::nullopt;
        std::string name(head.substr(at + 1, 3));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        char after = head[at + 4];
        if (name == "svg" && (isBlank(after) || after == '>' || after == '/')) break;
    }
    std::map<std::string, std::string, std::less<>> attributes;
    at += 4;
    for (;;) {
        while (at < head.size() && (isBlank(head[at]) || head[at] == '/')) ++at;
        if (at >= head.size()) return std::nullopt;
        if (head[at] == '>') return attributes;
        size_t nameStart = at;
        while (at < head.size() && !isBlank(head[at]) && head[at] != '=' && head[at] != '>' && head[at] != '/') ++at;
        std::string name(head.substr(nameStart, at - nameStart));
        while (at < head.size() && isBlank(head[at])) ++at;
        std::string value;
        if (at < head.size() && head[at] == '=') {
            ++at;
            while (at < head.size() && isBlank(head[at])) ++at;
            if (at >= head.size()) return std::nullopt;
            if (head[at] == '"' || head[at] == '\'') {
                size_t end = head.find(head[at], at + 1);
                if (end == std::string_view::npos) return std::nullopt;
                value = head.substr(at + 1, end - at - 1);
                at = end + 1;
            } else {
                size_t valueStart = at;
                while (at < head.size() && !isBlank(head[at]) && head[at] != '>') ++at;
                value = head.substr(valueStart, at - valueStart);
            }
        }
        attributes.emplace(std::move(name), std::move(value));
    }
}

// Where the first significant digit of a number stands (1 for the units,
// 0 for tenths, -1 for hundredths...), from its digits and exponent.
long decimalMagnitude(std::string_view digits, std::string_view exponent) {
    long power = 0;
    for (char c : exponent) {
        if (std::isdigit(static_cast<unsigned char>(c))) power = std::min(power * 10 + (c - '0'), 1'000'000L);
    }
    if (exponent.find('-') != std::string_view::npos) power = -power;
    size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    size_t first = whole.find_first_not_of("+-0");
    if (first != std::string_view::npos) return static_cast<long>(whole.size() - first) + power;
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    size_t significant = fraction.find_first_not_of('0');
    if (significant == std::string_view::npos) return std::numeric_limits<long>::min();  // zero
    return power - static_cast<long>(significant);
}

// One number of SVG's syntax (sign, digits, fraction, exponent) at the start
// of `text`, moved past; nothing when there is none. One past the doubles is
// the largest double (or 0 when it is too small), as browsers clamp it.
std::optional<double> svgNumber(std::string_view& text) {
    size_t length = 0;
    auto digits = [&] {
        size_t start = length;
        while (length < text.size() && std::isdigit(static_cast<unsigned char>(text[length]))) ++length;
        return length > start;
    };
    if (length < text.size() && (text[length] == '+' || text[length] == '-')) ++length;
    bool whole = digits();
    bool fraction = false;
    // A point only with digits after it ("5." is no number).
    if (length + 1 < text.size() && text[length] == '.' && std::isdigit(static_cast<unsigned char>(text[length + 1]))) {
        ++length;
        fraction = digits();
    }
    if (!whole && !fraction) return std::nullopt;
    size_t mantissa = length;
    if (length < text.size() && (text[length] == 'e' || text[length] == 'E')) {
        size_t mark = length++;
        if (length < text.size() && (text[length] == '+' || text[length] == '-')) ++length;
        if (!digits()) length = mark;  // "1em": the "e" begins a unit
    }
    const bool negative = text[0] == '-';
    std::string number(text.substr(text[0] == '+' ? 1 : 0, length - (text[0] == '+' ? 1 : 0)));
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = decimalMagnitude(text.substr(0, mantissa), text.substr(mantissa, length - mantissa)) > 0
                    ? std::numeric_limits<double>::max()
                    : 0.0;
        if (negative) value = -value;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A width or height in CSS pixels: a number with no unit or an absolute one
// (or em, of the default 16px font); nothing for anything else (percentages,
// text that is no length), which leaves the side to the defaults as browsers
// do. A negative length counts as 0.
std::optional<double> svgLength(std::string_view text) {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"", 1}, {"px", 1}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"pt", 96.0 / 72}, {"pc", 16}, {"em", 16}};
    text = trimmed(text);
    auto number = svgNumber(text);
    if (!number) return std::nullopt;
    for (const auto& [unit, pixels] : kUnits) {
        if (text == unit) return std::max(0.0, *number * pixels);
    }
    return std::nullopt;
}

// The SVG's width and height, else what its viewBox gives them (its ratio for
// a missing one, its size for both), else the size browsers give a replaced
// element that has none. Bad numbers are left out as browsers leave them.
std::optional<PageImages::Size> svgSize(std::string_view b) {
    auto attributes = svgRootAttributes(b);
    if (!attributes) return std::nullopt;
    auto attribute = [&](std::string_view name) -> std::optional<std::string_view> {
        auto found = attributes->find(name);
        if (found == attributes->end()) return std::nullopt;
        return std::string_view(found->second);
    };
    std::optional<double> width, height;
    if (auto text = attribute("width")) width = svgLength(*text);
    if (auto text = attribute("height")) height = svgLength(*text);
    if (auto text = attribute("viewBox"); text && (!width || !height)) {
        // Four numbers apart by blanks or a comma; a box without area is none.
        std::string_view rest = trimmed(*text);
        std::optional<double> box[4];
        for (size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                rest = trimmed(rest);
                if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
                rest = trimmed(rest);
            }
            box[i] = svgNumber(rest);
            if (!box[i]) break;
        }
        if (box[3] && trimmed(rest).empty() && *box[2] > 0 && *box[3] > 0) {
            if (width) height = *width * *box[3] / *box[2];
            else if (height) width = *height * *box[2] / *box[3];
            else width = *box[2], height = *box[3];
        }
    }
    // Rounded as browsers round them, and at most what Chromium answers for a larger side.
    auto side = [](double value) {
        return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, static_cast<double>(kLargestSVGSide))));
    };
    return PageImages::Size{side(width.value_or(300)), side(height.value_or(150))};
}

// The bytes of a "data:" URL, if it is one.
std::optional<std::string> dataOf(const std::string& url) {
    if (url.rfind("data:", 0) != 0) return std::nullopt;
    size_t comma = url.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string_view header(url.data() + 5, comma - 5);
    std::string_view payload(url.data() + comma + 1, url.size() - comma - 1);
    auto decoded = foundation::percentDecode(payload);
    if (!decoded) return std::nullopt;
    bool base64 = header.size() >= 7 && header.substr(header.size() - 7) == ";base64";
    return base64 ? Base64::decode(*decoded) : *decoded;
}

}  // namespace

std::optional<PageImages::Size> PageImages::sizeOf(std::string_view b) {
    if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n") return pngSize(b);
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
        return Size{little16(b, 6), little16(b, 8)};
    }
    if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8) return jpegSize(b);
    if (b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return webpSize(b);
    if (b.size() >= 26 && b.substr(0, 2) == "BM") return bmpSize(b);
    return svgSize(b);
}

namespace {
// The documents' images, by document: touched on the main thread only.
std::map<const void*, std::unique_ptr<PageImages>>& byDocument() {
    static std::map<const void*, std::unique_ptr<PageImages>> images;
    return images;
}
}  // namespace

PageImages& PageImages::of(const void* document, std::function<URL()> baseURL, std::string userAgent) {
    auto& images = byDocument()[document];
    if (!images) images = std::make_unique<PageImages>(std::move(baseURL), std::move(userAgent));
    return *images;
}

void PageImages::release(const void* document) {
    auto it = byDocument().find(document);
    if (it == byDocument().end()) return;
    std::unique_ptr<PageImages> images = std::move(it->second);
    byDocument().erase(it);
    images->close();
}

size_t PageImages::documentCount() { return byDocument().size(); }

PageImages::PageImages(std::function<URL()> baseURL, std::string userAgent)
    : baseURL_(std::move(baseURL)), userAgent_(std::move(userAgent)) {}

PageImages::~PageImages() { close(); }

JSValue PageImages::load(JSContext& context, const JSContext::Arguments& arguments) {
    std::string text = argumentText(arguments, 0);
    if (closed_ || arguments.size() < 2 || !arguments[1].isObject()) return JSValue::fromNumber(context, 0);
    URL base = baseURL_();
    auto url = URL::URLWithString(text, base);
    if (!url || text.empty()) return JSValue::fromNumber(context, 0);
    if (loads_.size() >= kMostPending) {
        Log::warning(str("Image ", *url, " of ", base, " not loaded: ", kMostPending, " images are loading"));
        return JSValue::fromNumber(context, 0);
    }
    uint64_t id = nextLoad_++;
    context_ = &context;
    loads_[id] = Load{nullptr, arguments[1]};
    std::weak_ptr<bool> alive = alive_;
    if (auto bytes = dataOf(url->absoluteString())) {
        std::optional<Size> size = sizeOf(*bytes);
        RunLoop::main().post([this, alive, id, size] {
            if (alive.lock()) arrived(id, size);
        });
        return JSValue::fromNumber(context, static_cast<double>(id));
    }
    net::URLRequest request(*url);
    request.setValue(userAgent_, "User-Agent");
    request.setValue("image/webp,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5", "Accept");
    if (base.scheme() == "http" || base.scheme() == "https") request.setValue(base.absoluteString(), "Referer");
    auto connection = net::URLConnection::sendAsynchronousRequest(
        request, [this, alive, id](std::shared_ptr<const net::URLResponse> response, std::string data,
                                   std::optional<net::URLError> error) {
            if (!alive.lock()) return;
            auto http = std::dynamic_pointer_cast<const net::HTTPURLResponse>(response);
            bool failed = error.has_value() || (http && http->statusCode() >= 400);
            arrived(id, failed ? std::nullopt : sizeOf(data));
        });
    if (auto it = loads_.find(id); it != loads_.end()) it->second.connection = connection;
    return JSValue::fromNumber(context, static_cast<double>(id));
}

void PageImages::arrived(uint64_t id, std::optional<Size> size) {
    auto it = loads_.find(id);
    if (it == loads_.end() || closed_) return;
    JSValue callback = std::move(it->second.callback);
    loads_.erase(it);
    JSContext& context = *context_;
    JSValue answer = JSValue::newArray(context);
    answer.set(0u, JSValue::fromBool(context, size.has_value()));
    answer.set(1u, JSValue::fromNumber(context, size ? size->width : 0));
    answer.set(2u, JSValue::fromNumber(context, size ? size->height : 0));
    callback.call({answer});
}

void PageImages::close() {
    if (closed_) return;
    closed_ = true;
    cancelLoads(loads_);
}

}  // namespace platform::web

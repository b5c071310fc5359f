#include "platform/web/PageImages.h"

#include <algorithm>
#include <cstring>
#include <regex>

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

uint32_t big16(std::string_view b, size_t at) {
    return (static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]);
}
uint32_t big32(std::string_view b, size_t at) { return (big16(b, at) << 16) | big16(b, at + 2); }
uint32_t little16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t little24(std::string_view b, size_t at) { return little16(b, at) | (static_cast<uint8_t>(b[at + 2]) << 16); }
uint32_t little32(std::string_view b, size_t at) { return little16(b, at) | (little16(b, at + 2) << 16); }

std::optional<PageImages::Size> jpegSize(std::string_view b) {
    size_t at = 2;
    while (at + 9 < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
        uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Start-of-frame markers (not DHT, JPG or DAC) hold the height, then the width.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return PageImages::Size{big16(b, at + 7), big16(b, at + 5)};
        }
        at += 2 + big16(b, at + 2);
    }
    return std::nullopt;
}

// An SVG's own width and height (plain or px numbers), else its viewBox's,
// else the size browsers give a replaced element that has none.
std::optional<PageImages::Size> svgSize(std::string_view b) {
    std::string head(b.substr(0, 4096));
    static const std::regex root("<svg\\b([^>]*)>", std::regex::icase);
    std::smatch tag;
    if (!std::regex_search(head, tag, root)) return std::nullopt;
    std::string attributes = tag[1];
    auto number = [&](const char* name) -> std::optional<double> {
        std::regex pattern(std::string("\\b") + name + "\\s*=\\s*[\"']\\s*([0-9.]+)\\s*(px)?\\s*[\"']");
        std::smatch found;
        if (!std::regex_search(attributes, found, pattern)) return std::nullopt;
        return std::stod(found[1]);
    };
    auto width = number("width"), height = number("height");
    static const std::regex viewBox("\\bviewBox\\s*=\\s*[\"']\\s*[-0-9.]+[\\s,]+[-0-9.]+[\\s,]+([0-9.]+)[\\s,]+([0-9.]+)");
    std::smatch box;
    if ((!width || !height) && std::regex_search(attributes, box, viewBox)) {
        double boxWidth = std::stod(box[1]), boxHeight = std::stod(box[2]);
        if (width && boxWidth > 0) height = *width * boxHeight / boxWidth;
        else if (height && boxHeight > 0) width = *height * boxWidth / boxHeight;
        else width = boxWidth, height = boxHeight;
    }
    return PageImages::Size{static_cast<uint32_t>(width.value_or(300)), static_cast<uint32_t>(height.value_or(150))};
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
    if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n") return Size{big32(b, 16), big32(b, 20)};
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
        return Size{little16(b, 6), little16(b, 8)};
    }
    if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8) return jpegSize(b);
    if (b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") {
        std::string_view chunk = b.substr(12, 4);
        if (chunk == "VP8 ") return Size{little16(b, 26) & 0x3FFF, little16(b, 28) & 0x3FFF};
        if (chunk == "VP8L") {
            uint32_t bits = little32(b, 21);
            return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
        }
        if (chunk == "VP8X") return Size{little24(b, 24) + 1, little24(b, 27) + 1};
        return std::nullopt;
    }
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        auto height = static_cast<int32_t>(little32(b, 22));
        return Size{little32(b, 18), static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height)};
    }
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

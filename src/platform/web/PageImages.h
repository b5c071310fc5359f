#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"
#include "platform/net/URLConnection.h"

namespace platform::web {

// The images one document loads (an <img>'s src, `new Image()`): each through
// the runtime's URL loading ("data:" URLs read in place), answered with the
// size its header gives. Nothing is decoded: a page learns whether the image
// came and how large it is, as layout and analytics pixels need.
class PageImages {
public:
    // Loads one document may have pending at once; a load past it fails at once.
    static constexpr size_t kMostPending = 64;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // The size written in the header of a PNG, JPEG, GIF, WebP, BMP or SVG
    // image; nothing when the bytes are none of these.
    static std::optional<Size> sizeOf(std::string_view bytes);

    // The images of `document` (made on its first image), and their end when
    // the document closes: every pending load cancelled, no callback after.
    static PageImages& of(const void* document, std::function<foundation::URL()> baseURL, std::string userAgent);
    static void release(const void* document);
    // Documents that have images now.
    static size_t documentCount();

    PageImages(std::function<foundation::URL()> baseURL, std::string userAgent);
    ~PageImages();

    // The "loadImage" native: (url, callback) -> the load's id, or 0 when the
    // text is no URL or too many loads are pending (the callback is never
    // called then). The callback later gets [ok, width, height] on the main
    // run loop.
    js::JSValue load(js::JSContext& context, const js::JSContext::Arguments& arguments);
    size_t pendingCount() const { return loads_.size(); }
    // Cancels every pending load; no callback runs after.
    void close();

private:
    struct Load {
        std::shared_ptr<net::URLConnection> connection;
        js::JSValue callback;
    };
    void arrived(uint64_t id, std::optional<Size> size);

    std::function<foundation::URL()> baseURL_;
    std::string userAgent_;
    // The document's context, which outlives every pending load (close() ends them).
    js::JSContext* context_ = nullptr;
    std::map<uint64_t, Load> loads_;
    uint64_t nextLoad_ = 1;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::web

#include "platform/uikit/ImageLibrary.h"

#include "platform/foundation/Log.h"

namespace platform::uikit {

using foundation::Log;
using foundation::str;

namespace {

void logLibraryWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    Log::debug(str("Image library: ", message ? message : ""));
}

const ImageLibrary* load() {
    static foundation::SharedLibrary library("libvips.so.42");
    static ImageLibrary table;
#define KESTRANE_RESOLVE(function) library.resolve(table.function, #function);
    KESTRANE_IMAGE_LIBRARY_FUNCTIONS(KESTRANE_RESOLVE)
#undef KESTRANE_RESOLVE
    if (!library.isUsable()) {
        Log::error(str("The image library cannot be loaded: ", library.error()));
        return nullptr;
    }
    // The check the library's own start-up macro makes: the interface the headers describe.
    int abi = table.vips_version(3) - table.vips_version(5);
    if (abi != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
        Log::error(str("The image library has interface ", abi, ", not ", VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE));
        return nullptr;
    }
    if (table.vips_init("kestrane") != 0) {
        Log::error(str("The image library did not start: ", table.takeError()));
        return nullptr;
    }
    // The library's operation cache knows a buffer by its address, which a
    // later buffer may reuse with other bytes: it would answer the old picture.
    table.vips_cache_set_max(0);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      logLibraryWarning, nullptr);
    return &table;
}

}  // namespace

const ImageLibrary* ImageLibrary::get() {
    static const ImageLibrary* loaded = load();
    return loaded;
}

std::string ImageLibrary::takeError() const {
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace platform::uikit

#include "platform/net/CurlLibrary.h"

#include "platform/foundation/Log.h"

namespace platform::net {

const CurlLibrary* CurlLibrary::get() {
    static const CurlLibrary* loaded = []() -> const CurlLibrary* {
        static foundation::SharedLibrary library("libcurl.so.4");
        static CurlLibrary table;
#define KESTRANE_RESOLVE(function) library.resolve(table.function, #function);
        KESTRANE_CURL_FUNCTIONS(KESTRANE_RESOLVE)
#undef KESTRANE_RESOLVE
        if (!library.isUsable()) {
            foundation::Log::error(foundation::str("The HTTP library cannot be loaded: ", library.error()));
            return nullptr;
        }
        // The library's process-wide set-up, before any handle is made; the
        // static's own guard keeps other threads out meanwhile.
        CURLcode started = table.curl_global_init(CURL_GLOBAL_DEFAULT);
        if (started != CURLE_OK) {
            foundation::Log::error(foundation::str("The HTTP library did not start (", static_cast<int>(started), ")"));
            return nullptr;
        }
        return &table;
    }();
    return loaded;
}

}  // namespace platform::net

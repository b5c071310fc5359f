#pragma once

// The calls go through the table below, not through the type-checking macros
// that would name the library's functions directly (the build defines this too).
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>

#include "platform/foundation/SharedLibrary.h"

namespace platform::net {

// The functions of the HTTP transfer library (libcurl). It and the libraries
// it brings (TLS, name resolution, compression, authentication) are loaded
// when the first HTTP transfer is made, not when a process starts.
#define KESTRANE_CURL_FUNCTIONS(X)                                                                          \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)    \
    X(curl_easy_perform) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)                 \
    X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle) X(curl_multi_remove_handle)          \
    X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_wakeup) X(curl_multi_info_read)                  \
    X(curl_share_init) X(curl_share_cleanup) X(curl_share_setopt)

struct CurlLibrary {
    KESTRANE_CURL_FUNCTIONS(KESTRANE_LIBRARY_MEMBER)

    // The library, loaded and set up for the process (once, before any
    // transfer); null when it cannot be loaded (logged once). Thread-safe.
    static const CurlLibrary* get();
};

// The library where it is known to be loaded: a handle of it exists, or
// `CurlLibrary::get` answered it.
inline const CurlLibrary& curl() { return *CurlLibrary::get(); }

}  // namespace platform::net

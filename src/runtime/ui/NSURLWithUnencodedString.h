#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/URL.h"

namespace kestrane {

// URLs from text that may hold characters a URL cannot (blanks, UTF-8, "|", "{").
class NSURLWithUnencodedString {
public:
    // The text with those characters percent-encoded (UTF-8 bytes one by one);
    // escapes already there ("%41") are kept as they are, a "%" that starts
    // none is encoded. Nothing when the result is still no URL (empty text, a
    // bad port).
    static std::optional<platform::foundation::URL> URLWithUnencodedString(std::string_view string);
};

}  // namespace kestrane

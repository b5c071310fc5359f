#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URL.h"

namespace kestrane {

// File URLs that keep a query and a fragment: the one page-location rule of
// the runtime ("/apps/a/index.html?x=1#top" is the file /apps/a/index.html,
// loaded with "?x=1#top").
class NSURLParameters {
public:
    struct Range {
        static constexpr size_t notFound = static_cast<size_t>(-1);
        size_t location = 0;
        size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    // The range of the first "?" or "#": {0, 0} for no text (nullopt),
    // {notFound, 0} when neither occurs.
    static Range findQueryStringAndFragment(std::optional<std::string_view> string);
    // The text from the first "?" or "#" to its end; nothing when there is none.
    static std::optional<std::string> getQueryStringAndFragment(std::string_view string);
    // The file URL of the path part. A path is cut before its first "?" or "#"
    // and kept as it is written ("%41" in a folder name stays three characters).
    // A URL text ("file:///a/b.html?x") is made a URL (`URLWithUnencodedString`),
    // its path taken (decoded) and cut before any "?" or "#" still in it.
    // Nothing for empty text or a URL text that makes no URL.
    static std::optional<platform::foundation::URL> cleanFileUrlFromQueryAndFragments(std::string_view string);
    // The file URL of the path part, followed by the text's query and fragment
    // (characters a URL cannot hold percent-encoded, escapes kept).
    static std::optional<platform::foundation::URL> fileURLWithPathAndParameters(std::string_view path);
};

}  // namespace kestrane

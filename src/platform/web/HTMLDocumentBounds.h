#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"

namespace platform::web {

// The bounds an HTML document keeps before the web view parses it on the main
// thread. The parser has no limits of its own: its time grows with the number
// of elements and with the square of their nesting, so a document over a bound
// fails its load instead of holding the run loop. The bounds are far above
// real pages: the engines' own parsers build no tree deeper than 512 levels.
//
// The counts come from a scan of the tags, without a tree: it follows the
// parser's rules for end tags that may be left out (p, li, table parts, a, ...)
// and for text-only elements (script, style, textarea, ...), closely but not
// exactly.
class HTMLDocumentBounds {
public:
    static constexpr size_t kMaximumBytes = 2 * 1024 * 1024;
    static constexpr size_t kMaximumElements = 100'000;
    static constexpr size_t kMaximumDepth = 512;

    struct Shape {
        size_t elements = 0;
        // The deepest nesting of elements, the document's own html, head and body not counted.
        size_t depth = 0;
    };
    // Scans `html`, stopping once either count goes over its bound.
    static Shape measure(std::string_view html);
    // The error that fails the load of `html` from `url` when it is over a bound:
    // DataLengthExceedsMaximum for its size, CannotParseResponse for its elements
    // or their nesting, with a description that names the bound.
    static std::optional<net::URLError> check(std::string_view html, const foundation::URL& url);
};

}  // namespace platform::web

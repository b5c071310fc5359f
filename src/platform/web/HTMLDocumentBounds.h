#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"

namespace platform::web {

// The bounds an HTML document keeps before the web view parses it on the main
// thread. The parser has no limits of its own: its time grows with the size,
// with the number of elements times their nesting, and with the square of the
// attributes in one tag, so a document over a bound fails its load instead of
// holding the run loop. The bounds keep the slowest document within them well
// under a second and stay far above real pages (a large page has a few
// thousand elements, nested a few dozen deep).
//
// The counts come from a scan of the tags, without a tree: it follows the
// parser's rules for end tags that may be left out (p, li, table parts, a, ...)
// and for text-only elements (script, style, textarea, ...), closely but not
// exactly.
class HTMLDocumentBounds {
public:
    static constexpr size_t kMaximumBytes = 512 * 1024;
    static constexpr size_t kMaximumElements = 20'000;
    static constexpr size_t kMaximumDepth = 256;
    static constexpr size_t kMaximumAttributes = 256;

    struct Shape {
        size_t elements = 0;
        // The deepest nesting of elements, the document's own html, head and body not counted.
        size_t depth = 0;
        // The most attributes written in one tag (repeated names counted).
        size_t attributes = 0;
    };
    // Scans `html`, stopping once a count goes over its bound.
    static Shape measure(std::string_view html);
    // The error that fails the load of `html` from `url` when it is over a bound:
    // DataLengthExceedsMaximum for its size, CannotParseResponse for its elements,
    // their nesting or a tag's attributes, with a description that names the bound.
    static std::optional<net::URLError> check(std::string_view html, const foundation::URL& url);

    // What the DOM's parser built past the same bounds (the scan counts what is
    // written; the parser may build more, reopening formatting elements):
    // thrown when a document is made, its text the description.
    class Exceeded : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
};

}  // namespace platform::web

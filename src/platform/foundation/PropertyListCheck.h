#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Looks over property-list bytes before libplist is asked to read them, for
// what it would stop the process on, loop on or cut short without a word.
// Each answers nothing when the bytes may go to libplist, otherwise what is
// damaged.
class PropertyListCheck {
public:
    // A binary property list ("bplist00"). libplist aborts on a dictionary key
    // whose UTF-16 text holds a NUL, cuts a one-byte text at its first NUL,
    // recurses once a level and copies an object at every reference to it. The
    // walk reads the trailer, the offset table and every object reachable from
    // the top one, each once, with every read bounded by the bytes.
    static std::optional<std::string> binaryProblem(std::string_view bytes);
    // An XML property list: no NUL (XML allows none; libplist would cut the
    // text there), and no deeper nesting than a property list may have
    // (libplist frees its tree recursively).
    static std::optional<std::string> xmlProblem(std::string_view bytes);
};

}  // namespace platform::foundation

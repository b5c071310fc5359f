#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Walks a binary property list ("bplist00") before libplist is asked to read
// it. libplist aborts the process on a dictionary key whose UTF-16 text holds
// a NUL, and silently cuts a one-byte text at its first NUL; a property list
// cannot hold a NUL in a text anyway. The walk reads the trailer, the offset
// table and every container reachable from the top object, each once, with
// every read bounded by the bytes.
class BinaryPropertyListCheck {
public:
    // Nothing when the bytes may go to libplist; otherwise what is damaged.
    static std::optional<std::string> problem(std::string_view bytes);
};

}  // namespace platform::foundation

#pragma once

// Property lists (XML or binary) read into and written from JSON values.
//
// Reading maps the property-list kinds onto JSON: dictionary -> object (keys in
// file order), array -> array, string, boolean, integer -> int64 (uint64 above
// the int64 range), real -> double, date -> ISO 8601 text in UTC
// ("2024-01-02T03:04:05Z", fractions of a second only when present),
// data -> Base64 text. Dates and data come back as strings, so writing such a
// value stores a string: the conversion is one-way for those two kinds.
//
// Writing refuses what a property list cannot hold: JSON null anywhere, and
// texts or keys with a NUL character. No operation throws; failures answer
// nothing (or false) and set `error` when given.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace platform::foundation {

class PropertyList {
public:
    // Deeper nesting is refused, on reading and on writing, rather than risking the stack.
    static constexpr int kMaxDepth = 512;

    // Reads a property list file, XML or binary.
    static std::optional<Value> readFile(const std::filesystem::path& file, std::string* error = nullptr);
    // The same, answering only a top-level dictionary.
    static std::optional<Dictionary> readDictionaryFile(const std::filesystem::path& file,
                                                        std::string* error = nullptr);
    // Reads property-list bytes, XML or binary.
    static std::optional<Value> readBytes(std::string_view bytes, std::string* error = nullptr);

    // Writes `value` as an XML property list. The file is replaced atomically
    // (a temporary file beside it, then a rename), so a reader never sees half
    // a file and a failed write leaves the old file as it was.
    static bool writeFile(const Value& value, const std::filesystem::path& file, std::string* error = nullptr);
    // The XML text of `value`.
    static std::optional<std::string> xmlText(const Value& value, std::string* error = nullptr);

    // True when `value` can be stored in a property list; otherwise false with
    // the reason in `error` (naming the key path of the offending value).
    static bool canRepresent(const Value& value, std::string* error = nullptr);
};

}  // namespace platform::foundation

#include "platform/foundation/NumberText.h"

#include <charconv>

namespace platform::foundation {

std::string sixDecimalText(double value) {
    // to_chars ignores both the C and the C++ locale; the buffer holds any double written out in full.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

}  // namespace platform::foundation

/*
 * Percent-encodes a text into URL form while keeping the escapes it already holds, then parses the
 * result as a URL.
 */
#include "runtime/ui/NSURLWithUnencodedString.h"

#include <cctype>
#include <string>

namespace kestrane {

using namespace platform::foundation;

std::optional<URL> NSURLWithUnencodedString::URLWithUnencodedString(std::string_view string) {
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string encoded;
    size_t pending = 0;  // start of the text not yet encoded
    for (size_t i = 0; i < string.size(); ++i) {
        // An escape needs two hex digits after the "%". For example, in "a%41 b" the "%41" is
        // copied as it is, and "a" and " b" are encoded around it.
        if (string[i] == '%' && i + 2 < string.size() && isHex(string[i + 1]) && isHex(string[i + 2])) {
            encoded += percentEncode(string.substr(pending, i - pending), URLAllowedCharacters::WholeURL);
            encoded += string.substr(i, 3);
            pending = i + 3;
            i += 2;
        }
    }
    encoded += percentEncode(string.substr(pending), URLAllowedCharacters::WholeURL);
    return URL::URLWithString(encoded);
}

}  // namespace kestrane

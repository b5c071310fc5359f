/*
 * Small byte-wise text helpers: an escaper that makes JavaScript string literals, and prefix,
 * case, trimming, splitting, joining and replacing routines that take string_view and return fresh
 * strings.
 */
#include "platform/foundation/StringUtils.h"

#include <algorithm>
#include <cctype>

namespace platform::foundation {

std::string jsStringLiteral(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older engines.
        if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        // "</script>" inside a literal would close an inline script element.
        if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "\\u003c";
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    // substr stops at the text's end, so a prefix longer than the text simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string toLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Lower-cases byte by byte through std::tolower, so non-ASCII bytes must match exactly.
    return a.size() == b.size() && toLower(a) == toLower(b);
}

std::string trim(std::string_view text) {
    // The two ends stop when they meet, so text that is all blanks gives an empty string.
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// Every separator yields a part and empty parts are kept: "a,,b," gives "a", "", "b", "", and
// empty text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        auto pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position, so the text comes back as it is.
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    for (;;) {
        auto pos = text.find(from, start);
        if (pos == std::string_view::npos) break;
        out += text.substr(start, pos - start);
        out += to;
        // The search resumes after each match, so matches never overlap and inserted text is not
        // searched again: "aaa" with "aa" replaced by "b" gives "ba".
        start = pos + from.size();
    }
    out += text.substr(start);
    return out;
}

}  // namespace platform::foundation

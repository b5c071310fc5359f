#include "platform/js/JSString.h"

#include <utility>
#include <vector>

namespace platform::js {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i`, advancing past it. Overlong forms,
// encoded surrogates, values past U+10FFFF and truncated sequences give
// U+FFFD and consume a single byte, so the rest of the text still decodes.
char32_t decodeUTF8(std::string_view text, size_t& i) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    char32_t code;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return code;
}

void appendUTF8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

JSString::JSString(std::string_view utf8) {
    std::vector<JSChar> units;
    units.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t code = decodeUTF8(utf8, i);
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
            units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<JSChar>(code));
        }
    }
    string_ = JSStringCreateWithCharacters(units.data(), units.size());
}

JSString JSString::adopt(JSStringRef string) {
    JSString adopted;
    adopted.string_ = string;
    return adopted;
}

JSString::JSString(const JSString& other) : string_(other.string_) {
    if (string_) JSStringRetain(string_);
}

JSString::JSString(JSString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}

JSString& JSString::operator=(JSString other) noexcept {
    std::swap(string_, other.string_);
    return *this;
}

JSString::~JSString() {
    if (string_) JSStringRelease(string_);
}

std::string JSString::toUTF8(JSStringRef string) {
    if (!string) return {};
    const JSChar* units = JSStringGetCharactersPtr(string);
    size_t length = JSStringGetLength(string);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, kReplacement);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

}  // namespace platform::js

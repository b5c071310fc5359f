/*
 * Implements the owning wrapper around engine strings. Construction converts UTF-8 to UTF-16 units
 * and creates an owned string. Copies retain it and destruction releases it, while moves and adopt
 * transfer the reference without touching the count.
 */
#include "platform/js/JSString.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/foundation/TextEncoding.h"

namespace platform::js {

static_assert(sizeof(JSChar) == sizeof(uint16_t), "JavaScript strings are UTF-16 code units");

JSString::JSString(std::string_view utf8) {
    std::vector<uint16_t> units = foundation::TextEncoding::utf16FromUTF8(utf8);
    string_ = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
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

// Taking the argument by value lets one swap serve both copy and move assignment; the old string
// is released when `other` is destroyed.
JSString& JSString::operator=(JSString other) noexcept {
    std::swap(string_, other.string_);
    return *this;
}

JSString::~JSString() {
    if (string_) JSStringRelease(string_);
}

std::string JSString::toUTF8(JSStringRef string) {
    if (!string) return {};
    auto units = reinterpret_cast<const uint16_t*>(JSStringGetCharactersPtr(string));
    return foundation::TextEncoding::utf8FromUTF16(units, JSStringGetLength(string));
}

}  // namespace platform::js

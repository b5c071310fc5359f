#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace platform::js {

// Owns one JavaScriptCore string. Converts to and from UTF-8 itself rather than
// through the engine's C-string calls, so embedded NULs survive and broken text
// (invalid UTF-8, lone surrogates) becomes U+FFFD instead of being cut short.
class JSString {
public:
    explicit JSString(std::string_view utf8);
    // Takes over a reference the caller owns (a "Copy" or "Create" result).
    static JSString adopt(JSStringRef string);

    JSString(const JSString& other);
    JSString(JSString&& other) noexcept;
    JSString& operator=(JSString other) noexcept;
    ~JSString();

    JSStringRef raw() const { return string_; }
    std::string utf8() const { return toUTF8(string_); }

    static std::string toUTF8(JSStringRef string);

private:
    JSString() = default;
    JSStringRef string_ = nullptr;
};

}  // namespace platform::js

#pragma once

// URLs as the runtime handles them: an immutable value holding the text of a
// valid URL reference (absolute, or relative when made without a base). The
// parser and the percent codec underneath are Boost.URL's; this header keeps
// it out of the many files that only pass URLs around.

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// One "name=value" pair of a query, decoded. A name without "=" has no value.
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const URLQueryItem&) const = default;
};

class URL {
public:
    // Nothing for text that is not a URL reference: empty text, blanks, "|", "{",
    // characters outside ASCII, a "%" not followed by two hexadecimal digits, a
    // port that is not a number up to 65535.
    static std::optional<URL> URLWithString(std::string_view text);
    // `text` resolved against `base` (the usual rules for relative references:
    // "../x", "?q", "#f", "//host/p"; empty text gives the base without its
    // fragment). Nothing when `text` is no URL reference, or when it is relative
    // and `base` has no scheme to resolve against.
    static std::optional<URL> URLWithString(std::string_view text, const URL& base);
    // "file://" followed by the absolute path, percent-encoded where a path needs
    // it. A relative path is taken from the current folder. `path()` of the result
    // is the given path, whatever its characters (blanks, "%", "?", "#", UTF-8).
    static URL fileURLWithPath(std::string_view path);

    // The whole text, as written (or as resolved).
    const std::string& absoluteString() const { return text_; }
    // Lower-cased; empty for a relative reference.
    std::string scheme() const;
    // Decoded; empty when there is no authority. IPv6 addresses come without brackets.
    std::string host() const;
    std::optional<int> port() const;
    // "host" or "host:port" as written in the URL (IPv6 addresses in brackets).
    std::string hostAndPort() const;
    // Decoded; nothing when the URL has no user (or no password).
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Decoded, trailing "/" kept: "http://h/a%20b/" gives "/a b/"; "http://h" gives "".
    std::string path() const;
    std::string percentEncodedPath() const;
    // Still encoded, without the "?" / "#"; "x?" has an empty query, "x" none.
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;
    // The query's "&"-separated items in order, decoded. "+" stays "+".
    std::vector<URLQueryItem> queryItems() const;
    // The value of the first item called `name`; nothing when there is no such
    // item or it has no value.
    std::optional<std::string> queryItemValue(std::string_view name) const;
    // The decoded path split at "/": an absolute path starts with "/", empty
    // segments are skipped ("/a//b/" gives "/", "a", "b").
    std::vector<std::string> pathComponents() const;
    // The last of `pathComponents()`, or "" for an empty path.
    std::string lastPathComponent() const;
    // What follows the last "." of the last component ("" when none, and for
    // names such as ".profile").
    std::string pathExtension() const;
    bool isFileURL() const;

    // The path with one more component (decoded text; a "/" inside it separates
    // components). Query and fragment are kept.
    URL URLByAppendingPathComponent(std::string_view component) const;
    // The path up to and with the "/" before its last component ("/a/b/" and
    // "/a/b" give "/a/"; "/" stays "/"). Query and fragment are kept.
    URL URLByDeletingLastPathComponent() const;
    // "." and the extension added to the last component (before a trailing "/").
    // A URL without a last component comes back unchanged.
    URL URLByAppendingPathExtension(std::string_view extension) const;
    // The same URL with another query / fragment, given encoded: characters that
    // may not stand there (blanks, "#", UTF-8, a lone "%") are escaped, escapes
    // already present are kept. Nothing removes it.
    URL withQuery(std::optional<std::string_view> encodedQuery) const;
    URL withFragment(std::optional<std::string_view> encodedFragment) const;

    // Compared as text: two spellings of one resource are different URLs.
    bool operator==(const URL&) const = default;
    std::strong_ordering operator<=>(const URL&) const = default;

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    URL rebuilt(std::string_view text) const;
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const URL& url);

// --- percent codec -----------------------------------------------------------

// Which characters stay as they are; every other byte becomes "%XX" (upper-case
// hexadecimal, UTF-8 bytes one by one).
enum class URLAllowedCharacters {
    // One segment of a path: unreserved, sub-delimiters, ":" and "@" ("/" escaped).
    PathSegment,
    // A whole path: as a segment, plus "/".
    Path,
    // A name or value inside a query, as application/x-www-form-urlencoded data
    // needs it: only letters, digits, "-", ".", "_" and "~" stay.
    QueryComponent,
    // A fragment: as a path, plus "?".
    Fragment,
    // Text meant as a whole URL that may hold blanks or UTF-8: as a fragment,
    // plus "#" ("%" is escaped like any other byte).
    WholeURL,
};

std::string percentEncode(std::string_view text, URLAllowedCharacters allowed);
// The text with every "%XX" replaced by its byte ("+" stays "+"); nothing when a
// "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform::foundation

template <>
struct std::hash<platform::foundation::URL> {
    size_t operator()(const platform::foundation::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};

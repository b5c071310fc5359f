/*
 * Keeps a URI reference as text and reads it through Boost.URL, re-parsing the text with viewOf on
 * every accessor call. An edit takes the text apart with partsOf, changes one part, writes it back
 * with compose, and re-parses the result in rebuilt, which keeps the old URL if the result will
 * not parse. Resolution against a base uses resolveParts and removeDotSegments instead of the
 * library's own, and percentEncode picks a character set for each URL part.
 */
#include "platform/foundation/URL.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/foundation/StringUtils.h"

namespace platform::foundation {

namespace urls = boost::urls;

namespace {

// Path text keeps '/' unescaped, so an appended component that holds slashes adds several
// segments.
constexpr urls::grammar::lut_chars kPathChars = urls::pchars + '/';
// Queries and fragments allow the same characters.
constexpr urls::grammar::lut_chars kFragmentChars = urls::pchars + '/' + '?';
constexpr urls::grammar::lut_chars kWholeURLChars = kFragmentChars + '#';

// Every URL holds text that parsed when it was made, so this cannot fail.
urls::url_view viewOf(const std::string& text) {
    return urls::parse_uri_reference(text).value();
}

std::optional<int> portNumber(std::string_view digits) {
    int value = 0;
    // The whole text must convert with nothing left over and be no more than 65535; "80a" stops at
    // 'a' and fails.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535)
        return std::nullopt;
    return value;
}

// A reference the runtime can use: parsed, and with a usable port. The parser
// lets "http://h:80a/" through as host, port 80 and a path without its "/".
bool acceptable(const urls::url_view& view) {
    // An empty port, as in "h:", is allowed; a port that is there must convert.
    if (view.has_port() && !view.port().empty() && !portNumber(view.port())) return false;
    auto path = view.encoded_path();
    // With an authority, the path must be empty or start with '/', which refuses the "h:80a/"
    // reading where the path would lose its '/'.
    return !view.has_authority() || path.empty() || path.front() == '/';
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Escapes every byte that may not stand in a query or fragment, keeping the
// escapes that are already there.
std::string escapeDisallowed(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An existing escape needs two hex digits after the '%': "a b%2" becomes "a%20b%252", with
        // the lone '%' escaped as %25.
        bool isEscape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        if (isEscape || (c != '%' && kFragmentChars(c))) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out;
}

// A reference taken apart, each part still encoded. Edits rebuild the text from
// its parts rather than through the library's setters, which in this version
// insert "./" segments of their own.
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

Parts partsOf(const urls::url_view& view) {
    Parts parts;
    if (view.has_scheme()) parts.scheme = std::string(view.scheme());
    if (view.has_authority()) parts.authority = std::string(view.encoded_authority());
    parts.path = view.encoded_path();
    if (view.has_query()) parts.query = std::string(view.encoded_query());
    if (view.has_fragment()) parts.fragment = std::string(view.encoded_fragment());
    return parts;
}

// Writes the parts back in order, adding only what stops the text from reading differently.
std::string compose(const Parts& parts) {
    std::string out;
    if (parts.scheme) out += *parts.scheme + ":";
    std::string path = parts.path;
    if (parts.authority) {
        out += "//" + *parts.authority;
        if (!path.empty() && path.front() != '/') path.insert(0, "/");
    } else if (hasPrefix(path, "//")) {
        path.insert(0, "/.");  // would read as an authority
    } else if (!parts.scheme && !path.empty() &&
               path.substr(0, path.find('/')).find(':') != std::string::npos) {
        // Without a scheme, "a:b/c" would parse with "a" as its scheme; "./a:b/c" keeps it a path.
        path.insert(0, "./");  // would read as a scheme
    }
    out += path;
    if (parts.query) out += "?" + *parts.query;
    if (parts.fragment) out += "#" + *parts.fragment;
    return out;
}

// Drops "." and ".." segments; a ".." above the root is dropped too.
std::string removeDotSegments(std::string_view input) {
    // For example, "/a/b/../d" copies "/a" and "/b", then "/../" drops "/b" from the output and
    // leaves "/d", giving "/a/d".
    std::string output;
    while (!input.empty()) {
        if (hasPrefix(input, "../")) {
            input.remove_prefix(3);
        } else if (hasPrefix(input, "./") || hasPrefix(input, "/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (hasPrefix(input, "/../") || input == "/..") {
            // A final "/.." leaves "/" to copy, so "/a/.." gives "/"; erasing from an empty output
            // keeps it empty, which drops a ".." above the root.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = input.size();
            output += input.substr(0, next);
            input.remove_prefix(next);
        }
    }
    return output;
}

// Reference resolution as the URI standard gives it (section 5.2.2). The
// library's own keeps ".." above the root and the base's fragment.
Parts resolveParts(const Parts& base, const Parts& ref) {
    // A reference with a scheme or an authority keeps its own path; otherwise the base supplies
    // the scheme and authority, and, when the reference's path is empty, the path and query too.
    Parts target;
    if (ref.scheme) {
        target = ref;
        target.path = removeDotSegments(ref.path);
        return target;
    }
    target.scheme = base.scheme;
    if (ref.authority) {
        target.authority = ref.authority;
        target.path = removeDotSegments(ref.path);
        target.query = ref.query;
    } else {
        target.authority = base.authority;
        if (ref.path.empty()) {
            target.path = base.path;
            target.query = ref.query ? ref.query : base.query;
        } else {
            std::string merged;
            if (ref.path.front() == '/') {
                merged = ref.path;
            } else if (base.authority && base.path.empty()) {
                merged = "/" + ref.path;
            } else {
                // Otherwise the base path is kept up to its last '/': "/a/b" with "c" gives
                // "/a/c", and a base path with no '/' adds nothing.
                auto slash = base.path.rfind('/');
                merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
                         ref.path;
            }
            target.path = removeDotSegments(merged);
            target.query = ref.query;
        }
    }
    // The fragment comes from the reference in every case; the base's fragment is never carried
    // over.
    target.fragment = ref.fragment;
    return target;
}

// Returns the process's working folder, or "/" when it can't be read.
std::string currentFolder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string("/") : cwd.string();
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    // Empty text is refused even though it is a valid reference.
    if (text.empty()) return std::nullopt;
    auto parsed = urls::parse_uri_reference(text);
    if (!parsed || !acceptable(*parsed)) return std::nullopt;
    return URL(std::string(text));
}

std::optional<URL> URL::URLWithString(std::string_view text, const URL& base) {
    auto ref = urls::parse_uri_reference(text);
    if (!ref || !acceptable(*ref)) return std::nullopt;
    urls::url_view baseView = viewOf(base.text_);
    // Resolution needs a scheme from one side, so two relative references give nothing.
    if (!baseView.has_scheme() && !ref->has_scheme()) return std::nullopt;
    // The composed result is parsed again, so it must pass the same checks as any new URL.
    return URLWithString(compose(resolveParts(partsOf(baseView), partsOf(*ref))));
}

URL URL::fileURLWithPath(std::string_view path) {
    std::string absolute;
    if (!path.empty() && path.front() == '/') {
        absolute = path;
    } else {
        absolute = currentFolder();
        if (!path.empty()) {
            if (absolute.back() != '/') absolute += '/';
            absolute += path;
        }
    }
    return URL("file://" + percentEncode(absolute, URLAllowedCharacters::Path));
}

// The scheme is lower-cased; a relative reference gives an empty string, so isFileURL is false for
// it.
std::string URL::scheme() const { return toLower(viewOf(text_).scheme()); }

std::string URL::host() const {
    auto view = viewOf(text_);
    if (!view.has_authority()) return {};
    switch (view.host_type()) {
        case urls::host_type::ipv6:
        // IP literals come back as their encoded address, and other hosts come back decoded.
        case urls::host_type::ipvfuture: return std::string(view.encoded_host_address());
        default: return view.host();
    }
}

std::optional<int> URL::port() const {
    auto view = viewOf(text_);
    // Nothing is returned when there is no port or when the text after ':' is empty.
    if (!view.has_port() || view.port().empty()) return std::nullopt;
    return portNumber(view.port());
}

std::string URL::hostAndPort() const {
    std::string out(viewOf(text_).encoded_host());
    // The port is rewritten from its number, so "h:080" gives "h:80".
    if (auto p = port()) out += ":" + std::to_string(*p);
    return out;
}

std::optional<std::string> URL::user() const {
    auto view = viewOf(text_);
    if (!view.has_userinfo()) return std::nullopt;
    return view.user();
}

std::optional<std::string> URL::password() const {
    auto view = viewOf(text_);
    if (!view.has_password()) return std::nullopt;
    return view.password();
}

// The path is decoded, so an escaped "/" can't be told apart from a separator; pathComponents
// keeps the two apart.
std::string URL::path() const { return viewOf(text_).path(); }

std::string URL::percentEncodedPath() const { return std::string(viewOf(text_).encoded_path()); }

std::optional<std::string> URL::query() const {
    auto view = viewOf(text_);
    if (!view.has_query()) return std::nullopt;
    return std::string(view.encoded_query());
}

std::optional<std::string> URL::fragment() const {
    auto view = viewOf(text_);
    if (!view.has_fragment()) return std::nullopt;
    return std::string(view.encoded_fragment());
}

std::vector<URLQueryItem> URL::queryItems() const {
    auto view = viewOf(text_);
    std::vector<URLQueryItem> items;
    // An empty query has no items (the library counts one nameless item).
    if (!view.has_query() || view.encoded_query().empty()) return items;
    // Decoding keeps '+' as '+'; "a=1&b" gives item a with value "1" and item b with no value.
    for (const auto& param : view.params(urls::encoding_opts(false))) {
        URLQueryItem item{param.key, std::nullopt};
        if (param.has_value) item.value = param.value;
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> URL::queryItemValue(std::string_view name) const {
    // The first item with the name wins, and an item without '=' answers the same as a missing
    // one.
    for (auto& item : queryItems())
        if (item.name == name) return item.value;
    return std::nullopt;
}

std::vector<std::string> URL::pathComponents() const {
    std::string_view encoded = viewOf(text_).encoded_path();
    std::vector<std::string> components;
    // An absolute path starts with a "/" component, and empty segments are skipped: "/a/b%2Fc/"
    // gives "/", "a", "b/c".
    if (!encoded.empty() && encoded.front() == '/') components.emplace_back("/");
    // Split before decoding, so that an escaped "/" stays inside its component.
    for (const auto& segment : split(encoded, '/')) {
        if (segment.empty()) continue;
        // A segment with a malformed escape is kept as it is written.
        components.push_back(percentDecode(segment).value_or(segment));
    }
    return components;
}

std::string URL::lastPathComponent() const {
    auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A dot at the very start names no extension, as in ".profile", and only the last dot counts:
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

bool URL::isFileURL() const { return scheme() == "file"; }

// Parts taken from this URL and edited with encoded text always make a URL;
// should one not, the URL stays as it was rather than hold bad text.
URL URL::rebuilt(std::string_view text) const { return URLWithString(text).value_or(*this); }

URL URL::URLByAppendingPathComponent(std::string_view component) const {
    Parts parts = partsOf(viewOf(text_));
    std::string added = percentEncode(component, URLAllowedCharacters::Path);
    if (parts.path.empty()) {
        if (parts.authority) parts.path = "/";
    } else if (parts.path.back() != '/') {
        parts.path += '/';
    }
    // One leading '/' on the component is dropped here, because a non-empty path already ends in
    // '/'.
    if (!parts.path.empty() && hasPrefix(added, "/")) added.erase(0, 1);
    parts.path += added;
    return rebuilt(compose(parts));
}

URL URL::URLByDeletingLastPathComponent() const {
    Parts parts = partsOf(viewOf(text_));
    std::string& path = parts.path;
    if (path.empty() || path == "/") return *this;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    // A lone relative segment such as "b" would leave empty text, so it becomes "./".
    if (path.empty() && !parts.scheme && !parts.authority) path = "./";
    return rebuilt(compose(parts));
}

URL URL::URLByAppendingPathExtension(std::string_view extension) const {
    Parts parts = partsOf(viewOf(text_));
    // The extension goes in before any trailing slashes: "/a/b/" with "txt" gives "/a/b.txt/", and
    // a path of only slashes is left as it is.
    size_t end = parts.path.size();
    while (end > 0 && parts.path[end - 1] == '/') --end;
    if (end == 0) return *this;
    // PathSegment encoding escapes any '/' in the extension, so the extension can't add a segment.
    parts.path.insert(end, "." + percentEncode(extension, URLAllowedCharacters::PathSegment));
    return rebuilt(compose(parts));
}

URL URL::withQuery(std::optional<std::string_view> encodedQuery) const {
    Parts parts = partsOf(viewOf(text_));
    parts.query.reset();
    // Passing nothing removes the query; given text keeps its escapes and has its other disallowed
    // bytes escaped.
    if (encodedQuery) parts.query = escapeDisallowed(*encodedQuery);
    return rebuilt(compose(parts));
}

URL URL::withFragment(std::optional<std::string_view> encodedFragment) const {
    Parts parts = partsOf(viewOf(text_));
    parts.fragment.reset();
    if (encodedFragment) parts.fragment = escapeDisallowed(*encodedFragment);
    return rebuilt(compose(parts));
}

std::ostream& operator<<(std::ostream& out, const URL& url) { return out << url.absoluteString(); }

std::string percentEncode(std::string_view text, URLAllowedCharacters allowed) {
    switch (allowed) {
        case URLAllowedCharacters::PathSegment: return urls::encode(text, urls::pchars);
        case URLAllowedCharacters::Path: return urls::encode(text, kPathChars);
        // A query component escapes everything except unreserved characters, so '&', '=' and '+'
        // inside a name or value can't split or change the query.
        case URLAllowedCharacters::QueryComponent: break;
        case URLAllowedCharacters::Fragment: return urls::encode(text, kFragmentChars);
        case URLAllowedCharacters::WholeURL: return urls::encode(text, kWholeURLChars);
    }
    return urls::encode(text, urls::unreserved_chars);
}

std::optional<std::string> percentDecode(std::string_view text) {
    // Text with a malformed escape, such as a '%' without two hex digits after it, gives nothing.
    auto checked = urls::make_pct_string_view(text);
    if (!checked) return std::nullopt;
    std::string out;
    out.reserve(checked->decoded_size());
    for (char c : checked->decode()) out += c;
    return out;
}

}  // namespace platform::foundation

/*
 * Turns the configured origins into host patterns once, at construction, and answers for each URL
 * whether one of them admits it. Origins that yield no host are logged and dropped, but
 * `origins()` still returns the full list as given. `URLIsAllowed` lowercases the URL's host and
 * then tries the patterns in order. The first match decides.
 */
#include "platform/web/Whitelist.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::web {

using namespace platform::foundation;

Whitelist::Whitelist(std::vector<std::string> origins) : origins_(std::move(origins)) {
    for (const auto& origin : origins_) {
        // A pattern that fails to parse is left out of `patterns_`, so it can never match
        // anything.
        if (auto pattern = patternFromOrigin(origin)) {
            patterns_.push_back(*pattern);
        } else {
            Log::warning(str("Whitelist origin \"", origin, "\" names no host; ignored"));
        }
    }
}

// The check is on the lowercased scheme, so "HTTPS" and "Ftp" also pass. This rule applies only to
// patterns that name no scheme.
bool Whitelist::schemeIsAllowed(std::string_view scheme) {
    std::string lower = toLower(scheme);
    return lower == "http" || lower == "https" || lower == "ftp" || lower == "ftps";
}

std::optional<Whitelist::Pattern> Whitelist::patternFromOrigin(std::string_view origin) {
    std::string text = trim(origin);
    Pattern pattern;
    if (text == "*") {
        pattern.everything = true;
        return pattern;
    }
    std::string rest = text;
    if (auto separator = text.find("://"); separator != std::string::npos) {
        std::string scheme = toLower(text.substr(0, separator));
        // A "*" scheme leaves `pattern.scheme` empty, so it behaves like an origin with no scheme
        // at all.
        if (scheme != "*") pattern.scheme = scheme;
        rest = text.substr(separator + 3);
    }
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        // An IPv6 address, without its brackets.
        auto close = host.find(']');
        // For example, "[::1]:8080" gives "::1". An unclosed bracket gives an empty host, which is
        // rejected below.
        host = close == std::string::npos ? "" : host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    host = toLower(host);
    // Only the '*' is dropped, so "*.example.com" is stored as ".example.com". That leading dot is
    // what marks a domain pattern in `matches`.
    if (hasPrefix(host, "*.")) host = host.substr(1);
    // An empty host, or "*." (which becomes "."), names no host, so the constructor logs it and
    // ignores it.
    if (host.empty() || host == ".") return std::nullopt;
    pattern.host = host;
    return pattern;
}

bool Whitelist::matches(const Pattern& pattern, const std::string& scheme, const std::string& host) {
    if (pattern.everything) return true;
    // A pattern with a scheme needs the URL's scheme to match it exactly. The pattern's scheme was
    // lowercased when it was parsed.
    if (pattern.scheme ? scheme != *pattern.scheme : !schemeIsAllowed(scheme)) return false;
    // A URL with no host can match only the "everything" pattern.
    if (host.empty()) return false;
    if (pattern.host == "*") return true;
    if (pattern.host.front() == '.') {
        // Keeping the dot in the suffix means ".example.com" admits "example.com" and
        // "a.b.example.com" but not "badexample.com".
        return host == pattern.host.substr(1) || hasSuffix(host, pattern.host);
    }
    return host == pattern.host;
}

bool Whitelist::URLIsAllowed(const URL& url) const {
    std::string scheme = url.scheme();
    // These three schemes pass before any pattern is consulted, even when the whitelist is empty.
    // The comparison here is case-sensitive.
    if (scheme == "file" || scheme == "content" || scheme == "data") return true;
    std::string host = toLower(url.host());
    for (const auto& pattern : patterns_) {
        if (matches(pattern, scheme, host)) return true;
    }
    return false;
}

}  // namespace platform::web

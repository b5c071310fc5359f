#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform::web {

// The bridge framework's URL whitelist, built from the configuration file's
// "access" origins. An origin is "*" (every URL), or an optional scheme with
// "://" followed by a host pattern (a port and a path after it are ignored):
// an exact host ("example.com"), "*" (any host) or "*.domain" (the domain and
// every host below it). Hosts compare without regard to letter case. Without a
// scheme in the origin, the URL's scheme must pass `schemeIsAllowed`.
class Whitelist {
public:
    explicit Whitelist(std::vector<std::string> origins);

    // "http", "https", "ftp" and "ftps", in any letter case.
    static bool schemeIsAllowed(std::string_view scheme);
    // File, content and data URLs are always listed; any other URL when an
    // origin matches it.
    bool URLIsAllowed(const foundation::URL& url) const;

    const std::vector<std::string>& origins() const { return origins_; }

private:
    struct Pattern {
        bool everything = false;
        std::optional<std::string> scheme;
        // "*": any host; ".domain": the domain and below; else the exact host.
        std::string host;
    };
    static std::optional<Pattern> patternFromOrigin(std::string_view origin);
    static bool matches(const Pattern& pattern, const std::string& scheme, const std::string& host);

    std::vector<std::string> origins_;
    std::vector<Pattern> patterns_;
};

}  // namespace platform::web

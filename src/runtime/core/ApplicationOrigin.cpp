/*
 * Decides whether URLs and WebSocket Origin header values count as the application's own.
 * normalizedOrigin checks and parses Origin text. isAcceptedWebSocketOrigin applies the localhost,
 * application-host and development-server rules on top of that. isApplicationOrigin joins two
 * checks: a host check answered by NVURLProtocol, and a file check that resolves the URL's path
 * and compares it step by step with the application, documents and bundle folders. No state is
 * kept here; the folders and the development server are read from their singletons at each call.
 */
#include "runtime/core/ApplicationOrigin.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/StringUtils.h"
#include "platform/foundation/URLOrigin.h"
#include "platform/net/URLRequest.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/CurrentApplication.h"
#include "runtime/core/NVURLProtocol.h"

namespace kestrane {

namespace fs = std::filesystem;
using platform::foundation::URL;

namespace {

// The path with "." and ".." steps and every link resolved (the part that
// does not exist yet is taken as written).
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    // When weakly_canonical fails, the result is still lexically normal. For example,
    // "/a/./b/../c" still comes out as "/a/c", so the folder comparison never sees "." or "..".
    fs::path canonical = fs::weakly_canonical(path.lexically_normal(), ec);
    return ec ? path.lexically_normal() : canonical;
}

bool isAtOrUnder(const fs::path& path, const fs::path& folder) {
    // Compares whole path steps, not characters. Folder "/a/b" against "/a/b/c" uses up the
    // folder, so the answer is true. Against "/a/bc", the steps "b" and "bc" differ, so the answer
    // is false.
    auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing "/" of the folder leaves an empty last step.
    return folderEnd == folder.end() || (std::next(folderEnd) == folder.end() && folderEnd->empty());
}

constexpr std::string_view kFileOrigin = "file://";

}  // namespace

std::optional<std::string> ApplicationOrigin::normalizedOrigin(std::string_view origin) {
    // scheme://host[:port], nothing after it.
    auto schemeEnd = origin.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    if (origin.find_first_of("/?#@\\", schemeEnd + 3) != std::string_view::npos) return std::nullopt;
    // No browser sends an escaped host ("local%68ost"): it is no origin, whatever it decodes to.
    if (origin.find('%', schemeEnd + 3) != std::string_view::npos) return std::nullopt;
    auto url = URL::URLWithString(origin);
    if (!url || url->host().empty()) return std::nullopt;
    std::string scheme = url->scheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return platform::foundation::webOrigin(*url);
}

bool ApplicationOrigin::isAcceptedWebSocketOrigin(std::optional<std::string_view> origin) {
    if (!origin) return false;
    if (*origin == kFileOrigin) return true;
    auto normalized = normalizedOrigin(*origin);
    if (!normalized) return false;
    // normalizedOrigin already parsed this same text successfully, so this parse gives a URL.
    auto url = URL::URLWithString(*origin);
    std::string host = platform::foundation::toLower(url->host());
    int defaultPort = url->scheme() == "https" ? 443 : 80;
    bool noPort = url->port().value_or(defaultPort) == defaultPort;
    if (url->scheme() == "http" && noPort && host == NVURLProtocol::kLocalhost) return true;
    if (noPort && host != NVURLProtocol::kLocalhost && NVURLProtocol::isApplicationHost(url->host())) return true;
    auto server = CurrentApplication::instance()->developmentServerOrigin();
    // An exact comparison of both normalized texts, so scheme, host and port must all match.
    return server && *server == *normalized;
}

bool ApplicationOrigin::isApplicationOrigin(const URL& url) {
    return isApplicationHostURL(url) || isApplicationFileURL(url);
}

bool ApplicationOrigin::isApplicationHostURL(const URL& url) {
    std::string scheme = url.scheme();
    // Builds a request only so NVURLProtocol can say whether it would handle this URL.
    if (scheme != "http" && scheme != "https") return false;
    // The hosts our application protocol answers.
    return NVURLProtocol::canInitWithRequest(platform::net::URLRequest(url));
}

bool ApplicationOrigin::isApplicationFileURL(const URL& url) {
    if (!url.isFileURL()) return false;
    std::string host = url.host();
    if (!host.empty() && host != NVURLProtocol::kLocalhost) return false;
    std::string text = url.path();
    // Only an absolute path without NUL bytes is checked; anything else is refused before it
    // reaches the file system.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return false;
    fs::path path = resolved(text);
    auto paths = ApplicationPaths::instance();
    for (const auto& folder : {paths->applicationPath(), paths->documentsPath(), paths->bundlePath()}) {
        // An empty folder must be skipped. Its path has no steps, so isAtOrUnder would return true
        // for every path.
        if (!folder.empty() && isAtOrUnder(path, resolved(folder))) return true;
    }
    return false;
}

}  // namespace kestrane

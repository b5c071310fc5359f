#include "runtime/core/ApplicationOrigin.h"

#include <algorithm>
#include <filesystem>

#include "platform/net/URLRequest.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/NVURLProtocol.h"

namespace kestrane {

namespace fs = std::filesystem;
using platform::foundation::URL;

namespace {

// The path with "." and ".." steps and every link resolved (the part that
// does not exist yet is taken as written).
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path.lexically_normal(), ec);
    return ec ? path.lexically_normal() : canonical;
}

bool isAtOrUnder(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing "/" of the folder leaves an empty last step.
    return folderEnd == folder.end() || (std::next(folderEnd) == folder.end() && folderEnd->empty());
}

}  // namespace

bool ApplicationOrigin::isApplicationOrigin(const URL& url) {
    return isApplicationHostURL(url) || isApplicationFileURL(url);
}

bool ApplicationOrigin::isApplicationHostURL(const URL& url) {
    std::string scheme = url.scheme();
    if (scheme != "http" && scheme != "https") return false;
    // The hosts our application protocol answers.
    return NVURLProtocol::canInitWithRequest(platform::net::URLRequest(url));
}

bool ApplicationOrigin::isApplicationFileURL(const URL& url) {
    if (!url.isFileURL()) return false;
    std::string host = url.host();
    if (!host.empty() && host != NVURLProtocol::kLocalhost) return false;
    std::string text = url.path();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return false;
    fs::path path = resolved(text);
    auto paths = ApplicationPaths::instance();
    for (const auto& folder : {paths->applicationPath(), paths->documentsPath(), paths->bundlePath()}) {
        if (!folder.empty() && isAtOrUnder(path, resolved(folder))) return true;
    }
    return false;
}

}  // namespace kestrane

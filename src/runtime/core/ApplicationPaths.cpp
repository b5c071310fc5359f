/*
 * Computes the runtime's locations from the bundle, the documents folder and the current
 * application, and turns page locations into URLs. Paths that depend on the application are
 * recomputed at each call through CurrentApplication. Text from outside input is joined through
 * SafePath, which can refuse it. joinPath only tidies slashes on parts the runtime supplies.
 * URLWithApplicationResourceString sends full URLs to pageURL. Otherwise it joins the file part
 * under applicationPath and puts the query and fragment back. The backup methods mark items
 * through BackupExclusionStore.
 */
#include "runtime/core/ApplicationPaths.h"

#include <cctype>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/core/BackupExclusionStore.h"
#include "runtime/core/CurrentApplication.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {

// Has a leading "/" because it is appended by concatenation, not joinPath, so no separator is
// added for it.
constexpr const char* kSettingsFileSuffix = "/__norvalis_settings.json";
constexpr const char* kScannedApplicationsFolder = "applications";

// Logs show only the last step of a path.
std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::shared_ptr<ApplicationPaths> ApplicationPaths::instance() { return Instances::get<ApplicationPaths>(); }

bool ApplicationPaths::startsWithSchemeAndSlashes(std::string_view text) {
    size_t i = 0;
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    // When i reaches the end, compare sees an empty text, which never equals "://".
    return text.compare(i, 3, "://") == 0;
}

// Trailing slashes go from base, and leading and trailing ones from component. Examples: "/a/" and
// "/b/" give "/a/b"; "/" and "x" give "/x"; "" and "x" give "x"; "/a" and "" give "/a". A lone "/"
// base is kept as the root.
std::string ApplicationPaths::joinPath(const std::string& base, const std::string& component) {
    std::string left = base;
    while (left.size() > 1 && left.back() == '/') left.pop_back();
    size_t start = 0;
    while (start < component.size() && component[start] == '/') ++start;
    std::string right = component.substr(start);
    while (!right.empty() && right.back() == '/') right.pop_back();
    if (right.empty()) return left;
    if (left.empty()) return right;
    if (left == "/") return "/" + right;
    return left + "/" + right;
}

std::string ApplicationPaths::bundlePath() const { return Bundle::main()->bundlePath().string(); }

std::string ApplicationPaths::documentsPath() const { return Home::documents().string(); }

std::string ApplicationPaths::applicationPath() const {
    return applicationPathOf(CurrentApplication::instance()->application().get());
}

std::string ApplicationPaths::applicationPathOf(const Application* application) const {
    std::string documents = documentsPath();
    // No application, or one without a path, joins "" and yields the documents folder.
    std::string path = application ? application->path().value_or("") : "";
    // Falls back to the documents folder whenever SafePath refuses the join.
    return SafePath::join(documents, path).value_or(documents);
}

std::string ApplicationPaths::norvalisSettingsJson() const { return applicationPath() + kSettingsFileSuffix; }

std::string ApplicationPaths::norvalisSettingsJsonOf(const Application* application) const {
    return applicationPathOf(application) + kSettingsFileSuffix;
}

// These page folders sit directly under the bundle and do not depend on the application.
std::string ApplicationPaths::startPreviewPath() const { return joinPath(bundlePath(), "StartPreview"); }

std::string ApplicationPaths::backgroundPath() const { return joinPath(bundlePath(), "Background"); }

std::string ApplicationPaths::contextMenuPath() const { return joinPath(bundlePath(), "ContextMenu"); }

std::string ApplicationPaths::transitionHelperHTMLFilePath() const {
    return joinPath(applicationPath(), "loading.html");
}

std::optional<URL> ApplicationPaths::URLWithApplicationResourceString(
    const std::optional<std::string>& location) const {
    if (!location) return std::nullopt;
    if (startsWithSchemeAndSlashes(*location)) return pageURL(*location);

    // Splits at the first "?" or "#". For "page.html?x=1#top", filePart is "page.html" and the
    // rest is "?x=1#top".
    size_t cut = location->find_first_of("?#");
    std::string filePart = location->substr(0, cut);
    // Returns nothing when the part would lead out of the application folder.
    auto file = SafePath::join(applicationPath(), filePart);
    if (!file) {
        Log::error(str("Refusing the location \"", *location, "\": it leads out of the application folder"));
        return std::nullopt;
    }
    URL url = URL::fileURLWithPath(*file);
    if (cut == std::string::npos) return url;

    std::string rest = location->substr(cut);
    if (rest.front() == '?') {
        size_t hash = rest.find('#');
        // Tracing "?x=1#top": hash is 4, so the query is substr(1, 3) = "x=1". The fragment on the
        // next line is "top".
        url = url.withQuery(rest.substr(1, hash == std::string::npos ? std::string::npos : hash - 1));
        if (hash != std::string::npos) url = url.withFragment(rest.substr(hash + 1));
    } else {
        // A rest that starts with "#" is entirely fragment. "#a?b" gives the fragment "a?b", with
        // no query.
        url = url.withFragment(rest.substr(1));
    }
    return url;
}

std::optional<URL> ApplicationPaths::pageURL(const std::string& location) const {
    auto url = URL::URLWithString(location);
    if (!url) {
        Log::error(str("Refusing the location \"", location, "\": it is not a URL"));
        return std::nullopt;
    }
    std::string scheme = url->scheme();
    // http and https URLs are returned with no further check.
    if (scheme == "http" || scheme == "https") return url;
    if (scheme != "file") {
        Log::error(str("Refusing the location \"", location, "\": only http, https and file URLs load as pages"));
        return std::nullopt;
    }
    // A file URL loads as it stands, when it names a file of the application or of the user.
    if (isFileOfApplicationOrUser(*url)) return url;
    Log::error(str("Refusing the location \"", location,
                   "\": it is no file of the application folder or of the documents folder"));
    return std::nullopt;
}

bool ApplicationPaths::isFileOfApplicationOrUser(const URL& url) const {
    if (!url.isFileURL()) return false;
    std::string host = url.host();
    if (!host.empty() && host != "localhost") return false;
    std::string path = url.path();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    // Both folders are read at this call, so the check follows the current application.
    return SafePath::resolvesInside(applicationPath(), path) || SafePath::resolvesInside(documentsPath(), path);
}

void ApplicationPaths::excludeScannedApplicationsFolderFromBackup() const {
    std::string folder = joinPath(documentsPath(), kScannedApplicationsFolder);
    std::error_code ec;
    // An error while checking counts as absent, and nothing is marked.
    if (!fs::exists(folder, ec)) return;
    // The folder itself is marked before its contents.
    addSkipBackupAttributeForItem(folder);
    // Iteration ends at the first error, from the constructor or from an increment; entries after
    // it stay unmarked.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry's path is rebuilt from the folder text and its relative path with "/"
        // separators.
        std::string relative = it->path().lexically_relative(folder).generic_string();
        addSkipBackupAttributeForItem(joinPath(folder, relative));
    }
}

bool ApplicationPaths::addSkipBackupAttributeForItem(const std::string& path) const {
    std::error_code ec;
    // A missing item is logged as info, not as an error, and answers false.
    if (!fs::exists(path, ec)) {
        Log::info(str("File/folder does not exists. path: -> ", lastComponent(path)));
        return false;
    }
    std::string error;
    // The store fills `error` with the reason used in the log.
    if (!BackupExclusionStore::instance()->markExcluded(path, &error)) {
        Log::error(str("Error excluding ", lastComponent(path), " from backup : error -> ", error));
        return false;
    }
    Log::info(str("File/folder excluded from backup ", lastComponent(path)));
    return true;
}

bool ApplicationPaths::isValidApplicationPath(const Value& path) {
    const auto* text = path.if_string();
    // A value that is not text counts as valid, the same as an absent path.
    if (!text) return true;
    // Joining onto "" with absolute paths refused means a path starting with "/", or one that
    // climbs out with "..", is invalid.
    return SafePath::join("", *text, SafePath::Absolute::Refused).has_value();
}

}  // namespace kestrane

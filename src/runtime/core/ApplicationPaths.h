#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"

namespace kestrane {

class Application;

// Where things live: the bundle, the documents folder, the running
// application's folder and settings file, and the bundle folders of the
// runtime's own pages. Paths that depend on the running application are
// computed at each call, so they follow the manager's current application.
class ApplicationPaths {
public:
    static std::shared_ptr<ApplicationPaths> instance();

    std::string bundlePath() const;
    std::string documentsPath() const;
    // The documents folder joined with the running application's "path"; the
    // documents folder itself while no application (or no text path) is set,
    // and when the path would leave the documents folder.
    std::string applicationPath() const;
    std::string norvalisSettingsJson() const;
    // The same two for a given application (before it is published).
    std::string applicationPathOf(const Application* application) const;
    std::string norvalisSettingsJsonOf(const Application* application) const;
    std::string startPreviewPath() const;
    std::string backgroundPath() const;
    std::string contextMenuPath() const;
    std::string transitionHelperHTMLFilePath() const;

    // A page location as a URL: the rule of every page location the API and
    // the application's preloads give. Text that starts with a scheme and
    // "://" is a full URL used as it stands: http and https, or a file URL of
    // a file inside the application folder or the documents folder (links
    // followed); any other URL gives nothing (logged). Any other text is a
    // file of the application folder: the part before the first "?" or "#" is
    // joined under the folder (a leading "/" stays relative; a path that
    // leaves the folder gives nothing) and the query and fragment are put back
    // on the file URL unchanged. Nothing gives nothing.
    std::optional<platform::foundation::URL> URLWithApplicationResourceString(
        const std::optional<std::string>& location) const;
    // A file URL (no host, or "localhost") whose path lies, links followed, in
    // the application folder or the documents folder.
    bool isFileOfApplicationOrUser(const platform::foundation::URL& url) const;

    // Marks the documents folder "applications" and everything below it as
    // excluded from backup; nothing when the folder does not exist.
    void excludeScannedApplicationsFolderFromBackup() const;
    // Marks one item (absolute path); true when it exists and was marked.
    bool addSkipBackupAttributeForItem(const std::string& path) const;

    // The rule for an application's "path": absent (or not text) or a relative
    // path that stays inside the documents folder. An application whose path
    // breaks it is refused wherever an application is started or loaded.
    static bool isValidApplicationPath(const platform::foundation::Value& path);

    // "scheme://" at the start (a letter, then letters, digits, "+", "-" or "."):
    // the text is a URL, not a path.
    static bool startsWithSchemeAndSlashes(std::string_view text);

    // The platform's path joining: one "/" between the parts, no trailing "/".
    // For parts the runtime itself supplies; outside input goes through SafePath.
    static std::string joinPath(const std::string& base, const std::string& component);

private:
    std::optional<platform::foundation::URL> pageURL(const std::string& location) const;
};

}  // namespace kestrane

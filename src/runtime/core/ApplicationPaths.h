#pragma once

#include <memory>
#include <string>

namespace kestrane {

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
    // documents folder itself while no application (or no text path) is set.
    std::string applicationPath() const;
    std::string norvalisSettingsJson() const;
    std::string startPreviewPath() const;
    std::string backgroundPath() const;
    std::string contextMenuPath() const;
    std::string transitionHelperHTMLFilePath() const;

    // The platform's path joining: one "/" between the parts, no trailing "/".
    static std::string joinPath(const std::string& base, const std::string& component);
};

}  // namespace kestrane

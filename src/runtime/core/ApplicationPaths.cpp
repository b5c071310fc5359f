#include "runtime/core/ApplicationPaths.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "runtime/core/ApplicationManager.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<ApplicationPaths> ApplicationPaths::instance() { return Instances::get<ApplicationPaths>(); }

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
    auto application = ApplicationManager::instance()->currentApplication();
    std::string path = application ? application->path().value_or("") : "";
    return joinPath(documentsPath(), path);
}

std::string ApplicationPaths::norvalisSettingsJson() const {
    return applicationPath() + "/__norvalis_settings.json";
}

std::string ApplicationPaths::startPreviewPath() const { return joinPath(bundlePath(), "StartPreview"); }

std::string ApplicationPaths::backgroundPath() const { return joinPath(bundlePath(), "Background"); }

std::string ApplicationPaths::contextMenuPath() const { return joinPath(bundlePath(), "ContextMenu"); }

std::string ApplicationPaths::transitionHelperHTMLFilePath() const {
    return joinPath(applicationPath(), "loading.html");
}

}  // namespace kestrane

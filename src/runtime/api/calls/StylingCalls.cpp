#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kNativeStylesFolder = "native-styles";

void failTheme(const std::shared_ptr<APICallContext>& context, const char* description) {
    if (const auto& failure = context->defaultFailureCallbackBlock())
        failure(Dictionary{{"errorTitle", "Invalid Theme"}, {"errorDescription", description}});
}

// A URL when it parses with both a scheme and a host; "file:///x" has no host and is not one.
bool isFromUrl(const std::string& text) {
    auto url = URL::URLWithString(text);
    return url && !url->scheme().empty() && !url->host().empty();
}

// The calling page's navigation bar and the application's tab bar, each with everything inside it.
void restyleBars(const std::shared_ptr<APICallContext>& context) {
    auto engine = platform::style::StyleEngine::shared();
    const auto& page = context->webViewController();
    if (auto navigation = page ? page->navigationController() : nullptr) engine->restyleTree(navigation->navigationBar());
    if (auto tabs = ApplicationManager::instance()->tabBarController()) engine->restyleTree(tabs->tabBar());
}

void loadStyleTheme(const std::shared_ptr<APICallContext>& context) {
    const Value* given = parameter(context, "theme");
    std::string theme = given && given->is_string() ? std::string(given->as_string()) : std::string();
    auto manager = ApplicationManager::instance();

    if (isFromUrl(theme)) {
        // The answer waits for the fetch; the page keeps running meanwhile.
        manager->loadStylingCssFromUrl(theme, [context](bool loaded) {
            if (loaded) restyleBars(context);
            // A page that died meanwhile hears nothing.
            if (const auto& page = context->webViewController(); page && page->viewDestroyed()) return;
            if (!loaded) return failTheme(context, "Cloud not load Theme from the URL.");
            succeed(context);
        });
        return;
    }

    // A theme is a file inside the folder, in a subfolder too; a name that leads out is told so.
    const std::string folder = ApplicationPaths::instance()->applicationPath() + "/" + kNativeStylesFolder;
    auto path = SafePath::join(folder, theme);
    if (!path || !SafePath::resolvesInside(folder, *path)) {
        Log::error(str("Refusing the theme name \"", theme, "\": it leads out of the ", kNativeStylesFolder, " folder"));
        return failTheme(context, "Theme file is outside the native-styles folder.");
    }
    std::error_code ec;
    if (theme.empty() || !std::filesystem::is_regular_file(*path, ec))
        return failTheme(context, "Theme file does not exists.");
    if (!manager->loadStylingCssFromFile(theme)) return failTheme(context, "Cloud not load Theme from the theme file.");
    restyleBars(context);
    succeed(context);
}

}  // namespace

void registerStylingCalls(APICallTable& table) { table.add("loadStyleTheme", loadStyleTheme); }

}  // namespace kestrane

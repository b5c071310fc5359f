/*
 * Provides bodies for the framework controller's five page-loading steps. `addReplacementsToClass`
 * puts them into the framework class under the replacement names, and `exchanges` pairs each step
 * with its replacement for the exchange. Every body receives the framework controller type and
 * casts to `NVHybridViewController` only for the start URL and the configuration choice, so it
 * runs on any controller. `loadSettings` asks the controller for its configuration path by
 * message, so whichever body is installed under that step answers.
 */
#include "runtime/ui/NorvalisPageLoading.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/objrt/Implementation.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/web/BridgeViewController.h"
#include "platform/web/ConfigParser.h"
#include "platform/web/UIWebView.h"
#include "platform/web/Whitelist.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/ui/NVHybridViewController.h"
#include "runtime/ui/UIViewLayoutUtils.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::objrt::implementation;
using platform::web::BridgeViewController;
using platform::web::ConfigParser;
using OptionalURL = std::optional<URL>;
using ErrorText = std::optional<std::string>;

namespace {

// An empty path, or one whose check fails, reads as "no file"; `error_code` keeps the check from
// throwing.
bool isFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& NorvalisPageLoading::exchanges() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {BridgeViewController::kPageURLStep, kPageURLReplacement},
        {BridgeViewController::kSetUpWebViewStep, kSetUpWebViewReplacement},
        {BridgeViewController::kConfigurationFilePathStep, kConfigurationFilePathReplacement},
        {BridgeViewController::kLoadSettingsStep, kLoadSettingsReplacement},
        {BridgeViewController::kWebStorageBackupTypeStep, kWebStorageBackupTypeReplacement},
    };
    return list;
}

void NorvalisPageLoading::addReplacementsToClass(const platform::objrt::ClassRef& cls) {
    if (!cls) return;
    // The type strings use the runtime's encoding: "@@:^@" returns an object and takes one
    // out-parameter, "v@:" returns nothing, and "@@:" returns an object.
    cls->addMethod(kPageURLReplacement, implementation<BridgeViewController, OptionalURL, ErrorText&>(&pageURL),
                   "@@:^@");
    cls->addMethod(kSetUpWebViewReplacement, implementation<BridgeViewController, void>(&setUpWebView), "v@:");
    cls->addMethod(kConfigurationFilePathReplacement,
                   implementation<BridgeViewController, std::string>(&configurationFilePath), "@@:");
    cls->addMethod(kLoadSettingsReplacement, implementation<BridgeViewController, void>(&loadSettings), "v@:");
    cls->addMethod(kWebStorageBackupTypeReplacement,
                   implementation<BridgeViewController, std::string>(&webStorageBackupType), "@@:");
}

// A controller that is not a runtime page always gets false.
bool NorvalisPageLoading::shouldUseApplicationConfigXML(BridgeViewController& controller) {
    auto* page = dynamic_cast<NVHybridViewController*>(&controller);
    return page && page->shouldUseApplicationConfigXML();
}

std::string NorvalisPageLoading::bundleConfigurationFilePath() {
    auto path = Bundle::main()->pathForResource("config", "xml");
    return path ? path->string() : std::string();
}

std::string NorvalisPageLoading::configurationFilePath(BridgeViewController& controller) {
    std::string folder = ApplicationPaths::instance()->applicationPath();
    std::string plain = ApplicationPaths::joinPath(folder, "config.xml");
    std::string ios = ApplicationPaths::joinPath(folder, "config.ios.xml");
    // The iOS file wins when it exists; with only config.xml present, the plain file is the
    // candidate. If neither exists, the plain path fails the next check.
    std::string candidate = isFile(ios) ? ios : plain;
    // When the controller does not ask, or the candidate is not a file, the bundle's file is used,
    // or "" when the bundle has none.
    if (shouldUseApplicationConfigXML(controller) && isFile(candidate)) return candidate;
    return bundleConfigurationFilePath();
}

void NorvalisPageLoading::loadSettings(BridgeViewController& controller) {
    std::string path = controller.configurationFilePath();
    if (!isFile(path)) {
        // With an empty path the message reads "No configuration file; no settings loaded".
        Log::info(str("No configuration file", path.empty() ? "" : " at ", path, "; no settings loaded"));
        return;
    }
    ConfigParser parser;
    ConfigParser::Result result = parser.parseFile(path);
    if (result == ConfigParser::Result::CannotOpen) {
        Log::error("Failed to initialize XML parser.");
        return;
    }
    // A file that is not well-formed, or that declares a document type, reads as empty.
    if (result != ConfigParser::Result::Parsed) Log::warning(str(path, ": ", parser.errorDescription()));
    controller.setWhitelist(std::make_shared<platform::web::Whitelist>(parser.whitelistHosts()));
    controller.setSettings(parser.settings());
    // The www folder is always the default name, whichever file was read.
    controller.setWwwFolderName(BridgeViewController::kDefaultWwwFolderName);
    controller.setStartPage(parser.startPage().value_or(BridgeViewController::kDefaultStartPage));

    // Device plug-ins are the app's, whichever file gave the settings.
    std::string bundlePath = bundleConfigurationFilePath();
    // Without a bundle file the plug-in lists are left as they were, though the settings above are
    // already applied.
    if (!isFile(bundlePath)) return;
    ConfigParser plugins;
    // Only a file that cannot be opened stops this step; a parse warning still applies what was
    // read.
    if (plugins.parseFile(bundlePath) == ConfigParser::Result::CannotOpen) return;
    controller.setPluginsMap(plugins.pluginsMap());
    controller.setStartupPluginNames(plugins.startupPluginNames());
    controller.resetPluginObjects();
}

std::optional<URL> NorvalisPageLoading::pageURL(BridgeViewController& controller, std::optional<std::string>&) {
    auto invalid = URL::URLWithString(kInvalidStartURL);
    auto* page = dynamic_cast<NVHybridViewController*>(&controller);
    if (!page) return invalid;
    // The invalid URL is stored, so later calls return the same URL; a non-runtime controller gets
    // a fresh invalid URL each call.
    if (!page->startURL()) page->setStartURL(invalid);
    return page->startURL();
}

void NorvalisPageLoading::setUpWebView(BridgeViewController& controller) {
    // A controller that already has a web view gets no second one.
    if (controller.webView()) return;
    auto root = controller.view();
    // Created through the controller's own step, so `NVHybridViewController`'s override also makes
    // the page's bridge.
    auto webView = controller.createWebViewWithFrame(root->bounds());
    controller.setWebView(webView);
    auto doubleTap = controller.settingForKey("disabledoubletaptofocus");
    // The letter case is ignored, so "TRUE" also turns off double-tap zoom and page scaling.
    if (doubleTap && toLower(*doubleTap) == "true") {
        removeDoubleTapGestureRecognizer(webView);
        webView->setScalesPageToFit(false);
    }
    root->addSubview(webView);
    // Sent to the back so the root's other subviews stay above the web view.
    root->sendSubviewToBack(webView);
    UIViewLayoutUtils::setupAutoRotateSubViewConstraints(root, webView);
    // These run only after the web view is set on the controller and placed in the view.
    controller.installWebViewDelegateWrapper();
    controller.registerWithURLProtocol();
}

std::string NorvalisPageLoading::webStorageBackupType(BridgeViewController& controller) {
    // A missing setting, or any other value, gives "local".
    return controller.settingForKey(BridgeViewController::kBackupWebStorageSetting) == "none" ? "none" : "local";
}

void NorvalisPageLoading::removeDoubleTapGestureRecognizer(const std::shared_ptr<platform::uikit::UIView>& view) {
    if (!view) return;
    // The recognisers are copied first, so removing one does not disturb the loop.
    auto recognizers = view->gestureRecognizers();
    for (const auto& recognizer : recognizers) {
        auto tap = std::dynamic_pointer_cast<platform::uikit::UITapGestureRecognizer>(recognizer);
        if (tap && tap->numberOfTapsRequired() == 2) view->removeGestureRecognizer(recognizer);
    }
    auto subviews = view->subviews();
    for (const auto& subview : subviews) removeDoubleTapGestureRecognizer(subview);
}

}  // namespace kestrane

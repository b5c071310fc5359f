/*
 * Implements the bridge controller on top of the object run time: the five page-loading steps are
 * methods in a run-time class table, and each step call sends its message to `runtimeClass()`, so
 * an exchanged body or a derived class's table takes effect. The default bodies find the
 * configuration file, read settings, whitelist and plug-in map from it, work out the start URL and
 * build the web view. `viewDidLoad` sets the order: settings, start URL, web-storage setting, web
 * view, start-up plug-ins, then the load. The whitelist decides both navigation and whether a
 * document gets the plug-in command channel.
 */
#include "platform/web/BridgeViewController.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/web/BridgeCommandChannel.h"
#include "platform/web/BridgeNotifications.h"
#include "platform/web/BridgePlugin.h"
#include "platform/web/BridgeURLProtocol.h"
#include "platform/web/BridgeWebViewDelegate.h"
#include "platform/web/ConfigParser.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/UIWebView.h"
#include "platform/web/Whitelist.h"

namespace platform::web {

using namespace platform::foundation;
using Self = BridgeViewController;
using OptionalURL = std::optional<URL>;
using ErrorText = std::optional<std::string>;

namespace {

constexpr const char* kConfigResource = "config";
constexpr const char* kConfigType = "xml";
constexpr const char* kOrientationsKey = "UISupportedInterfaceOrientations";

// The class of the object run time whose table holds the page-loading steps.
const objrt::ClassDefinition bridgeViewControllerClass =
    objrt::ClassDefinition::of<BridgeViewController>(Self::kClassName, "", [](objrt::Class& cls) {
        // Each table entry binds a step name to a lambda that forwards to the matching
        // `default...` body on the receiving controller.
        cls.addMethod(Self::kPageURLStep,
                      objrt::implementation<Self, OptionalURL, ErrorText&>(
                          [](Self& controller, ErrorText& error) { return controller.defaultPageURL(error); }),
                      "@@:^@");
        cls.addMethod(Self::kSetUpWebViewStep,
                      objrt::implementation<Self, void>([](Self& controller) { controller.defaultSetUpWebView(); }),
                      "v@:");
        cls.addMethod(Self::kConfigurationFilePathStep,
                      objrt::implementation<Self, std::string>(
                          [](Self& controller) { return controller.defaultConfigurationFilePath(); }),
                      "@@:");
        cls.addMethod(Self::kLoadSettingsStep,
                      objrt::implementation<Self, void>([](Self& controller) { controller.defaultLoadSettings(); }),
                      "v@:");
        cls.addMethod(Self::kWebStorageBackupTypeStep,
                      objrt::implementation<Self, std::string>(
                          [](Self& controller) { return controller.defaultWebStorageBackupType(); }),
                      "@@:");
    });

// An orientation name the code does not know gives 0, so it adds nothing to the mask that is built
// with OR.
unsigned orientationMaskNamed(std::string_view name) {
    using namespace platform::uikit;
    if (name == "UIInterfaceOrientationPortrait") return UIInterfaceOrientationMaskPortrait;
    if (name == "UIInterfaceOrientationPortraitUpsideDown") return UIInterfaceOrientationMaskPortraitUpsideDown;
    if (name == "UIInterfaceOrientationLandscapeLeft") return UIInterfaceOrientationMaskLandscapeLeft;
    if (name == "UIInterfaceOrientationLandscapeRight") return UIInterfaceOrientationMaskLandscapeRight;
    return 0;
}

}  // namespace

BridgeViewController::BridgeViewController() = default;

BridgeViewController::~BridgeViewController() = default;

std::shared_ptr<BridgeViewController> BridgeViewController::selfPointer() {
    // `shared_from_this` needs the controller to be owned by a `shared_ptr` already (so not from
    // the constructor); the cast narrows the base pointer it returns.
    return std::static_pointer_cast<BridgeViewController>(shared_from_this());
}

void BridgeViewController::initialize() {
    if (initialized_) return;
    // The flag is set before the settings step runs, so a nested `initialize()` from inside that
    // step returns at once.
    initialized_ = true;
    loadSettings();
}

// --- the steps ------------------------------------------------------------------------

objrt::ClassRef BridgeViewController::runtimeClass() const {
    // Example: with `className()` "MyController", whose superclass chain reaches
    // "BridgeViewController", the steps go to "MyController"; an unrelated or unregistered class
    // falls back to the framework class.
    auto runtime = objrt::Runtime::instance();
    auto framework = runtime->classNamed(kClassName);
    auto own = runtime->classNamed(className());
    if (own && own != framework) {
        for (auto ancestor = own->superclass(); ancestor; ancestor = ancestor->superclass()) {
            if (ancestor == framework) return own;
        }
    }
    return framework;
}

std::optional<URL> BridgeViewController::pageURL(std::optional<std::string>& error) {
    // The error is passed by reference through the send, so whichever body runs can fill it.
    return objrt::send<OptionalURL, ErrorText&>(*runtimeClass(), *this, kPageURLStep, error);
}

void BridgeViewController::setUpWebView() { objrt::send<void>(*runtimeClass(), *this, kSetUpWebViewStep); }

std::string BridgeViewController::configurationFilePath() {
    return objrt::send<std::string>(*runtimeClass(), *this, kConfigurationFilePathStep);
}

void BridgeViewController::loadSettings() { objrt::send<void>(*runtimeClass(), *this, kLoadSettingsStep); }

std::string BridgeViewController::webStorageBackupType() {
    return objrt::send<std::string>(*runtimeClass(), *this, kWebStorageBackupTypeStep);
}

// --- the framework's own bodies ------------------------------------------------------------

std::optional<URL> BridgeViewController::defaultPageURL(std::optional<std::string>& error) {
    if (auto absolute = URL::URLWithString(startPage_); absolute && !absolute->scheme().empty()) return absolute;
    // The page's file, then its query and fragment as written.
    auto cut = startPage_.find_first_of("?#");
    std::string file = startPage_.substr(0, cut);
    // Only pages inside the www folder.
    bool inside = SafePath::isInside(file, SafePath::Absolute::Refused);
    auto path = inside ? Bundle::main()->pathForResource(file, "", wwwFolderName_) : std::nullopt;
    if (!path) {
        error = str("Start page \"", startPage_, "\" was not found in the folder \"", wwwFolderName_, "\"");
        return std::nullopt;
    }
    URL url = URL::fileURLWithPath(path->string());
    if (cut != std::string::npos) {
        // The rest is resolved against the file URL so the query and fragment attach to it; if
        // that fails, the plain file URL is kept.
        if (auto withRest = URL::URLWithString(startPage_.substr(cut), url)) url = *withRest;
    }
    return url;
}

void BridgeViewController::defaultSetUpWebView() {
    // With an existing web view (set with `setWebView`), the wrapper install and the URL protocol
    // registration are also skipped.
    if (webView_) return;
    auto root = view();
    webView_ = createWebViewWithFrame(root->bounds());
    root->addSubview(webView_);
    root->sendSubviewToBack(webView_);
    root->addFillConstraintsForSubview(webView_);
    // Both calls read `webView_`, so they must come after it is created.
    installWebViewDelegateWrapper();
    registerWithURLProtocol();
}

std::string BridgeViewController::defaultConfigurationFilePath() {
    auto path = Bundle::main()->pathForResource(kConfigResource, kConfigType);
    // The empty string is how `defaultLoadSettings` learns there is no file.
    return path ? path->string() : std::string();
}

void BridgeViewController::defaultLoadSettings() {
    std::string path = configurationFilePath();
    std::error_code ec;
    // The error_code overload makes a filesystem error count as a missing file instead of
    // throwing.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        Log::warning(str("No configuration file", path.empty() ? "" : " at ", path, "; no settings loaded"));
        return;
    }
    ConfigParser parser;
    // Only `CannotOpen` stops here; any other result goes on with what the parser collected.
    if (parser.parseFile(path) == ConfigParser::Result::CannotOpen) {
        Log::error(parser.errorDescription());
        return;
    }
    whitelist_ = std::make_shared<Whitelist>(parser.whitelistHosts());
    setSettings(parser.settings());
    // The www folder returns to "www" on each load, whatever `setWwwFolderName` set before.
    wwwFolderName_ = kDefaultWwwFolderName;
    startPage_ = parser.startPage().value_or(kDefaultStartPage);
    pluginsMap_ = parser.pluginsMap();
    startupPluginNames_ = parser.startupPluginNames();
    // Old plug-in objects are dropped without `onReset` or `dispose` being called.
    resetPluginObjects();
}

std::string BridgeViewController::defaultWebStorageBackupType() {
    auto value = settingForKey(kBackupWebStorageSetting);
    // Value comparison is case-sensitive even though the key lookup is not: "Local" gives "cloud".
    if (value && (*value == "none" || *value == "local" || *value == "cloud")) return *value;
    return "cloud";
}

std::shared_ptr<UIWebView> BridgeViewController::createWebViewWithFrame(uikit::CGRect frame) {
    return UIWebView::create(frame);
}

// --- view load -----------------------------------------------------------------------

void BridgeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Covers controllers not made with `make<T>`; for the others it does nothing.
    initialize();
    std::optional<std::string> error;
    std::optional<URL> url = pageURL(error);
    // The normalised answer is written back, so later readers of the setting see only "none",
    // "local" or "cloud".
    setSetting(kBackupWebStorageSetting, Value(webStorageBackupType()));
    setUpWebView();
    // Loops over a copy, so a plug-in whose initialisation replaces the start-up list cannot
    // invalidate the loop; these plug-ins are made after the web view and so receive it.
    for (const auto& name : std::vector<std::string>(startupPluginNames_)) getCommandInstance(name);
    // Without a web view nothing is loaded, though the start-up plug-ins have already been made.
    if (!webView_) return;
    // A scheme-less URL, which an exchanged step may return, is resolved against the www folder:
    // "start.html" becomes ".../www/start.html"; if resolution fails, the error page is shown.
    if (url && url->scheme().empty()) url = URL::URLWithString(url->absoluteString(), wwwFolderURL());
    if (url) {
        webView_->loadRequest(net::URLRequest(*url));
        return;
    }
    std::string message = error.value_or("The start page could not be found");
    Log::error(message);
    // The message contains the configured start page name, so it is escaped before going into the
    // HTML.
    webView_->loadHTMLString("<html><body><p>" + HTMLDocument::escape(message) + "</p></body></html>", std::nullopt);
}

void BridgeViewController::setWwwFolderName(std::string name) {
    if (!SafePath::isInside(name, SafePath::Absolute::Refused)) {
        Log::error(str("The www folder \"", name, "\" is not a folder inside the bundle; using \"",
                       kDefaultWwwFolderName, "\""));
        name = kDefaultWwwFolderName;
    }
    wwwFolderName_ = std::move(name);
}

URL BridgeViewController::wwwFolderURL() const {
    std::string bundle = Bundle::main()->bundlePath().string();
    // The name was checked when it was set, so the join holds.
    auto folder = SafePath::join(bundle, wwwFolderName_, SafePath::Absolute::Refused);
    // The fallback path is used only if the join fails.
    return URL::fileURLWithPath(folder.value_or(bundle + "/" + kDefaultWwwFolderName) + "/");
}

// --- settings ------------------------------------------------------------------------

void BridgeViewController::setSettings(const Dictionary& settings) {
    settings_.clear();
    // Keys that differ only in letter case fall on one entry, and the one met later in iteration
    // wins.
    for (const auto& [key, value] : settings) settings_[toLower(key)] = value;
}

void BridgeViewController::setSetting(std::string_view name, Value value) { settings_[toLower(name)] = std::move(value); }

const Value* BridgeViewController::settingValueForKey(std::string_view name) const {
    return settings_.if_contains(toLower(name));
}

std::optional<std::string> BridgeViewController::settingForKey(std::string_view name) const {
    const Value* value = settingValueForKey(name);
    // A non-text value counts as absent.
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->as_string());
}

// --- plug-ins ------------------------------------------------------------------------

std::shared_ptr<BridgePlugin> BridgeViewController::getCommandInstance(std::string_view name) {
    std::string key = toLower(name);
    // The plug-in map is consulted only on first use; later calls return the live object.
    if (auto it = pluginObjects_.find(key); it != pluginObjects_.end()) return it->second;
    auto mapped = pluginsMap_.find(key);
    if (mapped == pluginsMap_.end()) {
        Log::warning(str("Plug-in \"", name, "\" is not in the configuration file"));
        return nullptr;
    }
    auto plugin = BridgePlugin::makePlugin(mapped->second);
    if (!plugin) {
        Log::error(str("Plug-in \"", name, "\": no plug-in class \"", mapped->second, "\""));
        return nullptr;
    }
    // Registered under the lower-cased key, so the cache lookup above finds it next time.
    registerPlugin(plugin, key);
    return plugin;
}

void BridgeViewController::registerPlugin(const std::shared_ptr<BridgePlugin>& plugin, std::string_view name) {
    if (!plugin) return;
    // The controller and web view are attached before `pluginInitialize`, as the plug-in's
    // contract requires; a plug-in already under the same name is replaced without being disposed.
    plugin->setViewController(selfPointer());
    plugin->setWebView(webView_);
    pluginObjects_[toLower(name)] = plugin;
    plugin->pluginInitialize();
}

void BridgeViewController::disposePlugins() {
    // The registry is moved out first, so callbacks that look at `pluginObjects_` see it empty;
    // the `clear()` makes the moved-from map certainly empty.
    auto plugins = std::move(pluginObjects_);
    pluginObjects_.clear();
    for (const auto& [name, plugin] : plugins) {
        plugin->onReset();
        plugin->dispose();
    }
}

// --- web-view wiring -------------------------------------------------------------------

void BridgeViewController::installWebViewDelegateWrapper() {
    std::shared_ptr<UIWebViewDelegate> self = selfPointer();
    delegateWrapper_ = BridgeWebViewDelegate::create(self);
    // The wrapper is kept in `delegateWrapper_` as well as handed to the web view.
    if (webView_) webView_->setDelegate(delegateWrapper_);
}

int BridgeViewController::registerWithURLProtocol() {
    userAgentNumber_ = BridgeURLProtocol::instance()->registerViewController(selfPointer());
    if (webView_) {
        // The agent of the application, never one that already carries a number.
        webView_->setCustomUserAgent(std::nullopt);
        webView_->setCustomUserAgent(BridgeURLProtocol::userAgentWithNumber(webView_->userAgent(), userAgentNumber_));
    }
    return userAgentNumber_;
}

// --- the framework's own handling ------------------------------------------------------------

bool BridgeViewController::webViewShouldStartLoadWithRequest(UIWebView&, const net::URLRequest& request,
                                                             UIWebViewNavigationType) {
    const URL& url = request.url();
    // about: documents are allowed whatever the whitelist says.
    if (url.scheme() == "about") return true;
    static const Whitelist nothingListed({});
    // Without a configured whitelist an empty one decides.
    const Whitelist& list = whitelist_ ? *whitelist_ : nothingListed;
    if (list.URLIsAllowed(url)) return true;
    Log::warning(str("Navigation to ", url, " refused: not on the whitelist"));
    return false;
}

void BridgeViewController::webViewDidCreateJavaScriptContext(UIWebView& webView,
                                                             const std::shared_ptr<js::JSContext>& context) {
    // Plug-ins are reached only from documents the link decision would let in. The
    // document's own URL (after redirects), read before any page script has run.
    if (!context) return;
    // The document's URL is read from the context's global object; text that does not parse as a
    // URL gets no channel.
    auto url = URL::URLWithString(context->global("document").get("URL").toString());
    if (!url || !acceptsCommandsFromURL(*url)) return;
    BridgeCommandChannel::install(*context, selfPointer(),
                                  std::static_pointer_cast<UIWebView>(webView.shared_from_this()));
}

bool BridgeViewController::acceptsCommandsFromURL(const URL& url) const {
    static const Whitelist nothingListed({});
    return (whitelist_ ? *whitelist_ : nothingListed).URLIsAllowed(url);
}

void BridgeViewController::webViewDidStartLoad(UIWebView& webView) {
    // Loops over a copy of the registry, so a plug-in's `onReset` that changes it cannot
    // invalidate the loop.
    for (const auto& [name, plugin] : std::map(pluginObjects_)) plugin->onReset();
    NotificationCenter::defaultCenter().post(BridgePluginResetNotification,
                                             std::static_pointer_cast<UIWebView>(webView.shared_from_this()));
}

void BridgeViewController::webViewDidFinishLoad(UIWebView& webView) {
    // A successful finish clears the error kept from an earlier failed load.
    lastLoadError_.reset();
    NotificationCenter::defaultCenter().post(BridgePageDidLoadNotification,
                                             std::static_pointer_cast<UIWebView>(webView.shared_from_this()));
}

void BridgeViewController::webViewDidFailLoadWithError(UIWebView&, const net::URLError& error) {
    lastLoadError_ = error;
}

unsigned BridgeViewController::legacySupportedInterfaceOrientations() const {
    unsigned mask = 0;
    // Each recognised name adds its bit: Portrait plus LandscapeLeft gives both masks; a missing
    // key, a non-array value or no recognised name leaves 0.
    if (const Value* list = Bundle::main()->objectForInfoDictionaryKey(kOrientationsKey); list && list->is_array()) {
        for (const auto& entry : list->as_array()) {
            if (entry.is_string()) mask |= orientationMaskNamed(entry.as_string());
        }
    }
    // A mask of 0 becomes portrait, so the answer is never empty.
    return mask ? mask : uikit::UIInterfaceOrientationMaskPortrait;
}

}  // namespace platform::web

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/objrt/Class.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/UIWebViewDelegate.h"

namespace platform::web {

class BridgePlugin;
class BridgeWebViewDelegate;
class UIWebView;
class Whitelist;

// The hybrid bridge framework's web-view controller: one web view showing one
// page, with the settings, whitelist, start page and plug-ins of a
// configuration file.
//
// Construction is two-phase: make the controller, then `initialize()` (or use
// `make<T>(...)`, which does both), because initialising runs the settings
// step, which a subclass may answer differently.
//
// The five page-loading steps are operations of the object run time's class
// "BridgeViewController" (docs/platform-objrt.md), so that they can be
// exchanged at run time. Calling a step sends its message to the controller's
// class (the run time's class named by `className()` when that class derives
// from "BridgeViewController", else "BridgeViewController" itself); the class
// table holds the framework's own bodies (`default...`) until something
// exchanges them:
//
//   step          operation                     body signature (receiver BridgeViewController&)
//   start URL     "pageURLWithError:"           std::optional<URL>(std::optional<std::string>& error)
//   web-view      "setUpWebView"                void()
//   config path   "configurationFilePath"       std::string()  ("" when there is no file)
//   settings      "loadSettings"                void()
//   web storage   "webStorageBackupType"        std::string()
//
// The framework calls them itself: the settings step in `initialize()`; the
// start-URL, web-storage and web-view steps, in that order, when the view
// loads, after which the start URL is loaded into the web view (a relative URL
// against the bundle's www folder).
//
// The controller is its web view's delegate through the page-load tracking
// wrapper; its `webView...` operations are the framework's own handling of
// navigation decisions and load callbacks, which subclasses override and call
// as the inherited behaviour.
class BridgeViewController : public uikit::UIViewController, public UIWebViewDelegate {
public:
    static constexpr const char* kClassName = "BridgeViewController";
    static constexpr const char* kPageURLStep = "pageURLWithError:";
    static constexpr const char* kSetUpWebViewStep = "setUpWebView";
    static constexpr const char* kConfigurationFilePathStep = "configurationFilePath";
    static constexpr const char* kLoadSettingsStep = "loadSettings";
    static constexpr const char* kWebStorageBackupTypeStep = "webStorageBackupType";
    // The www folder of the app bundle, and the configuration file's start page without one.
    static constexpr const char* kDefaultWwwFolderName = "www";
    static constexpr const char* kDefaultStartPage = "index.html";
    // The setting under which the web-storage step's answer is kept.
    static constexpr const char* kBackupWebStorageSetting = "BackupWebStorage";

    BridgeViewController();
    ~BridgeViewController() override;

    // Makes a controller of class T and initialises it.
    template <typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initialize();
        return controller;
    }
    // Second phase: runs the settings step, once (later calls do nothing).
    void initialize();
    bool isInitialized() const { return initialized_; }

    // --- the page-loading steps, sent through the object run time ---
    std::optional<foundation::URL> pageURL(std::optional<std::string>& error);
    void setUpWebView();
    std::string configurationFilePath();
    void loadSettings();
    std::string webStorageBackupType();
    // The run time's class the steps are sent to.
    objrt::ClassRef runtimeClass() const;

    // --- the framework's own bodies of the steps ---
    // The start page in the bundle's www folder (an absolute URL as it is);
    // nothing, with the error, when the page is not there.
    std::optional<foundation::URL> defaultPageURL(std::optional<std::string>& error);
    // Creates the web view for the view's bounds (`createWebViewWithFrame`), puts
    // it behind every other subview filling the view, installs the tracking
    // wrapper and registers with the URL protocol. Nothing when there is a web view.
    void defaultSetUpWebView();
    // The app bundle's "config.xml", or "" when it has none.
    std::string defaultConfigurationFilePath();
    // Reads the configuration file at `configurationFilePath()`: whitelist,
    // settings, www folder "www", start page ("index.html" without one), plug-in
    // map, start-up plug-ins and a new empty plug-in registry. Nothing changes
    // when there is no file or it cannot be read.
    void defaultLoadSettings();
    // The setting "BackupWebStorage" when it is "none", "local" or "cloud"; else "cloud".
    std::string defaultWebStorageBackupType();

    // The web-view creation step: frame in, new web view out. Subclasses
    // extend it (calling this one first).
    virtual std::shared_ptr<UIWebView> createWebViewWithFrame(uikit::CGRect frame);

    // --- state ---
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<UIWebView> webView) { webView_ = std::move(webView); }

    // Settings: the configuration file's preferences by lower-cased name.
    const foundation::Dictionary& settings() const { return settings_; }
    // Keys are lower-cased on the way in.
    void setSettings(const foundation::Dictionary& settings);
    void setSetting(std::string_view name, foundation::Value value);
    // The setting of that name in any letter case; null when absent.
    const foundation::Value* settingValueForKey(std::string_view name) const;
    // The same when it is text; nothing otherwise.
    std::optional<std::string> settingForKey(std::string_view name) const;

    const std::shared_ptr<Whitelist>& whitelist() const { return whitelist_; }
    void setWhitelist(std::shared_ptr<Whitelist> whitelist) { whitelist_ = std::move(whitelist); }
    const std::string& startPage() const { return startPage_; }
    void setStartPage(std::string page) { startPage_ = std::move(page); }
    const std::string& wwwFolderName() const { return wwwFolderName_; }
    // A folder below the bundle's root, joined by SafePath (absolute names
    // refused). A name that leaves the bundle, names the bundle itself or holds
    // a NUL is refused: logged, and the folder is "www".
    void setWwwFolderName(std::string name);
    // The www folder of the app bundle as a file URL ending in "/".
    foundation::URL wwwFolderURL() const;

    // --- plug-ins ---
    // Lower-cased plug-in name -> class name.
    const std::map<std::string, std::string>& pluginsMap() const { return pluginsMap_; }
    void setPluginsMap(std::map<std::string, std::string> map) { pluginsMap_ = std::move(map); }
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }
    void setStartupPluginNames(std::vector<std::string> names) { startupPluginNames_ = std::move(names); }
    // The live plug-in objects by lower-cased name.
    const std::map<std::string, std::shared_ptr<BridgePlugin>>& pluginObjects() const { return pluginObjects_; }
    // A new empty registry (the old objects are let go as they are).
    void resetPluginObjects() { pluginObjects_.clear(); }
    // The live plug-in of that name (any letter case), made from the plug-in
    // map on first use; null (logged) when the name or its class is unknown.
    std::shared_ptr<BridgePlugin> getCommandInstance(std::string_view name);
    // Puts a plug-in into the registry under the lower-cased name, attached to this controller.
    void registerPlugin(const std::shared_ptr<BridgePlugin>& plugin, std::string_view name);
    // Every live plug-in: reset, then dispose; then the registry is emptied.
    void disposePlugins();

    // --- web-view wiring ---
    const std::shared_ptr<BridgeWebViewDelegate>& webViewDelegateWrapper() const { return delegateWrapper_; }
    // A new tracking wrapper with this controller as its delegate, kept (replacing
    // an earlier one) and made the web view's delegate.
    void installWebViewDelegateWrapper();
    // Registers with the framework's URL protocol and appends " (<number>)" to
    // the web view's user agent. Answers the number.
    int registerWithURLProtocol();
    int userAgentNumber() const { return userAgentNumber_; }

    // --- the framework's own handling (subclasses call these as inherited) ---
    // The link decision: about: documents, and URLs the whitelist allows (with
    // no whitelist, file, content and data URLs); any other is refused and logged.
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const net::URLRequest& request,
                                           UIWebViewNavigationType type) override;
    // Installs the plug-in command channel (BridgeCommandChannel) in documents
    // whose URL `acceptsCommandsFromURL` allows.
    void webViewDidCreateJavaScriptContext(UIWebView& webView,
                                           const std::shared_ptr<js::JSContext>& context) override;
    // The whitelist's answer (with none: file, content and data URLs).
    virtual bool acceptsCommandsFromURL(const foundation::URL& url) const;
    // Resets the live plug-ins and posts BridgePluginResetNotification.
    void webViewDidStartLoad(UIWebView& webView) override;
    // Posts BridgePageDidLoadNotification.
    void webViewDidFinishLoad(UIWebView& webView) override;
    // Keeps the error (`lastLoadError`).
    void webViewDidFailLoadWithError(UIWebView& webView, const net::URLError& error) override;
    const std::optional<net::URLError>& lastLoadError() const { return lastLoadError_; }

    // The framework's own orientation answer: the Info.plist's
    // "UISupportedInterfaceOrientations", portrait when it lists none.
    virtual unsigned legacySupportedInterfaceOrientations() const;

    std::string className() const override { return kClassName; }

protected:
    // Runs the start-URL, web-storage and web-view steps, makes the start-up
    // plug-ins and loads the start URL.
    void viewDidLoad() override;

private:
    std::shared_ptr<BridgeViewController> selfPointer();

    bool initialized_ = false;
    std::shared_ptr<UIWebView> webView_;
    foundation::Dictionary settings_;
    std::shared_ptr<Whitelist> whitelist_;
    std::string startPage_ = kDefaultStartPage;
    std::string wwwFolderName_ = kDefaultWwwFolderName;
    std::map<std::string, std::string> pluginsMap_;
    std::vector<std::string> startupPluginNames_;
    std::map<std::string, std::shared_ptr<BridgePlugin>> pluginObjects_;
    std::shared_ptr<BridgeWebViewDelegate> delegateWrapper_;
    int userAgentNumber_ = 0;
    std::optional<net::URLError> lastLoadError_;
};

}  // namespace platform::web

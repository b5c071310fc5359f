#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/legacy/BaseService.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/NVTabItem.h"

namespace kestrane {

// The older flow's server: fetches an application document, keeps it as the
// current application with its features and tab items, downloads the
// archives it names, and holds the server's address.
class FeatureService : public BaseService, public std::enable_shared_from_this<FeatureService> {
public:
    using TextBlock = std::function<void(const std::string&)>;
    using TabItems = std::vector<std::shared_ptr<NVTabItem>>;
    // Whether the download ended with a 2xx answer stored in place.
    using DownloadBlock = std::function<void(bool stored)>;

    // Info.plist settings, with their defaults.
    static constexpr const char* kServerSchemeKey = "NVLegacyServerScheme";
    static constexpr const char* kServerHostNameKey = "NVLegacyServerHost";
    static constexpr const char* kServerPortKey = "NVLegacyServerPort";
    static constexpr const char* kClientAPISchemeKey = "NVLegacyClientAPIScheme";
    static constexpr const char* kClientAPIHostKey = "NVLegacyClientAPIHost";
    static constexpr const char* kDefaultServerScheme = "http";
    static constexpr const char* kDefaultServerHostName = "preview.norvalis.com";
    static constexpr const char* kDefaultServerPort = "80";
    static constexpr const char* kDefaultClientAPIScheme = "http";
    static constexpr const char* kDefaultClientAPIHost = "client.norvalis.com";
    static constexpr const char* kDefaultApiPath = "api/";
    static constexpr const char* kDefaultClientApiPath = "client_api/";
    static constexpr const char* kDefaultHtmlScheme = "http";

    // Where older versions kept the app-selection screen's PIN in the clear;
    // nothing reads it now, the screen removes it.
    static constexpr const char* kApplicationPinKey = "AppSelection_applicationPin";
    static constexpr const char* kApplicationFolder = "Application";
    static constexpr const char* kApplicationDocument = "application.json";
    static constexpr const char* kResourcesArchive = "resources.zip";
    // An archive download that shows no activity this long fails.
    static constexpr double kArchiveTimeOutSeconds = 30.0;

    static std::shared_ptr<FeatureService> instance();

    // --- the current application (main thread) ---
    std::shared_ptr<NVApp> currentApp() const { return currentApp_; }
    void setCurrentApp(std::shared_ptr<NVApp> app) { currentApp_ = std::move(app); }
    // Nothing for a full-screen application.
    const std::optional<TabItems>& tabbarItems() const { return tabbarItems_; }
    void setTabbarItems(std::optional<TabItems> items) { tabbarItems_ = std::move(items); }
    // In document order; a later feature with the same id replaced an earlier one in place.
    const std::vector<std::shared_ptr<NVFeature>>& cachedFeatures() const { return cachedFeatures_; }
    std::shared_ptr<NVFeature> featureWithId(int64_t featureId) const;
    std::shared_ptr<NVFeature> featureForURL(const std::string&) const { return nullptr; }

    // Without a current application: NO, nothing, 0 and -1.
    bool currentAppIsFullScreen() const;
    std::optional<std::string> fullScreenStartURL() const;
    // "black" 1, anything else 0.
    int currentAppNavigationBarStyle() const;
    // "black" 2, "default" 0, anything else -1.
    int currentAppStatusBarStyle() const;

    // --- the server's address ---
    // Scheme and host, no port ("http://preview.norvalis.com").
    std::string serverHost();
    // Nothing goes back to the setting (or its default).
    void setServerHost(std::optional<std::string> host) { serverHost_ = std::move(host); }
    std::string serverPort();
    void setServerPort(std::optional<std::string> port) { serverPort_ = std::move(port); }
    std::string apiPath();
    void setApiPath(std::string path) { apiPath_ = std::move(path); }
    std::string clientApiPath();
    void setClientApiPath(std::string path) { clientApiPath_ = std::move(path); }
    std::string htmlScheme();
    void setHtmlScheme(std::string scheme) { htmlScheme_ = std::move(scheme); }
    // "<serverHost>:<serverPort>/norvalis/".
    std::string baseURL();
    // "<serverHost>:<serverPort>": the server in use.
    std::string serverOrigin() { return serverHost() + ":" + serverPort(); }

    // The app-selection screen's PIN for application `appId`: its application
    // request carries it ("&pin=") only while the server in use is the one in
    // use when it was set. Nothing: no PIN is sent (a start by server URL).
    // Any other application or server gets none.
    void setApplicationPin(std::optional<std::string> pin, std::string appId);
    // The PIN a request for `appId` to the server in use carries.
    std::optional<std::string> applicationPin(const std::string& appId);
    // The client API: its scheme and host from the settings, then "/client_api/".
    std::string clientApiBaseURL();

    // --- loading ---
    // Fetches the document of the application (within `kInMemoryLimits`),
    // stores it, makes it current and downloads its archives; then `success`
    // with the document's text. Any failure (no answer, a status outside
    // 200-299, too large or too slow, no JSON object, not stored) answers
    // `failure` with the request URL, keeping the old record.
    void loadApplicationAndFeaturesForAppId(const std::string& appId, TextBlock success, TextBlock failure);
    // Downloads every feature's base archive again; `success` with "" when all
    // were stored, else `failure` with the first URL that failed.
    void reloadCurrentApplicationWithSuccessBlock(TextBlock success, TextBlock failure);
    // Makes the document at the path current; false (and nothing changed)
    // when it is no JSON object.
    bool readApplicationConfFromPath(const std::string& path);
    bool betterReadApplicationConfFromPath(const std::string& path) { return readApplicationConfFromPath(path); }
    // The shared resources, then each feature's base and asset archives, one
    // after the other; `done` with the URLs that failed.
    void loadFeaturesFromServer(std::function<void(std::vector<std::string> failed)> done = {});
    void loadZipFrom(const std::string& url, const NVFeature& feature, DownloadBlock done = {});
    // Downloads the URL to the file (streamed, within `kToFileLimits`), which
    // is replaced only by a complete 2xx answer. `folder` (where the archive
    // would be extracted) is not used.
    void unzipFromURL(const std::string& url, const std::optional<std::string>& folder, const std::string& file,
                      DownloadBlock done = {});
    // Removes every entry of the documents folder (a link is removed, never
    // followed); false when it cannot be listed.
    bool deleteDocumentsDirectory();

    // Documents (or Documents/Application) joined with a relative path that
    // stays below it; nothing otherwise.
    std::optional<std::string> fullPathOf(const std::string& relative) const;
    std::optional<std::string> fullPathOfApplicationAsset(const std::string& relative) const;
    std::string applicationFolderPath() const;
    // Documents/Application/<sha1 of the URL>.zip.
    std::string archivePath(const std::string& url) const;

    // Told when an application's document has come (1), for the loading view.
    void setLoadingStateHandler(std::function<void(int)> handler) { loadingStateHandler_ = std::move(handler); }

private:
    struct Download {
        std::string url;
        std::string file;
    };
    void downloadInOrder(std::vector<Download> downloads, std::vector<std::string> failed,
                         std::function<void(std::vector<std::string>)> done);
    void documentArrived(const platform::net::HTTPRequest& request, const std::string& urlText,
                         const TextBlock& success, const TextBlock& failure);
    std::string setting(const char* key, const char* fallback) const;
    const platform::foundation::Dictionary* configuration() const;

    std::vector<std::shared_ptr<NVFeature>> cachedFeatures_;
    std::optional<TabItems> tabbarItems_;
    std::shared_ptr<NVApp> currentApp_;
    std::optional<std::string> serverHost_;
    std::optional<std::string> serverPort_;
    std::optional<std::string> apiPath_;
    std::optional<std::string> clientApiPath_;
    std::optional<std::string> htmlScheme_;
    std::optional<std::string> applicationPin_;
    std::string applicationPinOrigin_;
    std::string applicationPinAppId_;
    std::function<void(int)> loadingStateHandler_;
};

}  // namespace kestrane

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "runtime/legacy/BaseService.h"

namespace kestrane {

// Local files of the older page bridge: assets fetched by URL, documents saved
// by name, remote collections, files kept for local storage, and the folders
// that hold them.
class AssetService : public BaseService, public std::enable_shared_from_this<AssetService> {
public:
    using TextBlock = std::function<void(const std::string&)>;
    // Given the URL (or nothing when there was none).
    using FailureBlock = std::function<void(const std::optional<std::string>&)>;

    static constexpr const char* kImagesFolder = "images";
    static constexpr const char* kImageURLsFile = "imageurls";
    static constexpr const char* kDataFolder = "data";
    static constexpr const char* kTempDataFolder = "tempdata";
    static constexpr const char* kLocalStorageFolder = "tempLocalStorage";
    static constexpr const char* kNotSupported = "Not supported";

    // Made on first use, with its folders.
    static std::shared_ptr<AssetService> instance();

    // Empties the local-storage and temporary data folders, reloads the asset
    // map and makes every folder.
    void createFolders();
    void createAssetFoldersAndFiles();
    // Removes the local-storage folder.
    void clearCachesFolder();

    // `success` with the local path of the asset, fetched once and kept under
    // the SHA-1 of its URL; fetched again when its file is gone. The body is
    // streamed to the file (`kToFileLimits`); a status outside 200-299 stores
    // nothing.
    void fetchAssetWithURL(const std::optional<std::string>& url, TextBlock success, FailureBlock failure);
    // GET <documentURL>/<collection>?<parameters>; `success` with the text,
    // which is held in memory: within `kInMemoryLimits`.
    void getRemoteCollection(const std::optional<std::string>& documentURL,
                             const std::optional<std::string>& collectionName,
                             const std::vector<std::string>& parameters, bool update, const std::string& username,
                             const std::string& password, TextBlock success, FailureBlock failure);
    // Answers `failure` with "Not supported".
    void getRemoteDocumentFrom(const std::string& documentURL, const std::string& documentID,
                               const std::string& collection, bool update, const std::string& username,
                               const std::string& password, TextBlock success, FailureBlock failure);
    // A document saved by name; the temporary one first. Nothing when there is
    // none or the name is not one plain file name.
    std::optional<std::string> getLocalDocumentWithName(const std::string& name);
    // The stored path, or nothing.
    std::optional<std::string> saveDocument(const std::string& text, const std::string& name, bool isLocal,
                                            bool isTemporary, int64_t expirationTime);
    void removeAllAssets();
    // Fetches the URL (always again), streamed into the local-storage folder
    // (`kToFileLimits`); a status outside 200-299 stores nothing and answers
    // `failure`.
    void saveFileToLocalStorageWithURL(const std::string& url, TextBlock success, TextBlock failure,
                                       bool forceReload);
    bool remoteStorageFileExists(const std::string& url) const;
    void deleteDocumentsDirectory() {}

    std::string imageFolderPath() const;
    std::string imageURLsFilePath() const;
    std::string dataFolderPath(bool local = true) const;
    std::string tempDataFolderPath() const;
    std::string tempDataFolderForLocalStoragePath() const;
    // Documents/Application (or Documents) joined with a relative path that
    // stays below it; nothing otherwise.
    std::optional<std::string> pathInApplicationDirectoryByAppendingPath(const std::string& relative) const;
    std::optional<std::string> pathInDocumentsDirectoryByAppendingPath(const std::string& relative) const;

    const std::map<std::string, std::string>& assetURLs() const { return assetURLs_; }
    void setAssetURLs(std::map<std::string, std::string> urls) { assetURLs_ = std::move(urls); }
    const platform::foundation::Dictionary& tempDocuments() const { return tempDocuments_; }
    void setTempDocuments(platform::foundation::Dictionary documents) { tempDocuments_ = std::move(documents); }

private:
    struct Waiting {
        TextBlock success;
        FailureBlock failure;
    };
    // Nothing in `failure`: the asset's file is in place.
    void assetArrived(const std::string& url, const std::optional<std::string>& failure);
    void saveAssetURLs();

    std::map<std::string, std::string> assetURLs_;
    platform::foundation::Dictionary tempDocuments_;
    // Asset fetches under way, by URL: a second ask joins the first.
    std::map<std::string, std::vector<Waiting>> pendingAssets_;
};

}  // namespace kestrane

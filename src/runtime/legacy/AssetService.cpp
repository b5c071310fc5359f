/*
 * Keeps the older page bridge's local files: assets fetched once by URL and remembered in a
 * property-list map, named documents in a kept or a temporary folder, remote collection text, and
 * files downloaded for local storage. Writes go into folders opened through SafeFolder without
 * following a link, and whole files are written with AtomicFileWriter. `instance` builds the
 * shared service and runs `createFolders` before handing it out. Concurrent asks for one asset
 * share a single download through `pendingAssets_`, and `assetArrived` answers all of them,
 * records the path and saves the map.
 */
#include "runtime/legacy/AssetService.h"

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/TextEncoding.h"
#include "runtime/core/AtomicFileWriter.h"
#include "runtime/legacy/LegacyFileNames.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::foundation::SafeFolder;
using platform::net::HTTPRequest;

namespace {

// The trailing slash lets callers append a file name directly: base "/x/Documents" and "images"
// give "/x/Documents/images/".
std::string folderUnder(const fs::path& base, const char* name) { return str(base.string(), "/", name, "/"); }

// The folder `name` of a base (the documents or caches folder), opened and
// made when missing without following a link: what the older flow writes
// goes there or nowhere.
std::shared_ptr<const SafeFolder> ownFolder(const fs::path& base, const char* name, std::string* error = nullptr) {
    // Create::Yes makes the folder when it is missing; a null result makes `writeWhole` fail
    // without writing.
    return SafeFolder::open(base.string(), name, SafeFolder::Create::Yes, error);
}

bool writeWhole(const std::shared_ptr<const SafeFolder>& folder, const std::string& name, std::string_view bytes,
                std::string& error) {
    // A folder that could not be opened writes nothing, and `error` keeps whatever `ownFolder` put
    // in it.
    if (!folder) return false;
    AtomicFileWriter writer(folder, name);
    // Short-circuits, so `commit` runs only after `open` and `write` both succeed; `error` is then
    // taken from the writer either way.
    bool written = writer.open() && writer.write(bytes) && writer.commit();
    error = writer.error();
    return written;
}

// Removes the folder `name` of a base: a link there goes itself, never what
// it points to. Nothing there is no failure.
bool removeOwnFolder(const fs::path& base, const char* name, std::string& error) {
    // The base is opened with an empty name and Create::No, so a missing base is a failure rather
    // than being made here.
    auto parent = SafeFolder::open(base.string(), "", SafeFolder::Create::No, &error);
    if (!parent) return false;
    // A missing entry counts as removed, so callers can remove without checking first.
    if (!parent->holds(name)) return true;
    return parent->remove(name, &error);
}

// The file's text when it is readable UTF-8.
std::optional<std::string> readUTF8File(const std::string& path) {
    auto bytes = ReadableFile::open(path).readAll();
    // An unreadable file and bytes that are not UTF-8 both give nothing, which lets
    // `getLocalDocumentWithName` fall through to its next candidate.
    if (!bytes || !TextEncoding::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::shared_ptr<AssetService> AssetService::instance() {
    return Instances::get<AssetService>([] {
        auto service = std::make_shared<AssetService>();
        service->createFolders();
        return service;
    });
}

// --- folders ----------------------------------------------------------------------------

std::string AssetService::imageFolderPath() const { return folderUnder(Home::documents(), kImagesFolder); }
std::string AssetService::imageURLsFilePath() const { return imageFolderPath() + kImageURLsFile; }
std::string AssetService::dataFolderPath(bool) const { return folderUnder(Home::documents(), kDataFolder); }
std::string AssetService::tempDataFolderPath() const { return folderUnder(Home::documents(), kTempDataFolder); }
std::string AssetService::tempDataFolderForLocalStoragePath() const {
    return folderUnder(Home::caches(), kLocalStorageFolder);
}

std::optional<std::string> AssetService::pathInApplicationDirectoryByAppendingPath(const std::string& relative) const {
    return SafePath::join((Home::documents() / "Application").string(), relative);
}

std::optional<std::string> AssetService::pathInDocumentsDirectoryByAppendingPath(const std::string& relative) const {
    return SafePath::join(Home::documents().string(), relative);
}

void AssetService::createFolders() {
    // The local-storage folder is cleared and the asset map reloaded first; the temporary data
    // folder and `tempDocuments_` are then emptied, so temporary documents never outlive this
    // call, while the data folder is only made and keeps its documents.
    clearCachesFolder();
    createAssetFoldersAndFiles();
    ownFolder(Home::documents(), kDataFolder);
    tempDocuments_ = Dictionary{};
    std::string error;
    // A failed removal is ignored; the next line still opens or makes the folder.
    removeOwnFolder(Home::documents(), kTempDataFolder, error);
    ownFolder(Home::documents(), kTempDataFolder);
    ownFolder(Home::caches(), kLocalStorageFolder);
}

void AssetService::createAssetFoldersAndFiles() {
    assetURLs_.clear();
    std::error_code ec;
    // With no map file `assetURLs_` stays empty; entries whose value is not a string are skipped.
    if (fs::exists(imageURLsFilePath(), ec)) {
        std::string error;
        if (auto map = PropertyList::readDictionaryFile(imageURLsFilePath(), &error)) {
            for (const auto& entry : *map)
                if (entry.value().is_string()) assetURLs_[std::string(entry.key())] = entry.value().get_string();
        } else {
            StructuredLog::error(str("The asset map could not be read: ", error));
        }
    }
    ownFolder(Home::documents(), kImagesFolder);
}

void AssetService::clearCachesFolder() {
    std::string folder = tempDataFolderForLocalStoragePath();
    std::error_code ec;
    // `symlink_status` makes a link at that place count as present, so it is removed itself rather
    // than judged by its target.
    if (!fs::exists(fs::symlink_status(Home::caches() / kLocalStorageFolder, ec))) {
        // Nothing to remove is no failure.
        StructuredLog::info(str("nothing to delete at path: ", folder));
        return;
    }
    std::string error;
    if (!removeOwnFolder(Home::caches(), kLocalStorageFolder, error))
        StructuredLog::error(error);
    else
        StructuredLog::info(str("no error while deleting from path: ", folder));
}

void AssetService::removeAllAssets() {
    StructuredLog::info(str("Removing all assets from device path ", imageFolderPath()));
    std::string error;
    // The files go first, then the map in memory; `createFolders` then remakes the images folder
    // and finds no map file to reload.
    removeOwnFolder(Home::documents(), kImagesFolder, error);
    assetURLs_.clear();
    createFolders();
}

// --- assets -----------------------------------------------------------------------------

void AssetService::fetchAssetWithURL(const std::optional<std::string>& url, TextBlock success, FailureBlock failure) {
    // No URL answers `failure` with nothing.
    if (!url) {
        StructuredLog::info("ASSET URL WAS NIL!");
        if (failure) failure(std::nullopt);
        return;
    }
    if (auto stored = assetURLs_.find(*url); stored != assetURLs_.end()) {
        std::error_code ec;
        // A stored entry counts only while its file is a regular file; otherwise the entry is
        // dropped and the map saved before fetching again.
        if (fs::is_regular_file(stored->second, ec)) {
            StructuredLog::info(str("Asset with URL ", *url, " found from cache!"));
            if (success) success(stored->second);
            return;
        }
        // Its file is gone: fetch it again.
        assetURLs_.erase(stored);
        saveAssetURLs();
    }
    // The first ask for a URL creates its list and starts the download; later asks only join the
    // list. Three asks before it arrives: one download, three answers.
    auto& waiting = pendingAssets_[*url];
    waiting.push_back({std::move(success), std::move(failure)});
    if (waiting.size() > 1) return;

    // Weak, so a download under way does not keep the service alive; if the service is gone its
    // waiters are never answered.
    std::weak_ptr<AssetService> weak = weak_from_this();
    std::string text = *url;
    auto parsed = URL::URLWithString(text);
    if (!parsed) {
        // Posted rather than called, so callers get the failure after this method returns, as with
        // a failed download, and `assetArrived` clears the waiting list.
        RunLoop::main().post([weak, text] {
            if (auto self = weak.lock()) self->assetArrived(text, std::string("not a URL"));
        });
        return;
    }
    // Streamed to its file: an asset is never held in memory.
    downloadToFile(*parsed, ownFolder(Home::documents(), kImagesFolder), NSStringSHA1::sha1(text), kToFileLimits,
                   [weak, text](const std::optional<std::string>& failure) {
                       if (auto self = weak.lock()) self->assetArrived(text, failure);
                   });
    StructuredLog::info(str("Started request ", text));
}

void AssetService::assetArrived(const std::string& url, const std::optional<std::string>& failure) {
    // The list is moved out and erased before any callback runs, so a callback that asks for the
    // same URL again starts a new fetch instead of joining a finished one.
    auto callers = std::move(pendingAssets_[url]);
    pendingAssets_.erase(url);
    if (failure) {
        StructuredLog::info(str("Failed to load asset with url ", url, " failure: ", *failure));
        for (auto& caller : callers)
            if (caller.failure) caller.failure(url);
        return;
    }
    // The same name `fetchAssetWithURL` gave the download: the SHA-1 of the URL inside the images
    // folder.
    std::string path = imageFolderPath() + NSStringSHA1::sha1(url);
    assetURLs_[url] = path;
    saveAssetURLs();
    for (auto& caller : callers)
        if (caller.success) caller.success(path);
}

void AssetService::saveAssetURLs() {
    Dictionary map;
    // The whole map is rewritten each time; `ownFolder` makes the images folder if it has gone.
    for (const auto& [url, path] : assetURLs_) map[url] = path;
    std::string error;
    auto text = PropertyList::xmlText(map, &error);
    if (!text || !writeWhole(ownFolder(Home::documents(), kImagesFolder, &error), kImageURLsFile, *text, error))
        StructuredLog::error(str("The asset map could not be written: ", error));
}

// --- documents --------------------------------------------------------------------------

void AssetService::getRemoteCollection(const std::optional<std::string>& documentURL,
                                       const std::optional<std::string>& collectionName,
                                       const std::vector<std::string>& parameters, bool, const std::string&,
                                       const std::string&, TextBlock success, FailureBlock failure) {
    if (!documentURL) {
        StructuredLog::info("DOCUMENT URL WAS NIL!");
        if (failure) failure(std::nullopt);
        return;
    }
    if (!collectionName) {
        StructuredLog::info("COLLECTION NAME WAS NIL!");
        if (failure) failure(documentURL);
        return;
    }
    std::string urlText = joinURL(*documentURL, *collectionName);
    // A query is appended only when there are parameters.
    if (!parameters.empty()) urlText += "?" + collectionQuery(parameters);

    auto url = URL::URLWithString(urlText);
    if (!url) {
        StructuredLog::info(str("Failed to load document with url ", urlText, " failure: not a URL"));
        // Posted so a bad URL is reported after this method returns, like the request failures
        // below.
        RunLoop::main().post([failure, urlText] {
            if (failure) failure(urlText);
        });
        return;
    }
    // The credentials are accepted and not sent: no collection asks for them.
    auto request = HTTPRequest::requestWithURL(*url);
    applyLimits(*request, kInMemoryLimits);
    // The blocks are held by the request; capturing the shared pointer in them would make the
    // request own itself, so they take the raw pointer.
    HTTPRequest* raw = request.get();
    request->setCompletionBlock([raw, urlText, success, failure] {
        // A finished request is still checked; when the check fails only `failure` runs and
        // `success` never does.
        if (auto error = checkResponse(*raw)) {
            StructuredLog::info(str("Failed to load document with url ", urlText, " failure: ", describe(*error)));
            if (failure) failure(urlText);
            return;
        }
        if (success) success(responseText(*raw));
    });
    request->setFailedBlock([raw, urlText, failure] {
        StructuredLog::info(str("Failed to load document with url ", urlText, " failure: ",
                                failureText(*raw)));
        if (failure) failure(urlText);
    });
    request->startAsynchronous();
    StructuredLog::info(str("Started request ", urlText));
}

void AssetService::getRemoteDocumentFrom(const std::string&, const std::string&, const std::string&, bool,
                                         const std::string&, const std::string&, TextBlock, FailureBlock failure) {
    // Answered at once, on the caller's stack, unlike the other fetches.
    if (failure) failure(std::string(kNotSupported));
}

std::optional<std::string> AssetService::getLocalDocumentWithName(const std::string& name) {
    // Both candidates are resolved first; a name that is not one plain file name gives nothing for
    // both, and the lookup ends at the log below.
    auto temporary = LegacyFileNames::fileInFolder(tempDataFolderPath(), name);
    auto kept = LegacyFileNames::fileInFolder(dataFolderPath(), name);
    if (temporary) {
        // The temporary copy wins; one that cannot be read as UTF-8 falls through to the kept
        // copy.
        if (auto text = readUTF8File(*temporary)) return text;
    }
    if (kept) {
        if (auto text = readUTF8File(*kept)) return text;
    }
    // The kept path when it resolved, otherwise folder plus name, only for the log.
    StructuredLog::info(str("COULD NOT LOAD DOCUMENT FROM PATH ", kept.value_or(dataFolderPath() + name)));
    return std::nullopt;
}

std::optional<std::string> AssetService::saveDocument(const std::string& text, const std::string& name, bool,
                                                      bool isTemporary, int64_t) {
    std::string folder = isTemporary ? tempDataFolderPath() : dataFolderPath();
    auto path = LegacyFileNames::fileInFolder(folder, name);
    // Stays as the reason only when `path` is nothing; otherwise `writeWhole` replaces it.
    std::string error = "not a plain file name";
    // Written beside and renamed over the old one, which a failed write keeps;
    // never through a folder that is a link.
    if (!path || !writeWhole(ownFolder(Home::documents(), isTemporary ? kTempDataFolder : kDataFolder, &error), name,
                             text, error)) {
        Log::info(str("The document could not be written: ", error));
        StructuredLog::info(str("COULD NOT WRITE DOCUMENT TO PATH ", path.value_or(folder + name)));
        return std::nullopt;
    }
    StructuredLog::info(str("Document stored to path: ", *path));
    return path;
}

// --- local storage ----------------------------------------------------------------------

void AssetService::saveFileToLocalStorageWithURL(const std::string& urlText, TextBlock success, TextBlock failure,
                                                 bool) {
    auto url = URL::URLWithString(urlText);
    if (!url) {
        Log::info(str("Request failed with error: not a URL: ", urlText));
        RunLoop::main().post([failure, urlText] {
            if (failure) failure(urlText);
        });
        return;
    }
    // The same name `remoteStorageFileExists` computes, so its check matches the file this
    // download writes.
    std::string name = LegacyFileNames::localStorageFileName(urlText);
    std::string path = tempDataFolderForLocalStoragePath() + name;
    // `forceReload` is not read: the URL is downloaded every time, replacing any earlier file
    // under that name.
    downloadToFile(*url, ownFolder(Home::caches(), kLocalStorageFolder), name, kToFileLimits, [urlText, path, success, failure](const std::optional<std::string>& why) {
        if (why) {
            Log::info(str("Request failed with error: ", *why));
            if (failure) failure(urlText);
            return;
        }
        Log::info("request successful");
        Log::info(str("saving to path: ", path));
        if (success) success(urlText);
    });
}

bool AssetService::remoteStorageFileExists(const std::string& url) const {
    std::error_code ec;
    // True for anything at that path, whether or not it is a regular file.
    return fs::exists(tempDataFolderForLocalStoragePath() + LegacyFileNames::localStorageFileName(url), ec);
}

}  // namespace kestrane

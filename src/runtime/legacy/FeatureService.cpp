/*
 * Holds the current application's state for the older flow: the server address built from Info
 * dictionary settings, a PIN tied to one application and server, and the parsed application
 * document with its features and tab items. loadApplicationAndFeaturesForAppId runs on the main
 * thread. It fetches the document, checks the status and JSON shape, writes the document
 * atomically and reads it back through readApplicationConfFromPath. It then downloads every
 * feature archive one after another through downloadInOrder and unzipFromURL. Archive files are
 * named by the SHA-1 of their URL inside the application folder, so a later download of the same
 * URL replaces the same file.
 */
#include "runtime/legacy/FeatureService.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/UUID.h"
#include "runtime/core/AtomicFileWriter.h"
#include "runtime/legacy/LegacyFileNames.h"
#include "runtime/legacy/NSStringSHA1.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::net::HTTPRequest;

namespace {

constexpr const char* kConfigurationKey = "configuration";
constexpr const char* kFeaturesKey = "features";
constexpr const char* kBottomBarsKey = "bottom_bars";
constexpr const char* kFullscreenKey = "fullscreen";
constexpr const char* kFullscreenStartURLKey = "fullscreen_start_url";
constexpr const char* kNavigationBarStyleKey = "navigation_bar_style";
constexpr const char* kStatusBarStyleKey = "status_bar_style";
constexpr const char* kServerRoot = "norvalis/";

}  // namespace

std::shared_ptr<FeatureService> FeatureService::instance() { return Instances::get<FeatureService>(); }

// --- the current application ----------------------------------------------------------

std::shared_ptr<NVFeature> FeatureService::featureWithId(int64_t featureId) const {
    for (const auto& feature : cachedFeatures_)
        if (feature->featureId() == featureId) return feature;
    return nullptr;
}

// Nothing before an application has been read, or when its document has no "configuration"
// dictionary.
const Dictionary* FeatureService::configuration() const {
    if (!currentApp_) return nullptr;
    return dictionaryAtKeyPath(currentApp_->storage(), kConfigurationKey);
}

bool FeatureService::currentAppIsFullScreen() const {
    const Dictionary* config = configuration();
    if (!config) return false;
    const Value* value = config->if_contains(kFullscreenKey);
    // A missing or null "fullscreen" means not fullscreen; any other value is logged as text or
    // JSON and judged by boolValue.
    if (!value || value->is_null()) return false;
    StructuredLog::info(stringValue(*value).value_or(writeJSON(*value)));
    return boolValue(*value);
}

std::optional<std::string> FeatureService::fullScreenStartURL() const {
    const Dictionary* config = configuration();
    if (!config) return std::nullopt;
    auto url = stringAtKeyPath(*config, kFullscreenStartURLKey);
    StructuredLog::info(url.value_or("(null)"));
    return url;
}

int FeatureService::currentAppNavigationBarStyle() const {
    const Dictionary* config = configuration();
    // "black" gives 1; any other value, a missing key or no configuration gives 0.
    return config && stringAtKeyPath(*config, kNavigationBarStyleKey) == "black" ? 1 : 0;
}

int FeatureService::currentAppStatusBarStyle() const {
    const Dictionary* config = configuration();
    auto style = config ? stringAtKeyPath(*config, kStatusBarStyleKey) : std::nullopt;
    // Three outcomes: "black" gives 2, "default" gives 0, and any other value or none at all gives
    // -1.
    if (style == "black") return 2;
    if (style == "default") return 0;
    return -1;
}

// --- the server's address ---------------------------------------------------------------

std::string FeatureService::setting(const char* key, const char* fallback) const {
    // An Info dictionary entry counts only when it is a non-empty string; anything else falls
    // back.
    if (const Value* value = Bundle::main()->objectForInfoDictionaryKey(key)) {
        if (auto text = stringValue(*value); text && !text->empty()) return *text;
    }
    return fallback;
}

std::string FeatureService::serverHost() {
    if (!serverHost_)
        serverHost_ = setting(kServerSchemeKey, kDefaultServerScheme) + "://" +
                      setting(kServerHostNameKey, kDefaultServerHostName);
    return *serverHost_;
}

std::string FeatureService::serverPort() {
    if (!serverPort_) serverPort_ = setting(kServerPortKey, kDefaultServerPort);
    return *serverPort_;
}

std::string FeatureService::apiPath() {
    if (!apiPath_) apiPath_ = kDefaultApiPath;
    return *apiPath_;
}

std::string FeatureService::clientApiPath() {
    if (!clientApiPath_) clientApiPath_ = kDefaultClientApiPath;
    return *clientApiPath_;
}

std::string FeatureService::htmlScheme() {
    if (!htmlScheme_) htmlScheme_ = kDefaultHtmlScheme;
    return *htmlScheme_;
}

std::string FeatureService::baseURL() { return joinURL(serverHost() + ":" + serverPort(), kServerRoot); }

void FeatureService::setApplicationPin(std::optional<std::string> pin, std::string appId) {
    // The origin and the application id are captured when the PIN is set; clearing the PIN clears
    // both.
    applicationPinOrigin_ = pin ? serverOrigin() : std::string();
    applicationPinAppId_ = pin ? std::move(appId) : std::string();
    applicationPin_ = std::move(pin);
}

std::optional<std::string> FeatureService::applicationPin(const std::string& appId) {
    // A PIN belongs to the application and server it was typed for; never hand it to another.
    if (!applicationPin_ || applicationPinAppId_ != appId || applicationPinOrigin_ != serverOrigin())
        return std::nullopt;
    // E.g. a PIN set for "42" is returned for "42" only while serverOrigin is unchanged; any other
    // id gets nothing.
    return applicationPin_;
}

std::string FeatureService::clientApiBaseURL() {
    // Unlike serverHost, this is rebuilt from the settings on every call.
    std::string base = setting(kClientAPISchemeKey, kDefaultClientAPIScheme) + "://" +
                       setting(kClientAPIHostKey, kDefaultClientAPIHost);
    return joinURL(base, clientApiPath());
}

// --- paths ------------------------------------------------------------------------------

std::string FeatureService::applicationFolderPath() const { return (Home::documents() / kApplicationFolder).string(); }

std::string FeatureService::archivePath(const std::string& url) const {
    // Hashing the URL keeps one file per URL, so a repeated download of a URL replaces only its
    // own archive.
    return (fs::path(applicationFolderPath()) / (NSStringSHA1::sha1(url) + ".zip")).string();
}

std::optional<std::string> FeatureService::fullPathOf(const std::string& relative) const {
    return SafePath::join(Home::documents().string(), relative);
}

std::optional<std::string> FeatureService::fullPathOfApplicationAsset(const std::string& relative) const {
    return SafePath::join(applicationFolderPath(), relative);
}

bool FeatureService::deleteDocumentsDirectory() {
    std::error_code ec;
    // Every entry is listed before anything is removed, so the iteration never runs over a
    // changing directory; a listing error returns false before any removal.
    fs::directory_iterator entries(Home::documents(), ec);
    if (ec) return false;
    std::vector<fs::path> paths;
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) return false;
        paths.push_back(entries->path());
    }
    if (ec) return false;
    // Removal goes through a folder opened on the documents directory, taking each entry by its
    // bare name.
    auto folder = platform::foundation::SafeFolder::open(Home::documents().string(), "",
                                                         platform::foundation::SafeFolder::Create::No);
    if (!folder) return false;
    // A failed removal is only logged; the method still returns true once the listing has
    // succeeded.
    for (const auto& path : paths) {
        // Any depth takes a few descriptors; a link goes itself.
        if (!folder->remove(path.filename().string())) StructuredLog::error("failure in remove");
    }
    return true;
}

// --- loading ----------------------------------------------------------------------------

void FeatureService::loadApplicationAndFeaturesForAppId(const std::string& appId, TextBlock success,
                                                        TextBlock failure) {
    // The state manager starts loads from a thread of its own; the service's
    // fields live on the main thread.
    if (!RunLoop::main().isMainThread()) {
        // The load is reposted on the main run loop; a service destroyed in between drops it
        // without calling either block.
        std::weak_ptr<FeatureService> weak = weak_from_this();
        RunLoop::main().post([weak, appId, success = std::move(success), failure = std::move(failure)]() mutable {
            if (auto self = weak.lock())
                self->loadApplicationAndFeaturesForAppId(appId, std::move(success), std::move(failure));
        });
        return;
    }
    std::string base = joinURL(baseURL(), apiPath());
    // The id comes from a page: one path segment, whatever it holds.
    std::string urlText = joinURL(base, str("applications/", percentEncode(appId, URLAllowedCharacters::PathSegment),
                                            ".json?schema=client"));
    // E.g. the id "a b" yields ".../applications/a%20b.json?schema=client". A PIN is appended with
    // "&" because the query already exists, and only the redacted URL is logged.
    if (auto pin = applicationPin(appId)) {
        urlText += "&pin=" + percentEncode(*pin, URLAllowedCharacters::QueryComponent);
        Log::info(str("Using base url: ", base));
        Log::info(str("Using url ", redactedURL(urlText)));
    } else {
        Log::info(base);
    }

    auto url = URL::URLWithString(urlText);
    if (!url) {
        StructuredLog::info(str("Failed to load application.json with url ", redactedURL(urlText),
                                " failure: not a URL"));
        // Posted rather than called, so failure never runs inside this call, just as with network
        // failures.
        RunLoop::main().post([failure, urlText] {
            if (failure) failure(urlText);
        });
        return;
    }
    auto request = HTTPRequest::requestWithURL(*url);
    // The document is held in memory (and parsed) whole.
    applyLimits(*request, kInMemoryLimits);
    std::weak_ptr<FeatureService> weak = weak_from_this();
    HTTPRequest* raw = request.get();
    // Completion goes through documentArrived only while the service lives; the failed block needs
    // no service and always reports.
    request->setCompletionBlock([weak, raw, urlText, success, failure] {
        if (auto self = weak.lock()) self->documentArrived(*raw, urlText, success, failure);
    });
    request->setFailedBlock([raw, urlText, failure] {
        StructuredLog::info(str("Failed to load application.json with url ", redactedURL(urlText), " failure: ",
                                failureText(*raw)));
        if (failure) failure(urlText);
    });
    request->startAsynchronous();
    StructuredLog::info(str("Started request ", redactedURL(urlText)));
}

void FeatureService::documentArrived(const HTTPRequest& request, const std::string& urlText,
                                     const TextBlock& success, const TextBlock& failure) {
    // The handler is told before any check, so it runs for failed documents too.
    if (loadingStateHandler_) loadingStateHandler_(1);
    auto fail = [&](const std::string& why) {
        StructuredLog::info(str("Failed to load application.json with url ", redactedURL(urlText), " failure: ", why));
        if (failure) failure(urlText);
    };
    // The status is checked first, then the JSON shape: only a 2xx answer that holds a JSON object
    // is ever written, so a bad answer leaves the stored document in place.
    if (auto error = checkResponse(request)) return fail(describe(*error));
    StructuredLog::info(str("Loaded application.json from url ", redactedURL(urlText)));

    std::string text = responseText(request);
    std::string reason;
    if (!parseJSONObject(text, &reason)) return fail("the document is not a JSON object: " + reason);

    std::error_code ec;
    fs::create_directories(applicationFolderPath(), ec);
    std::string path = (fs::path(applicationFolderPath()) / kApplicationDocument).string();
    // Written beside and renamed over the old one: a broken write keeps it.
    AtomicFileWriter writer(path);
    if (!writer.open() || !writer.write(text) || !writer.commit()) {
        StructuredLog::info(str("Failed to write application.json to path ", path, " failure: ", writer.error()));
        if (failure) failure(urlText);
        return;
    }
    // The document is read back from disk, so currentApp_ and the features match the file just
    // stored.
    if (!readApplicationConfFromPath(path)) return fail("the stored document could not be read");

    // success gets the document text whatever happens to the archives, because the list of failed
    // URLs is ignored.
    loadFeaturesFromServer([success, text](std::vector<std::string>) {
        // A failed archive is only logged: the application still loads.
        if (success) success(text);
    });
}

bool FeatureService::readApplicationConfFromPath(const std::string& path) {
    auto text = ReadableFile::open(path).readAll();
    std::string reason = "unreadable";
    auto document = text ? parseJSONObject(*text, &reason) : std::nullopt;
    if (!document) {
        StructuredLog::info(str("Could not read the application document at ", path, ": ", reason));
        return false;
    }
    // currentApp_ must be set before currentAppIsFullScreen runs below, because that reads its
    // configuration.
    currentApp_ = std::make_shared<NVApp>(*document);

    // Features are rebuilt from scratch on each read.
    cachedFeatures_.clear();
    if (const Array* features = arrayAtKeyPath(*document, kFeaturesKey)) {
        for (const Value& entry : *features) {
            if (!entry.is_object()) continue;
            auto feature = std::make_shared<NVFeature>(entry.get_object());
            auto featureId = feature->featureId();
            // A feature without an id is skipped, since featureWithId could never find it.
            if (!featureId) {
                StructuredLog::info(str("Skipping a feature without an id: ", feature->description()));
                continue;
            }
            bool replaced = false;
            // A repeated id replaces the earlier entry in place: ids [1, 2, 1] leave the third
            // entry first and the second after it.
            for (auto& cached : cachedFeatures_) {
                if (cached->featureId() == featureId) {
                    cached = feature;
                    replaced = true;
                }
            }
            if (!replaced) cachedFeatures_.push_back(feature);
        }
    }

    // Fullscreen gives no tab items at all, while a non-fullscreen document without "bottom_bars"
    // gives an empty list.
    if (currentAppIsFullScreen()) {
        tabbarItems_ = std::nullopt;
    } else {
        TabItems items;
        if (const Array* bars = arrayAtKeyPath(*document, kBottomBarsKey)) {
            for (const Value& entry : *bars) {
                if (!entry.is_object()) continue;
                auto item = std::make_shared<NVTabItem>(entry.get_object());
                // Each read gives every tab a fresh identifier, so identifiers do not carry over
                // between reads.
                item->setIdentifier(UUID::UUIDString());
                items.push_back(item);
            }
        }
        tabbarItems_ = std::move(items);
    }
    return true;
}

void FeatureService::loadFeaturesFromServer(std::function<void(std::vector<std::string>)> done) {
    std::vector<Download> downloads;
    if (currentApp_) {
        // Common resources go first, then each feature's base and asset archives in document
        // order.
        if (auto common = currentApp_->commonResourcesUrl())
            downloads.push_back({*common, (fs::path(applicationFolderPath()) / kResourcesArchive).string()});
        else
            StructuredLog::info("No common resources to load");
    }
    for (const auto& feature : cachedFeatures_) {
        // A feature may lack either archive; an absent URL is skipped.
        for (const auto& url : {feature->baseZipUrl(), feature->assetZipUrl()}) {
            if (!url) continue;
            StructuredLog::info(str("Will load zip from ", *url));
            downloads.push_back({*url, archivePath(*url)});
        }
    }
    downloadInOrder(std::move(downloads), {}, std::move(done));
}

void FeatureService::reloadCurrentApplicationWithSuccessBlock(TextBlock success, TextBlock failure) {
    std::vector<Download> downloads;
    for (const auto& feature : cachedFeatures_) {
        if (auto url = feature->baseZipUrl()) {
            StructuredLog::info(str("Will load zip from ", *url));
            downloads.push_back({*url, archivePath(*url)});
        }
    }
    // Only base archives are fetched here; success gets "" and failure gets the first URL that
    // failed.
    downloadInOrder(std::move(downloads), {}, [success, failure](std::vector<std::string> failed) {
        if (failed.empty()) {
            if (success) success("");
        } else if (failure) {
            failure(failed.front());
        }
    });
}

void FeatureService::downloadInOrder(std::vector<Download> downloads, std::vector<std::string> failed,
                                     std::function<void(std::vector<std::string>)> done) {
    // Downloads run one at a time; the list of failed URLs grows as they go and reaches done once
    // no downloads remain.
    if (downloads.empty()) {
        if (done) done(std::move(failed));
        return;
    }
    Download next = downloads.front();
    downloads.erase(downloads.begin());
    std::weak_ptr<FeatureService> weak = weak_from_this();
    // E.g. [A, B] with A failing: A is recorded, B runs, then done gets [A]; a failure never stops
    // the rest.
    unzipFromURL(next.url, std::nullopt, next.file,
                 [weak, next, downloads = std::move(downloads), failed = std::move(failed),
                  done = std::move(done)](bool stored) mutable {
                     if (!stored) failed.push_back(next.url);
                     auto self = weak.lock();
                     // If the service is gone when a download ends, the remaining downloads and
                     // done are dropped.
                     if (!self) return;
                     self->downloadInOrder(std::move(downloads), std::move(failed), std::move(done));
                 });
}

void FeatureService::loadZipFrom(const std::string& url, const NVFeature& feature, DownloadBlock done) {
    StructuredLog::info(str("Will load zip from ", url));
    auto name = feature.name();
    // The archive goes to its hashed path in the application folder.
    unzipFromURL(url, name ? LegacyFileNames::fileInFolder(applicationFolderPath(), *name) : std::nullopt,
                 archivePath(url), std::move(done));
}

void FeatureService::unzipFromURL(const std::string& urlText, const std::optional<std::string>&,
                                  const std::string& file, DownloadBlock done) {
    auto finish = [done](bool stored) {
        if (done) done(stored);
    };
    auto url = URL::URLWithString(urlText);
    // A bad URL reports false on a later turn of the main run loop, like a network failure.
    if (!url) {
        StructuredLog::info(str("Failed to load feature with url ", urlText, ", error: not a URL"));
        RunLoop::main().post([finish] { finish(false); });
        return;
    }
    // The runtime makes this path itself; what is written lands in the folder
    // opened now.
    std::error_code ec;
    // Errors here are ignored; if openParentOf yields no folder, downloadToFile reports the
    // failure through done.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    downloadToFile(
        *url, SafeFolder::openParentOf(file), std::filesystem::path(file).filename().string(), kToFileLimits,
        [urlText, finish](const std::optional<std::string>& failure) {
            if (failure) StructuredLog::info(str("Failed to load feature with url ", urlText, ", error: ", *failure));
            // done gets true only when the file was stored under its final name.
            finish(!failure);
        },
        kArchiveTimeOutSeconds);
    StructuredLog::info(str("Started request ", urlText));
}

}  // namespace kestrane

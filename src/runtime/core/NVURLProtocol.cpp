/*
 * Serves a page's localhost and application-host requests from local folders, or from a
 * live-reload host first. The public constructor works out the live-reload request before the base
 * class is built, and keeps the page's own URL and path for local answers. startLoading calls
 * resolve, which tries the folders in a fixed order and then either starts the live fetch or
 * answers the file or the 404 page. The live fetch reports back through the URLConnectionDelegate
 * methods. If it fails before any response has been sent, resolve runs again with live reload
 * turned off. stopped_ is set on stop and read by the worker that reads large files.
 */
#include "runtime/core/NVURLProtocol.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/MIMETypeTable.h"
#include "platform/net/URLLoadingThread.h"
#include "platform/web/HTMLDocument.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/CurrentApplication.h"
#include "runtime/core/FileService.h"
#include "runtime/core/RoutingService.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::net;

namespace {

constexpr const char* kHTTPVersion = "HTTP/1.1";
constexpr const char* kIndexFile = "index.html";
constexpr const char* kContextMenuPrefix = "/norvalis/contextmenu/";
constexpr const char* kContextMenuStep = "/norvalis/contextmenu";
constexpr const char* kWwwFolder = "www";
constexpr const char* kApplication404Page = "norvalis/404.html";
constexpr const char* kBundle404Resource = "resource_not_found";
constexpr const char* kBundle404Type = "html";
// Every occurrence of this text in the 404 page is replaced by the escaped missing path.
constexpr const char* kPathPlaceholder = "URLGOESHERE";
constexpr const char* kHostKey = "host";
constexpr const char* kDefaultMIMEType = "application/octet-stream";

// Both 200 and 404 answers start from these headers. Only file answers add Content-Type and the
// extra headers.
HTTPHeaderFields baseHeaders() {
    return HTTPHeaderFields{{"Connection", "keep-alive"}, {"Cache-Control", "public, max-age=0"}};
}

}  // namespace

// setUpLiveReload runs before the base class is built because the base stores the request that may
// be rewritten. The untouched request still supplies pageURL_ and pagePath_.
NVURLProtocol::NVURLProtocol(URLRequest request, std::shared_ptr<const CachedURLResponse> cachedResponse,
                             std::shared_ptr<URLProtocolClient> client)
    : NVURLProtocol(setUpLiveReload(request), request, std::move(cachedResponse), std::move(client)) {}

NVURLProtocol::NVURLProtocol(LiveReloadSetUp setUp, const URLRequest& pageRequest,
                             std::shared_ptr<const CachedURLResponse> cachedResponse,
                             std::shared_ptr<URLProtocolClient> client)
    : URLProtocol(std::move(setUp.request), std::move(cachedResponse), std::move(client)),
      pageURL_(pageRequest.url()),
      pagePath_(pageRequest.url().path()),
      isLiveReloadRequest_(setUp.live) {
    // A URL without a path asks for the root, as a browser sends it.
    if (pagePath_.empty()) pagePath_ = "/";
}

NVURLProtocol::LiveReloadSetUp NVURLProtocol::setUpLiveReload(const URLRequest& request) {
    auto application = CurrentApplication::instance()->application();
    auto host = application ? application->liveReloadHost() : std::nullopt;
    // Without a live-reload host, or when its text makes no URL, the request is used unchanged and
    // live is false.
    if (!host) return {request, false};
    auto url = liveReloadURL(request.url(), *host);
    if (!url) {
        Log::error(str("Live Reload host \"", *host, "\" does not make a URL of ", request.url().absoluteString()));
        return {request, false};
    }
    URLRequest copy = request;
    copy.setURL(*url);
    // Skips every cache, so a development server's edits are always fetched fresh.
    copy.setCachePolicy(URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    return {copy, true};
}

std::optional<URL> NVURLProtocol::liveReloadURL(const URL& url, const std::string& hostText) {
    // "https://host:port" names the development server's scheme too: a page asked for over
    // http://localhost is then fetched over TLS, not as plain HTTP from the TLS port.
    std::string host = hostText;
    std::optional<std::string> scheme;
    if (ApplicationPaths::startsWithSchemeAndSlashes(host)) {
        size_t end = host.find("://");
        scheme = toLower(host.substr(0, end));
        host = host.substr(end + 3);
        while (!host.empty() && host.back() == '/') host.pop_back();
        if (*scheme != "http" && *scheme != "https") return std::nullopt;
    }
    // Every "localhost" in the whole URL text is replaced, including any in the path or query.
    std::string text = replaceAll(url.absoluteString(), kLocalhost, host);
    // Only a localhost URL takes the host's scheme. An application-host URL keeps its own scheme,
    // even though its host text may contain "localhost".
    if (scheme && url.host() == kLocalhost) text = *scheme + text.substr(text.find("://"));
    return URL::URLWithString(text);
}

void NVURLProtocol::registerToReceiveRequests() { URLProtocol::registerClass<NVURLProtocol>(); }

bool NVURLProtocol::canInitWithRequest(const URLRequest& request) {
    // The live fetch carries this property, so it goes to the network instead of coming back into
    // this protocol.
    if (URLProtocol::propertyForKey(kLiveReloadFetchProperty, request)) return false;
    std::string host = request.url().host();
    return toLower(host) == kLocalhost || isApplicationHost(host);
}

bool NVURLProtocol::isApplicationHost(const std::string& host) {
    auto application = CurrentApplication::instance()->application();
    const Array* hosts = application ? application->hostsArray() : nullptr;
    if (!hosts) return false;
    for (const auto& entry : *hosts) {
        const auto* dictionary = entry.if_object();
        if (!dictionary) continue;
        // Entries that are not objects, or that have no string "host", are skipped. The first
        // match ends the search.
        if (auto name = stringAtKeyPath(*dictionary, kHostKey); name && toLower(*name) == toLower(host)) return true;
    }
    return false;
}

void NVURLProtocol::startLoading() { resolve(); }

void NVURLProtocol::stopLoading() {
    // Set before cancelling, so a file read still running on a worker does not post a 404 page to
    // a stopped load.
    stopped_ = true;
    if (urlConnection_) {
        urlConnection_->cancel();
        urlConnection_.reset();
    }
}

// The steps run in a fixed order, and the first that finds a file wins. Only the application
// folder and routes leave live reload on. Documents, the bridge script and the context menu turn
// it off.
void NVURLProtocol::resolve() {
    auto paths = ApplicationPaths::instance();
    std::string applicationFolder = paths->applicationPath();
    std::string path = pagePath_;
    bool live = isLiveReloadRequest_;
    // Each candidate is opened once: that tells whether it is there, and the
    // one that answers is read from that opening.
    std::optional<std::string> candidate;
    ReadableFile file;
    auto probe = [&](std::optional<std::string> next) {
        candidate = std::move(next);
        // No candidate, for instance a path SafePath refused, leaves an empty file that does not
        // exist, so the next step runs.
        file = candidate ? ReadableFile::open(*candidate) : ReadableFile();
    };

    // 1. The bridge script is never the application's own.
    if (path == str("/", kBridgePageScriptName)) {
        // The application folder is skipped for this name. The merged name is then looked for in
        // documents, routes, the context menu and www, in that order.
        path = str("/", kBridgeMergedScriptName);
        live = false;
    } else {
        // Only the root path "/" maps to index.html. Any other path, even one ending in "/", is
        // joined as it is.
        probe(SafePath::join(applicationFolder, path == "/" ? kIndexFile : path));
    }
    // 2. Documents.
    if (!file.exists()) {
        probe(SafePath::join(paths->documentsPath(), path));
        if (file.exists()) live = false;
    }
    // 3. Routes.
    if (!file.exists()) {
        // Clears the candidate first, so a missing route or target cannot leave the documents
        // probe's result in place.
        probe(std::nullopt);
        if (auto route = RoutingService::instance()->routeForMethod(request().httpMethod(), path)) {
            if (auto target = stringAtKeyPath(*route, RoutingService::kTargetURLKey))
                probe(SafePath::join(applicationFolder, *target));
        }
    }
    // 4. The runtime's context-menu page.
    if (!file.exists() && hasPrefix(path, kContextMenuPrefix)) {
        // Example: "/norvalis/contextmenu/menu.html" becomes "/menu.html" under the context-menu
        // folder. Every occurrence of the step is removed, not only the leading one.
        probe(SafePath::join(paths->contextMenuPath(), replaceAll(path, kContextMenuStep, "")));
        live = false;
    }
    // 5. The bundle's www folder.
    bool found = file.exists();
    bool foundInWww = false;
    if (!found) {
        probe(SafePath::join(ApplicationPaths::joinPath(paths->bundlePath(), kWwwFolder), path));
        foundInWww = file.exists();
    }
    // Saved before the answer, so loadNotFound reports the path that was looked for, such as the
    // merged bridge name.
    resolvedPath_ = path;
    // 6. The live host takes what the application would answer and what nothing local answers.
    if (live && (found || !foundInWww)) {
        startLiveReloadFetch();
        return;
    }
    // 7. Local.
    if (file.exists()) {
        // candidate is set here, because an existing file only comes from a probe with a
        // candidate.
        loadFile(std::move(file), *candidate);
    } else {
        load404ErrorWithFilePath(path);
    }
}

void NVURLProtocol::startLiveReloadFetch() {
    // A plain GET of the same resource: the development server answers a file as the
    // application's folder would, whatever the page's method (a POST to an application
    // file is answered by the file in a package too).
    URLRequest fetch(request().url(), request().cachePolicy(), kLiveReloadTimeout);
    // Marks the request so canInitWithRequest refuses it.
    URLProtocol::setProperty(true, kLiveReloadFetchProperty, fetch);
    auto self = std::static_pointer_cast<NVURLProtocol>(shared_from_this());
    urlConnection_ = URLConnection::connectionWithRequest(std::move(fetch), self);
    urlConnection_->start();
}

void NVURLProtocol::loadWithFilePath(const std::string& path) { loadFile(ReadableFile::open(path), path); }

void NVURLProtocol::loadFile(ReadableFile file, const std::string& path) {
    // A folder is found: it answers 200 with an empty body (only "/" means "index.html").
    bool folder = file.kind() == ReadableFile::Kind::Folder;
    // Anything that is neither a regular file nor a folder, including a missing file, gets the 404
    // page.
    if (!file.isRegular() && !folder) {
        loadNotFound();
        return;
    }
    HTTPHeaderFields headers = baseHeaders();
    headers.set("Content-Type", MIMETypeForFilePath(path));
    auto application = CurrentApplication::instance()->application();
    // An extra header replaces a base header or Content-Type of the same name. Values that are not
    // strings are skipped.
    if (application && application->extraResponseHeaders()) {
        for (const auto& [name, value] : *application->extraResponseHeaders()) {
            if (auto text = stringValue(value)) headers.set(name, *text);
        }
    }
    // pageURL_ is used, so the page sees its own origin even when the request was rewritten for
    // live reload.
    auto response = HTTPURLResponse::create(pageURL_, 200, kHTTPVersion, std::move(headers));
    if (folder) {
        respondWithResponse(response, std::string());
        return;
    }
    // A large file is read (and answered) on a worker, so that several pages load at once.
    auto self = std::static_pointer_cast<NVURLProtocol>(shared_from_this());
    // A failed read gives no data. Only then is the 404 page built, posted back to the loading
    // thread, and skipped if the load has stopped by then.
    URLLoadingThread::instance()->readFile(std::move(file), [self, response](std::optional<std::string> data) {
        if (data) {
            self->respondWithResponse(response, std::move(*data));
            return;
        }
        // The 404 page is found on the loading thread.
        if (auto thread = URLLoadingThread::instance()) thread->post([self] {
            if (!self->stopped_) self->loadNotFound();
        });
    });
}

// An empty resolvedPath_ means resolve never ran, so the page's own path is reported.
void NVURLProtocol::loadNotFound() { load404ErrorWithFilePath(resolvedPath_.empty() ? pagePath_ : resolvedPath_); }

void NVURLProtocol::load404ErrorWithFilePath(const std::string& path) {
    // The application's own 404 page comes first, then the bundled one. With neither, the body is
    // empty.
    std::optional<std::string> page =
        FileService::contentsOfRegularFile(ApplicationPaths::joinPath(ApplicationPaths::instance()->applicationPath(), kApplication404Page));
    if (!page) {
        if (auto resource = Bundle::main()->pathForResource(kBundle404Resource, kBundle404Type))
            page = FileService::contentsOfRegularFile(resource->string());
    }
    // The path is HTML-escaped, so a request path cannot add markup to the page.
    std::string body = replaceAll(page.value_or(""), kPathPlaceholder, platform::web::HTMLDocument::escape(path));
    // A 404 carries only the base headers: no Content-Type and no extra headers.
    respondWithResponse(HTTPURLResponse::create(pageURL_, 404, kHTTPVersion, baseHeaders()), std::move(body));
}

void NVURLProtocol::respondWithResponse(std::shared_ptr<const HTTPURLResponse> response, std::string body) {
    client()->URLProtocolDidReceiveResponse(*this, std::move(response), URLCacheStoragePolicy::NotAllowed);
    // An empty body sends no data call, only the response and the finish.
    if (!body.empty()) client()->URLProtocolDidLoadData(*this, std::move(body));
    client()->URLProtocolDidFinishLoading(*this);
}

std::string NVURLProtocol::MIMETypeForFilePath(const std::string& path) {
    // These three suffixes are fixed before the table lookup, and they match only in lower case.
    if (hasSuffix(path, ".svg")) return "image/svg+xml";
    if (hasSuffix(path, ".css")) return "text/css";
    if (hasSuffix(path, ".m4v")) return "video/x-m4v";
    std::string name = fs::path(path).filename().string();
    size_t dot = name.rfind('.');
    // No dot, or only a leading one as in ".profile", gives the default. Example: "a/b.tar.gz"
    // looks up "gz".
    if (dot == std::string::npos || dot == 0) return kDefaultMIMEType;
    return MIMETypeTable::shared()->preferredMIMETypeForExtension(name.substr(dot + 1)).value_or(kDefaultMIMEType);
}

void NVURLProtocol::connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& response) {
    // Set before forwarding, so a failure after this point is reported instead of retried locally.
    liveResponseSent_ = true;
    // The live host answers in the page's place: like a local answer, its response carries the
    // page's own URL, so the page stays of the application's origin (bridge and globals).
    std::shared_ptr<const URLResponse> answer = response;
    if (auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response))
        answer = HTTPURLResponse::create(pageURL_, http->statusCode(), http->httpVersion(), http->allHeaderFields());
    client()->URLProtocolDidReceiveResponse(*this, answer, URLCacheStoragePolicy::NotAllowed);
}

void NVURLProtocol::connectionDidReceiveData(URLConnection&, const std::string& data) {
    client()->URLProtocolDidLoadData(*this, data);
}

void NVURLProtocol::connectionDidFinishLoading(URLConnection&) {
    client()->URLProtocolDidFinishLoading(*this);
    urlConnection_.reset();
}

void NVURLProtocol::connectionDidFailWithError(URLConnection& connection, const URLError& error) {
    Log::warning(str("Live Reload request failed -> ", connection.originalRequest().url().absoluteString()));
    urlConnection_.reset();
    // Once the page has the live host's response, a second one cannot follow: the load fails.
    if (isLiveReloadRequest_ && !liveResponseSent_) {
        Log::info("It will try load the resource from localhost");
        isLiveReloadRequest_ = false;
        resolve();
        return;
    }
    // A failure after the response was sent, or of a load that was not live, reaches the client as
    // it is.
    client()->URLProtocolDidFailWithError(*this, error);
}

}  // namespace kestrane

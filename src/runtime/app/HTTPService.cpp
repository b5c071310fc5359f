/*
 * Serves the application's files over a local HTTP server. HTTPService holds at most one
 * HTTPServer, replacing it on each runService and dropping it on stopService or destruction. Each
 * connection is a MyActualHTTPConnection, which answers a request in a fixed order: first the
 * bridge page script from the bundle's www folder, then a route from the routing service, then a
 * plain file. Route targets and layouts are joined to the application folder and answer 404 when
 * they would leave it after links are resolved. A layout page gets the target's decoded text in
 * place of its content marker.
 */
#include "runtime/app/HTTPService.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/RoutingService.h"
#include "runtime/core/SafePath.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

using platform::foundation::Instances;
using platform::foundation::Log;
using platform::foundation::str;
using platform::foundation::stringAtKeyPath;

namespace {

constexpr const char* kWwwFolder = "www";

// Every refused or unreadable request gets this same 404 with a plain-text body.
std::shared_ptr<HTTPResponse> notFound() { return std::make_shared<HTTPErrorResponse>(404, "Not found.\n"); }

// `relative` joined to `base`, when it stays there also after links are followed.
std::optional<std::string> confinedFile(const std::string& base, std::string_view relative) {
    auto file = SafePath::join(base, relative);
    // A failed join and a result that resolves outside base both give nullopt, which callers turn
    // into 404.
    if (!file || !SafePath::resolvesInside(base, *file)) return std::nullopt;
    return file;
}

std::string lastSegment(std::string_view path) {
    // For example, "/a/b/bridge.js" gives "bridge.js". A path without a slash comes back whole,
    // and a trailing slash gives an empty name.
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// --- HTTPService --------------------------------------------------------------------------------

std::shared_ptr<HTTPService> HTTPService::instance() { return Instances::get<HTTPService>(); }

// Destroying the service stops a running server.
HTTPService::~HTTPService() { stopService(); }

void HTTPService::runService() {
    // One server at a time: a running one is stopped before another starts.
    stopService();
    httpServer_ = std::make_shared<HTTPServer>();
    httpServer_->setInterface(kInterface);
    httpServer_->setPort(port_);
    httpServer_->setConnectionClass(connectionClassOf<MyActualHTTPConnection>());
    std::string error;
    // A failed start is only logged; httpServer_ still holds that server, and stopService later
    // stops and drops it.
    if (!httpServer_->start(&error)) Log::error(str("HTTPService: the server did not start: ", error));
}

void HTTPService::refreshService() {
    stopService();
    runService();
}

void HTTPService::stopService() {
    if (!httpServer_) return;
    httpServer_->stop();
    httpServer_.reset();
}

void HTTPService::refreshDocumentRoot() {
    // runService sets no document root, so this must follow each runService for the new server to
    // get one; without a server it does nothing.
    if (httpServer_) httpServer_->setDocumentRoot(ApplicationPaths::instance()->applicationPath());
}

// --- MyActualHTTPConnection ---------------------------------------------------------------------

bool MyActualHTTPConnection::isOwnHost(std::string_view host, int port) {
    auto suffix = str(":", port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

std::shared_ptr<HTTPResponse> MyActualHTTPConnection::httpResponseForMethod(const std::string& method,
                                                                           const std::string& uri) {
    Log::info(str("GOT REQUEST: ", method, " ", uri));
    // Without a document root the service serves nothing.
    if (!documentRoot()) return notFound();
    auto path = decodedPath(uri);
    if (!path) return notFound();

    auto name = lastSegment(*path);
    // Only the last segment is compared, so "/any/folder/bridge-1.0.0.js" also gets the merged
    // script; this check comes before routes and files.
    if (name == HTTPService::kBridgeScriptName || name == HTTPService::kVersionedBridgeScriptName) {
        auto script = ApplicationPaths::joinPath(ApplicationPaths::joinPath(ApplicationPaths::instance()->bundlePath(),
                                                                            kWwwFolder),
                                                 NVURLProtocol::kBridgeMergedScriptName);
        Log::info(str("HTTPService: sending ", script));
        return httpResponseForFilePath(script);
    }
    if (auto route = RoutingService::instance()->routeForMethod(method, *path)) return httpResponseForRoute(*route);
    // The file lookup gets the raw uri, not the decoded path.
    return fileResponseForURI(uri);
}

std::shared_ptr<HTTPResponse> MyActualHTTPConnection::httpResponseForRoute(const Dictionary& route) {
    auto applicationFolder = ApplicationPaths::instance()->applicationPath();
    auto targetURL = stringAtKeyPath(route, RoutingService::kTargetURLKey);
    auto target = targetURL ? confinedFile(applicationFolder, *targetURL) : std::nullopt;
    if (!target) return notFound();
    auto layoutName = stringAtKeyPath(route, RoutingService::kLayoutKey);
    // Without a layout the confined target file is sent as it is.
    if (!layoutName) return httpResponseForFilePath(*target);

    auto layout = confinedFile(applicationFolder, *layoutName);
    HTTPFileResponse content(*target);
    // A layout outside the folder or an unreadable target answers 404.
    if (!layout || !content.exists()) return notFound();
    auto answer = std::make_shared<NVHTTPDynamicFileResponse>(
        *layout, this, HTTPService::kSeparator,
        std::map<std::string, std::string>{{HTTPService::kContentKey, TextDecoding::decodeDetectingEncoding(content.data())}});
    if (!answer->exists()) return notFound();
    // Layout pages are always labelled as UTF-8 HTML, whatever the target's type.
    answer->headers()["Content-Type"] = HTTPService::kHTMLContentType;
    return answer;
}

std::shared_ptr<HTTPResponse> MyActualHTTPConnection::httpResponseForFilePath(const std::string& path) {
    HTTPFileResponse file(path);
    if (!file.exists()) return notFound();
    // The whole file is read into memory and sent as one data response.
    auto answer = NVHTTPDataResponse::initWithData(file.data());
    // The file protocol's rule, so a routed script or picture keeps its type.
    answer->headers()["Content-Type"] = file.httpHeaders()["Content-Type"];
    return answer;
}

}  // namespace kestrane

#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLProtocol.h"

namespace kestrane {

// Answers the pages' requests to "localhost" and to the running application's
// hosts from local folders: the application folder, the documents folder, the
// application's routes, the runtime's context-menu page and the bundle's www
// folder, else the 404 page. With a live-reload host, what the application
// folder or a route would answer (and what nothing local answers) is fetched
// from that host first and answered locally when the host cannot be reached.
//
// Every path that comes from the request or a route is joined under its
// folder by SafePath; a path that would leave the folder is not found. A
// folder answers 200 with an empty body; a file that cannot be read answers
// the 404 page. Nothing this
// protocol answers is stored in the URL cache. Runs on the loading thread;
// the running application and the routes are read there as snapshots.
class NVURLProtocol : public platform::net::URLProtocol, public platform::net::URLConnectionDelegate {
public:
    static constexpr const char* className = "NVURLProtocol";
    static constexpr const char* kLocalhost = "localhost";
    // The mark of the live-reload fetch (a request property): never taken by this protocol.
    static constexpr const char* kLiveReloadFetchProperty = "NVURLProtocolLiveReloadFetch";
    static constexpr double kLiveReloadTimeout = 1.0;
    // The bridge framework's page script, served as its merged script.
    static constexpr const char* kBridgePageScriptName = "bridge.js";
    static constexpr const char* kBridgeMergedScriptName = "bridge.merged.js";

    NVURLProtocol(platform::net::URLRequest request,
                  std::shared_ptr<const platform::net::CachedURLResponse> cachedResponse,
                  std::shared_ptr<platform::net::URLProtocolClient> client);

    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests();
    // Not the live-reload fetch, and the host is "localhost" or one of the
    // running application's "hosts" (letter case aside, as hosts are compared
    // on the web). The scheme is not looked at.
    static bool canInitWithRequest(const platform::net::URLRequest& request);
    // The "host" of one of the running application's "hosts" entries, letter
    // case aside. Any thread.
    static bool isApplicationHost(const std::string& host);
    static platform::net::URLRequest canonicalRequestForRequest(const platform::net::URLRequest& request) {
        return request;
    }
    static bool requestIsCacheEquivalent(const platform::net::URLRequest&, const platform::net::URLRequest&) {
        return false;
    }

    void startLoading() override;
    void stopLoading() override;

    bool isLiveReloadRequest() const { return isLiveReloadRequest_; }
    const std::shared_ptr<platform::net::URLConnection>& urlConnection() const { return urlConnection_; }

    // Answers the 404 page with `path` written into it as HTML text.
    void load404ErrorWithFilePath(const std::string& path);
    // Answers a local file, or a folder with an empty body (200); a file that
    // cannot be read answers the 404 page.
    void loadWithFilePath(const std::string& path);
    void loadFile(platform::foundation::ReadableFile file, const std::string& path);
    void respondWithResponse(std::shared_ptr<const platform::net::HTTPURLResponse> response, std::string body);
    static std::string MIMETypeForFilePath(const std::string& path);

    // --- the live-reload fetch ---
    void connectionDidReceiveResponse(platform::net::URLConnection& connection,
                                      const std::shared_ptr<const platform::net::URLResponse>& response) override;
    void connectionDidReceiveData(platform::net::URLConnection& connection, const std::string& data) override;
    void connectionDidFinishLoading(platform::net::URLConnection& connection) override;
    void connectionDidFailWithError(platform::net::URLConnection& connection,
                                    const platform::net::URLError& error) override;

private:
    struct LiveReloadSetUp {
        platform::net::URLRequest request;
        bool live;
    };
    static LiveReloadSetUp setUpLiveReload(const platform::net::URLRequest& request);
    // The URL with every "localhost" replaced by the live-reload host text
    // ("host", "host:port", or "http(s)://host[:port]", whose scheme then
    // replaces a localhost URL's); nothing when that makes no URL.
    static std::optional<platform::foundation::URL> liveReloadURL(const platform::foundation::URL& url,
                                                                 const std::string& hostText);
    NVURLProtocol(LiveReloadSetUp setUp, const platform::net::URLRequest& pageRequest,
                  std::shared_ptr<const platform::net::CachedURLResponse> cachedResponse,
                  std::shared_ptr<platform::net::URLProtocolClient> client);

    void resolve();
    void startLiveReloadFetch();
    void loadNotFound();

    // The page's own URL and decoded path: local answers are for them, also
    // when the live-reload set-up replaced the host.
    platform::foundation::URL pageURL_;
    std::string pagePath_;
    // The request path as the resolution left it (for the 404 page).
    std::string resolvedPath_;
    bool isLiveReloadRequest_;
    bool liveResponseSent_ = false;
    // Set on the loading thread; read by a worker's hand-back.
    std::atomic<bool> stopped_{false};
    std::shared_ptr<platform::net::URLConnection> urlConnection_;
};

}  // namespace kestrane

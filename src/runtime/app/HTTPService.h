#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/HTTPResponse.h"
#include "runtime/api/MyHTTPConnection.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/core/NVURLProtocol.h"

namespace kestrane {

// A small HTTP server for the application's files on 127.0.0.1:13101: the
// application folder, the bridge framework's page script and the route file
// (a route's target, optionally inside a layout). Nothing in the product starts
// it; the web views are served by the URL protocols.
class HTTPService {
public:
    static constexpr int kPort = 13101;
    static constexpr const char* kInterface = "127.0.0.1";
    // The layout's marker is "%%CONTENT%%".
    static constexpr const char* kSeparator = "%%";
    static constexpr const char* kContentKey = "CONTENT";
    static constexpr const char* kHTMLContentType = "text/html; charset=utf-8";
    // The bridge framework's page script under its plain and its versioned
    // name; either, in any folder, answers the bundle's merged script.
    static constexpr const char* kBridgeScriptName = NVURLProtocol::kBridgePageScriptName;
    static constexpr const char* kVersionedBridgeScriptName = "bridge-1.0.0.js";

    static std::shared_ptr<HTTPService> instance();
    ~HTTPService();

    // Stops a running server, then makes one with the settings above and starts it.
    void runService();
    // Stops and drops the server, then `runService`.
    void refreshService();
    // Stops and drops the server.
    void stopService();
    // The server's document root becomes the current application folder.
    void refreshDocumentRoot();
    const std::shared_ptr<HTTPServer>& httpServer() const { return httpServer_; }
    // The port of the next `runService` (tests: 0, any free one).
    void setPort(int port) { port_ = port; }

private:
    std::shared_ptr<HTTPServer> httpServer_;
    int port_ = kPort;
};

// One client connection of the HTTP service; no state of its own.
class MyActualHTTPConnection : public MyHTTPConnection {
public:
    using MyHTTPConnection::MyHTTPConnection;
    using Dictionary = platform::foundation::Dictionary;

    std::shared_ptr<HTTPResponse> httpResponseForMethod(const std::string& method, const std::string& uri) override;
    // A route's target (under the application folder), inside its layout when it names one.
    std::shared_ptr<HTTPResponse> httpResponseForRoute(const Dictionary& route);
    // The file's whole bytes; 404 when it cannot be read.
    std::shared_ptr<HTTPResponse> httpResponseForFilePath(const std::string& path);

    // "127.0.0.1:<port>" and "localhost:<port>" of the port the client reached.
    static bool isOwnHost(std::string_view host, int port);

protected:
    bool acceptsWebSocketUpgrades() const override { return false; }
    bool isAcceptedHost(std::optional<std::string_view> host) const override {
        return host && isOwnHost(*host, localPort());
    }
};

// A data response whose headers the connection sets.
class NVHTTPDataResponse : public HTTPDataResponse {
public:
    explicit NVHTTPDataResponse(std::string data) : HTTPDataResponse(std::move(data)) {}
    static std::shared_ptr<NVHTTPDataResponse> initWithData(std::string data) {
        return std::make_shared<NVHTTPDataResponse>(std::move(data));
    }
    std::map<std::string, std::string>& headers() { return headers_; }
    std::map<std::string, std::string> httpHeaders() const override { return headers_; }

private:
    std::map<std::string, std::string> headers_;
};

// A templated file response whose headers the connection sets.
class NVHTTPDynamicFileResponse : public HTTPDynamicFileResponse {
public:
    using HTTPDynamicFileResponse::HTTPDynamicFileResponse;
    std::map<std::string, std::string>& headers() { return headers_; }
    std::map<std::string, std::string> httpHeaders() const override { return headers_; }

private:
    std::map<std::string, std::string> headers_;
};

}  // namespace kestrane

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::foundation {
class SafeFolder;
}

namespace platform::net {

// A file of a download: a name in a folder that stays open, so the file is
// made, written, renamed and removed there whatever becomes of its path.
struct DownloadFile {
    std::shared_ptr<const foundation::SafeFolder> folder;
    std::string name;

    std::string path() const;
    void remove() const;
};

// One libcurl transfer: the easy handle with its options and what it received.
// Internal to the HTTP client: `HTTPRequest` describes it, `HTTPClient` runs it
// on the transfer thread (or on the caller's thread for a synchronous start).
// libcurl stays out of this header.
class HTTPTransfer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Spec {
        std::string url;
        std::string method = "GET";
        Headers headers;
        std::string body;
        std::optional<std::string> username;
        std::optional<std::string> password;
        // The body is written to this file instead of being kept in memory.
        std::optional<DownloadFile> downloadPath;
        // Off: a redirect is the answer, status and all.
        bool followRedirects = true;
        // libcurl's own limit on the whole transfer, connect to last byte; 0 = none.
        long totalTimeoutMs = 0;
        // The final response's body may not be larger than this; none = no cap.
        std::optional<int64_t> maxBodyBytes;
    };

    enum class Outcome {
        // A complete response came, whatever its status.
        Answered,
        TimedOut,
        ConnectionFailure,
        TooManyRedirects,
        // The URL, or a redirect, names a scheme other than http and https.
        RefusedScheme,
        // The download file could not be written.
        FileError,
        // `totalTimeoutMs` ran out.
        TotalTimeExceeded,
        // The body (or its announced length) is over `maxBodyBytes`.
        TooLarge,
    };

    struct Result {
        Outcome outcome = Outcome::ConnectionFailure;
        std::string errorText;
        int status = 0;
        // As received, without the line end: "HTTP/1.1 404 Not Found".
        std::string statusLine;
        // Of the final response (after redirects), in order.
        Headers headers;
        // Empty for downloads.
        std::string body;
        std::string effectiveURL;
        // Set when the body went to a file that holds a complete answer.
        std::optional<DownloadFile> downloadedFile;
    };

    // Called on the thread that runs the transfer, for the final response only
    // (not for redirects or interim answers).
    struct Events {
        std::function<void()> responseHead;
        // The expected body length, when the response names one.
        std::function<void(int64_t)> length;
        std::function<void(int64_t)> bytes;
    };

    // `share` is the client's CURLSH (cookies).
    HTTPTransfer(Spec spec, Events events, void* share);
    // A download file that holds no complete answer is removed.
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // The CURL easy handle.
    void* easyHandle() const { return easy_; }
    // Runs the transfer on the calling thread, giving up after `stallSeconds`
    // without progress.
    Result perform(double stallSeconds);
    // The result once libcurl has ended the transfer with `code` (a CURLcode).
    Result finish(int code);

private:
    struct Callbacks;
    size_t receiveHeader(const char* data, size_t size);
    size_t receiveBody(const char* data, size_t size);
    void discardDownload();
    std::FILE* openDownload();

    Spec spec_;
    Events events_;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    char errorBuffer_[256] = {};
    std::string statusLine_;
    Headers headers_;
    std::string body_;
    int status_ = 0;
    bool headDelivered_ = false;
    std::FILE* file_ = nullptr;
    std::string fileError_;
    bool keepDownload_ = false;
    int64_t bodyBytes_ = 0;
    bool tooLarge_ = false;
};

}  // namespace platform::net

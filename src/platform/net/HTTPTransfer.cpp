/*
 * Wraps one libcurl easy handle. The constructor turns a Spec into options: schemes, headers,
 * method, body, authentication and callbacks. perform then runs the handle on the calling thread
 * with stall limits, or another driver runs it and calls finish with libcurl's code. While it
 * runs, the header callback rebuilds the status and headers for each response and reports only the
 * final head. The body callback counts bytes against the cap and keeps them in memory or in a
 * download file opened on the first byte. finish maps the code to an Outcome and hands over what
 * was received, and the destructor removes any download file not kept.
 */
#include "platform/net/HTTPTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/CurlLibrary.h"

namespace platform::net {

using platform::foundation::equalsIgnoringCase;
using platform::foundation::trim;

namespace {

// Redirects beyond this many end the request.
constexpr long kMaxRedirects = 10;
// libcurl's receive buffer: bigger than its 16 KiB default, so that a large body
// takes fewer reads, callbacks and progress reports.
constexpr long kReceiveBufferSize = 256 * 1024;
// Memory set aside for a body up front, at most: the announced length comes from
// the server, so a larger claim grows the buffer as the bytes really arrive.
constexpr long long kMaxReservedBody = 64LL * 1024 * 1024;
// libcurl may end a timed transfer a little before its limit by its own clock.
constexpr curl_off_t kTimerSlackMs = 50;

// A header block ending with one of these statuses and a Location header is treated as a followed
// redirect, not as the final head.
bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Case-insensitive and linear; with duplicate names, the first value wins.
std::optional<std::string> findHeader(const HTTPTransfer::Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace

std::string DownloadFile::path() const { return folder ? folder->pathOf(name) : name; }

void DownloadFile::remove() const {
    if (folder) folder->unlink(name);
}

// Plain function trampolines for libcurl: the userdata is this (set as HEADERDATA and WRITEDATA),
// and size * count is the byte length. Returning anything but that length makes libcurl abort the
// transfer.
struct HTTPTransfer::Callbacks {
    static size_t header(char* data, size_t size, size_t count, void* self) {
        return static_cast<HTTPTransfer*>(self)->receiveHeader(data, size * count);
    }
    static size_t body(char* data, size_t size, size_t count, void* self) {
        return static_cast<HTTPTransfer*>(self)->receiveBody(data, size * count);
    }
};

HTTPTransfer::HTTPTransfer(Spec spec, Events events, void* share)
    : spec_(std::move(spec)), events_(std::move(events)) {
    const CurlLibrary* library = CurlLibrary::get();
    // With no library or a failed init, easy_ stays null; the object can still be used, and
    // perform then reports CURLE_FAILED_INIT.
    CURL* easy = library ? library->curl_easy_init() : nullptr;
    easy_ = easy;
    if (!easy) return;
    curl().curl_easy_setopt(easy, CURLOPT_URL, spec_.url.c_str());
    // Only the web's own schemes, for the first URL and for every redirect.
    curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, spec_.followRedirects ? 1L : 0L);
    curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Cancelling must not wait for a name lookup in progress.
    curl().curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // errorBuffer_ lives as long as the handle; finish prefers its text to the generic message.
    curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl().curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    if (spec_.totalTimeoutMs > 0) curl().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, spec_.totalTimeoutMs);
    if (share) curl().curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(share));
    curl().curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookies on, kept in the shared session

    curl_slist* list = nullptr;
    for (const auto& [name, value] : spec_.headers) {
        // A header with an empty value goes out as "Name;", which libcurl sends as an empty
        // header, whereas "Name:" would remove it.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl().curl_slist_append(list, line.c_str());
    }
    // The server answers the body directly; waiting for "100 Continue" only adds latency.
    list = curl().curl_slist_append(list, "Expect:");
    // libcurl keeps a pointer to this list, so it is freed only in the destructor, after the
    // handle.
    headerList_ = list;
    curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (spec_.method == "GET") {
        curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (spec_.method == "HEAD") {
        curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // PUT with a body, for example, sets CUSTOMREQUEST "PUT" plus the body; POST uses
        // libcurl's own POST.
        if (spec_.method != "POST") curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec_.method.c_str());
        // A bodiless DELETE (say) goes out without a body or its headers.
        if (spec_.method == "POST" || !spec_.body.empty()) {
            // libcurl does not copy POSTFIELDS, so spec_.body must outlive the transfer; the
            // explicit size lets bytes after a NUL go out.
            curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec_.body.data());
            curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec_.body.size()));
        }
    }
    // If only one of the two is set, the other is sent empty.
    if (spec_.username || spec_.password) {
        curl().curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl().curl_easy_setopt(easy, CURLOPT_USERNAME, spec_.username.value_or("").c_str());
        curl().curl_easy_setopt(easy, CURLOPT_PASSWORD, spec_.password.value_or("").c_str());
    }
    curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Callbacks::header);
    curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Callbacks::body);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

// The handle is cleaned up before the header list it points to is freed.
HTTPTransfer::~HTTPTransfer() {
    if (easy_) curl().curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (headerList_) curl().curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    if (!keepDownload_) discardDownload();
    if (file_) std::fclose(file_);
}

void HTTPTransfer::discardDownload() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (spec_.downloadPath) spec_.downloadPath->remove();
}

size_t HTTPTransfer::receiveHeader(const char* data, size_t size) {
    std::string_view line(data, size);
    // The code comes from libcurl rather than from parsing the line.
    if (line.substr(0, 5) == "HTTP/") {
        // A new response (after a redirect or an interim answer) starts over.
        statusLine_ = trim(line);
        headers_.clear();
        long code = 0;
        curl().curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
        return size;
    }
    if (line == "\r\n" || line == "\n") {
        // A 1xx block, or a followed redirect with a Location, is skipped; a 302 without a
        // Location is delivered as the final head.
        bool interim = status_ >= 100 && status_ < 200;
        bool redirect = spec_.followRedirects && isFollowedRedirect(status_) && findHeader(headers_, "Location");
        if (!interim && !redirect && !headDelivered_) {
            headDelivered_ = true;
            if (events_.responseHead) events_.responseHead();
            auto length = findHeader(headers_, "Content-Length");
            bool chunked = findHeader(headers_, "Transfer-Encoding").has_value();
            // A chunked body ignores Content-Length, and a HEAD answer's length describes a body
            // that never comes.
            if (length && !chunked && spec_.method != "HEAD") {
                char* end = nullptr;
                // Only a whole non-negative number counts: "1234" passes, while "12ab" stops at
                // 'a' and is ignored.
                long long value = std::strtoll(length->c_str(), &end, 10);
                if (end && *end == '\0' && value >= 0) {
                    // Refused before a byte of the body is read.
                    if (spec_.maxBodyBytes && value > *spec_.maxBodyBytes) {
                        tooLarge_ = true;
                        // Returning 0 instead of size makes libcurl end with CURLE_WRITE_ERROR,
                        // which finish reads as TooLarge through tooLarge_.
                        return 0;
                    }
                    // An announced 200 MiB reserves 64 MiB; the rest grows as the bytes arrive.
                    if (!spec_.downloadPath) body_.reserve(static_cast<size_t>(std::min(value, kMaxReservedBody)));
                    if (events_.length) events_.length(value);
                }
            }
        }
        return size;
    }
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !headers_.empty()) {
        headers_.back().second += " " + trim(line);  // folded continuation
        return size;
    }
    // Lines without a colon are dropped.
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        headers_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size;
}

std::FILE* HTTPTransfer::openDownload() {
    const auto& target = *spec_.downloadPath;
    if (!target.folder) {
        // Set so that the caller's strerror message names a cause.
        errno = ENOENT;
        return nullptr;
    }
    int fd = target.folder->openForWriting(target.name, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // fdopen failed, so the descriptor it did not take over is closed here.
    if (!file) ::close(fd);
    return file;
}

size_t HTTPTransfer::receiveBody(const char* data, size_t size) {
    // A chunked or unannounced body is counted as it comes.
    bodyBytes_ += static_cast<int64_t>(size);
    // With a cap of 1000 and chunks of 600, the second chunk brings the count to 1200 and aborts;
    // finish drops the 600 already kept.
    if (spec_.maxBodyBytes && bodyBytes_ > *spec_.maxBodyBytes) {
        tooLarge_ = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (spec_.downloadPath) {
        // The file is made on the first body byte, so a transfer that fails before any body
        // creates none.
        if (!file_) {
            file_ = openDownload();
            if (!file_) {
                fileError_ = "Cannot write the download to " + spec_.downloadPath->path() + ": " +
                             std::strerror(errno);
                return CURL_WRITEFUNC_ERROR;
            }
        }
        if (std::fwrite(data, 1, size, file_) != size) {
            fileError_ = "Cannot write the download to " + spec_.downloadPath->path() + ": " +
                         std::strerror(errno);
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        body_.append(data, size);
    }
    if (events_.bytes && size > 0) events_.bytes(static_cast<int64_t>(size));
    return size;
}

HTTPTransfer::Result HTTPTransfer::perform(double stallSeconds) {
    if (!easy_) return finish(CURLE_FAILED_INIT);
    CURL* easy = static_cast<CURL*>(easy_);
    // Stall seconds round up to whole seconds, at least 1: 2.3 gives 3 and 0.2 gives 1. Connecting
    // for longer than that, or averaging under 1 byte per second for that long, aborts with
    // CURLE_OPERATION_TIMEDOUT.
    long whole = std::max(1L, static_cast<long>(std::ceil(stallSeconds)));
    curl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, whole);
    curl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, whole);
    return finish(curl().curl_easy_perform(easy));
}

HTTPTransfer::Result HTTPTransfer::finish(int code) {
    Result result;
    CURL* easy = static_cast<CURL*>(easy_);
    auto curlCode = static_cast<CURLcode>(code);
    // The error text is set for every outcome, even success: from libcurl's buffer, from its
    // generic message, or from a fixed text when the library is missing.
    if (errorBuffer_[0]) {
        result.errorText = errorBuffer_;
    } else if (const CurlLibrary* library = CurlLibrary::get()) {
        result.errorText = library->curl_easy_strerror(curlCode);
    } else {
        result.errorText = "The HTTP library cannot be loaded";
    }
    switch (curlCode) {
    case CURLE_OK:
        result.outcome = Outcome::Answered;
        break;
    case CURLE_OPERATION_TIMEDOUT: {
        // The stall limits of a synchronous start end the same way: only the
        // elapsed time tells the total time-out apart.
        curl_off_t elapsed = 0;
        if (easy) curl().curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &elapsed);
        // elapsed is in microseconds. With a 5000 ms limit, 4,960,000 µs gives 4960 + 50 ≥ 5000, a
        // total time-out; 3,000,000 µs gives 3050, a stall.
        bool total = spec_.totalTimeoutMs > 0 && elapsed / 1000 + kTimerSlackMs >= spec_.totalTimeoutMs;
        result.outcome = total ? Outcome::TotalTimeExceeded : Outcome::TimedOut;
        break;
    }
    case CURLE_TOO_MANY_REDIRECTS:
        result.outcome = Outcome::TooManyRedirects;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        result.outcome = Outcome::RefusedScheme;
        break;
    // A callback refused the data: tooLarge_ and fileError_ tell why, and any other refusal counts
    // as a connection failure.
    case CURLE_WRITE_ERROR:
        if (tooLarge_) {
            result.outcome = Outcome::TooLarge;
            result.errorText = "The response is larger than " + std::to_string(*spec_.maxBodyBytes) + " bytes";
            break;
        }
        result.outcome = fileError_.empty() ? Outcome::ConnectionFailure : Outcome::FileError;
        if (!fileError_.empty()) result.errorText = fileError_;
        break;
    default:
        result.outcome = Outcome::ConnectionFailure;
        break;
    }
    // Without a handle, status stays 0 and effectiveURL stays empty.
    if (easy) {
        long status = 0;
        curl().curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        result.status = static_cast<int>(status);
        char* effective = nullptr;
        if (curl().curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            result.effectiveURL = effective;
    }
    result.statusLine = statusLine_;
    // The headers and body are moved out, so a second finish returns them empty.
    result.headers = std::move(headers_);
    result.body = std::move(body_);
    if (result.outcome == Outcome::TooLarge) result.body.clear();

    if (spec_.downloadPath) {
        if (result.outcome == Outcome::Answered) {
            // An empty body never opened the file: the answer is still an (empty) file.
            if (!file_) file_ = openDownload();
            // fclose flushes buffered writes; a failure there, or no file at all, makes the answer
            // a FileError and removes the file.
            bool closed = file_ && std::fclose(file_) == 0;
            file_ = nullptr;
            if (closed) {
                // Stops the destructor from removing the finished file.
                keepDownload_ = true;
                result.downloadedFile = spec_.downloadPath;
            } else {
                result.outcome = Outcome::FileError;
                result.errorText = "Cannot write the download to " + spec_.downloadPath->path();
                discardDownload();
            }
        } else {
            discardDownload();
        }
    }
    return result;
}

}  // namespace platform::net

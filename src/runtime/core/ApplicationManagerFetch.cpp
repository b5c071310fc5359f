/*
 * Downloads a stylesheet with libcurl into memory, bounded by size, time and redirect limits. Only
 * a 2xx answer that is valid UTF-8 counts as success. Every failure fills `failureReason` and
 * leaves `ok` false. The asynchronous form runs the same fetch on a detached thread and hands the
 * result to the completion on the main run loop.
 */
#include "runtime/core/ApplicationManagerFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

using platform::foundation::str;

namespace {

std::string schemeOf(const std::string& address) {
    auto colon = address.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

struct Body {
    std::string bytes;
    size_t cap = 0;
    bool overCap = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t n = size * count;
    // With a cap of 1000 and 900 bytes held, a 200-byte chunk gives 1100 > 1000. The flag is set
    // and nothing of that chunk is kept.
    if (body->bytes.size() + n > body->cap) {
        body->overCap = true;
        return 0;  // ends the transfer with a write error
    }
    body->bytes.append(data, n);
    return n;
}

long milliseconds(double seconds) {
    // libcurl reads a timeout of 0 as no timeout, so a tiny value such as 0.0004 s is raised to 1
    // ms instead of truncating to 0.
    return std::max(1L, static_cast<long>(seconds * 1000));
}

}  // namespace

StylesheetFetch::Result StylesheetFetch::fetch(const std::string& address, const Limits& limits) {
    Result result;
    std::string scheme = schemeOf(address);
    if (scheme != "http" && scheme != "https") {
        result.failureReason = "only http and https addresses are read";
        return result;
    }
    static std::once_flag once;
    // `call_once` makes libcurl's global setup run once even when fetches start on several threads
    // at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The handle is released by `curl_easy_cleanup` on every return path below.
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        result.failureReason = "the HTTP client could not start";
        return result;
    }
    Body body;
    body.cap = limits.maxBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two protocols as the first request.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, milliseconds(limits.totalSeconds));
    // Rejects a size the server announces up front; the write callback covers a size that is not
    // announced.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // Keeps libcurl from using signals, which worker threads need.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An empty string accepts every encoding libcurl supports; the decoded bytes are what the cap
    // counts.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(e);
    // Both ways of exceeding the size give the same message.
    if (body.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        result.failureReason = str("the stylesheet is larger than ", limits.maxBytes, " bytes");
        return result;
    }
    if (code != CURLE_OK) {
        // Prefers libcurl's detailed message and falls back to the generic text for the code.
        result.failureReason = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        return result;
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // The status is that of the last response after any redirects.
    if (status < 200 || status > 299) {
        result.failureReason = str("the server answered with status ", status);
        return result;
    }
    if (!TextDecoding::isValidUTF8(body.bytes)) {
        result.failureReason = "the answer is no UTF-8 text";
        return result;
    }
    result.ok = true;
    result.text = std::move(body.bytes);
    return result;
}

void StylesheetFetch::fetchAsynchronously(const std::string& address, const Limits& limits,
                                          std::function<void(Result)> completion) {
    // The address and limits are copied into the thread. The completion runs on the main run loop
    // and never on the worker thread.
    std::thread([address, limits, completion = std::move(completion)]() mutable {
        auto result = std::make_shared<Result>(fetch(address, limits));
        platform::foundation::RunLoop::main().post(
            [result, completion = std::move(completion)] { completion(std::move(*result)); });
    }).detach();
}

}  // namespace kestrane

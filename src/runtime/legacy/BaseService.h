#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPRequest.h"
#include "runtime/legacy/LegacyError.h"

namespace kestrane {

// What the older flow's services share: checking answers, JSON both ways,
// and the few rules of how their URLs are made and logged.
class BaseService {
public:
    virtual ~BaseService() = default;

    // How much a request of the older flow may bring and how long it may run.
    // Pages and servers choose these URLs, and an answer that keeps trickling
    // never trips the quiet-time limit: without these, an oversized answer
    // grows the process and an endless one grows it until it is killed.
    struct FetchLimits {
        double totalSeconds;
        int64_t maxBytes;
    };
    // Answers kept in memory: the application document, remote collections.
    static constexpr FetchLimits kInMemoryLimits{60.0, 16LL * 1024 * 1024};
    // Answers streamed to a file: assets, local-storage files, archives.
    static constexpr FetchLimits kToFileLimits{600.0, 512LL * 1024 * 1024};
    static void applyLimits(platform::net::HTTPRequest& request, const FetchLimits& limits);

    // Nothing when the file was stored, else why not (for the log).
    using DownloadDone = std::function<void(const std::optional<std::string>& failure)>;
    // GET `url` streamed into the file `name` of `folder` within `limits`;
    // only a complete 2xx answer replaces the file (written beside it under a
    // name of its own first, relative to the folder opened, so a link swapped
    // in on the way receives nothing), anything else leaves it as it was.
    // `done` runs once, on the main run loop.
    static void downloadToFile(const platform::foundation::URL& url,
                               std::shared_ptr<const platform::foundation::SafeFolder> folder, const std::string& name,
                               const FetchLimits& limits, DownloadDone done,
                               double quietSeconds = platform::net::HTTPRequest::kDefaultTimeOutSeconds);

    // The request's error (no answer), an error for a status outside 200-299,
    // or nothing.
    static std::optional<LegacyError> checkResponse(const platform::net::HTTPRequest& request);
    // The answer as a dictionary; nothing (and `error` set) on a bad status
    // or a body that is not a JSON object.
    static std::optional<platform::foundation::Dictionary> handleResponseForRequest(
        const platform::net::HTTPRequest& request, std::optional<LegacyError>& error,
        std::string_view description);
    static std::optional<platform::foundation::Dictionary> parseResponse(std::string_view bytes,
                                                                        std::optional<LegacyError>& error);
    static std::string parseRequestBody(const platform::foundation::Dictionary& body);
    static std::optional<std::string> jsonStringFromInfo(const platform::foundation::Value& info);

    // The body as UTF-8: decoded by the character set the answer names, taken
    // as UTF-8 when it names none.
    static std::string responseText(const platform::net::HTTPRequest& request);

    // `base` and `path` with exactly one "/" between them.
    static std::string joinURL(std::string_view base, std::string_view path);
    // "a=1&b=2": the texts in order, each name and value percent-encoded.
    static std::string collectionQuery(const std::vector<std::string>& parameters);
    // The URL text with the value of every "pin=" query item hidden.
    static std::string redactedURL(std::string_view url);
    // Whether a request may carry a password to this URL: https, or plain
    // http to this machine only.
    static bool maySendSecretsTo(const platform::foundation::URL& url);

    static std::string describe(const LegacyError& error);
    // Why the request got no answer ("" when it got one).
    static std::string failureText(const platform::net::HTTPRequest& request);
};

}  // namespace kestrane

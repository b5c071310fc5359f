/*
 * Shared request plumbing for the older flow's services: checkResponse turns a transport error or
 * a status outside 200-299 into a LegacyError, and handleResponseForRequest adds JSON-object
 * parsing of the body as decoded by responseText. downloadToFile streams a GET into a uniquely
 * named partial file and renames it onto the target only after checkResponse passes. The other
 * helpers join URLs, build percent-encoded queries, hide pin values for logs and decide where
 * secrets may go. The partial-file counter is the only state.
 */
#include "runtime/legacy/BaseService.h"

#include <arpa/inet.h>

#include <atomic>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafePath.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/TextEncoding.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

using namespace platform::foundation;
using platform::net::HTTPRequest;

namespace {

constexpr const char* kDescriptionKey = "description";
constexpr const char* kPinItem = "pin=";
constexpr const char* kRedacted = "<redacted>";

// True only for a Content-Type that exists and names a charset in any letter case, e.g.
// "text/html; Charset=latin1".
bool namesCharset(const std::optional<std::string>& contentType) {
    return contentType && contains(toLower(*contentType), "charset=");
}

// Each download's file of its own beside its target, so two downloads of one
// target never write into each other.
std::atomic<uint64_t> nextPartialFile{1};

bool isLoopbackHost(const std::string& host) {
    if (equalsIgnoringCase(host, "localhost") || host == "::1") return true;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

void BaseService::applyLimits(HTTPRequest& request, const FetchLimits& limits) {
    request.setTotalTimeOutSeconds(limits.totalSeconds);
    request.setMaxResponseBytes(limits.maxBytes);
}

void BaseService::downloadToFile(const URL& url, std::shared_ptr<const SafeFolder> folder, const std::string& name,
                                 const FetchLimits& limits, DownloadDone done, double quietSeconds) {
    // With no folder nothing is requested, yet done is still posted to the main run loop, so it
    // never runs inside this call.
    if (!folder) {
        RunLoop::main().post([done] {
            if (done) done(std::string("its folder could not be opened"));
        });
        return;
    }
    // fetch_add gives each call its own number, e.g. "pack.zip" becomes "pack.zip.7.part".
    std::string partial = str(name, ".", nextPartialFile.fetch_add(1), ".part");
    auto request = HTTPRequest::requestWithURL(url);
    request->setDownloadDestination(folder, partial);
    request->setTimeOutSeconds(quietSeconds);
    applyLimits(*request, limits);
    HTTPRequest* raw = request.get();
    // A finished request can still fail on its status or on the rename; either way the partial
    // file is removed and the target stays untouched.
    request->setCompletionBlock([raw, folder, name, partial, done] {
        std::optional<std::string> failure;
        if (auto error = checkResponse(*raw)) {
            failure = describe(*error);
        } else if (std::string why; !folder->rename(partial, name, &why)) {
            failure = str("it could not be stored at ", folder->pathOf(name), ": ", why);
        }
        if (failure) folder->unlink(partial);
        if (done) done(failure);
    });
    request->setFailedBlock([raw, folder, partial, done] {
        folder->unlink(partial);
        if (done) done(failureText(*raw));
    });
    request->startAsynchronous();
}

std::optional<LegacyError> BaseService::checkResponse(const HTTPRequest& request) {
    if (const auto& failure = request.error()) {
        StructuredLog::info(str("REQUEST FAILED WITH ERROR ", failure->localizedDescription));
        // The transport code is shifted up by one, so a failure code 0 reports as code 1.
        return LegacyError{LegacyError::kRequestDomain, static_cast<int>(failure->code) + 1, {},
                           failure->localizedDescription};
    }
    int status = request.responseStatusCode();
    if (status >= 200 && status <= 299) return std::nullopt;
    std::string text = str("HTTP ERROR CODE ", status);
    return LegacyError{LegacyError::kNetworkDomain, status, Dictionary{{kDescriptionKey, text}}, text};
}

std::optional<Dictionary> BaseService::handleResponseForRequest(const HTTPRequest& request,
                                                                std::optional<LegacyError>& error,
                                                                std::string_view description) {
    StructuredLog::error(str("Got respose with code: ", request.responseStatusCode(), " for request ", description));
    // checkResponse overwrites error first, so a stale error passed in never survives a good
    // answer.
    error = checkResponse(request);
    if (error) return std::nullopt;
    return parseResponse(responseText(request), error);
}

// On success error is left as it was passed; on failure it is set, with the parser's reason in its
// text.
std::optional<Dictionary> BaseService::parseResponse(std::string_view bytes, std::optional<LegacyError>& error) {
    std::string reason;
    auto dictionary = parseJSONObject(bytes, &reason);
    if (!dictionary) {
        std::string text = "The answer is not a JSON object: " + reason;
        error = LegacyError{LegacyError::kNorvalisDomain, LegacyError::kBadAnswer, Dictionary{{kDescriptionKey, text}},
                            text};
    }
    return dictionary;
}

std::string BaseService::parseRequestBody(const Dictionary& body) { return writeJSON(body); }

std::optional<std::string> BaseService::jsonStringFromInfo(const Value& info) {
    if (!info.is_object() && !info.is_array()) {
        StructuredLog::info(str("COULD NOT MAKE JSON FROM DICT ", writeJSON(info)));
        return std::nullopt;
    }
    return writeJSON(info);
}

std::string BaseService::responseText(const HTTPRequest& request) {
    if (namesCharset(request.responseHeader("Content-Type"))) return request.responseString();
    const std::string& bytes = request.responseData();
    if (TextEncoding::isValidUTF8(bytes)) return bytes;
    // Not UTF-8 after all: each stray byte becomes U+FFFD rather than garbage.
    std::string text;
    size_t i = 0;
    // The loop ends only because nextUTF8CodePoint moves i forward on every call, whether the
    // sequence is valid or not.
    while (i < bytes.size()) {
        auto code = TextEncoding::nextUTF8CodePoint(bytes, i);
        TextEncoding::appendUTF8(text, code.value_or(TextEncoding::kReplacementCharacter));
    }
    return text;
}

std::string BaseService::joinURL(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return str(base, "/", path);
}

std::string BaseService::collectionQuery(const std::vector<std::string>& parameters) {
    std::vector<std::string> items;
    for (const std::string& parameter : parameters) {
        // Splits at the first "=", so "a=b=c" has name "a" and value "b=c"; an item without "=" is
        // encoded whole.
        size_t equals = parameter.find('=');
        if (equals == std::string::npos) {
            items.push_back(percentEncode(parameter, URLAllowedCharacters::QueryComponent));
        } else {
            items.push_back(percentEncode(std::string_view(parameter).substr(0, equals),
                                          URLAllowedCharacters::QueryComponent) +
                            "=" +
                            percentEncode(std::string_view(parameter).substr(equals + 1),
                                          URLAllowedCharacters::QueryComponent));
        }
    }
    return join(items, "&");
}

std::string BaseService::redactedURL(std::string_view url) {
    std::string text(url);
    size_t query = text.find('?');
    if (query == std::string::npos) return text;
    size_t at = query + 1;
    while (at < text.size()) {
        size_t end = text.find_first_of("&#", at);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(at, end - at).starts_with(kPinItem)) {
            size_t value = at + std::char_traits<char>::length(kPinItem);
            text.replace(value, end - value, kRedacted);
            // The text's length has changed, so end is recomputed to sit just past kRedacted.
            end = value + std::char_traits<char>::length(kRedacted);
        }
        // A "#" ends the query, so items in the fragment are never examined.
        if (end >= text.size() || text[end] == '#') break;
        at = end + 1;
    }
    return text;
}

bool BaseService::maySendSecretsTo(const URL& url) {
    if (url.scheme() == "https") return true;
    return url.scheme() == "http" && isLoopbackHost(url.host());
}

std::string BaseService::describe(const LegacyError& error) {
    return str("Error Domain=", error.domain, " Code=", error.code, " \"", error.localizedDescription, "\"");
}

std::string BaseService::failureText(const HTTPRequest& request) {
    return request.error() ? request.error()->localizedDescription : "";
}

}  // namespace kestrane

/*
 * Builds one bounded HTTP request from an address, runs it either blocking or on the HTTP client,
 * and turns the finished request into a Result. requestFor refuses any address whose scheme is not
 * http or https. resultOf checks the client's error, then the status, then the body's encoding, so
 * both fetch forms fail for the same reasons with the same texts. The asynchronous form hands one
 * closure to both the completion and the failed block, and that closure calls the caller's
 * completion at most once.
 */
#include "runtime/ui/ApplicationManagerFetch.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPRequest.h"
#include "runtime/core/TextDecoding.h"

namespace kestrane {

using platform::foundation::str;
using platform::net::HTTPError;
using platform::net::HTTPRequest;

namespace {

std::string schemeOf(const std::string& address) {
    auto colon = address.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// The request for `address`, or the reason there is none.
std::shared_ptr<HTTPRequest> requestFor(const std::string& address, const StylesheetFetch::Limits& limits,
                                        std::string& refusal) {
    std::string scheme = schemeOf(address);
    auto url = platform::foundation::URL::URLWithString(address);
    // The scheme is judged on the raw text, so mixed case passes, and an address the URL parser
    // rejects is refused as well.
    if ((scheme != "http" && scheme != "https") || !url) {
        refusal = "only http and https addresses are read";
        return nullptr;
    }
    auto request = HTTPRequest::requestWithURL(*url);
    // The client's quiet-time limit covers the connect and every pause after it.
    request->setTimeOutSeconds(limits.connectSeconds);
    // The total limit also ends a server that keeps sending slowly, which the quiet-time limit
    // alone would not stop.
    request->setTotalTimeOutSeconds(limits.totalSeconds);
    request->setMaxResponseBytes(static_cast<int64_t>(limits.maxBytes));
    request->setUseSessionPersistence(false);
    return request;
}

StylesheetFetch::Result resultOf(HTTPRequest& request, const StylesheetFetch::Limits& limits) {
    StylesheetFetch::Result result;
    // The client's error is checked before the status, and an oversized body gets a reason naming
    // the cap instead of the client's own text.
    if (const auto& error = request.error()) {
        result.failureReason = error->code == HTTPError::Code::ResponseTooLarge
                                   ? str("the stylesheet is larger than ", limits.maxBytes, " bytes")
                                   : error->localizedDescription;
        return result;
    }
    int status = request.responseStatusCode();
    // Only 2xx passes: a 304 or a 404 fails with its number in the reason.
    if (status < 200 || status > 299) {
        result.failureReason = str("the server answered with status ", status);
        return result;
    }
    // Checked before the copy, so `text` is UTF-8 whenever `ok` is set.
    if (!TextDecoding::isValidUTF8(request.responseData())) {
        result.failureReason = "the answer is no UTF-8 text";
        return result;
    }
    result.ok = true;
    result.text = request.responseData();
    return result;
}

}  // namespace

StylesheetFetch::Result StylesheetFetch::fetch(const std::string& address, const Limits& limits) {
    std::string refusal;
    auto request = requestFor(address, limits, refusal);
    if (!request) return Result{false, {}, refusal};
    request->startSynchronous();
    return resultOf(*request, limits);
}

void StylesheetFetch::fetchAsynchronously(const std::string& address, const Limits& limits,
                                          std::function<void(Result)> completion) {
    std::string refusal;
    auto request = requestFor(address, limits, refusal);
    if (!request) {
        // Answered on a later turn, like every outcome of the client.
        platform::foundation::RunLoop::main().post(
            [refusal, completion = std::move(completion)] { completion(Result{false, {}, refusal}); });
        return;
    }
    // The client keeps the request while it runs; the closures only look at it, so none keeps it alive.
    auto done = std::make_shared<std::function<void(Result)>>(std::move(completion));
    std::weak_ptr<HTTPRequest> weak = request;
    auto report = [weak, limits, done] {
        auto self = weak.lock();
        if (!self || !*done) return;
        // Emptied explicitly because a moved-from function is left in an unspecified state; this
        // keeps a second block from calling the caller again.
        auto answer = std::move(*done);
        *done = nullptr;
        answer(resultOf(*self, limits));
    };
    // Success and failure take the same path, and resultOf tells them apart from the request's
    // error.
    request->setCompletionBlock(report);
    request->setFailedBlock(report);
    request->startAsynchronous();
}

}  // namespace kestrane

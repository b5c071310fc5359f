#include "runtime/legacy/RestHTTPRequest.h"

#include "platform/foundation/Log.h"
#include "runtime/legacy/BaseService.h"
#include "runtime/legacy/FeatureService.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<RestHTTPRequest> RestHTTPRequest::requestWithPath(std::string_view path) {
    std::string text = BaseService::joinURL(FeatureService::instance()->clientApiBaseURL(), path);
    auto url = URL::URLWithString(text);
    if (!url) {
        Log::error(str("Not a client API URL: ", text));
        return nullptr;
    }
    auto request = std::make_shared<RestHTTPRequest>(*url);
    // The session's credentials go with its own requests only: remembered by
    // the HTTP client, they would go with every later request to the host,
    // also after a logout.
    request->setUseSessionPersistence(false);
    // A login's password goes to the URL that was checked for it, never on to
    // wherever a redirect points (a 307 would resend the body there).
    request->setShouldRedirect(false);
    return request;
}

std::shared_ptr<RestHTTPRequest> RestHTTPRequest::requestWithPath(std::string_view path, std::string body,
                                                                  bool isContentJSON) {
    auto request = requestWithPath(path);
    if (!request) return nullptr;
    if (isContentJSON) request->addRequestHeader("Content-Type", "application/json");
    request->setTimeOutSeconds(kTimeOutSeconds);
    request->setRequestMethod("POST");
    request->setPostBody(std::move(body));
    return request;
}

std::string RestHTTPRequest::description() const {
    return str("RestHTTPRequest (", requestMethod(), ") for URL ", BaseService::redactedURL(url().absoluteString()));
}

}  // namespace kestrane

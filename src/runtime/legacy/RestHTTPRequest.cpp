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
    return std::make_shared<RestHTTPRequest>(*url);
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

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net/HTTPFormRequest.h"

namespace kestrane {

// The post of collected log lines; it carries the lines it sends.
class EventManagerHTTPRequest : public platform::net::HTTPFormRequest {
public:
    using HTTPFormRequest::HTTPFormRequest;

    static std::shared_ptr<EventManagerHTTPRequest> requestWithURL(platform::foundation::URL url) {
        return std::make_shared<EventManagerHTTPRequest>(std::move(url));
    }

    const std::vector<std::string>& userData() const { return userData_; }
    void setUserData(std::vector<std::string> lines) { userData_ = std::move(lines); }

private:
    std::vector<std::string> userData_;
};

}  // namespace kestrane

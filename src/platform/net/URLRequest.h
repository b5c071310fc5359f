#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPHeaderFields.h"

namespace platform::net {

enum class URLRequestCachePolicy {
    // Use the shared cache while a stored answer is fresh (its "max-age").
    UseProtocolCachePolicy,
    ReloadIgnoringLocalCacheData,
    ReloadIgnoringLocalAndRemoteCacheData,
    // A stored answer, however old; else load.
    ReturnCacheDataElseLoad,
    // A stored answer, however old; else fail.
    ReturnCacheDataDontLoad,
};

// A request of the URL loading system: a value, so a copy is a mutable copy.
// Besides what goes on the wire it carries a bag of properties (see
// URLProtocol::setProperty) that protocols use to mark requests; copies keep it.
class URLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60.0;

    explicit URLRequest(foundation::URL url,
                        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval)
        : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

    const foundation::URL& url() const { return url_; }
    void setURL(foundation::URL url) { url_ = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return httpMethod_; }
    void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return headers_.value(field); }
    // Nothing removes the field.
    void setValue(std::optional<std::string_view> value, std::string_view field);
    void addValue(std::string_view value, std::string_view field) { headers_.add(field, value); }

    const std::optional<std::string>& httpBody() const { return body_; }
    void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

    // Seconds without any progress after which the load fails; zero or less means the default.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    // The property bag; read and written through URLProtocol's class operations.
    const foundation::Dictionary& properties() const { return properties_; }
    foundation::Dictionary& mutableProperties() { return properties_; }

private:
    foundation::URL url_;
    std::string httpMethod_ = "GET";
    HTTPHeaderFields headers_;
    std::optional<std::string> body_;
    URLRequestCachePolicy cachePolicy_;
    double timeoutInterval_;
    foundation::Dictionary properties_;
};

}  // namespace platform::net

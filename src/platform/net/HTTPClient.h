#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/net/HTTPTransfer.h"

namespace platform::net {

class HTTPRequest;

// The engine under every `HTTPRequest`: one transfer thread running libcurl's
// multi interface, a session (cookies and the Basic credentials that worked,
// per origin) and a cap on the requests in flight; requests beyond it wait
// their turn in the order they were started. Everything it reports reaches the
// requests on the main run loop. Process-wide; a reset stops its thread and
// drops whatever was still running, without calling anyone.
class HTTPClient {
public:
    static constexpr size_t kDefaultMaxRequestsInFlight = 16;

    static std::shared_ptr<HTTPClient> instance();

    HTTPClient();
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // At least 1. Lowering it stops nothing that already runs.
    void setMaxRequestsInFlight(size_t count);
    size_t maxRequestsInFlight() const;
    size_t requestsInFlight() const;
    size_t requestsWaiting() const;

    // Transfers that have ended on the transfer thread and whose end has not
    // reached their request on the run loop yet (tests and diagnostics: an
    // end that is on its way, for one that is cancelled meanwhile). Any thread.
    size_t endsOnTheirWay() const;

    // Forgets the session's cookies and credentials.
    void clearSession();
    // Bytes of response bodies received over the last five seconds of the run
    // loop's clock, per second.
    double averageBandwidthUsedPerSecond() const;

private:
    friend class HTTPRequest;
    class Impl;

    // Main thread.
    void start(const std::shared_ptr<HTTPRequest>& request);
    // Abandons the running attempt and starts a new one in the same slot.
    void restart(const std::shared_ptr<HTTPRequest>& request);
    // Takes the request out of the waiting line or abandons its transfer.
    void stop(const HTTPRequest& request);
    // Any thread.
    HTTPTransfer::Result performSynchronously(HTTPTransfer::Spec spec, HTTPTransfer::Events events,
                                              double stallSeconds);
    void rememberCredentials(const std::string& origin, const std::string& username, const std::string& password);
    std::optional<std::pair<std::string, std::string>> credentialsFor(const std::string& origin) const;
    void recordBytes(int64_t bytes);

    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace kestrane::test {

// A connection delegate that records what it was told, in order, and on
// which thread. `load` runs one request through the URL loading system from
// the main thread and waits (bounded) for its end.
class URLLoadRecorder : public platform::net::URLConnectionDelegate {
public:
    void connectionDidReceiveResponse(platform::net::URLConnection&,
                                      const std::shared_ptr<const platform::net::URLResponse>& r) override {
        events.push_back("response");
        responses.push_back(r);
        threads.push_back(std::this_thread::get_id());
    }
    void connectionDidReceiveData(platform::net::URLConnection&, const std::string& d) override {
        events.push_back("data");
        data += d;
        threads.push_back(std::this_thread::get_id());
    }
    void connectionDidFinishLoading(platform::net::URLConnection&) override {
        events.push_back("finish");
        done = true;
        threads.push_back(std::this_thread::get_id());
    }
    void connectionDidFailWithError(platform::net::URLConnection&, const platform::net::URLError& e) override {
        events.push_back("fail");
        error = e;
        done = true;
        threads.push_back(std::this_thread::get_id());
    }

    std::shared_ptr<const platform::net::URLResponse> response() const {
        return responses.empty() ? nullptr : responses.front();
    }
    // The response as an HTTP response, or null.
    std::shared_ptr<const platform::net::HTTPURLResponse> httpResponse() const {
        return std::dynamic_pointer_cast<const platform::net::HTTPURLResponse>(response());
    }
    int status() const { return httpResponse() ? httpResponse()->statusCode() : 0; }

    std::vector<std::string> events;
    std::vector<std::shared_ptr<const platform::net::URLResponse>> responses;
    std::vector<std::thread::id> threads;
    std::string data;
    std::optional<platform::net::URLError> error;
    bool done = false;
};

// Starts `request` (the connection is kept in `connection` when given) and
// returns its recorder at once; wait with `waitFor`.
inline std::shared_ptr<URLLoadRecorder> startLoad(platform::net::URLRequest request,
                                                  std::shared_ptr<platform::net::URLConnection>* connection = nullptr) {
    auto recorder = std::make_shared<URLLoadRecorder>();
    auto c = platform::net::URLConnection::connectionWithRequest(std::move(request), recorder);
    c->start();
    if (connection) *connection = c;
    return recorder;
}

inline bool waitFor(const URLLoadRecorder& recorder) {
    return platform::foundation::RunLoop::main().runUntil([&] { return recorder.done; });
}

// Loads a request to its end.
inline std::shared_ptr<URLLoadRecorder> load(platform::net::URLRequest request) {
    auto recorder = startLoad(std::move(request));
    waitFor(*recorder);
    return recorder;
}

}  // namespace kestrane::test

#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kestrane {

// Reads a stylesheet's text from an http or https address for the
// application manager. Bounded on every side (connect time, total time, body
// size) because the synchronous form runs on the main thread: a stalled or
// endless server costs at most the total time.
class StylesheetFetch {
public:
    struct Limits {
        double connectSeconds = 5;
        double totalSeconds = 10;
        size_t maxBytes = 2 * 1024 * 1024;
    };
    struct Result {
        bool ok = false;
        // The body (UTF-8) when `ok`.
        std::string text;
        // Why it failed, for the log, when not `ok`.
        std::string failureReason;
    };

    // Blocks the calling thread until the body is read or the fetch fails.
    // Only http and https addresses are read (redirects too); any other status
    // than 2xx, a body over the cap and a body that is no UTF-8 fail.
    static Result fetch(const std::string& address, const Limits& limits);
    // The same on the HTTP client, without blocking; `completion` runs once, on
    // the main run loop, when the request has ended.
    static void fetchAsynchronously(const std::string& address, const Limits& limits,
                                    std::function<void(Result)> completion);
};

}  // namespace kestrane

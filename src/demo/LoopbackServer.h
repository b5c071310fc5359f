#pragma once

// The demonstrations' HTTP server, on the loopback interface only. It answers
// GET (and HEAD) with the files of one folder, the path of the URL confined to
// that folder, and POST to the paths given a handler. Every request is logged
// as "<name>: <METHOD> <target> -> <status>", a PIN in the query redacted. One
// thread of its own serves every connection.
//
// Asio and Beast stay inside the source file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrane::demo {

class LoopbackServer {
public:
    static constexpr const char* kInterface = "127.0.0.1";

    // What a POST handler answers.
    struct Reply {
        int status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
    };
    // Runs on the server's thread with the request's body.
    using PostHandler = std::function<Reply(const std::string& body)>;

    // `name` starts each log line; `root` is the folder whose files are
    // served; port 0 takes any free one.
    LoopbackServer(std::string name, std::filesystem::path root, uint16_t port);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers POST to `path` (exactly, query ignored). Before `start`.
    void handlePost(const std::string& path, PostHandler handler);

    // Listens and starts serving; nothing on success, else why it cannot
    // listen ("127.0.0.1:4567: Address already in use").
    std::optional<std::string> start();
    // Closes the listener and every connection; waits for the server's thread.
    void stop();
    // The port listened on (after a successful start).
    uint16_t port() const;
    // "http://127.0.0.1:<port>" (after a successful start).
    std::string baseURL() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrane::demo

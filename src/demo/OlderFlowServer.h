#pragma once

// The demonstration's stand-in for the maker's older server and client API,
// on the loopback interface only. It answers GET (and HEAD) with the files of
// one folder, the path of the URL confined to that folder, and POST
// /client_api/sessions.json with a new anonymous session. Every request is
// logged as "older server: <METHOD> <target> -> <status>", a PIN in the query
// redacted. One thread of its own serves every connection.
//
// Asio and Beast stay inside the source file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kestrane::demo {

class OlderFlowServer {
public:
    static constexpr uint16_t kPort = 4567;
    static constexpr const char* kInterface = "127.0.0.1";
    static constexpr const char* kSessionsPath = "/client_api/sessions.json";

    // `root` is the folder whose files are served; port 0 takes any free one.
    explicit OlderFlowServer(std::filesystem::path root, uint16_t port = kPort);
    ~OlderFlowServer();
    OlderFlowServer(const OlderFlowServer&) = delete;
    OlderFlowServer& operator=(const OlderFlowServer&) = delete;

    // Listens and starts serving; nothing on success, else why it cannot
    // listen ("127.0.0.1:4567: Address already in use").
    std::optional<std::string> start();
    // Closes the listener and every connection; waits for the server's thread.
    void stop();
    // The port listened on (after a successful start).
    uint16_t port() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrane::demo

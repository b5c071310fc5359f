#pragma once

// The demonstration's stand-in for the maker's older server and client API,
// on the loopback interface only: the files of one folder (LoopbackServer),
// and POST /client_api/sessions.json with a new anonymous session. Every
// request is logged as "older server: <METHOD> <target> -> <status>".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "demo/LoopbackServer.h"

namespace kestrane::demo {

class OlderFlowServer {
public:
    static constexpr uint16_t kPort = 4567;
    static constexpr const char* kInterface = LoopbackServer::kInterface;
    static constexpr const char* kSessionsPath = "/client_api/sessions.json";

    // `root` is the folder whose files are served; port 0 takes any free one.
    explicit OlderFlowServer(std::filesystem::path root, uint16_t port = kPort);

    // Listens and starts serving; nothing on success, else why it cannot
    // listen ("127.0.0.1:4567: Address already in use").
    std::optional<std::string> start() { return server_.start(); }
    // Closes the listener and every connection; waits for the server's thread.
    void stop() { server_.stop(); }
    // The port listened on (after a successful start).
    uint16_t port() const { return server_.port(); }

private:
    LoopbackServer server_;
};

}  // namespace kestrane::demo

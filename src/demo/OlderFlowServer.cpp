/*
 * Serves a folder's files on the loopback interface and answers POSTs to the sessions path with a
 * new anonymous session. The constructor registers a handler on the LoopbackServer it owns. The
 * handler parses the body, checks it, and replies with a JSON object carrying an id from a counter
 * shared across requests and a freshly generated password.
 */
#include "demo/OlderFlowServer.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

namespace kestrane::demo {

namespace {

using platform::foundation::Dictionary;
using platform::foundation::str;

// Serializes `value` as the reply body with a JSON content type, so every answer here is JSON,
// errors included.
LoopbackServer::Reply json(int status, const platform::foundation::Value& value) {
    return LoopbackServer::Reply{status, "application/json; charset=utf-8", platform::foundation::writeJSON(value)};
}

// The client API's session request: {"session": {"type": ...}}. This stand-in makes
// anonymous sessions only; the credentials it hands out are new for each session.
LoopbackServer::Reply newSession(const std::string& body, std::atomic<int64_t>& nextUserId) {
    auto request = platform::foundation::parseJSONObject(body);
    const Dictionary* session = nullptr;
    if (request) {
        // Only an object under "session" counts: a body that is not JSON, lacks the key or holds
        // another kind there leaves `session` null and gets 400.
        if (auto found = request->find("session"); found != request->end() && found->value().is_object())
            session = &found->value().as_object();
    }
    if (!session) return json(400, Dictionary{{"error", "expected {\"session\": {...}}"}});
    auto type = session->find("type");
    // The type must be exactly the string "anonymous"; for example {"session": {"type": "user"}}
    // gets 422.
    if (type == session->end() || !type->value().is_string() || type->value().as_string() != "anonymous")
        return json(422, Dictionary{{"error", "this server makes anonymous sessions only"}});
    // Post-increment: the first session gets 1001, the next 1002, and its login reads
    // "anonymous-1001". The atomic increment gives each request its own id.
    int64_t id = nextUserId++;
    boost::json::array links;
    links.push_back(Dictionary{{"type", "anonymous"}});
    // Two UUID strings with their hyphens erased make one password, new for each call.
    std::string secret = platform::foundation::UUID::UUIDString() + platform::foundation::UUID::UUIDString();
    std::erase(secret, '-');
    return json(201, Dictionary{{"id", id},
                                {"api_login", str("anonymous-", id)},
                                {"api_password", secret},
                                {"links", std::move(links)}});
}

}  // namespace

OlderFlowServer::OlderFlowServer(std::filesystem::path root, uint16_t port)
    : server_("older server", std::move(root), port) {
    // Held by a shared_ptr so every copy of the handler shares one counter, which lives as long as
    // the handler does.
    auto nextUserId = std::make_shared<std::atomic<int64_t>>(1001);
    server_.handlePost(kSessionsPath, [nextUserId](const std::string& body) { return newSession(body, *nextUserId); });
}

}  // namespace kestrane::demo

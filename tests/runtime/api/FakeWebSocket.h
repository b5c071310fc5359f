#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/ui/WebViewController.h"
#include "runtime/api/WebSocketService.h"

namespace kestrane::test {

// A socket that records what the dispatcher sends on it; once closed it drops
// sends, as the server does.
class FakeWebSocket : public MyWebSocket {
public:
    static std::shared_ptr<FakeWebSocket> create() {
        static std::atomic<uint64_t> nextId{1000};
        return std::shared_ptr<FakeWebSocket>(new FakeWebSocket(nextId++));
    }

    void sendMessage(std::string text) override {
        if (open_) sent.push_back(std::move(text));
    }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }

    // The sent callback messages, parsed.
    std::vector<platform::foundation::Dictionary> answers() const {
        std::vector<platform::foundation::Dictionary> parsed;
        for (const auto& text : sent) parsed.push_back(platform::foundation::parseJSONObject(text).value_or(
            platform::foundation::Dictionary{{"unparseable", text}}));
        return parsed;
    }

    std::vector<std::string> sent;

private:
    explicit FakeWebSocket(uint64_t id) : MyWebSocket(id) {}
    bool open_ = true;
};

// The answers a page sent with those callbacks reads back: a success with no
// values, a refusal with its description, a recurring answer.
inline platform::foundation::Dictionary ok() {
    using platform::foundation::Dictionary;
    return Dictionary{{"callback", "ok"}, {"parameters", Dictionary{}}};
}
inline platform::foundation::Dictionary refused(const std::string& text) {
    using platform::foundation::Dictionary;
    return Dictionary{{"callback", "bad"}, {"parameters", Dictionary{{"errorDescription", text}}}};
}
inline platform::foundation::Dictionary again(platform::foundation::Dictionary parameters = {}) {
    using platform::foundation::Dictionary;
    return Dictionary{{"callback", "again"}, {"parameters", std::move(parameters)}};
}

// Sends `method` into the dispatcher on `socket` as `page` would (none: a message
// naming no page), with the callbacks "ok", "bad" and "again".
inline void sendAsPage(const std::shared_ptr<WebViewController>& page, const std::string& method,
                       platform::foundation::Dictionary parameters, const std::shared_ptr<FakeWebSocket>& socket) {
    using platform::foundation::Dictionary;
    if (page) parameters["udid"] = page->uniqueIdentifier();
    Dictionary message{{"method", method},
                       {"parameters", std::move(parameters)},
                       {"callbacks", Dictionary{{"success", "ok"}, {"failure", "bad"}, {"recurring", "again"}}}};
    NVNativeAPI::instance()->callWithMessage(platform::foundation::writeJSON(message), socket);
}

// The same on a socket of its own, which keeps later answers (recurring ones).
inline std::shared_ptr<FakeWebSocket> sendFromPage(const std::shared_ptr<WebViewController>& page,
                                                   const std::string& method,
                                                   platform::foundation::Dictionary parameters = {}) {
    auto socket = FakeWebSocket::create();
    sendAsPage(page, method, std::move(parameters), socket);
    return socket;
}

}  // namespace kestrane::test

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "runtime/api/NVNativeAPI.h"
#include "runtime/api/FakeWebSocket.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"

namespace kestrane::test {

// A page calling the file family over its socket: every call names all three
// callbacks ("ok", "bad", "again"), and the answers are read from the socket.
class FileCallsTest : public RuntimeTest {
protected:
    using Dictionary = platform::foundation::Dictionary;

    void SetUp() override {
        RuntimeTest::SetUp();
        std::filesystem::create_directories(documents());
    }

    static std::filesystem::path documents() { return platform::foundation::Home::documents(); }

    // Sends the call; answers what it answered before returning.
    std::vector<Dictionary> call(const std::string& method, Dictionary parameters = {}) {
        size_t before = socket->sent.size();
        sendAsPage(nullptr, method, std::move(parameters), socket);
        return answersSince(before);
    }

    std::vector<Dictionary> answersSince(size_t index) const {
        auto all = socket->answers();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), all.end()};
    }
    std::vector<Dictionary> answersNamed(const std::string& callback) const {
        std::vector<Dictionary> found;
        for (const auto& answer : socket->answers()) {
            if (platform::foundation::stringAtKeyPath(answer, "callback", "") == callback) found.push_back(answer);
        }
        return found;
    }
    static std::string callbackOf(const Dictionary& answer) {
        return platform::foundation::stringAtKeyPath(answer, "callback", "");
    }
    static std::string parameter(const Dictionary& answer, const std::string& key) {
        return platform::foundation::stringAtKeyPath(answer, "parameters." + key, "");
    }
    static std::string fileURL(const std::filesystem::path& path) { return "file://" + path.string(); }

    // Every entry below `folder` whose name starts with "." (temporary files left behind).
    static std::vector<std::string> hiddenEntries(const std::filesystem::path& folder) {
        std::vector<std::string> found;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().front() == '.') found.push_back(it->path().string());
        }
        return found;
    }

    std::shared_ptr<FakeWebSocket> socket = FakeWebSocket::create();
};

}  // namespace kestrane::test

#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/api/WebSocketService.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/WebSocketTestClient.h"

namespace kestrane::test {

// Holds a listening socket on 127.0.0.1:`port` for the test's life.
class PortHolder {
public:
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Closed connections of an earlier test may linger on the port.
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
    }
    ~PortHolder() { ::close(fd_); }
    // False when something else has the port.
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The WebSocket service started on a bundle of its own, with the ports it announces.
class WebSocketServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        platform::foundation::NotificationCenter::defaultCenter().addObserver(
            WebSocketPortNotification, [this](const platform::foundation::Notification& n) {
                const std::string* text = n.valueAs<std::string>();
                announced.push_back(text ? *text : "(none)");
            });
    }

    // Without the key the service takes the fixed port: only the tests about it do that.
    void install(bool randomized) {
        platform::foundation::Dictionary info = BundleFixture::defaultInfo();
        if (!randomized) info.erase("NVWebsocketPortRandomized");
        bundle.info(info);
        bundle.install();
    }

    std::shared_ptr<WebSocketTestClient> openClient(const std::string& port) {
        auto client = pool.open(static_cast<uint16_t>(std::stoi(port)), "http://localhost");
        loop().runUntil([&] { return client->isSettled(); });
        return client;
    }

    std::shared_ptr<WebSocketService> service() { return WebSocketService::instance(); }

    void TearDown() override {
        pool.stop();
        RuntimeTest::TearDown();
    }

    BundleFixture bundle;
    std::vector<std::string> announced;
    WebSocketClientPool pool;
};

}  // namespace kestrane::test

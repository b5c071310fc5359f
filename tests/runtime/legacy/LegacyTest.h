#pragma once

#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/legacy/FeatureService.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {

// The older server played by a loopback server: the feature service's
// server and the client API both point at it.
class LegacyTest : public RuntimeTest {
protected:
    using Response = TestHTTPServer::Response;
    using Request = TestHTTPServer::Request;

    void SetUp() override {
        RuntimeTest::SetUp();
        install();
        auto service = FeatureService::instance();
        service->setServerHost("http://127.0.0.1");
        service->setServerPort(std::to_string(server.port()));
    }

    // Info.plist with the client API on the test server, plus `extra`.
    void install(const platform::foundation::Dictionary& extra = {}) {
        platform::foundation::Dictionary info = BundleFixture::defaultInfo();
        info[FeatureService::kClientAPIHostKey] = "127.0.0.1:" + std::to_string(server.port());
        for (const auto& entry : extra) info[entry.key()] = entry.value();
        bundle.info(info);
        bundle.install();
    }

    // Runs the loop until `done` (real time, bounded). Looks again every few
    // milliseconds: what the server records does not wake the loop.
    template <typename Done>
    bool waitFor(Done done) {
        auto check = [&] { return static_cast<bool>(done()); };
        for (int round = 0; round < 2000 && !check(); ++round)
            loop().runUntil(check, std::chrono::milliseconds(10));
        return check();
    }

    TestHTTPServer server;
    BundleFixture bundle;
};

}  // namespace kestrane::test

#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "support/TempDir.h"

namespace kestrane::test {

// An application bundle made in a temporary folder: Info.plist, optional
// KestraneConfig.plist, the packaged application and the runtime's own
// resources. `install` makes it the main bundle.
class BundleFixture {
public:
    // An analytics endpoint on this machine that refuses connections at once:
    // an application started on a fixture never posts to the real endpoint.
    static constexpr const char* kRefusingAnalyticsEndpoint = "http://127.0.0.1:9";
    // The same for the older flow's server and client API.
    static constexpr const char* kRefusingHost = "127.0.0.1";
    static constexpr const char* kRefusingPort = "9";
    // The Info.plist a fixture starts with: identifier, version, the
    // refusing analytics endpoint, older server and client API, and a
    // WebSocket port the system chooses ("NVWebsocketPortRandomized"), so
    // that no test takes the fixed port from the tests that are about it
    // (those remove the key and run under the fixed-port lock). A test that
    // writes its own Info.plist and starts an application keeps an endpoint on
    // this machine (this one or a test server's) and a chosen port.
    static platform::foundation::Dictionary defaultInfo();

    BundleFixture();

    const std::filesystem::path& path() const { return dir_.path(); }

    BundleFixture& info(const platform::foundation::Dictionary& info);
    BundleFixture& config(const platform::foundation::Dictionary& config);
    // Application/application.json (raw text, so tests can write broken JSON too).
    BundleFixture& applicationJSON(const std::string& text);
    // Application/build/__norvalis_settings.json.
    BundleFixture& settingsJSON(const std::string& text);
    // Any file below the bundle.
    BundleFixture& file(const std::filesystem::path& relative, const std::string& contents);

    // Makes this the main bundle.
    void install() const;

private:
    TempDir dir_;
};

}  // namespace kestrane::test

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

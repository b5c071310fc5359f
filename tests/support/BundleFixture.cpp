/*
 * Builds an application bundle in a temporary folder for tests and can install it as the main
 * bundle. The constructor writes the default Info.plist and copies in the runtime's resources. The
 * chained setters (`info`, `config`, `applicationJSON`, `settingsJSON`, `file`) then replace or
 * add single files. `install` should come after the files a test needs are written.
 */
#include "support/BundleFixture.h"

#include <stdexcept>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "runtime/legacy/FeatureService.h"

namespace kestrane::test {

using namespace platform::foundation;
namespace fs = std::filesystem;

Dictionary BundleFixture::defaultInfo() {
    return Dictionary{{"CFBundleIdentifier", "com.example.test"},
                      {"CFBundleVersion", "1.2.3"},
                      {"NVAnalyticsEndpoint", kRefusingAnalyticsEndpoint},
                      {FeatureService::kServerHostNameKey, kRefusingHost},
                      {FeatureService::kServerPortKey, kRefusingPort},
                      {FeatureService::kClientAPIHostKey, std::string(kRefusingHost) + ":" + kRefusingPort},
                      {"NVWebsocketPortRandomized", true}};
}

BundleFixture::BundleFixture() : dir_("kestrane-bundle") {
    info(defaultInfo());
    // The source resources are copied first. The generated ones follow with overwrite_existing, so
    // a generated file replaces a source file of the same name.
    fs::copy(fs::path(KESTRANE_SOURCE_DIR) / "resources", dir_.path(), fs::copy_options::recursive);
    fs::copy(fs::path(KESTRANE_GENERATED_RESOURCES), dir_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Creates the folder that settingsJSON writes into, so it exists even before any setting is
    // written.
    fs::create_directories(dir_.path() / "Application" / "build");
}

BundleFixture& BundleFixture::info(const Dictionary& info) {
    std::string error;
    // A write failure throws instead of returning false, so a test cannot go on with a bundle that
    // is missing its Info.plist.
    if (!PropertyList::writeFile(info, dir_.path() / "Info.plist", &error))
        throw std::runtime_error("cannot write Info.plist: " + error);
    // Returns the fixture so calls can be chained, for example
    // fixture.info(d).applicationJSON(text).install().
    return *this;
}

BundleFixture& BundleFixture::config(const Dictionary& config) {
    std::string error;
    if (!PropertyList::writeFile(config, dir_.path() / "KestraneConfig.plist", &error))
        throw std::runtime_error("cannot write KestraneConfig.plist: " + error);
    return *this;
}

BundleFixture& BundleFixture::applicationJSON(const std::string& text) {
    return file("Application/application.json", text);
}

BundleFixture& BundleFixture::settingsJSON(const std::string& text) {
    return file("Application/build/__norvalis_settings.json", text);
}

BundleFixture& BundleFixture::file(const fs::path& relative, const std::string& contents) {
    dir_.write(relative, contents);
    return *this;
}

// Installs a new Bundle over this folder as the main bundle, in place of whatever main bundle was
// set before.
void BundleFixture::install() const { Bundle::setMain(std::make_shared<Bundle>(dir_.path())); }

}  // namespace kestrane::test

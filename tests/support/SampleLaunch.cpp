/*
 * Builds sample application bundles as the build lays them out and launches them in this process
 * as the entry function would. assembleSample copies the example and the runtime's resources into
 * <folder>/<sample>.app and rewrites its Info.plist. launch installs that bundle as the main one,
 * registers the URL protocol and starts UIApplication with an AppDelegate. waitForPages then
 * drives the run loop until no web view of the root controller is loading.
 */
#include "support/SampleLaunch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/UIWebView.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane::test {

namespace fs = std::filesystem;

fs::path assembleSample(const std::string& sample, const fs::path& folder) {
    fs::path bundle = folder / (sample + ".app");
    fs::copy(fs::path(KESTRANE_SOURCE_DIR) / "examples" / sample, bundle, fs::copy_options::recursive);
    // With overwrite_existing, a resource sharing a relative path with an example file replaces
    // that file.
    fs::copy(fs::path(KESTRANE_SOURCE_DIR) / "resources", bundle,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A port of the system's choosing, as every test bundle has (the fixed one is for the tests about it).
    std::string error;
    auto info = platform::foundation::PropertyList::readDictionaryFile(bundle / "Info.plist", &error);
    if (!info) throw std::runtime_error("cannot read the sample's Info.plist: " + error);
    (*info)["NVWebsocketPortRandomized"] = true;
    if (!platform::foundation::PropertyList::writeFile(*info, bundle / "Info.plist", &error))
        throw std::runtime_error("cannot write the sample's Info.plist: " + error);
    return bundle;
}

fs::path SampleLaunchTest::assemble(const std::string& sample) { return assembleSample(sample, bundles.path()); }

void SampleLaunchTest::launch(const std::string& sample) {
    platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(assemble(sample)));
    // As the entry function does before the launch.
    NVURLProtocol::registerToReceiveRequests();
    auto app = platform::uikit::UIApplication::sharedApplication();
    app->setDelegate(AppDelegate::create());
    // On failure ASSERT_TRUE returns from launch at once and the test fails.
    ASSERT_TRUE(app->launch());
}

void SampleLaunchTest::waitForPages() {
    auto root = ApplicationManager::instance()->currentRootViewController();
    ASSERT_TRUE(loop().runUntil([&] {
        for (const auto& [id, page] : root->allWebViewControllers())
            if (page->webView() && page->webView()->isLoading()) return false;
        return true;
    }));
    // Runs whatever the finished loads queued before the test goes on.
    runUntilIdle();
}

}  // namespace kestrane::test

#pragma once

#include <filesystem>
#include <string>

#include "support/RuntimeTest.h"
#include "support/TempDir.h"

namespace kestrane::test {

// Assembles examples/<sample> as the build does (the example folder plus the
// runtime's resources) into <folder>/<sample>.app, with a WebSocket port of the
// system's choosing; answers the bundle.
std::filesystem::path assembleSample(const std::string& sample, const std::filesystem::path& folder);

// A sample application of examples/ launched in process, as the build
// assembles it (the example folder plus the runtime's resources) and as the
// entry function launches it.
class SampleLaunchTest : public RuntimeTest {
protected:
    std::filesystem::path assemble(const std::string& sample);
    void launch(const std::string& sample);
    // Waits until no page of the root is loading.
    void waitForPages();

    TempDir bundles;
};

}  // namespace kestrane::test

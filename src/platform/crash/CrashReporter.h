#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::crash {

// The crash-report service library, enabled in the preview edition with the
// application id from the bundle's configuration.
class CrashReporter {
public:
    static std::shared_ptr<CrashReporter> shared();
    // The library's one enable call.
    static void enableWithApplicationId(const std::string& applicationId);
    const std::optional<std::string>& applicationId() const { return applicationId_; }
    bool isEnabled() const { return applicationId_.has_value(); }

private:
    std::optional<std::string> applicationId_;
};

}  // namespace platform::crash

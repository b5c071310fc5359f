/*
 * Keeps one shared reporter whose enabled state is only whether an application id is stored;
 * enabling again replaces the id and logs again.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::crash {

std::shared_ptr<CrashReporter> CrashReporter::shared() { return foundation::Instances::get<CrashReporter>(); }

void CrashReporter::enableWithApplicationId(const std::string& applicationId) {
    shared()->applicationId_ = applicationId;
    foundation::Log::info("Crash reports enabled");
}

}  // namespace platform::crash

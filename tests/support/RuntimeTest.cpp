/*
 * Gives each RuntimeTest fresh process-wide instances, a captured debug log, its own home folder
 * and a manual-clock main loop, and resets instances before the log sink and home go.
 */
#include "support/RuntimeTest.h"

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"

namespace kestrane::test {

using namespace platform::foundation;

void RuntimeTest::SetUp() {
    Instances::reset();
    log = std::make_shared<CapturingLogSink>();
    Log::setSink(log);
    Log::setMinimumLevel(LogLevel::Debug);
    home = std::make_unique<TempDir>("kestrane-home");
    Home::setPath(home->path());
    RunLoop::main().adoptCurrentThread();
    RunLoop::main().useManualClock();
}

void RuntimeTest::TearDown() {
    Instances::reset();
    Log::setSink(nullptr);
    home.reset();
}

}  // namespace kestrane::test

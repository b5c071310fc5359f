#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "support/TempDir.h"

namespace kestrane::test {

// Base fixture for every test that touches process state: each test starts from
// a fresh set of process-wide instances, a main run loop on the manual clock,
// a captured log and an empty home folder of its own.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::foundation::RunLoop& loop() { return platform::foundation::RunLoop::main(); }
    // Moves the manual clock forward, running what falls due.
    void advance(platform::foundation::Seconds duration) { loop().advance(duration); }
    void runUntilIdle() { loop().runUntilIdle(); }

    std::shared_ptr<platform::foundation::CapturingLogSink> log;
    std::unique_ptr<TempDir> home;
};

}  // namespace kestrane::test

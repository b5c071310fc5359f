#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>

#include "platform/foundation/Log.h"

namespace kestrane::test {

// Lowers the process's soft limit on open descriptors for a scope, as a
// system with few descriptors, or a process whose descriptors are all taken,
// has it; the old limit comes back at the end.
class DescriptorLimit {
public:
    explicit DescriptorLimit(size_t most) {
        // UndefinedBehaviorSanitizer checks an object's type the first time
        // through a pipe of its own, which fails without descriptors ("invalid
        // vptr"): the log's types, which every refusal goes through, are
        // checked here first with a line of the test's own.
        platform::foundation::Log::info(platform::foundation::str("Open descriptors limited to ", most));
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = most;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    // A limit at the lowest free descriptor number: every open fails (EMFILE).
    static size_t exhausted() {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd < 0 ? 0 : static_cast<size_t>(fd);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace kestrane::test

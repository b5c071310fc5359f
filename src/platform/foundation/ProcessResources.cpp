/*
 * Reads the process's memory and descriptor figures from Linux's /proc and from POSIX calls. Each
 * reader answers 0 when its source fails, except the two limit readers, which answer 1024. An
 * unlimited descriptor limit is answered as the largest size_t.
 */
#include "platform/foundation/ProcessResources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::foundation {

uint64_t ProcessResources::privateResidentBytes() {
    // Opened once: a read at offset 0 gives fresh figures each time.
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0) return 0;
    char text[128];
    ssize_t read = ::pread(statm, text, sizeof text - 1, 0);
    if (read <= 0) return 0;
    text[read] = '\0';
    // Pages: size, resident, shared (file-backed), ...
    char* at = text;
    // The first field, the total size, is skipped.
    std::strtoull(at, &at, 10);
    unsigned long long resident = std::strtoull(at, &at, 10);
    unsigned long long shared = std::strtoull(at, &at, 10);
    // Private resident memory is resident minus shared pages. For example, 5000 resident and 1200
    // shared pages of 4096 bytes give 3800 × 4096 = 15,564,800 bytes.
    if (shared > resident) return 0;
    static const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<uint64_t>(resident - shared) * static_cast<uint64_t>(page > 0 ? page : 4096);
}

uint64_t ProcessResources::physicalMemoryBytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

size_t ProcessResources::descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<size_t>(-1) : static_cast<size_t>(limit.rlim_cur);
}

size_t ProcessResources::raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    // Only the soft limit is raised, and only up to the hard limit. If setrlimit fails, the old
    // soft limit is answered.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<size_t>(-1) : static_cast<size_t>(limit.rlim_cur);
}

size_t ProcessResources::openDescriptorCount() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return 0;
    size_t count = 0;
    while (dirent* entry = ::readdir(folder)) {
        // Skips "." and ".."; every other entry is a descriptor number.
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    // Not the listing's own.
    return count > 0 ? count - 1 : 0;
}

}  // namespace platform::foundation

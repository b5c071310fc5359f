#pragma once

#include <unistd.h>

#include <fstream>

namespace kestrane::test {

// The kilobytes of memory this process holds now (its resident set).
inline long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace kestrane::test

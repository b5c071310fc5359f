#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::foundation {

// What the process holds of the machine: its memory and its descriptors.
// Any thread.
class ProcessResources {
public:
    // Memory the process holds resident that no file backs (its heaps, the
    // JavaScript engine's included): one read of a small /proc file, a few
    // microseconds. 0 when it cannot be read.
    static uint64_t privateResidentBytes();
    // The machine's physical memory; 0 when unknown.
    static uint64_t physicalMemoryBytes();

    // The most descriptors the process may open (its soft limit).
    static size_t descriptorLimit();
    // Raises the soft limit on open descriptors to the hard one. The new soft
    // limit, or the old one when it could not be raised.
    static size_t raiseDescriptorLimit();
    // Descriptors open now.
    static size_t openDescriptorCount();
};

}  // namespace platform::foundation

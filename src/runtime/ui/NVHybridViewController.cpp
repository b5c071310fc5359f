#include "runtime/ui/NVHybridViewController.h"

#include <atomic>

namespace kestrane {

namespace {
std::atomic<bool> swizzled{false};
}

void NVHybridViewController::swizzleMahDizzle() { swizzled = true; }

bool NVHybridViewController::isSwizzled() { return swizzled; }

}  // namespace kestrane

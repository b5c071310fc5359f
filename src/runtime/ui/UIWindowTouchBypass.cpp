#include "runtime/ui/UIWindowTouchBypass.h"

#include <atomic>

namespace kestrane {

namespace {
std::atomic<bool> installed{false};
}

void UIWindowTouchBypass::extendWithStatusBarEventHandling() { installed = true; }

bool UIWindowTouchBypass::isInstalled() { return installed; }

}  // namespace kestrane

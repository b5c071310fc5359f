#include "runtime/ui/LayerOptions.h"

#include "runtime/core/ApplicationManager.h"

namespace kestrane {

bool LayerOptions::hidesBottomBar() const {
    if (hidesBottomBar_) return true;
    auto application = ApplicationManager::instance()->currentApplication();
    return application && application->isFullscreen();
}

}  // namespace kestrane

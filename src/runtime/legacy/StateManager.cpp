#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Instances.h"
#include "runtime/ui/StartPreviewController.h"

namespace kestrane {

std::shared_ptr<StateManager> StateManager::instance() { return platform::foundation::Instances::get<StateManager>(); }

void StateManager::setStartPreviewViewVC(std::shared_ptr<StartPreviewController> controller) {
    startPreviewViewVC_ = std::move(controller);
}

StateManager::Controller StateManager::startPreviewViewController() const { return startPreviewViewVC_; }

}  // namespace kestrane

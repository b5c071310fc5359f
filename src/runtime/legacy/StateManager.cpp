#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Instances.h"
#include "runtime/legacy/FeatureService.h"

namespace kestrane {

std::shared_ptr<StateManager> StateManager::instance() { return platform::foundation::Instances::get<StateManager>(); }

std::string StateManager::baseURL() const { return FeatureService::instance()->baseURL(); }

}  // namespace kestrane

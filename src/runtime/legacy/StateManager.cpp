#include "runtime/legacy/StateManager.h"

#include "platform/foundation/Instances.h"

namespace kestrane {

std::shared_ptr<StateManager> StateManager::instance() { return platform::foundation::Instances::get<StateManager>(); }

}  // namespace kestrane

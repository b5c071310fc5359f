/*
 * Returns the shared CurrentApplication held by the foundation's instance registry.
 */
#include "runtime/core/CurrentApplication.h"

#include "platform/foundation/Instances.h"

namespace kestrane {

std::shared_ptr<CurrentApplication> CurrentApplication::instance() {
    return platform::foundation::Instances::get<CurrentApplication>();
}

}  // namespace kestrane

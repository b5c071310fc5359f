/*
 * Looks up the running application's root controller through the ApplicationManager singleton, for
 * the call families.
 */
#include "runtime/api/calls/CallReplies.h"

#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"

namespace kestrane {

std::shared_ptr<ApplicationViewController> currentRoot() {
    return ApplicationManager::instance()->currentRootViewController();
}

}  // namespace kestrane

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/CommonRuntime.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"

namespace kestrane {

namespace {

// Hands the page's "parameters" and the call's closures to the root's headless
// runtime; the module answers through the closures. Without a runtime nothing
// happens and nothing is answered.
void executeOnCommonRuntime(const std::shared_ptr<APICallContext>& context) {
    auto root = ApplicationManager::instance()->currentRootViewController();
    auto runtime = root ? root->commonRuntime() : nullptr;
    if (!runtime) return;
    CommonRuntime::ExecuteRequest request;
    if (auto parameters = context->message().if_contains("parameters")) request.parameters = *parameters;
    request.success = context->defaultSuccessCallbackBlock();
    request.failure = context->defaultFailureCallbackBlock();
    request.recurring = context->defaultRecurringCallbackBlock();
    runtime->execute(std::move(request));
}

}  // namespace

void registerCommonRuntimeCalls(APICallTable& table) { table.add("executeOnCommonRuntime", executeOnCommonRuntime); }

}  // namespace kestrane

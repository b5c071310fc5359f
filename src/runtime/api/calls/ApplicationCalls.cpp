#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"

namespace kestrane {

using platform::foundation::Dictionary;

namespace {

// A liveness probe: pages use it to check that the API answers at all.
void ping(const std::shared_ptr<APICallContext>& context) {
    if (const auto& success = context->defaultSuccessCallbackBlock()) success(Dictionary{{"message", "pong"}});
}

}  // namespace

void registerApplicationCalls(APICallTable& table) { table.add("ping", ping); }

}  // namespace kestrane

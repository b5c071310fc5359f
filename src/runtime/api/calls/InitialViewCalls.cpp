#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"

namespace kestrane {

void registerInitialViewCalls(APICallTable&) {}

}  // namespace kestrane

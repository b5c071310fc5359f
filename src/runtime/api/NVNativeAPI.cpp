#include "runtime/api/NVNativeAPI.h"

#include "platform/foundation/Instances.h"

namespace kestrane {

std::shared_ptr<NVNativeAPI> NVNativeAPI::instance() { return platform::foundation::Instances::get<NVNativeAPI>(); }

void NVNativeAPI::callWithMessage(const std::string&, const std::shared_ptr<MyWebSocket>&) {}

void NVNativeAPI::sendCallback(const std::string&, const Dictionary&, const std::shared_ptr<MyWebSocket>&) {}

void NVNativeAPI::socketDidClose(uint64_t) {}

}  // namespace kestrane

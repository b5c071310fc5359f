/*
 * Encodes bytes as Base64 text by handing them straight to the foundation library's encoder.
 */
#include "runtime/core/Base64Service.h"

#include "platform/foundation/Base64.h"

namespace kestrane {

std::string Base64Service::stringFromData(std::string_view bytes) { return platform::foundation::Base64::encode(bytes); }

}  // namespace kestrane

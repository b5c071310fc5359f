#include "runtime/core/Base64Service.h"

#include "runtime/ui/NSDataNVBase64.h"

namespace kestrane {

std::string Base64Service::stringFromData(std::string_view bytes) { return NVNewBase64Encode(bytes, false); }

}  // namespace kestrane

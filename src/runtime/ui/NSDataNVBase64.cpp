/*
 * Forwards the data extension's Base64 encoding and decoding to the platform codec, unchanged.
 */
#include "runtime/ui/NSDataNVBase64.h"

#include "platform/foundation/Base64.h"

namespace kestrane {

std::string NVNewBase64Encode(std::string_view bytes, bool separateLines) {
    return platform::foundation::Base64::encode(bytes, separateLines);
}

std::string NVNewBase64Decode(std::string_view text) { return platform::foundation::Base64::decode(text); }

}  // namespace kestrane

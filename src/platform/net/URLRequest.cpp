/*
 * Sets or removes one header field, depending on whether a value is given.
 */
#include "platform/net/URLRequest.h"

namespace platform::net {

void URLRequest::setValue(std::optional<std::string_view> value, std::string_view field) {
    if (value) {
        headers_.set(field, *value);
    } else {
        headers_.remove(field);
    }
}

}  // namespace platform::net

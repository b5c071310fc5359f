/*
 * Converts a result to text through its value; a result that threw gives empty.
 */
#include "platform/js/JSResult.h"

namespace platform::js {

std::string JSResult::toString() const {
    return ok() ? value_.toString() : std::string();
}

}  // namespace platform::js

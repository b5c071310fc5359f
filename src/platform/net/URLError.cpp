/*
 * Writes a URLError to a stream as one log line, with its failing URL last when there is one.
 */
#include "platform/net/URLError.h"

#include <ostream>

namespace platform::net {

std::ostream& operator<<(std::ostream& out, const URLError& error) {
    out << error.localizedDescription() << " (code " << static_cast<int>(error.code()) << ")";
    if (error.failingURL()) out << " " << error.failingURL()->absoluteString();
    return out;
}

}  // namespace platform::net

#pragma once

#include <stdexcept>
#include <string>

namespace platform::objrt {

// A message that cannot be delivered: no operation of that name in the class
// or its ancestors, or one that takes other arguments or another receiver.
// A programming fault; like every exception, the run loop stops it.
class MessageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace platform::objrt

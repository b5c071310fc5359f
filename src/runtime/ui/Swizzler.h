#pragma once

#include <string>

#include "platform/objrt/Class.h"

namespace kestrane {

// Exchanges operation implementations of a class of the object run time.
class Swizzler {
public:
    // Instance operations. The replaced operation's body moves under the
    // replacement's name, and the replacement's body under the replaced name;
    // calling the replacement's name from inside the replacement then runs the
    // replaced behaviour. When the class only inherits the replaced operation,
    // the exchange happens in the class itself and the ancestor keeps its own.
    // When there is no replaced operation at all, the replacement is only added
    // under the replaced name.
    static void swizzleMethodFromClass(const platform::objrt::ClassRef& cls, const std::string& originalName,
                                       const std::string& newName);
    // The same for class operations (on the metaclass).
    static void swizzleClassMethodFromClass(const platform::objrt::ClassRef& cls, const std::string& originalName,
                                            const std::string& newName);
};

}  // namespace kestrane

#include "platform/objrt/Method.h"

namespace platform::objrt {

IMP Method::setImplementation(IMP implementation) {
    std::swap(implementation_, implementation);
    return implementation;
}

void Method::exchangeImplementations(Method& first, Method& second) {
    std::swap(first.implementation_, second.implementation_);
}

}  // namespace platform::objrt

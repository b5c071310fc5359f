#include "platform/objrt/Method.h"

#include <mutex>

namespace platform::objrt {

IMP Method::implementation() const {
    std::shared_lock lock(mutex_);
    return implementation_;
}

IMP Method::setImplementation(IMP implementation) {
    std::unique_lock lock(mutex_);
    std::swap(implementation_, implementation);
    return implementation;  // released by the caller, outside the lock
}

void Method::exchangeImplementations(Method& first, Method& second) {
    if (&first == &second) return;
    // Both locks taken together, in an order that cannot deadlock.
    std::scoped_lock lock(first.mutex_, second.mutex_);
    std::swap(first.implementation_, second.implementation_);
}

}  // namespace platform::objrt

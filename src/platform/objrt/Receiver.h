#pragma once

#include <typeinfo>

namespace platform::objrt {

class Class;

// Any receiver. A body written for `Receiver` runs on objects of every class
// (an extension that wraps an operation of a class whose C++ type it does not
// know), and sending to a `Receiver` delivers to the object it stands for.
struct Receiver {
    void* object = nullptr;
    // The C++ type `object` points to.
    const std::type_info* type = nullptr;
    // The class the message went to: further sends convert the object along its
    // chain, which knows the object's own type. Null: the class sent to.
    const Class* cls = nullptr;
};

}  // namespace platform::objrt

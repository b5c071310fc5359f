#pragma once

#include <memory>
#include <string>

#include "platform/objrt/Implementation.h"

namespace platform::objrt {

// One entry of a class's table of operations: a name, the body that runs for
// it and its type encoding. Entries are shared, so a lookup that finds an
// inherited entry and exchanges its body changes the class that owns it.
class Method {
public:
    Method(std::string name, IMP implementation, std::string typeEncoding)
        : name_(std::move(name)), implementation_(std::move(implementation)), types_(std::move(typeEncoding)) {}

    const std::string& name() const { return name_; }
    const IMP& implementation() const { return implementation_; }
    // Answers the previous body.
    IMP setImplementation(IMP implementation);
    const std::string& typeEncoding() const { return types_; }

    // Swaps the bodies of two entries; their type encodings stay.
    static void exchangeImplementations(Method& first, Method& second);

private:
    std::string name_;
    IMP implementation_;
    std::string types_;
};

using MethodRef = std::shared_ptr<Method>;

}  // namespace platform::objrt

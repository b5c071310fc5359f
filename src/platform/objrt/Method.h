#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "platform/objrt/Implementation.h"

namespace platform::objrt {

// One entry of a class's table of operations: a name, the body that runs for
// it and its type encoding. Entries are shared, so a lookup that finds an
// inherited entry and exchanges its body changes the class that owns it.
// The body may be read, set and exchanged from any thread: readers share a
// lock, so sends never wait on each other, only on a change.
class Method {
public:
    Method(std::string name, IMP implementation, std::string typeEncoding)
        : name_(std::move(name)), implementation_(std::move(implementation)), types_(std::move(typeEncoding)) {}

    const std::string& name() const { return name_; }
    // A copy: it stays good while it runs, whatever is exchanged meanwhile.
    IMP implementation() const;
    // Answers the previous body.
    IMP setImplementation(IMP implementation);
    const std::string& typeEncoding() const { return types_; }

    // Swaps the bodies of two entries at once (no reader sees both with the same
    // body); their type encodings stay.
    static void exchangeImplementations(Method& first, Method& second);

private:
    std::string name_;
    mutable std::shared_mutex mutex_;
    IMP implementation_;
    std::string types_;
};

using MethodRef = std::shared_ptr<Method>;

}  // namespace platform::objrt

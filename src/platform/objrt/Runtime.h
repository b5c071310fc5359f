#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/objrt/Class.h"

namespace platform::objrt {

// The object run time's registry of classes by name. Process-wide; a reset
// forgets every class, and classes with a `ClassDefinition` are built afresh
// on their next lookup.
class Runtime {
public:
    static std::shared_ptr<Runtime> instance();

    // The class of that name, built from its definition on first use; null for
    // a name nobody defined.
    ClassRef classNamed(std::string_view name);

    // Makes and registers a class (a root class when `superclass` is null);
    // null when the name is taken. With a C++ type T (and the C++ type of the
    // nearest ancestor that has one), receivers convert along the chain.
    ClassRef registerClass(const std::string& name, const ClassRef& superclass,
                           std::optional<Class::CppBinding> binding = std::nullopt);
    template <typename T, typename Super = void>
    ClassRef registerClass(const std::string& name, const ClassRef& superclass) {
        return registerClass(name, superclass, Class::CppBinding::of<T, Super>());
    }

private:
    std::recursive_mutex mutex_;
    std::map<std::string, ClassRef, std::less<>> classes_;
};

}  // namespace platform::objrt

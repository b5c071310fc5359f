#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/objrt/Implementation.h"
#include "platform/objrt/Method.h"

namespace platform::objrt {

class Class;
using ClassRef = std::shared_ptr<Class>;

// A class of the object run time: a name, a superclass and a table of named
// operations. Its metaclass holds the class operations the same way (its
// superclass is the superclass's metaclass). Tables are safe to read and
// change from any thread.
class Class : public std::enable_shared_from_this<Class> {
public:
    // How the receivers of a class are converted between the C++ type of the
    // class and the C++ type of its nearest ancestor that has one, so that an
    // inherited body (written for the ancestor) runs on a receiver of this class
    // and a body written for this class runs on a receiver passed as the ancestor.
    struct CppBinding {
        const std::type_info* type = nullptr;
        const std::type_info* superType = nullptr;
        void* (*toSuper)(void*) = nullptr;
        // Null when the object is not of this type.
        void* (*fromSuper)(void*) = nullptr;

        template <typename T, typename Super = void>
        static CppBinding of() {
            CppBinding binding;
            binding.type = &typeid(T);
            if constexpr (!std::is_void_v<Super>) {
                static_assert(std::is_base_of_v<Super, T>, "Super must be a base of T");
                binding.superType = &typeid(Super);
                binding.toSuper = [](void* p) -> void* { return static_cast<Super*>(static_cast<T*>(p)); };
                binding.fromSuper = [](void* p) -> void* {
                    if constexpr (std::is_polymorphic_v<Super>) {
                        return dynamic_cast<T*>(static_cast<Super*>(p));
                    } else {
                        return nullptr;
                    }
                };
            }
            return binding;
        }
    };

    // Use `Runtime` to make classes.
    Class(std::string name, ClassRef superclass, std::optional<CppBinding> binding, bool isMeta);

    const std::string& name() const { return name_; }
    ClassRef superclass() const { return superclass_; }
    bool isMetaClass() const { return isMeta_; }
    // The class's class operations (for a metaclass: itself).
    ClassRef metaClass();
    const std::optional<CppBinding>& cppBinding() const { return binding_; }

    // The operation of that name in this class or, failing that, the nearest
    // ancestor that has one; null when none has.
    MethodRef instanceMethod(std::string_view name) const;
    // Only this class's own table.
    MethodRef ownMethod(std::string_view name) const;
    bool respondsTo(std::string_view name) const { return instanceMethod(name) != nullptr; }
    // This class's own operation names, sorted.
    std::vector<std::string> methodNames() const;

    // Adds an operation to this class's own table. False (nothing changes) when
    // the class itself already has one of that name; an inherited one is
    // overridden. A null body adds nothing.
    bool addMethod(const std::string& name, IMP implementation, const std::string& typeEncoding);
    // Sets the body of this class's own operation, adding it when the class has
    // none of that name (also when an ancestor has one). Answers the previous
    // own body. A null body changes nothing.
    IMP replaceMethod(const std::string& name, IMP implementation, const std::string& typeEncoding);

    // Converts a receiver passed as C++ type `from` into C++ type `to` along this
    // class's chain of C++ bindings; null when the chain does not join them.
    void* convertReceiver(void* receiver, const std::type_info& from, const std::type_info& to) const;

private:
    std::string name_;
    ClassRef superclass_;
    std::optional<CppBinding> binding_;
    bool isMeta_;
    ClassRef meta_;
    mutable std::mutex mutex_;
    std::map<std::string, MethodRef, std::less<>> methods_;
};

}  // namespace platform::objrt

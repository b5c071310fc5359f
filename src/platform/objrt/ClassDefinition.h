#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objrt/Class.h"

namespace platform::objrt {

// A platform class that takes part in the object run time, declared once at
// namespace scope in the class's source file:
//
//   const ClassDefinition windowClass = ClassDefinition::of<UIWindow>("UIWindow", "", [](Class& c) {
//       c.addMethod("sendEvent:", implementation<UIWindow, void, const Event&>(...), "v@:@");
//   });
//
// `Runtime` builds the class from its definition the first time it is looked
// up (after every reset, afresh: exchanged bodies do not survive a reset).
class ClassDefinition {
public:
    using Builder = std::function<void(Class&)>;

    // Registers the definition for as long as it lives. An empty superclass
    // name makes a root class.
    ClassDefinition(std::string name, std::string superclassName, std::optional<Class::CppBinding> binding,
                    Builder build);
    ~ClassDefinition();
    ClassDefinition(const ClassDefinition&) = delete;
    ClassDefinition& operator=(const ClassDefinition&) = delete;

    template <typename T, typename Super = void>
    static ClassDefinition of(std::string name, std::string superclassName, Builder build) {
        return ClassDefinition(std::move(name), std::move(superclassName), Class::CppBinding::of<T, Super>(),
                               std::move(build));
    }

    const std::string& name() const { return name_; }
    const std::string& superclassName() const { return superclassName_; }
    const std::optional<Class::CppBinding>& binding() const { return binding_; }
    void build(Class& cls) const {
        if (build_) build_(cls);
    }

    // The definition of that name, or null.
    static const ClassDefinition* named(std::string_view name);

private:
    std::string name_;
    std::string superclassName_;
    std::optional<Class::CppBinding> binding_;
    Builder build_;
};

}  // namespace platform::objrt
